// The button family: selection rules, click behaviour, hover and geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/Buttons.h"
#include "widgets/GroupButton.h"
#include "widgets/PaintBtn.h"

using platform::gui::HexColor;
using widget_test::PixelAt;

namespace {

using widget_test::Click;

}  // namespace

// Clicking the selected button fires no onChangeIndex. A click on another button moves both the
// index and the checked mark. set_gItemIndex skips out-of-range indices and never raises the
// event.
TEST(MultiButtonPanel, SelectionChangesOnlyByClickOnAnotherItem) {
  TMultiButtonPanel panel(nullptr, QStringLiteral("Один;Два;Три"));
  widget_test::Resize(panel, 300, 30);
  ASSERT_EQ(panel.ItemCount(), 3);
  EXPECT_EQ(panel.Button(1).gCaption, QStringLiteral("Два"));
  EXPECT_EQ(panel.gItemIndex(), 0);
  EXPECT_TRUE(panel.Button(0).gChecked);
  int events = 0;
  // Only callbacks from here on are counted, so the starting selection of item 0 adds nothing.
  panel.onChangeIndex = [&](TMultiButtonPanel*) { ++events; };

  Click(panel.Button(0));
  EXPECT_EQ(events, 0);
  Click(panel.Button(2));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(panel.gItemIndex(), 2);
  EXPECT_TRUE(panel.Button(2).gChecked);
  EXPECT_FALSE(panel.Button(0).gChecked);

  // With three items, 3 and -1 are both out of range; the next check shows index 2 survives both
  // calls.
  panel.set_gItemIndex(3);
  panel.set_gItemIndex(-1);
  EXPECT_EQ(panel.gItemIndex(), 2);
  panel.set_gItemIndex(1);
  EXPECT_EQ(panel.gItemIndex(), 1);
  EXPECT_TRUE(panel.Button(1).gChecked);
  // Still one: only the click on button 2 counted, not the call to set_gItemIndex.
  EXPECT_EQ(events, 1);
}

TEST(MultiButtonPanel, LayoutSharesTheWidth) {
  // Auto size: 2·4 + (50 + 10)·3 + 2·2 = 192; buttons (192 − 8 − 4) / 3 = 60 wide.
  TMultiButtonLayout l = MultiButtonLayout(0, 3, 4, 2, 50, true);
  EXPECT_EQ(l.panel_width, 192);
  EXPECT_EQ(l.button_width, 60);
  // Lefts step by the button width plus 2: 4, 4 + 62 = 66, 66 + 62 = 128.
  EXPECT_EQ(l.lefts, (std::vector<int>{4, 66, 128}));
  // A fixed width of 100 with zero margins: 100 / 3 truncates to 33 per button.
  l = MultiButtonLayout(100, 3, 0, 0, 50, false);
  EXPECT_EQ(l.panel_width, 100);
  EXPECT_EQ(l.button_width, 33);
  EXPECT_TRUE(MultiButtonLayout(100, 0, 0, 0, 50, true).lefts.empty());
}

TEST(GroupButton, CheckedSecondStyleShowsTheAccentLine) {
  TGroupButton b(nullptr);
  widget_test::Resize(b, 80, 30);
  b.gButtonStyle = gr_btn_style2;
  b.gChecked = true;
  QImage img = widget_test::Render(b);
  // Rows 27 and 0 sample the bottom and top edges at mid width, where checked and unchecked
  // differ.
  EXPECT_EQ(PixelAt(img, 40, 27), ThemeColors[8]);
  EXPECT_EQ(PixelAt(img, 40, 0), ThemeColors[5]);  // checked: dark top line
  b.gChecked = false;
  img = widget_test::Render(b);
  EXPECT_EQ(PixelAt(img, 40, 27), ThemeColors[4]);
  EXPECT_EQ(PixelAt(img, 40, 0), ThemeColors[7]);
}

