/*
 * Lets the user choose one point in time inside a fixed range. The date button opens a calendar
 * child and the time button opens an hours, minutes and seconds wheel. CloseSelectors runs before
 * either opens, so at most one is open at a time. A date pick keeps the current time of day, and a
 * wheel result keeps the current day; both results pass through KeepInRange into Fcur_time. Apply
 * or Enter sends Fcur_time through onApplyTime, while Cancel or Escape calls onCloseDlg. Each
 * paint rebuilds the date and time captions from Fcur_time.
 */
#include "viewer/SelectTimeDlg.h"

#include <QKeyEvent>

#include <algorithm>

#include "platform/DateTime.h"
#include "widgets/SmallControls.h"

namespace {

// A time is rebuilt as day * kDay + second of day, so one part can change while the other stays.
constexpr int64_t kDay = platform::kSecondsPerDay;
constexpr int W = TSelectTimeDlg::kWidth;
constexpr int H = TSelectTimeDlg::kHeight;

// Formats Unix seconds as civil time with the given pattern; used for the range lines and the two
// button captions.
QString Civil(const char* pattern, int64_t seconds) {
  return QString::fromStdString(platform::FormatCivil(pattern, platform::CivilFromUnix(seconds)));
}

// Paints a button at `size`, or smaller where its caption would not fit (the Russian captions
// are long for the fixed button widths).
void PaintFitted(Canvas& c, const TDT_btn& b, int size, int radius) {
  c.SetFontSize(size);
  TTextOut probe(c);
  // The probe finds the largest size at which the caption fits the button's width. The result is
  // clamped between 8 and `size`: size 14 and fit 11 give 11, and fit 5 gives 8, even if the
  // caption then overflows.
  const int fit = probe.GetMaxFontSize(b.gCaption, b.gRect, orHorisontal);
  c.SetFontSize(std::max(8, std::min(size, fit)));
  b.Paint(c, radius);
}

}  // namespace

// With W = 300, the date button spans x 10..140 and the time button spans x 160..290, both at y
// 35..75. Cancel and apply sit at the bottom right.
TSelectTimeDlg::TSelectTimeDlg(QWidget* owner, const Tarch_time& start, const TTime_Interval& range)
    : TWidget_panel(owner),
      FInterval(range),
      Fcur_time(start),
      FOkBtn(CanvasRect::FromSize(W - 100, H - 35, 90, 30)),
      FCancelBtn(CanvasRect::FromSize(W - 190, H - 35, 80, 30)),
      FDateBtn(CanvasRect::FromSize(10, 35, W / 2 - 20, 40)),
      FTimeBtn(CanvasRect::FromSize(W / 2 + 10, 35, W / 2 - 20, 40)) {
  gColor = ThemeColors[0];
  hide();
  resize(W, H);
  FOkBtn.gCaption = QStringLiteral("Применить");
  FCancelBtn.gCaption = QStringLiteral("Отмена");
  // The calendar is only useful when the range covers more than one day. When from and to fall on
  // the same day, ClickAt ignores the date button and PaintContent greys it.
  FDateBtn.gEnabled = platform::DayOfTime(range.time_from) != platform::DayOfTime(range.time_to);
  setFocusPolicy(Qt::StrongFocus);
}

TSelectTimeDlg::~TSelectTimeDlg() = default;

// Clamps to [time_from, time_to]: with a range of 1000..2000, 2500 gives 2000 and 500 gives 1000.
// The result is narrowed to 32-bit seconds.
Tarch_time TSelectTimeDlg::KeepInRange(int64_t seconds) const {
  if (seconds < FInterval.time_from) seconds = FInterval.time_from;
  if (seconds > FInterval.time_to) seconds = FInterval.time_to;
  return Tarch_time{static_cast<int32_t>(seconds), 0};
}

// kApply, and any value outside the enum, return the apply button.
const TDT_btn& TSelectTimeDlg::Button(TButton b) const {
  switch (b) {
    case kDate:
      return FDateBtn;
    case kTime:
      return FTimeBtn;
    case kCancel:
      return FCancelBtn;
    case kApply:
      break;
  }
  return FOkBtn;
}

namespace {
// A half-open hit test: the right and bottom edges are outside, and a hidden button is never hit.
bool Inside(const TDT_btn& b, int x, int y) {
  return b.gVisible && b.gRect.Left <= x && x < b.gRect.Right && b.gRect.Top <= y &&
         y < b.gRect.Bottom;
}
}  // namespace

// Buttons are tested in a fixed order and only the first hit acts. A click on the disabled date
// button does nothing.
void TSelectTimeDlg::ClickAt(int x, int y) {
  if (Inside(FDateBtn, x, y)) {
    if (FDateBtn.gEnabled) OpenCalendar();
  } else if (Inside(FTimeBtn, x, y)) {
    OpenTimeSelector();
  } else if (Inside(FOkBtn, x, y)) {
    if (onApplyTime) onApplyTime(this, Fcur_time);
  } else if (Inside(FCancelBtn, x, y)) {
    if (onCloseDlg) onCloseDlg(this);
  }
}

void TSelectTimeDlg::HoverAt(int x, int y) {
  bool repaint = false;
  // Every button updates its own hover state, and any of them can raise the flag, so a single
  // repaint covers all changes.
  for (TDT_btn* b : {&FDateBtn, &FTimeBtn, &FCancelBtn, &FOkBtn}) b->CatchCursor(x, y, repaint);
  if (repaint) update();
}

