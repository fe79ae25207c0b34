// The small controls: time and date fields, the time range panel, the calendar panel, the
// progress panel and the choice field with its list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include "records/ExchangeRecords.h"
#include "platform/DateTime.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/CalendarPanel.h"
#include "widgets/ProgressPanel.h"
#include "widgets/SelectTextPanel.h"
#include "widgets/SmallControls.h"
#include "widgets/TimeIntervalPanel.h"

using widget_test::PixelAt;

namespace {

// Builds Unix seconds from a civil date and time through platform::UnixFromCivil, passing 0 for
// the last CivilTime field; every date in these tests is made this way.
int64_t At(int y, int mo, int d, int h, int mi, int s) {
  return platform::UnixFromCivil(platform::CivilTime{y, mo, d, h, mi, s, 0});
}

}  // namespace

// Only the zero-padded HH:MM:SS form with hours 0–23 and minutes and seconds 0–59 is accepted. The
// second of day is h*3600 + m*60 + s, so 07:05:09 gives 25200 + 300 + 9 = 25509. The rejected
// forms are a one-digit field, 24 or 60, a wrong separator, trailing space, a sign, letters and
// the empty string.
TEST(TimeEdit, TakesOnlyExactTimes) {
  struct Case {
    const char* text;
    bool ok;
    int second;
  } cases[] = {{"23:59:59", true, 86399}, {"00:00:00", true, 0},   {"07:05:09", true, 25509},
               {"24:00:00", false, 0},    {"7:05:00", false, 0},   {"07:5:00", false, 0},
               {"12:60:00", false, 0},    {"12:00:60", false, 0},  {"12-00-00", false, 0},
               {"ab:cd:ef", false, 0},    {"12:00:00 ", false, 0}, {"", false, 0},
               {"-1:00:00", false, 0},    {"12:+1:00", false, 0}};
  for (const Case& c : cases) {
    // The value -1 is only checked when the parse reports success, so a failed parse may leave it
    // as it is.
    int s = -1;
    EXPECT_EQ(TTimeEdit::ParseTime(QString::fromUtf8(c.text), s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(s, c.second) << c.text;
    }
  }
  // Digits of other scripts are digits to Qt but not to a time.
  int s = -1;
  EXPECT_FALSE(TTimeEdit::ParseTime(QStringLiteral("١٢:00:00"), s));

  // The field starts at 10:00:00 (36000 s).
  TTimeEdit e(nullptr);
  e.SetTimeValue(DateTimeOfSeconds(10 * 3600));
  for (const char* bad : {"24:00:00", "7:05:00", "07:5:00"}) {
    e.setText(QString::fromUtf8(bad));
    // CheckText on rejected text puts back the last valid value, so each bad entry leaves the
    // field at 10:00:00.
    e.CheckText();
    EXPECT_EQ(e.text(), QStringLiteral("10:00:00"));
  }
  // Valid text is taken over by CheckText, so the second of day becomes 86399.
  e.setText(QStringLiteral("23:59:59"));
  e.CheckText();
  EXPECT_EQ(e.SecondOfDay(), 86399);
}

TEST(TimeEdit, SecondsAreRoundedNotTruncated) {
  // A date-time holds seconds as a fraction of a day; truncating lost a second for about a
  // third of all values (1 700 000 001 came back as …:20).
  TTimeEdit e(nullptr);
  // 1700000001 mod 86400 = 80001 s, and 80001 = 22*3600 + 13*60 + 21. The field therefore shows
  // the UTC time of day, 22:13:21.
  e.SetTimeValue(DateTimeOfSeconds(1700000001));
  EXPECT_EQ(e.text(), QStringLiteral("22:13:21"));
  int lost = 0;
  // Round-trips 5000 consecutive seconds through the date-time form; any value that comes back
  // different is counted.
  for (int64_t s = 1700000000; s < 1700000000 + 5000; ++s) {
    if (SecondsOfDateTime(DateTimeOfSeconds(s)) != s) ++lost;
  }
  EXPECT_EQ(lost, 0);
  // A negative second count also survives the round trip.
  EXPECT_EQ(SecondsOfDateTime(DateTimeOfSeconds(-1)), -1);  // before 1970
}

TEST(TimeEdit, PartUnderThePointOnlyInsideTheField) {
  TTimeEdit e(nullptr);
  // The field is 100 × 27 pixels. Positions outside 0..99 × 0..26 must give -1.
  widget_test::Resize(e, 100, 27);
  e.SetTimeValue(DateTimeOfSeconds(12 * 3600 + 34 * 60 + 56));
  // The three parts are numbered 0 to 2 from left to right: the middle of the field gives 1 and
  // the right edge gives 2.
  EXPECT_EQ(e.FieldAt(50, 13), 1);
  EXPECT_EQ(e.FieldAt(1, 13), 0);
  EXPECT_EQ(e.FieldAt(98, 13), 2);
  // x = 100 and y = 27 are one pixel past the last inside pixel. They count as outside, as do
  // far-off and negative points.
  for (auto [x, y] : {std::pair{-1, 13}, {100, 13}, {50, -1}, {50, 27}, {-400, 900}}) {
    EXPECT_EQ(e.FieldAt(x, y), -1) << x << "," << y;
  }
}

TEST(EditButton, ShowsTheDate) {
  TEditButton b(nullptr);
  // 23:59:59 on 9 March still shows as 09.03.24 (dd.MM.yy). The time of day does not move the
  // shown date to the next day.
  b.SetDate_value(DateTimeOfSeconds(At(2024, 3, 9, 23, 59, 59)));
  EXPECT_EQ(b.text(), QStringLiteral("09.03.24"));
  EXPECT_EQ(b.size(), QSize(100, 27));
}

TEST(TimeIntervalPanel, OneDayAndSeveralDays) {
  const int64_t day = At(2024, 3, 9, 0, 0, 0);
  // The start, 10:00, lies after the end, 09:00, on the same day. Both ends fall in one day, so
  // the panel chooses rOneDay and hides the start date button.
  TTime_interval_panel one(nullptr, TTime_Interval{int32_t(day + 10 * 3600), int32_t(day + 9 * 3600)});
  EXPECT_EQ(one.DateMode(), rOneDay);
  EXPECT_TRUE(one.DateFrom().isHidden());
  // A reversed range: the start becomes the end minus one second.
  TUser_Time_Interval r = one.GetUser_Time_Range();
  // For a reversed range the end is kept and the start is set to end − 1 s: 09:00:00 − 1 s =
  // 08:59:59. Only change_from reports the correction.
  EXPECT_EQ(r.time_interval.time_from, day + 9 * 3600 - 1);
  EXPECT_EQ(r.time_interval.time_to, day + 9 * 3600);
  EXPECT_EQ(one.TimeFrom().text(), QStringLiteral("08:59:59"));
  EXPECT_TRUE(r.change_from);
  EXPECT_FALSE(r.change_to);

  // A one-hour range at the Unix epoch still comes out in rDays, with the start date visible.
  TTime_interval_panel epoch(nullptr, TTime_Interval{0, 3600});
  EXPECT_EQ(epoch.DateMode(), rDays);
  EXPECT_FALSE(epoch.DateFrom().isHidden());

  // A range of three days and 5 s comes back unchanged, and neither change flag is set.
  TTime_interval_panel days(nullptr, TTime_Interval{int32_t(day), int32_t(day + 3 * 86400 + 5)});
  EXPECT_EQ(days.DateMode(), rDays);
  r = days.GetUser_Time_Range();
  EXPECT_EQ(r.time_interval.time_from, day);
  EXPECT_EQ(r.time_interval.time_to, day + 3 * 86400 + 5);
  EXPECT_FALSE(r.change_from || r.change_to);
}

TEST(TimeIntervalPanel, RangeKeepsEverySecond) {
  // Both ends are odd seconds. The start shows 22:13:21, as in the rounding test, and the range
  // returned keeps both ends to the second.
  TTime_interval_panel p(nullptr, TTime_Interval{1700000001, 1700003601});
  EXPECT_EQ(p.TimeFrom().text(), QStringLiteral("22:13:21"));
  const TUser_Time_Interval r = p.GetUser_Time_Range();
  EXPECT_EQ(r.time_interval.time_from, 1700000001);
  EXPECT_EQ(r.time_interval.time_to, 1700003601);
  EXPECT_FALSE(r.change_from || r.change_to);
}

TEST(TimeIntervalPanel, DatesStayInsideTheGivenDays) {
  const int64_t d0 = At(2024, 3, 1, 0, 0, 0);
  // The given range runs from 08:00 on day 0 to 18:00 on day 4. Every date set below is clamped
  // against it.
  const int64_t given_from = d0 + 8 * 3600, given_to = d0 + 4 * 86400 + 18 * 3600;
  TTime_interval_panel p(nullptr, TTime_Interval{int32_t(given_from), int32_t(given_to)});
  auto range = [&] { return p.GetUser_Time_Range().time_interval; };

  p.set_gDateFrom(DateTimeOfSeconds(d0 - 86400));  // before the given start: ignored
  EXPECT_EQ(range().time_from, given_from);
  // Only the date is taken from the argument; the 5000 s of time is dropped. The start field's
  // 08:00 stays, giving d0 + 2 days + 8 h.
  p.set_gDateFrom(DateTimeOfSeconds(d0 + 2 * 86400 + 5000));  // time of day of the field stays
  EXPECT_EQ(range().time_from, d0 + 2 * 86400 + 8 * 3600);
  EXPECT_TRUE(p.GetUser_Time_Range().change_from);

  // d0 + 9 days lies past the allowed end, so the end falls back to the given end, 18:00 on day 4.
  p.set_gDateTo(DateTimeOfSeconds(d0 + 9 * 86400));  // after the allowed end: the given end
  EXPECT_EQ(range().time_to, given_to);
  // Day 1 lies before the user's start (day 2, 08:00), so the end becomes start + 1 s = day 2,
  // 08:00:01.
  p.set_gDateTo(DateTimeOfSeconds(d0 + 86400));  // before the user's start: start + 1 s
  EXPECT_EQ(range().time_to, d0 + 2 * 86400 + 8 * 3600 + 1);
  // The end field's time of day is now 08:00:01 from the previous clamp. Moving the end to day 3
  // therefore gives d0 + 3 days + 8 h + 1 s.
  p.set_gDateTo(DateTimeOfSeconds(d0 + 3 * 86400));
  EXPECT_EQ(range().time_to, d0 + 3 * 86400 + 8 * 3600 + 1);

  // Reset restores both ends to the given range.
  p.Reset();
  EXPECT_EQ(range().time_from, given_from);
  EXPECT_EQ(range().time_to, given_to);
}

TEST(TimeIntervalPanel, CalendarOpensAtTheDateButton) {
  TTime_interval_panel p(nullptr, TTime_Interval{int32_t(At(2024, 3, 1, 8, 0, 0)),
                                                 int32_t(At(2024, 3, 5, 8, 0, 0))});
  // The calendar position is derived from the panel's own position.
  p.move(30, 200);
  // Argument 1 asks for the end date's calendar. It is placed 235 px right of and 5 px below the
  // panel's corner, here (265, 205), and opens on the end date, 5 March.
  const TCalendar_sett to = p.GetCalendarSettings(1);
  EXPECT_EQ(to.Left, 30 + 235);
  EXPECT_EQ(to.Top, 200 + 5);
  EXPECT_EQ(TCalendar_panel::DateOf(to.Date), QDate(2024, 3, 5));
  int asked = -1;
  // Clicking a date button raises onCalendarRequest with 0 for the start date, instead of opening
  // anything itself.
  p.onCalendarRequest = [&](TTime_interval_panel*, int which) { asked = which; };
  p.DateFrom().click();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(p.DateFrom().objectName(), QStringLiteral("DateFrom"));
}

TEST(CalendarPanel, ChoosingADayReportsItAndItsOwnListKeepsItOpen) {
  QWidget host;
  host.resize(400, 400);
  TCalendar_panel cal(&host, DateTimeOfSeconds(At(2024, 3, 9, 0, 0, 0)) );
  EXPECT_EQ(cal.Calendar().selectedDate(), QDate(2024, 3, 9));
  // Dates travel as a double day count, in which 1970-01-01 is 25569.0. DateOf and DateTimeOf
  // convert between QDate and this count.
  EXPECT_EQ(TCalendar_panel::DateTimeOf(QDate(1970, 1, 1)), 25569.0);
  double chosen = 0;
  cal.onSelectDate = [&](TCalendar_panel*, double d) { chosen = d; };
  // The QCalendarWidget clicked signal is emitted directly. The panel passes the day to
  // onSelectDate as a day count, and DateOf turns it back into 12 March.
  emit cal.Calendar().clicked(QDate(2024, 3, 12));
  EXPECT_EQ(TCalendar_panel::DateOf(chosen), QDate(2024, 3, 12));

  int leaves = 0;
  cal.OnMouseLeave = [&](TFocus_panel*) { ++leaves; };
  host.show();
  // qt_calendar_monthbutton is QCalendarWidget's internal name for its month button; its menu is
  // the calendar's own popup list.
  auto* month = cal.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(month, nullptr);
  ASSERT_NE(month->menu(), nullptr);
  month->menu()->popup(cal.mapToGlobal(QPoint(20, 20)));
  // While the calendar's own menu is open, a Leave event is not passed to OnMouseLeave. Otherwise
  // moving into the menu would count as leaving the panel.
  ASSERT_TRUE(cal.OwnPopupOpen());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&cal, &leave);
  EXPECT_EQ(leaves, 0);
  month->menu()->hide();
  ASSERT_FALSE(cal.OwnPopupOpen());
  QApplication::sendEvent(&cal, &leave);
  // After the menu is hidden, Leave is reported again. The check allows more than one report.
  EXPECT_GE(leaves, 1);
}