TEST(IconButton, PairIconTurnsOnAndStaysOn) {
  TImageList images(2, QImage(8, 8, QImage::Format_RGB32));
  // Each pass builds a fresh button. With gPairIcon the first click turns the state on and the
  // second keeps it on; without it the state stays off. onClick fires on both clicks either way.
  for (bool pair : {false, true}) {
    TIcon_btn b(nullptr, 0, 1, images);
    widget_test::Resize(b, 40, 40);
    b.gPairIcon = pair;
    int clicks = 0;
    b.onClick = [&](TWidget_btn*) { ++clicks; };
    Click(b);
    EXPECT_EQ(b.gState(), pair);
    Click(b);
    EXPECT_EQ(b.gState(), pair);
    EXPECT_EQ(clicks, 2);
    // The picture is inset 3 pixels on every side of the 40 × 40 button.
    EXPECT_EQ(b.PictureRect(), (CanvasRect{3, 3, 37, 37}));
  }
}

TEST(IndicatorButton, LampColourByStyleAndStates) {
  struct Case {
    TIndicatorColorStyle style;
    bool state, sub;
    uint32_t rgb;
  } cases[] = {
      {cr_GreenRed, false, false, 0xE74C3C},      {cr_GreenRed, true, false, 0x00FF00},
      {cr_BlueWhite, true, false, 0x2980B9},      {cr_BlueWhite, false, true, 0xFFFFFF},
      {cr_RedYellowGreen, true, false, 0xFFFF00}, {cr_RedYellowGreen, true, true, 0x00FF00},
      {cr_RedYellowGreen, false, true, 0xE74C3C},
  };
  // One button serves every case, so each case sets style, state and sub-state before reading
  // LampColor.
  TIndicator_btn b(nullptr, sh_Square, cr_GreenRed);
  widget_test::Resize(b, 200, 40);
  for (const auto& c : cases) {
    b.set_gColorStyle(c.style);
    b.set_gState(c.state);
    b.set_gSubState(c.sub);
    EXPECT_EQ(b.LampColor(), HexColor(c.rgb));
    // Right 15 % of the left 95 % (190): 28 wide from 162; its centred square is 28 × 28.
    EXPECT_EQ(b.LampRect(), (CanvasRect{162, 6, 190, 34}));
    const QImage img = widget_test::Render(b);
    // (176, 20) is the middle of LampRect: (162 + 190) / 2 and (6 + 34) / 2.
    EXPECT_EQ(PixelAt(img, 176, 20), HexColor(c.rgb));
  }
}

TEST(WindowlessButton, CatchCursorIsStrictlyInsideAndReportsChanges) {
  TDT_btn b(CanvasRect{10, 10, 50, 30});
  bool repaint = false;
  // x 10 lies on the left edge of 10…50 and still counts as outside.
  b.CatchCursor(10, 20, repaint);
  EXPECT_FALSE(b.gActive());
  EXPECT_FALSE(repaint);
  b.CatchCursor(11, 20, repaint);
  EXPECT_TRUE(b.gActive());
  EXPECT_TRUE(repaint);
  EXPECT_EQ(b.gBrushColor, ThemeColors[7]);
  EXPECT_EQ(b.gPenColor, ThemeColors[6]);
  // Reset, so the next call shows whether it sets repaint again; a move that keeps the button
  // active leaves it false.
  repaint = false;
  b.set_gColorStyle(cmGreen);
  b.CatchCursor(12, 20, repaint);
  EXPECT_FALSE(repaint);  // no change of activity
  // x 50 is the right edge, so the cursor leaves and repaint turns true.
  b.CatchCursor(50, 20, repaint);
  EXPECT_TRUE(repaint);
  EXPECT_EQ(b.gBrushColor, ThemeColors[5]);
  b.CatchCursor(20, 20, repaint);
  // Under cmGreen, entering gives the pen 0x008000 instead of ThemeColors[6].
  EXPECT_EQ(b.gPenColor, HexColor(0x008000));
  b.gEnabled = false;
  b.CatchCursor(0, 0, repaint);
  // While gEnabled is false, a point outside leaves the button active.
  EXPECT_TRUE(b.gActive());
}

TEST(PaintButton, CheckRectangleIsTheCentredHalf) {
  TPaintButton b;
  EXPECT_EQ(b.Rect(), (CanvasRect{0, 0, 10, 10}));
  b.SetBounds(100, 50, 20, 12);
  // Bounds 100, 50, 20 × 12 give a 10 × 6 check rectangle, centred at 105…115 and 53…59.
  EXPECT_EQ(b.CheckRect(), (CanvasRect{105, 53, 115, 59}));
  b.ChangeChekedStatus();
  EXPECT_TRUE(b.Cheked);
}
