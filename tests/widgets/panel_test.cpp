// Panel base, text placement and colour tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>

#include <string>
#include <vector>

#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/ColorCollections.h"
#include "widgets/PaintPanel.h"
#include "widgets/TextOUTclass.h"
#include "widgets/Widget_panel.h"

using platform::gui::HexColor;
using platform::gui::kBlack;
using platform::gui::kWhite;
using widget_test::PixelAt;
using widget_test::Render;

// Only a "1" turns a side on; any other character, or a missing one, leaves it off, and the panel
// test below shows the first and third characters drawing the left and right lines.
TEST(BorderString, SelectsSidesByCharacterOne) {
  struct Case {
    const char* border;
    TBorderSides sides;
  } cases[] = {
      {"1010", {true, false, true, false}}, {"0000", {}},
      {"1a1b", {true, false, true, false}}, {"1111", {true, true, true, true}},
      {"01", {false, true, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BorderSides(QString::fromLatin1(c.border)), c.sides) << c.border;
  }
}

TEST(WidgetPanel, BorderLinesAreDrawnOnTheChosenSidesOnly) {
  TWidget_panel panel(nullptr);
  widget_test::Resize(panel, 50, 40);
  panel.gColor = kBlack;
  panel.gBorderColor = kWhite;
  // Sides 1 and 3 of "1x1y" are on, so only the left and right columns turn white.
  panel.gBorder = QStringLiteral("1x1y");
  const QImage img = Render(panel);
  EXPECT_EQ(PixelAt(img, 0, 20), kWhite);
  EXPECT_EQ(PixelAt(img, 49, 20), kWhite);
  EXPECT_EQ(PixelAt(img, 25, 0), kBlack);
  EXPECT_EQ(PixelAt(img, 25, 39), kBlack);
  EXPECT_EQ(PixelAt(img, 25, 20), kBlack);
}

TEST(WidgetPanel, CaptionIsCentredAndFittedEmptyCaptionDrawsNothing) {
  TWidget_panel panel(nullptr);
  widget_test::Resize(panel, 200, 60);
  panel.gColor = kBlack;
  panel.gFontColor = kWhite;
  QImage img = Render(panel);
  // With no caption nothing but the panel colour is painted.
  EXPECT_TRUE(widget_test::InkBox(img, kBlack).isNull());

  panel.gCaption = QStringLiteral("Caption");
  img = Render(panel);
  const QRect ink = widget_test::InkBox(img, kBlack);
  ASSERT_FALSE(ink.isNull());
  EXPECT_NEAR(ink.center().x(), 100, 4);
  EXPECT_NEAR(ink.center().y(), 30, 6);
  // Fitted: the caption fills most of the width (it grew from 12 points).
  EXPECT_GT(ink.width(), 120);
  EXPECT_LE(ink.right(), 197);
}

TEST(CanvasMargins, OutOfRangeValuesAreStoredAsZero) {
  TCanvasMargins m;
  EXPECT_EQ(m.LeftMargin(), 3);
  // Values below 0 or above 1000 are stored as 0; 1000 itself is kept.
  m.BoundMargins(-1, 1001, 1000, 7);
  EXPECT_EQ(m.LeftMargin(), 0);
  EXPECT_EQ(m.TopMargin(), 0);
  EXPECT_EQ(m.RightMargin(), 1000);
  EXPECT_EQ(m.BottomMargin(), 7);

  m.SetEqualeMargin(5);
  CanvasRect r{0, 0, 9, 30};
  // With 5 on each side a 9-wide rect has no room and is left unchanged; a 10-wide one shrinks to
  // zero width (left 5, right 5) and still counts as fitting.
  EXPECT_FALSE(m.GetRectWithMargins(r));
  EXPECT_EQ(r, (CanvasRect{0, 0, 9, 30}));
  r = {0, 0, 10, 30};
  EXPECT_TRUE(m.GetRectWithMargins(r));
  EXPECT_EQ(r, (CanvasRect{5, 5, 5, 25}));
}

TEST(ColorMap, TableLookupsAndGreys) {
  TColorMap map;
  EXPECT_EQ(map.GetColorByIndex(0), HexColor(0xE74C3C));
  EXPECT_EQ(map.GetColorByIndex(23), HexColor(0xFFFFFF));
  // Indexes past 23 wrap round the 24-entry table.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(map.GetColorByIndex(i + 24), map.GetColorByIndex(i));
  EXPECT_EQ(map.GetIndexByColor(HexColor(0x2980B9)), 2);
  // A colour not in the table maps to index 0, and GetBWbyIndex gives black for both 7 and a
  // negative index.
  EXPECT_EQ(map.GetIndexByColor(HexColor(0x123456)), 0);
  EXPECT_EQ(map.GetBWbyIndex(7), HexColor(0x000000));
  EXPECT_EQ(map.GetBWbyIndex(3), HexColor(0x5A5A5A));
  EXPECT_EQ(map.GetBWbyIndex(-2), HexColor(0x000000));
  EXPECT_EQ(DefaultThemeColors()[8], HexColor(0x2980B9));
}

TEST(TextPlacement, HorizontalAndVerticalPointsFollowAlignmentAndMargins) {
  TCanvasMargins m;  // 3 on every side
  const CanvasRect r{10, 20, 110, 70};  // 100 × 50
  // Left/top: 10 + 3, 20 + 3. Right/bottom with 40 × 11 text: 110 − 3 − 40 = 67, 70 − 3 − 11 = 56.
  EXPECT_EQ(HorizontalTextPoint(taLeftJustify, taAlignTop, r, m, 40, 11), (CanvasPoint{13, 23}));
  EXPECT_EQ(HorizontalTextPoint(taRightJustify, taAlignBottom, r, m, 40, 11),
            (CanvasPoint{67, 56}));
  // Centred: 60 − 41/2 = 40 and 45 − 11/2 = 40 with integer halves.
  EXPECT_EQ(HorizontalTextPoint(taCenter, taVerticalCenter, r, m, 41, 11), (CanvasPoint{40, 40}));
  // Downward text: its top faces right, so the left-aligned point sits one text height in.
  EXPECT_EQ(VerticalTextPoint(taLeftJustify, taAlignTop, -900, r, m, 40, 11),
            (CanvasPoint{24, 23}));
  // Downward and centred: x is 60 + 11/2 = 65, y is 45 − 40/2 = 25.
  EXPECT_EQ(VerticalTextPoint(taCenter, taVerticalCenter, -900, r, m, 40, 11),
            (CanvasPoint{65, 25}));
  // Upward text starts at the bottom of its run.
  EXPECT_EQ(VerticalTextPoint(taLeftJustify, taAlignTop, 900, r, m, 40, 11),
            (CanvasPoint{13, 63}));
  // Top-aligned upward text runs from y 23 to 23 + 40 = 63 and starts at 63; right/bottom gives x
  // 107 − 11 = 96 and y 67.
  EXPECT_EQ(VerticalTextPoint(taRightJustify, taAlignBottom, 900, r, m, 40, 11),
            (CanvasPoint{96, 67}));
  // RectPart gives the right or bottom half of the rect.
  EXPECT_EQ(RectPart(r, tpRightPart), (CanvasRect{60, 20, 110, 70}));
  EXPECT_EQ(RectPart(r, tpBottomPart), (CanvasRect{10, 45, 110, 70}));
}

TEST(TextOut, FontSizeSetterAndAutomaticSizing) {
  platform::gui::Canvas canvas;
  canvas.SetFontSize(12);
  TTextOut out(canvas);
  out.AutoFontSizeOn = true;
  // Sizes below 8 are refused, keeping 12 and automatic sizing; 8 is taken and switches automatic
  // sizing off.
  out.set_gFontSize(7);
  EXPECT_EQ(out.FixedFontSize(), 12);
  EXPECT_TRUE(out.AutoFontSizeOn);
  out.set_gFontSize(8);
  EXPECT_EQ(out.FixedFontSize(), 8);
  EXPECT_FALSE(out.AutoFontSizeOn);

  // Two lines with automatic sizing leave it switched off.
  QImage img(200, 100, QImage::Format_RGB32);
  QPainter p(&img);
  canvas.Attach(&p);
  out.AutoFontSizeOn = true;
  out.TwoLinesTextToCanvas(QStringLiteral("one"), QStringLiteral("two"), CanvasRect{0, 0, 200, 100});
  EXPECT_FALSE(out.AutoFontSizeOn);
  canvas.Detach();
}

TEST(TextOut, MaxFontSizeIsClampedAndLeavesTheSurfaceAlone) {
  platform::gui::Canvas canvas;
  canvas.SetFontSize(20);
  TTextOut out(canvas);
  EXPECT_EQ(out.GetMaxFontSize(QStringLiteral("Long text here"), CanvasRect{0, 0, 10, 5},
                               taHorizontal), 8);
  EXPECT_EQ(out.GetMaxFontSize(QStringLiteral("x"), CanvasRect{0, 0, 4000, 4000}, taHorizontal),
            100);
  // Empty text returns the canvas's current size, 20.
  EXPECT_EQ(out.GetMaxFontSize(QString(), CanvasRect{0, 0, 4000, 4000}, taHorizontal), 20);
  const int fitted = out.GetMaxFontSize(QStringLiteral("12345"), CanvasRect{0, 0, 120, 60},
                                        taHorizontal);
  EXPECT_GT(fitted, 12);
  EXPECT_LT(fitted, 40);
  // Measuring leaves the canvas at the size it had.
  EXPECT_EQ(canvas.FontSize(), 20);
  // The fitted size fits; one point more does not.
  canvas.SetFontSize(fitted);
  EXPECT_TRUE(out.TextFits(QStringLiteral("12345"), CanvasRect{0, 0, 120, 60}, taHorizontal));
  canvas.SetFontSize(fitted + 1);
  EXPECT_FALSE(out.TextFits(QStringLiteral("12345"), CanvasRect{0, 0, 120, 60}, taHorizontal));
}

TEST(MyPanel, TextThatCannotFitIsDrawnAtTheMinimumSize) {
  TMyPanel panel(nullptr);
  widget_test::Resize(panel, 30, 20);
  panel.gText = QStringLiteral("A very long text that never fits");
  panel.gMinFontSize = 9;
  Render(panel);
  // gFontSize records the size actually used, here the minimum because nothing fits 30 × 20.
  EXPECT_EQ(panel.gFontSize, 9);

  widget_test::Resize(panel, 400, 100);
  panel.gText = QStringLiteral("Fits");
  Render(panel);
  EXPECT_GT(panel.gFontSize, 12);
  const CanvasPoint size = panel.gSizeOfText();
  // The fitted text stays inside the panel less gMargin on both sides.
  EXPECT_LE(size.X, 400 - 2 * panel.gMargin);
  EXPECT_LE(size.Y, 100 - 2 * panel.gMargin);
}

TEST(WidgetPanel, PanelRectMovesThePanelAndFocusPanelReportsTheMouse) {
  QWidget parent;
  TFocus_panel panel(&parent);
  panel.set_gPanelRect(CanvasRect{10, 20, 110, 70});
  // gPanelRect is left, top, right, bottom; geometry is x, y, width, height, so 110 − 10 = 100 and
  // 70 − 20 = 50.
  EXPECT_EQ(panel.geometry(), QRect(10, 20, 100, 50));
  EXPECT_EQ(panel.gPanelRect(), (CanvasRect{10, 20, 110, 70}));

  std::vector<std::string> seen;
  panel.OnMouseEnter = [&](TFocus_panel* p) { seen.push_back(p == &panel ? "enter" : "?"); };
  panel.OnMouseLeave = [&](TFocus_panel* p) { seen.push_back(p == &panel ? "leave" : "?"); };
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QEvent leave(QEvent::Leave);
  // Each handler receives the panel the event reached.
  QApplication::sendEvent(&panel, &enter);
  QApplication::sendEvent(&panel, &leave);
  EXPECT_EQ(seen, (std::vector<std::string>{"enter", "leave"}));
}
