#include "platform/gui/Fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>

namespace {

using namespace platform::gui;

// One string drawn black on white, with room above the ascent for accents.
QImage Render(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 8, 2 * metrics.height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(4, metrics.height() + metrics.ascent() / 2, text);
  return image;
}

double InkShare(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  return double(dark) / (image.width() * image.height());
}

// Share of the letter's own ink box that is inked: a solid box scores close to 1.
double BoxFill(const QImage& image) {
  int left = image.width(), right = -1, top = image.height(), bottom = -1, dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        ++dark;
      }
  if (right < 0) return 0;
  return double(dark) / ((right - left + 1) * (bottom - top + 1));
}

TEST(EmbeddedFonts, RegistrationIsIdempotent) {
  EXPECT_TRUE(RegisterEmbeddedFonts());
  EXPECT_TRUE(RegisterEmbeddedFonts());
}

TEST(EmbeddedFonts, NamesTheCodeUsesResolveToTheEmbeddedFaces) {
  ASSERT_TRUE(RegisterEmbeddedFonts());
  const struct {
    QString asked;
    QString embedded;
  } cases[] = {
      {kDigitalFamily, kEmbeddedSeg7Family},
      {kDigitalItalicFamily, kEmbeddedSeg7ItalicFamily},
      {kGostFamily, kEmbeddedGostFamily},
      {kEmbeddedGostFamily, kEmbeddedGostFamily},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QFontInfo(QFont(c.asked, 20)).family(), c.embedded) << c.asked.toStdString();
  }
}

TEST(EmbeddedFonts, TahomaResolvesToAFaceThatDrawsCyrillic) {
  ASSERT_TRUE(RegisterEmbeddedFonts());
  const QFont tahoma(kTahomaFamily, 8);
  const QFontInfo info(tahoma);
  EXPECT_FALSE(info.family().isEmpty());
  const QRawFont raw = QRawFont::fromFont(tahoma);
  for (char16_t c : u"АБВЖЩЫЭЮЯабвжщыэюяЁё") EXPECT_TRUE(c == 0 || raw.supportsCharacter(c));
}

// The packaged drafting face draws these letters as solid boxes; the embedded copy must not.
TEST(EmbeddedFonts, GostLettersWithDiaeresisAndReversedEAreRealGlyphs) {
  ASSERT_TRUE(RegisterEmbeddedFonts());
  const QFont gost(kGostFamily, 48);
  const struct {
    QString letter;
    QString look_alike;  // a different letter of similar shape, for the "not a box" check
  } cases[] = {
      {QStringLiteral("Ё"), QStringLiteral("Е")},
      {QStringLiteral("ё"), QStringLiteral("е")},
      {QStringLiteral("Э"), QStringLiteral("С")},
      {QStringLiteral("э"), QStringLiteral("с")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter.toStdString());
    const QImage letter = Render(gost, c.letter);
    const QImage other = Render(gost, c.look_alike);
    EXPECT_NE(letter, other);
    EXPECT_GT(InkShare(letter), 0.01);
    // Strokes, not a filled block: the look-alike sets the scale of a stroke letter.
    EXPECT_LT(BoxFill(letter), 0.5);
    EXPECT_LT(BoxFill(letter), BoxFill(other) * 1.6);
  }
  // Ё is Е with dots above: more ink, above the cap height.
  EXPECT_GT(InkShare(Render(gost, QStringLiteral("Ё"))),
            InkShare(Render(gost, QStringLiteral("Е"))));
}

TEST(EmbeddedFonts, SevenSegmentFacesDrawDistinctDigits) {
  ASSERT_TRUE(RegisterEmbeddedFonts());
  for (const QString& family : {kDigitalFamily, kDigitalItalicFamily}) {
    SCOPED_TRACE(family.toStdString());
    const QFont font(family, 32);
    const QFontMetrics metrics(font);
    // Fixed-width digits, so values line up in the displays.
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("1")),
              metrics.horizontalAdvance(QStringLiteral("8")));
    QImage previous;
    for (char digit = '0'; digit <= '9'; ++digit) {
      const QImage image = Render(font, QString(QChar(digit)));
      EXPECT_GT(InkShare(image), 0.01) << digit;
      EXPECT_NE(image, previous) << digit;
      previous = image;
    }
    // "8" lights every segment; "1" only two of them.
    EXPECT_GT(InkShare(Render(font, QStringLiteral("8"))),
              2 * InkShare(Render(font, QStringLiteral("1"))));
  }
}

}  // namespace