TEST(ProgressPanel, ProgressIsLimitedAndDrawn) {
  TProgressPanel p(nullptr);
  widget_test::Resize(p, 300, 55);
  p.set_gProgressWidth(200);
  TProgressWidget& bar = p.Bar();
  // With a 300 px panel and a 200 px bar, the bar is centred at x = (300 − 200) / 2 = 50, 24 px
  // from the top and 30 px high.
  EXPECT_EQ(bar.geometry(), QRect(50, 24, 200, 30));
  struct Case {
    int in, shown;
  } cases[] = {{150, 100}, {-5, 0}, {50, 50}, {0, 0}, {100, 100}};
  for (const Case& c : cases) {
    p.set_gProgress(c.in);
    EXPECT_EQ(bar.gProgress(), c.shown);
    const QImage img = widget_test::Render(bar);
    // Left end of the bar: the accent colour from 1 % on, the background at 0.
    EXPECT_EQ(PixelAt(img, 2, 3), c.shown > 0 ? ThemeColors[8] : ThemeColors[5]) << c.in;
    // The filled width is 198 * shown / 100, so 50 % fills 99 px and 0 % fills none.
    EXPECT_EQ(bar.BarRect().Width(), 198 * c.shown / 100);
  }
  // With right justification and a width of 100 the bar sits at x = 300 − 100 − 5 = 195.
  p.gBarAlignment = taRightJustify;
  p.set_gProgressWidth(100);
  EXPECT_EQ(bar.geometry(), QRect(195, 24, 100, 30));
}

