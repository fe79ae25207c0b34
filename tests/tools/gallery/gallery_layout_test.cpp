// Every gallery picture at 125, 150, 175 and 200 % keeps the layout of its 100 % twin scaled:
// panes and controls where the scale puts them (within a pixel), their texts inside them, and
// no unpainted gap between panes.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "tests/tools/gallery/layout_compare.h"

namespace {

using layout_compare::Compare;
using layout_compare::kBackground;

// Two panes side by side and a caption box, drawn in logical pixels at `scale`, with the second
// pane starting `shift` device pixels late (a gap) when asked.
QImage Panes(double scale, int shift = 0, bool wide_text = false) {
  QImage image(QSize(100, 40) * scale, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(kBackground));
  QPainter p(&image);
  p.scale(scale, scale);
  p.fillRect(QRect(0, 0, 50, 40), QColor(0x30, 0x60, 0x90));
  p.fillRect(QRectF(50 + shift / scale, 0, 50 - shift / scale, 40), QColor(0xE0, 0xE0, 0xE0));
  p.fillRect(QRect(60, 10, 30, 20), Qt::white);
  // The "text": thin strokes, as glyphs are, not an area of its own.
  for (int x = 64; x < (wide_text ? 90 : 82); x += 3) p.fillRect(QRect(x, 14, 1, 12), Qt::black);
  return image;
}

TEST(LayoutCompare, APictureDrawnToScaleHasNoFaults) {
  for (double scale : {1.25, 1.5, 1.75, 2.0}) {
    SCOPED_TRACE(scale);
    EXPECT_TRUE(Compare(Panes(1.0), Panes(scale), scale).empty());
  }
}

TEST(LayoutCompare, FindsAGapAMovedAreaAndCutText) {
  const auto gap = Compare(Panes(1.0), Panes(1.5, 1), 1.5);
  ASSERT_FALSE(gap.empty());
  EXPECT_NE(gap.back().find("unpainted"), std::string::npos) << gap.back();

  QImage moved = Panes(1.5);
  {
    QPainter p(&moved);
    p.fillRect(QRect(0, 0, 150, 60), QColor::fromRgb(kBackground));
    p.fillRect(QRect(0, 0, 72, 60), QColor(0x30, 0x60, 0x90));  // 3 device pixels short
    p.fillRect(QRect(72, 0, 3, 60), QColor(0xE0, 0xE0, 0xE0));
  }
  const auto area = Compare(Panes(1.0), moved, 1.5);
  ASSERT_FALSE(area.empty());
  EXPECT_NE(area.front().find("area (0,0 50x40)"), std::string::npos) << area.front();

  const auto cut = Compare(Panes(1.0), Panes(1.5, 0, true), 1.5);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_NE(cut.front().find("cut at the edge"), std::string::npos) << cut.front();
}

class GalleryLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const std::string command =
        std::string(KORVALIS_GALLERY_PATH) + " " + dir_->path().toStdString() + " > /dev/null 2>&1";
    rendered_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static QTemporaryDir* dir_;
  static bool rendered_;
};

QTemporaryDir* GalleryLayout::dir_ = nullptr;
bool GalleryLayout::rendered_ = false;

TEST_F(GalleryLayout, EveryPictureKeepsItsLayoutAtEveryScale) {
  ASSERT_TRUE(rendered_);
  const QDir dir(dir_->path());
  const QStringList pictures = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
  int compared = 0;
  for (const QString& file : pictures) {
    // Overview sheets are the same pictures again, packed at each scale's own width.
    if (file.contains(QLatin1Char('@')) || file.startsWith(QStringLiteral("sheet_"))) continue;
    const QString name = file.chopped(4);
    const QImage base(dir.filePath(file));
    ASSERT_FALSE(base.isNull()) << file.toStdString();
    const QImage twice(dir.filePath(name + QStringLiteral("@2x.png")));
    int twins = 0;
    for (double scale : {1.25, 1.5, 1.75, 2.0}) {
      const QString scaled_file =
          name + (scale == 2.0 ? QStringLiteral("@2x") : QStringLiteral("@%1x").arg(scale)) +
          QStringLiteral(".png");
      const QImage scaled(dir.filePath(scaled_file));
      if (scaled.isNull()) continue;  // a picture saved at 100 % only
      ++compared;
      ++twins;
      EXPECT_EQ(scaled.size(), base.size() * scale) << scaled_file.toStdString();
      for (const std::string& fault : Compare(base, scaled, scale, twice))
        ADD_FAILURE() << scaled_file.toStdString() << ": " << fault;
    }
    // Every scale or none (a picture saved at 100 % only).
    EXPECT_TRUE(twins == 0 || twins == 4) << file.toStdString() << ": " << twins << " scales";
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