void TSelectTimeDlg::MouseDown(TMouseButton button, int x, int y) {
  if (button == mbLeft) ClickAt(x, y);
}

void TSelectTimeDlg::MouseMove(int x, int y, bool) { HoverAt(x, y); }

void TSelectTimeDlg::keyPressEvent(QKeyEvent* event) {
  // Every key stays here: passed on, the arrows and pages would move what lies behind.
  event->accept();
  if (event->key() == Qt::Key_Escape) {
    if (onCloseDlg) onCloseDlg(this);
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Takes the open wheel's values first; otherwise they would only reach Fcur_time when the
    // mouse leaves the wheel. This returns at once when no wheel is open.
    TimeSelectorLeft();
    if (onApplyTime) onApplyTime(this, Fcur_time);
  }
}

// The QPointers read null if a selector is already gone. deleteLater is used because this can run
// from inside the selector's own callback, such as OnMouseLeave or onSelectDate.
void TSelectTimeDlg::CloseSelectors() {
  for (QWidget* w :
       {static_cast<QWidget*>(FDateSelect.data()), static_cast<QWidget*>(FTimeSelect.data())}) {
    if (w == nullptr) continue;
    w->hide();
    w->deleteLater();  // may be inside its own notification
  }
  FDateSelect = nullptr;
  FTimeSelect = nullptr;
}

void TSelectTimeDlg::OpenCalendar() {
  CloseSelectors();
  // The calendar covers the date button from its top-left corner and starts at the current date.
  FDateSelect = new TCalendar_panel(this, DateTimeOfSeconds(Fcur_time.sec_t));  // Qt child
  FDateSelect->move(FDateBtn.gRect.Left, FDateBtn.gRect.Top);
  FDateSelect->onSelectDate = [this](TCalendar_panel*, double date) { DatePicked(date); };
  // Leaving the calendar without a pick closes it and leaves the time unchanged.
  FDateSelect->OnMouseLeave = [this](TFocus_panel*) { CloseSelectors(); };
  FDateSelect->show();
  FDateSelect->raise();
}

void TSelectTimeDlg::DatePicked(double date) {
  // Example: current time 10:15:00, so time_of_day = 36900. The picked day's start plus 36900 is
  // clamped, so a day at either end of the range can land on the range's end time.
  const int64_t day = platform::DayOfTime(SecondsOfDateTime(date));
  const int64_t time_of_day = platform::SecondOfDay(Fcur_time.sec_t);
  Fcur_time = KeepInRange(day * kDay + time_of_day);
  CloseSelectors();
  update();
}

void TSelectTimeDlg::OpenTimeSelector() {
  CloseSelectors();
  FTimeSelect = new TTimeSelector(this, Fcur_time);  // Qt child
  // Centres the wheel on the time button: the button spans 35..75, giving a centre of 55, and a
  // height of 90 gives a top of 10.
  const int centre = (FTimeBtn.gRect.Top + FTimeBtn.gRect.Bottom) / 2;
  FTimeSelect->move(FTimeBtn.gRect.Left, centre - TTimeSelector::kHeight / 2);
  FTimeSelect->OnMouseLeave = [this](TFocus_panel*) { TimeSelectorLeft(); };
  FTimeSelect->show();
  FTimeSelect->raise();
}

void TSelectTimeDlg::TimeSelectorLeft() {
  if (!FTimeSelect) return;
  // Keeps the current day and takes the wheel's second of day. Example: if the range starts at
  // 08:00 that day and the wheel reads 06:00, the clamp gives 08:00.
  const int64_t day = platform::DayOfTime(Fcur_time.sec_t);
  Fcur_time = KeepInRange(day * kDay + FTimeSelect->gTime());
  CloseSelectors();
  update();
}

void TSelectTimeDlg::PaintContent() {
  Canvas& c = canvas();
  TTextOut text(c, 12);
  text.set_gFontColor(ThemeColors[9]);
  text.TextToCanvas(QStringLiteral("Дата"), CanvasRect::FromSize(5, 5, W / 2 - 5, 30));
  text.TextToCanvas(QStringLiteral("Время"), CanvasRect::FromSize(W / 2, 5, W / 2 - 5, 30));
  text.TextToCanvas(QStringLiteral("Интервал времени:"), CanvasRect::FromSize(5, 90, W - 10, 30));
  text.TextToCanvas(QStringLiteral("От:  ") + Civil("dd.mm.yy hh:nn:ss", FInterval.time_from),
                    CanvasRect::FromSize(20, 120, W - 30, 30), taVerticalCenter, taLeftJustify);
  text.TextToCanvas(QStringLiteral("До:  ") + Civil("dd.mm.yy hh:nn:ss", FInterval.time_to),
                    CanvasRect::FromSize(20, 150, W - 30, 30), taVerticalCenter, taLeftJustify);
  // The captions are rewritten on every paint, so any change to Fcur_time shows after update().
  FDateBtn.gCaption = Civil("dd.mm.yy", Fcur_time.sec_t);
  FTimeBtn.gCaption = Civil("hh:nn:ss", Fcur_time.sec_t);
  // The copy lets the grey colour affect this paint only, leaving the stored button untouched.
  TDT_btn date = FDateBtn;
  // A disabled date button reads grey.
  if (!date.gEnabled) date.gFontColor = 0x808080;
  PaintFitted(c, date, 14, 15);
  PaintFitted(c, FTimeBtn, 14, 15);
  PaintFitted(c, FCancelBtn, 12, 10);
  PaintFitted(c, FOkBtn, 12, 10);
}
