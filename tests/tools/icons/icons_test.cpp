// The picture files the program embeds are the artwork's own output: every picture at 1x and
// 2x, pixel for pixel, with a transparent background, and no file that the artwork no longer
// draws. A change to the artwork without running korvalis-icons fails here.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImage>
#include <QSet>

#include "resources/Resources.h"
#include "tools/icons/IconArt.h"

namespace {

TEST(ButtonPictures, EmbeddedFilesAreTheArtworkAtBothScales) {
  korvalis_resources::InitResources();
  ASSERT_FALSE(icon_art::Icons().empty());
  for (const icon_art::TIcon& icon : icon_art::Icons()) {
    for (int scale : {1, 2}) {
      const QString file = QStringLiteral(":/icons/") + icon_art::FileName(icon, scale);
      SCOPED_TRACE(file.toStdString());
      const QImage stored(file);
      ASSERT_FALSE(stored.isNull());
      ASSERT_TRUE(stored.hasAlphaChannel());
      EXPECT_EQ(stored.size(), QSize(icon.size, icon.size) * scale);
      // PNG keeps straight alpha: the drawing is compared after the same conversion.
      const QImage drawn = icon_art::Render(icon, scale).convertToFormat(QImage::Format_ARGB32);
      EXPECT_EQ(stored.convertToFormat(QImage::Format_ARGB32), drawn);
      EXPECT_EQ(qAlpha(stored.pixel(0, 0)), 0) << "the corner shows the background";
    }
  }
}

TEST(ButtonPictures, EveryEmbeddedFileBelongsToTheSetAndEveryButtonHasItsLooks) {
  korvalis_resources::InitResources();
  QSet<QString> expected;
  QSet<QString> names;
  for (const icon_art::TIcon& icon : icon_art::Icons()) {
    names.insert(icon.name);
    for (int scale : {1, 2}) expected.insert(QStringLiteral(":/icons/") + icon_art::FileName(icon, scale));
  }
  QSet<QString> embedded;
  for (QDirIterator it(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
       it.hasNext();)
    embedded.insert(it.next());
  EXPECT_EQ(embedded, expected);
  // A button has a disabled, normal, hot and pressed picture, and they differ.
  for (const QString& name : names) {
    if (!name.endsWith(QStringLiteral("-normal"))) continue;
    const QString base = name.chopped(int(sizeof("normal") - 1));
    SCOPED_TRACE(base.toStdString());
    QImage looks[4];
    int i = 0;
    for (const char* look : {"disabled", "normal", "hot", "pressed"}) {
      // A hidden side panel's button borrows the shown one's disabled picture.
      QString file = base + QLatin1String(look);
      if (!names.contains(file)) file = QStringLiteral("toolbar/side-shown-") + QLatin1String(look);
      looks[i++] = QImage(QStringLiteral(":/icons/") + file + QStringLiteral(".png"));
    }
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) EXPECT_NE(looks[a], looks[b]) << a << " " << b;
  }
}

}  // namespace