TEST(SelectGrid, CellsAndPointsOutsideThem) {
  TFocus_select_panel list(nullptr, QStringLiteral("A;B;C;D;E;"), 2);
  EXPECT_EQ(list.height(), 63);  // 3 rows of 21
  TSingle_select_grid& g = list.Grid();
  // At a width of 201 each of the two columns is 100 px. x = 100 lies between the columns, and y =
  // 20 lies between the 21 px rows. Both give -1.
  widget_test::Resize(g, 201, 63);
  EXPECT_EQ(g.ColumnWidth(), 100);
  struct Case {
    int x, y, choice;
  } cases[] = {{5, 5, 0},   {105, 5, 1},  {5, 25, 2},   {150, 46, -1}, {5, 46, 4},
               {100, 5, -1}, {5, 20, -1}, {-1, 5, -1},  {5, -1, -1},   {300, 5, -1},
               {5, 90, -1}};
  for (const Case& c : cases) EXPECT_EQ(g.ChoiceAt(c.x, c.y), c.choice) << c.x << "," << c.y;
  TSingle_select_grid one(nullptr, QStringLiteral("A;B"), 1);
  widget_test::Resize(one, 120, 42);
  // With one column at width 120 the column is 118 px wide.
  EXPECT_EQ(one.ColumnWidth(), 118);
}

