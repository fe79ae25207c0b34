/*
 * Tests the main and archive tool bars: where each image button sits, which strip image it shows
 * in each look, and which action a press raises through FToolBarAction. It also covers how the
 * bars' state flags change looks and enabling. Buttons are pressed either with Press() or with
 * mouse events sent straight to them. The bars are rendered into images so that painted pixels can
 * be counted or compared. The fixture builds a fresh main bar for each test and records every
 * raised action in order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <vector>

#include "shell/MainToolBar.h"
#include "shell/ToolStripImages.h"
#include "widgets/ColorCollections.h"

namespace {

// A press carries the left button in its buttons state and a release carries none, as Qt reports
// for a real click. The event goes to w synchronously, so its effects are visible right after the
// call.
void Mouse(QWidget& w, QEvent::Type type, QPoint at) {
  QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

class MainToolBarTest : public ::testing::Test {
 protected:
  // images_ is declared before bar_ so that it is built first. Members initialise in declaration
  // order, and bar_ takes the list in its constructor.
  QList<QIcon> images_ = tool_strip_images::MakeMainToolBarImages();
  TMainToolBar bar_{nullptr, images_};
  std::vector<int> raised_;
  void SetUp() override {
    bar_.resize(800, TMainToolBar::kHeight);
    bar_.FToolBarAction = [this](TMainToolBar*, TMainToolBarAction a) { raised_.push_back(a); };
  }
  // Image indices of the four looks, in the fixed order disabled, normal, hot, pressed.
  static std::vector<int> Looks(const TToolImageButton& b) {
    return {b.gImageIndex(TToolImageButton::kDisabled), b.gImageIndex(TToolImageButton::kNormal),
            b.gImageIndex(TToolImageButton::kHot), b.gImageIndex(TToolImageButton::kPressed)};
  }
};

TEST_F(MainToolBarTest, ButtonsSitWhereTheStripExpectsThemAndRaiseTheirActions) {
  struct Row {
    TToolImageButton* b;
    QRect geometry;
    int base;
    int action;
  };
  // Each row gives the expected rectangle, the disabled-look index (the button's base in the
  // strip) and the action a press must raise. The design-mode button is inset by one pixel
  // (93,1,34,34). The gap from 256 to 456 holds the screen name.
  const std::vector<Row> rows = {
      {bar_.btnShowSide, {0, 0, 36, 36}, 0, MTB_SHOW_SIDE},
      {bar_.btnWorkView, {46, 0, 36, 36}, 7, MTB_ARCH_VIEW},
      {bar_.btnDesigneMode, {93, 1, 34, 34}, 11, MTB_DESIGNED_MODE},
      {bar_.btnAddScreen, {138, 0, 36, 36}, 16, MTB_ADD_SCREEN},
      {bar_.btnScreenEdit, {174, 0, 36, 36}, 20, MTB_SCREEN_EDIT},
      {bar_.btnPrevScreen, {220, 0, 36, 36}, 24, MTB_PREV_SCREEN},
      {bar_.btnNextScreen, {456, 0, 36, 36}, 28, MTB_NEXT_SCREEN},
      {bar_.btnChildTool, {502, 0, 36, 36}, 32, MTB_CHILD_TOOL},
      {bar_.btnClearScreen, {548, 0, 36, 36}, 36, MTB_CLEAR_SCREEN},
      {bar_.btnUndoCut, {584, 0, 36, 36}, 40, MTB_UNDO_CUT},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.base);
    EXPECT_EQ(r.b->geometry(), r.geometry);
    EXPECT_EQ(r.b->gImageIndex(TToolImageButton::kDisabled), r.base);
    EXPECT_FALSE(r.b->toolTip().isEmpty());
    // Cleared for each row, so every press is shown to raise exactly one action.
    raised_.clear();
    r.b->Press();
    EXPECT_EQ(raised_, std::vector<int>{r.action});
  }
}

TEST_F(MainToolBarTest, EveryButtonPaintsItsPicture) {
  QImage img(bar_.size(), QImage::Format_RGB32);
  bar_.render(&img);
  // x 700 lies right of the last button (584+36=620), so it gives the bar's own background colour.
  const QRgb background = img.pixel(700, 2);
  for (TToolImageButton* b : {bar_.btnShowSide, bar_.btnWorkView, bar_.btnDesigneMode,
                              bar_.btnAddScreen, bar_.btnScreenEdit, bar_.btnPrevScreen,
                              bar_.btnNextScreen, bar_.btnChildTool, bar_.btnClearScreen,
                              bar_.btnUndoCut}) {
    int ink = 0;
    const QRect r = b->geometry();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) ink += img.pixel(x, y) != background;
    // More than 30 pixels differing from the background inside a button's rectangle counts as a
    // painted picture. The left edge in the message names the failing button.
    EXPECT_GT(ink, 30) << r.left();
  }
}

TEST_F(MainToolBarTest, MousePressAndReleaseRaisesOnceAndShowsPressedLook) {
  bar_.show();
  TToolImageButton& b = *bar_.btnAddScreen;
  Mouse(b, QEvent::MouseButtonPress, QPoint(10, 10));
  EXPECT_EQ(b.CurrentLook(), TToolImageButton::kPressed);
  // With add-screen's base at 16, the pressed look is base + 3 = 19, following the disabled,
  // normal, hot, pressed order.
  EXPECT_EQ(b.CurrentImageIndex(), 19);
  Mouse(b, QEvent::MouseButtonRelease, QPoint(10, 10));
  EXPECT_EQ(raised_, std::vector<int>{MTB_ADD_SCREEN});
  // A release outside the button is no press.
  Mouse(b, QEvent::MouseButtonPress, QPoint(10, 10));
  // x 100 is outside the 36 px wide button, so this release raises no second action.
  Mouse(b, QEvent::MouseButtonRelease, QPoint(100, 10));
  EXPECT_EQ(raised_.size(), 1u);
}

TEST_F(MainToolBarTest, TwoSidePanelPressesRaiseTwiceAndRestoreTheLook) {
  const auto start = Looks(*bar_.btnShowSide);
  // The side-panel looks start at 0..3. After one press the normal, hot and pressed looks move to
  // 4, 5 and 6 while disabled stays 0. A second press brings back 1, 2 and 3.
  EXPECT_EQ(start, (std::vector<int>{0, 1, 2, 3}));
  bar_.btnShowSide->Press();
  EXPECT_FALSE(bar_.gShowSidePanel());
  EXPECT_EQ(Looks(*bar_.btnShowSide), (std::vector<int>{0, 4, 5, 6}));
  bar_.btnShowSide->Press();
  EXPECT_TRUE(bar_.gShowSidePanel());
  EXPECT_EQ(raised_, (std::vector<int>{MTB_SHOW_SIDE, MTB_SHOW_SIDE}));
  EXPECT_EQ(Looks(*bar_.btnShowSide), start);
  // Writing the same value changes nothing.
  bar_.set_gShowSidePanel(true);
  EXPECT_EQ(Looks(*bar_.btnShowSide), start);
}

TEST_F(MainToolBarTest, DesignModeTogglesBeforeItsActionAndFramesTheButton) {
  bool mode_at_raise = false;
  // The handler reads the mode at the moment the action is raised. This shows whether the flag
  // flips before or after the call.
  bar_.FToolBarAction = [&](TMainToolBar* b, TMainToolBarAction) { mode_at_raise = b->gDesignMode(); };
  bar_.btnDesigneMode->Press();
  EXPECT_TRUE(mode_at_raise);
  // In design mode the normal, hot and pressed looks are 14, 15 and 12. Out of it they are 12, 13
  // and 14.
  EXPECT_EQ(Looks(*bar_.btnDesigneMode), (std::vector<int>{11, 14, 15, 12}));
  EXPECT_EQ(bar_.plDesignMode->gBorder, QStringLiteral("1111"));
  // The frame is painted around the button: its corner pixel is the border colour.
  QImage img(bar_.size(), QImage::Format_RGB32);
  bar_.render(&img);
  // (92,0) is just left of and above the button's corner at (93,1), where the one-pixel frame of
  // plDesignMode is drawn.
  EXPECT_EQ(platform::gui::FromQColor(img.pixelColor(92, 0)), bar_.plDesignMode->gBorderColor);
  bar_.btnDesigneMode->Press();
  EXPECT_FALSE(mode_at_raise);
  EXPECT_EQ(Looks(*bar_.btnDesigneMode), (std::vector<int>{11, 12, 13, 14}));
  EXPECT_EQ(bar_.plDesignMode->gBorder, QStringLiteral("0000"));
  // Out of design mode the strip's bottom line runs on under the button.
  bar_.render(&img);
  // The bottom row lies below the inset button, which covers rows 1 to 34. With no frame, this row
  // shows the strip's own border colour.
  EXPECT_EQ(platform::gui::FromQColor(img.pixelColor(110, bar_.height() - 1)), bar_.gBorderColor);
}

TEST_F(MainToolBarTest, UndoDisablesItselfBeforeTheActionAndStaysOff) {
  bool enabled_at_raise = true;
  bar_.FToolBarAction = [&](TMainToolBar* b, TMainToolBarAction) {
    enabled_at_raise = b->btnUndoCut->isEnabled();
  };
  bar_.btnUndoCut->Press();
  EXPECT_FALSE(enabled_at_raise);
  // 40 is the undo button's disabled look, so the button turned itself off.
  EXPECT_EQ(bar_.btnUndoCut->CurrentImageIndex(), 40);
  int count = 0;
  bar_.FToolBarAction = [&](TMainToolBar*, TMainToolBarAction) { ++count; };
  bar_.btnUndoCut->Press();  // a disabled button does nothing
  EXPECT_EQ(count, 0);
  // Only set_gUndoBtnEnabled turns undo back on.
  bar_.set_gUndoBtnEnabled(true);
  bar_.btnUndoCut->Press();
  EXPECT_EQ(count, 1);
}

// Prev, next and undo follow their own setters. gToolBarEnabled switches only the other seven
// buttons, so prev stays off when the bar is re-enabled.
TEST_F(MainToolBarTest, ToolBarEnabledLeavesPrevNextAndUndoAlone) {
  bar_.set_gPrevBtnEnabled(false);
  bar_.set_gNextBtnEnabled(true);
  bar_.set_gToolBarEnabled(false);
  for (TToolImageButton* b : {bar_.btnShowSide, bar_.btnDesigneMode, bar_.btnWorkView,
                              bar_.btnAddScreen, bar_.btnScreenEdit, bar_.btnChildTool,
                              bar_.btnClearScreen})
    EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(bar_.btnPrevScreen->isEnabled());
  EXPECT_TRUE(bar_.btnNextScreen->isEnabled());
  EXPECT_TRUE(bar_.btnUndoCut->isEnabled());
  bar_.set_gToolBarEnabled(true);
  EXPECT_FALSE(bar_.btnPrevScreen->isEnabled());
  EXPECT_TRUE(bar_.btnClearScreen->isEnabled());
}

TEST_F(MainToolBarTest, ScreenNameIsPaintedBetweenPrevAndNextOnly) {
  // The name area runs from prev's right edge (220+36=256) to next's left edge (456).
  const CanvasRect r = bar_.ScreenNameRect();
  EXPECT_EQ(r.Left, 256);
  EXPECT_EQ(r.Right, 456);
  QImage blank(bar_.size(), QImage::Format_RGB32);
  bar_.render(&blank);
  bar_.set_gCurScreenName(QStringLiteral("ЭКРАН_1 с очень длинным названием экрана"));
  QImage named(bar_.size(), QImage::Format_RGB32);
  bar_.render(&named);
  int changed = 0;
  for (int y = 0; y < named.height(); ++y)
    for (int x = 0; x < named.width(); ++x)
      if (blank.pixel(x, y) != named.pixel(x, y)) {
        ++changed;
        // Every changed pixel must lie in that area, so a long name is clipped and not drawn over
        // the buttons.
        EXPECT_TRUE(x >= r.Left && x < r.Right) << x;
      }
  EXPECT_GT(changed, 50);
}

// With no handler set, a press still toggles the child-tool flag.
TEST_F(MainToolBarTest, NoHandlerRaisesNothingAndKeepsFlags) {
  bar_.FToolBarAction = nullptr;
  bar_.btnChildTool->Press();
  EXPECT_TRUE(bar_.gChildTool());
}

// Unlike the main bar, the archive bar raises the side-panel action before toggling its flag. Its
// work-view button raises ATB_CLOSE.
TEST(ArchToolBarTest, SidePanelAndCloseActions) {
  QList<QIcon> images = tool_strip_images::MakeArchToolBarImages();
  TArchToolBar bar(nullptr, images);
  std::vector<int> raised;
  bool shown_at_raise = false;
  bar.FToolBarAction = [&](TArchToolBar* b, TArchToolBarAction a) {
    raised.push_back(a);
    shown_at_raise = b->gShowSidePanel();
  };
  EXPECT_EQ(bar.btnWorkView->geometry(), QRect(46, 0, 36, 36));
  bar.btnShowSide->Press();
  EXPECT_TRUE(shown_at_raise);  // raised first, toggled after
  EXPECT_FALSE(bar.gShowSidePanel());
  EXPECT_EQ(bar.btnShowSide->gImageIndex(TToolImageButton::kNormal), 4);
  bar.btnWorkView->Press();
  EXPECT_EQ(raised, (std::vector<int>{ATB_SHOW_SIDE, ATB_CLOSE}));
}

}  // namespace
