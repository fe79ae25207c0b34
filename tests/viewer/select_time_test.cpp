// Time range selection: the wheel's steps and wrap-around, the dialog's buttons, and a chosen
// time that always stays inside the allowed range.
#include <gtest/gtest.h>

#include "viewer/SelectTimeDlg.h"
#include "widgets/SmallControls.h"
#include "widgets/WidgetTestUtil.h"

namespace {

constexpr int32_t kDayStart = 1614902400;                 // 05.03.21 00:00:00
constexpr int32_t kMorning = kDayStart + 10 * 3600 + 15 * 60;  // 05.03.21 10:15:00

// Returns the x that the tests click or hover for wheel column c (0 hours, 1 minutes, 2 seconds):
// 5, plus 40 per column, plus 20. For example, Column(1) = 65 and Column(2) = 105.
int Column(int c) { return 5 + 40 * c + 20; }

TEST(TimeSelector, ArrowsWrapAndTheValueTogglesBetweenZeroAndTheMiddle) {
  // The wheel starts at 23:59:59 with 500 ms, so the first up-arrow clicks on hours and minutes
  // must wrap.
  TTimeSelector wheel(nullptr, Tarch_time{kDayStart + 23 * 3600 + 59 * 60 + 59, 500});
  EXPECT_EQ(wheel.Hours(), 23);
  EXPECT_EQ(wheel.Minutes(), 59);
  EXPECT_EQ(wheel.Seconds(), 59);
  const struct {
    int column, y;
    // y picks the band within a column: 10 is the up arrow, 45 the middle value and 75 the down
    // arrow. h, m and s are the values expected after the click.
    int h, m, s;
  } steps[] = {
      {0, 10, 0, 59, 59},  // hours up at 23 → 00
      {1, 10, 0, 0, 59},   // minutes up at 59 → 00
      {1, 45, 0, 30, 59},  // minutes middle at 0 → 30
      {1, 45, 0, 0, 59},   // … and at 30 → 0
      {2, 75, 0, 0, 58},   // seconds down
      {0, 75, 23, 0, 58},  // hours down at 0 → 23
      {0, 45, 0, 0, 58},   // hours middle at 23 → 0
      {0, 45, 12, 0, 58},  // … at 0 → 12
  };
  // Each step starts from the state the previous one left, so reordering the table changes every
  // expectation after the moved row.
  for (const auto& s : steps) {
    wheel.ClickAt(Column(s.column), s.y);
    EXPECT_EQ(wheel.Hours(), s.h) << s.column << "," << s.y;
    EXPECT_EQ(wheel.Minutes(), s.m) << s.column << "," << s.y;
    EXPECT_EQ(wheel.Seconds(), s.s) << s.column << "," << s.y;
  }
  // gTime counts seconds within the day: 12:00:58 gives 12 * 3600 + 58 = 43258.
  EXPECT_EQ(wheel.gTime(), 12 * 3600 + 58);
  // Outside the three columns nothing changes.
  wheel.ClickAt(2, 10);
  // x = 2 lies left of the first column's start at 5, and x = 128 lies right of 5 + 40 * 3 = 125,
  // where the third column ends.
  wheel.ClickAt(128, 10);
  EXPECT_EQ(wheel.gTime(), 12 * 3600 + 58);
}

TEST(TimeSelector, PaintsValuesAndLightsTheArrowUnderTheMouse) {
  TTimeSelector wheel(nullptr, Tarch_time{kMorning, 0});
  // Hovering at y = 10 over the minutes column should make column 1 and band 0 (its up arrow) the
  // active ones.
  wheel.HoverAt(Column(1), 10);
  EXPECT_EQ(wheel.ActiveColumn(), 1);
  EXPECT_EQ(wheel.ActiveBand(), 0);
  const QImage img = widget_test::Render(wheel);
  const TTimePanelColorMap& m = wheel.ColorMap();
  // y = 20 falls inside the arrow band, so only the hovered column's arrow shows the active
  // colour.
  EXPECT_EQ(widget_test::PixelAt(img, Column(1), 20), m.active_control);
  EXPECT_EQ(widget_test::PixelAt(img, Column(0), 20), m.controls_color);
  EXPECT_EQ(widget_test::PixelAt(img, Column(2), 80), m.controls_color);
  // The lit value cell; the value's digits inside it.
  EXPECT_EQ(widget_test::PixelAt(img, 5 + 40 + 2, 33), m.active_value);
  // The search is limited to the 36 by 24 rectangle at (47, 33); a null result would mean nothing
  // was drawn there.
  const QRect ink = widget_test::InkBox(img, m.active_value, QRect(47, 33, 36, 24));
  EXPECT_FALSE(ink.isNull());
}

// The shared range crosses two midnights, so the date button is enabled and clamping at both ends
// can be tested.
class SelectTime : public ::testing::Test {
 protected:
  // 05.03.21 10:15:00 … 07.03.21 12:00:00
  TTime_Interval range_{kMorning, kDayStart + 2 * 86400 + 12 * 3600};
};

TEST_F(SelectTime, RangeWithinOneDayLeavesTheDateButtonDisabled) {
  // This range is one hour long inside a single day.
  TSelectTimeDlg dlg(nullptr, Tarch_time{kMorning, 0}, TTime_Interval{kMorning, kMorning + 3600});
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(dlg.Button(TSelectTimeDlg::kDate).gEnabled);
  const CanvasRect r = dlg.Button(TSelectTimeDlg::kDate).gRect;
  // Clicking the disabled date button must not create a date picker.
  dlg.ClickAt(r.Left + 5, r.Top + 5);
  EXPECT_EQ(dlg.DateSelect(), nullptr);
  TSelectTimeDlg wide(nullptr, Tarch_time{kMorning, 0}, range_);
  EXPECT_TRUE(wide.Button(TSelectTimeDlg::kDate).gEnabled);
  // The rectangle r comes from the first dialog, so this click relies on both dialogs placing the
  // date button identically.
  wide.ClickAt(r.Left + 5, r.Top + 5);
  ASSERT_NE(wide.DateSelect(), nullptr);
  EXPECT_EQ(wide.DateSelect()->pos(), QPoint(r.Left, r.Top));
}

TEST_F(SelectTime, LateTimeOnTheLastDayGivesTheRangeEnd) {
  TSelectTimeDlg dlg(nullptr, Tarch_time{kMorning, 0}, range_);
  // Picking a day keeps the current time of day; 10:15 on the last day is still before the range
  // end at 12:00.
  dlg.DatePicked(DateTimeOfSeconds(kDayStart + 2 * 86400));  // the last day, 10:15 kept
  EXPECT_EQ(dlg.ChosenTime().sec_t, kDayStart + 2 * 86400 + 10 * 3600 + 15 * 60);
  const CanvasRect t = dlg.Button(TSelectTimeDlg::kTime).gRect;
  dlg.ClickAt(t.Left + 5, t.Top + 5);
  ASSERT_NE(dlg.TimeSelect(), nullptr);
  EXPECT_EQ(dlg.TimeSelect()->x(), t.Left);
  // The wheel opens level with the time button, centred on its vertical middle.
  EXPECT_EQ(dlg.TimeSelect()->y() + TTimeSelector::kHeight / 2, (t.Top + t.Bottom) / 2);
  // 23:59:59 on the wheel.
  TTimeSelector& wheel = *dlg.TimeSelect();
  while (wheel.Hours() != 23) wheel.ClickAt(Column(0), 10);
  while (wheel.Minutes() != 59) wheel.ClickAt(Column(1), 75);
  while (wheel.Seconds() != 59) wheel.ClickAt(Column(2), 75);
  // Closing the wheel commits 23:59:59 on the last day. That is past 12:00, so the chosen time is
  // clamped to the range end.
  dlg.TimeSelectorLeft();
  EXPECT_EQ(dlg.ChosenTime().sec_t, range_.time_to);
  // A day before the range start gives the start.
  dlg.DatePicked(DateTimeOfSeconds(kDayStart - 86400));
  EXPECT_EQ(dlg.ChosenTime().sec_t, range_.time_from);
}

TEST_F(SelectTime, UnchangedTimeSelectorKeepsTheTimeWithoutMilliseconds) {
  // kMorning + 3661 is 11:16:01, given here with 250 ms.
  TSelectTimeDlg dlg(nullptr, Tarch_time{kMorning + 3661, 250}, range_);
  const CanvasRect t = dlg.Button(TSelectTimeDlg::kTime).gRect;
  dlg.ClickAt(t.Left + 5, t.Top + 5);
  // Even with no turn of the wheel, committing it drops the milliseconds to 0.
  dlg.TimeSelectorLeft();
  EXPECT_EQ(dlg.ChosenTime().sec_t, kMorning + 3661);
  EXPECT_EQ(dlg.ChosenTime().msec_t, 0);
}

TEST_F(SelectTime, ApplyCarriesTheChosenTimeAndCancelCloses) {
  TSelectTimeDlg dlg(nullptr, Tarch_time{kMorning + 5, 0}, range_);
  Tarch_time applied{};
  int applies = 0, closes = 0;
  // Both handlers only count their calls and record the value, so the test can check which button
  // fired which callback.
  dlg.onApplyTime = [&](TSelectTimeDlg*, const Tarch_time& t) {
    applied = t;
    ++applies;
  };
  dlg.onCloseDlg = [&](TSelectTimeDlg*) { ++closes; };
  const CanvasRect ok = dlg.Button(TSelectTimeDlg::kApply).gRect;
  const CanvasRect cancel = dlg.Button(TSelectTimeDlg::kCancel).gRect;
  dlg.ClickAt(ok.Left + 3, ok.Top + 3);
  EXPECT_EQ(applies, 1);
  EXPECT_EQ(applied.sec_t, kMorning + 5);
  // Cancel fires only the close handler; the apply count stays at 1.
  dlg.ClickAt(cancel.Left + 3, cancel.Top + 3);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(applies, 1);
}

TEST_F(SelectTime, TextsFitTheirPlacesAndButtonsLightUnderTheMouse) {
  TSelectTimeDlg dlg(nullptr, Tarch_time{kMorning, 0}, range_);
  const CanvasRect ok = dlg.Button(TSelectTimeDlg::kApply).gRect;
  dlg.HoverAt(ok.Left + 3, ok.Top + 3);
  EXPECT_TRUE(dlg.Button(TSelectTimeDlg::kApply).gActive());
  const QImage img = widget_test::Render(dlg);
  // Every button caption stays inside its button.
  for (auto b : {TSelectTimeDlg::kDate, TSelectTimeDlg::kTime, TSelectTimeDlg::kCancel,
                 TSelectTimeDlg::kApply}) {
    const CanvasRect r = dlg.Button(b).gRect;
    // The caption is searched in the button rectangle shrunk by 3 px on every side.
    const QRect inner(r.Left + 3, r.Top + 3, r.Width() - 6, r.Height() - 6);
    const QRect ink = widget_test::InkBox(img, dlg.Button(b).gBrushColor, inner);
    ASSERT_FALSE(ink.isNull()) << b;
    // Strict comparisons require the caption's ink to stay clear of the inset edges, not merely
    // touch them.
    EXPECT_GT(ink.left(), inner.left()) << b;
    EXPECT_LT(ink.right(), inner.right()) << b;
  }
  // The range lines end inside the dialog.
  const QRect lines = widget_test::InkBox(img, ThemeColors[0], QRect(0, 120, 300, 60));
  EXPECT_LT(lines.right(), 295);
}

}  // namespace