TEST(SelectList, PendingChoiceIsDeliveredOnCloseAndNeverAfterTheListIsFreed) {
  int delivered = 0;
  {
    TFocus_select_panel list(nullptr, QStringLiteral("A;B;C"), 1);
    widget_test::Resize(list.Grid(), 100, 63);
    list.onSelectText = [&](TFocus_select_panel* l) {
      ++delivered;
      EXPECT_EQ(l->gText, QStringLiteral("B"));
    };
    // y = 30 falls in row 1, which is "B". The click only marks the choice as pending and does not
    // report it yet.
    list.Grid().ClickAt(10, 30);
    EXPECT_TRUE(list.ChoicePending());
    EXPECT_EQ(delivered, 0);
    list.DeliverPending();
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(list.ChoicePending());
    // A second DeliverPending finds nothing pending and reports nothing.
    list.DeliverPending();
    EXPECT_EQ(delivered, 1);
  }
  {
    auto* list = new TFocus_select_panel(nullptr, QStringLiteral("A;B;C"), 1);
    // With a delivery delay of 0 the pending choice would go out on the next event-loop turn.
    list->SetDeliveryDelay(0);
    widget_test::Resize(list->Grid(), 100, 63);
    list->onSelectText = [&](TFocus_select_panel*) { ++delivered; };
    list->Grid().ClickAt(10, 50);
    delete list;  // freed with a choice still waiting
    widget_test::RunEventLoopOnce();
    // delivered is still 1, the count from the first block. The list freed with a choice waiting
    // reported nothing.
    EXPECT_EQ(delivered, 1);
  }
}

TEST(SelectTextPanel, ChoiceFromTheList) {
  QWidget host;
  host.resize(300, 200);
  TSelectTextPanel p(&host, QStringLiteral("9600;19200;115200;"), QStringLiteral("Скорость"), 1);
  p.setGeometry(20, 30, 120, 50);
  // The panel starts at index 0 and shows the first item of the semicolon-separated list.
  EXPECT_EQ(p.gIndex(), 0);
  EXPECT_EQ(p.ShownText(), QStringLiteral("9600"));
  p.set_gIndex(3);
  p.set_gIndex(-1);
  // After both out-of-range indexes the index is still 0.
  EXPECT_EQ(p.gIndex(), 0);
  int changes = 0, closes = 0;
  p.onChangeIndex = [&](TSelectTextPanel*, int i) {
    ++changes;
    EXPECT_EQ(i, 2);
  };
  p.onClose = [&](TSelectTextPanel*) { ++closes; };

  // Choosing and leaving the list at once: the choice is not lost and arrives once.
  p.OpenList();
  QPointer<TFocus_select_panel> list(p.List());
  ASSERT_FALSE(list.isNull());
  EXPECT_EQ(list->parentWidget(), &host);
  // The list opens in the host at the panel's position and width. Its height is 3 rows of 21 px,
  // so 63 px.
  EXPECT_EQ(list->geometry(), QRect(20, 30, 120, 63));
  list->Grid().ClickAt(10, 50);
  // The click on row 2 (115200) and leaving the list happen together. Closing delivers the waiting
  // choice first, so onChangeIndex sees index 2 once, then onClose runs and List() is cleared.
  list->OnMouseLeave(list);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(p.ShownText(), QStringLiteral("115200"));
  EXPECT_EQ(p.List(), nullptr);
  // The list object goes away only on the next event-loop turn, which the QPointer shows.
  widget_test::RunEventLoopOnce();
  EXPECT_TRUE(list.isNull());
  // A further turn adds no second delivery of the same choice.
  widget_test::RunEventLoopOnce();
  EXPECT_EQ(changes, 1);

  // A choice delivered by the list's own pause closes it too.
  p.OpenList();
  list = p.List();
  list->SetDeliveryDelay(0);
  list->Grid().ClickAt(10, 50);
  // When the list's own delay delivers the choice, the panel also closes the list. onClose is not
  // called on this path, so closes stays 1.
  widget_test::RunEventLoopOnce();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(p.List(), nullptr);
  EXPECT_EQ(closes, 1);

  // The panel freed with its list open and a choice waiting: nothing arrives afterwards.
  auto* q = new TSelectTextPanel(&host, QStringLiteral("A;B"), QString(), 1);
  int late = 0;
  q->onChangeIndex = [&](TSelectTextPanel*, int) { ++late; };
  q->OpenList();
  q->List()->SetDeliveryDelay(0);
  q->List()->Grid().ClickAt(5, 25);
  delete q;
  widget_test::RunEventLoopOnce();
  // After the next turn the deleted panel has reported nothing.
  EXPECT_EQ(late, 0);
}
