/*
 * Holds a given range in seconds (given_), shows it as a date button and a time field for each
 * end, and rebuilds the user's range from those fields through ComputeUserRange after every
 * change. Each setter and the reset end with that recompute, so user_from_ stays before user_to_.
 * In one-day mode the date buttons are hidden and both ends take their day from one_day_. A date
 * button asks the owner for a calendar through onCalendarRequest, and the chosen date comes back
 * through set_gDateFrom or set_gDateTo.
 */
#include "widgets/TimeIntervalPanel.h"


#include <algorithm>

#include "platform/DateTime.h"

namespace {

constexpr int64_t kDay = platform::kSecondsPerDay;

// The seconds minus their second of the day; if SecondOfDay(90000) is 3600, the result is 86400.
int64_t DayStart(int64_t seconds) { return seconds - platform::SecondOfDay(seconds); }

}  // namespace

TTime_interval_panel::TTime_interval_panel(QWidget* owner, const TTime_Interval& range)
    : TWidget_panel(owner) {
  gColor = ThemeColors[4];
  // Width follows the owner, or 480 without one.
  resize(owner != nullptr ? owner->width() : 480, 100);
  date_from_ = std::make_unique<TEditButton>(this);
  date_to_ = std::make_unique<TEditButton>(this);
  date_from_->setObjectName(QStringLiteral("DateFrom"));
  date_to_->setObjectName(QStringLiteral("DateTo"));
  time_from_ = std::make_unique<TTimeEdit>(this);
  time_to_ = std::make_unique<TTimeEdit>(this);
  reset_ = std::make_unique<TBaseButton>(this, QStringLiteral("Сброс"));
  date_from_->move(50, 5);
  date_to_->move(235, 5);
  time_from_->move(50, 37);
  time_to_->move(235, 37);
  reset_->setGeometry(365, 37, 100, 27);
  // Index 0 here and 1 below are the same values GetCalendarSettings takes.
  QObject::connect(date_from_.get(), &QPushButton::clicked, [this] {
    if (onCalendarRequest) onCalendarRequest(this, 0);
  });
  QObject::connect(date_to_.get(), &QPushButton::clicked, [this] {
    if (onCalendarRequest) onCalendarRequest(this, 1);
  });
  QObject::connect(reset_.get(), &QPushButton::clicked, [this] { Reset(); });
  // Runs last because it fills the fields created above and calls Reset.
  set_gUnixInterval(range);
}

TTime_interval_panel::~TTime_interval_panel() = default;

void TTime_interval_panel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
}

void TTime_interval_panel::set_gUnixInterval(const TTime_Interval& range) {
  given_ = range;
  const bool same_day = DayStart(range.time_from) == DayStart(range.time_to);
  // A same-day range with a start of 0 still gets rDays. For example, 3600..7200 falling in one
  // day gives rOneDay.
  mode_ = same_day && range.time_from != 0 ? rOneDay : rDays;
  one_day_ = DayStart(range.time_from);
  // In one-day mode PaintContent writes the day as text where the date buttons would be.
  date_from_->setVisible(mode_ == rDays);
  date_to_->setVisible(mode_ == rDays);
  Reset();
}

TDT_Interval TTime_interval_panel::gDTInterval() const {
  return {DateTimeOfSeconds(given_.time_from), DateTimeOfSeconds(given_.time_to)};
}

void TTime_interval_panel::ShowFrom(int64_t s) {
  date_from_->SetDate_value(DateTimeOfSeconds(DayStart(s)));
  // The time field gets only the offset into the day: DayStart + 3600 shows 3600 seconds.
  time_from_->SetTimeValue(DateTimeOfSeconds(s - DayStart(s)));
}

void TTime_interval_panel::ShowTo(int64_t s) {
  date_to_->SetDate_value(DateTimeOfSeconds(DayStart(s)));
  time_to_->SetTimeValue(DateTimeOfSeconds(s - DayStart(s)));
}

void TTime_interval_panel::Reset() {
  ShowFrom(given_.time_from);
  ShowTo(given_.time_to);
  // Runs after both ends are shown, so the user range matches the fields.
  ComputeUserRange();
  update();
}

void TTime_interval_panel::ShowUserRange(const TTime_Interval& range) {
  // The start is cut into the given range, and the end into [from, given end]. For example, with
  // given 1000..5000, a range of 0..9000 shows 1000..5000. std::clamp needs given_.time_from not
  // after given_.time_to.
  const int64_t from = std::clamp<int64_t>(range.time_from, given_.time_from, given_.time_to);
  const int64_t to = std::clamp<int64_t>(range.time_to, from, given_.time_to);
  ShowFrom(from);
  ShowTo(to);
  ComputeUserRange();
  update();
}

int64_t TTime_interval_panel::FromDay() const {
  // In one-day mode the hidden date button is not read.
  return mode_ == rOneDay ? one_day_ : DayStart(SecondsOfDateTime(date_from_->Date_value()));
}

int64_t TTime_interval_panel::ToDay() const {
  return mode_ == rOneDay ? one_day_ : DayStart(SecondsOfDateTime(date_to_->Date_value()));
}

void TTime_interval_panel::ComputeUserRange() {
  // Both fields are checked before their seconds are read.
  time_from_->CheckText();
  time_to_->CheckText();
  user_from_ = FromDay() + time_from_->SecondOfDay();
  user_to_ = ToDay() + time_to_->SecondOfDay();
  // With both ends at 3600, the start becomes 3599 and the start fields show it.
  if (user_from_ >= user_to_) {
    user_from_ = user_to_ - 1;
    ShowFrom(user_from_);
  }
}

TUser_Time_Interval TTime_interval_panel::GetUser_Time_Range() {
  ComputeUserRange();
  TUser_Time_Interval r{};
  r.time_interval.time_from = static_cast<int32_t>(user_from_);
  r.time_interval.time_to = static_cast<int32_t>(user_to_);
  // Each flag compares with the given end, not with the previous user value.
  r.change_from = user_from_ != given_.time_from;
  r.change_to = user_to_ != given_.time_to;
  return r;
}

void TTime_interval_panel::set_gDateFrom(double date_time) {
  const int64_t day = DayStart(SecondsOfDateTime(date_time));
  ComputeUserRange();
  // A day before the given start's day, or after the current end's day, is dropped with no change.
  if (day < DayStart(given_.time_from) || day > DayStart(user_to_)) return;
  date_from_->SetDate_value(DateTimeOfSeconds(day));
  ComputeUserRange();
}

void TTime_interval_panel::set_gDateTo(double date_time) {
  const int64_t day = DayStart(SecondsOfDateTime(date_time));
  ComputeUserRange();
  const int64_t start_day = DayStart(user_from_);
  const int64_t from_time = time_from_->SecondOfDay();
  // There are three cases. Past the given end's day, the end resets to the given end. Before the
  // start's day, the end takes the start's day and a time one second after the start time, capped
  // at kDay - 1 (start time 86399 stays 86399). Otherwise the date is taken as it is.
  if (day > DayStart(given_.time_to)) {
    ShowTo(given_.time_to);
  } else if (day < start_day) {
    date_to_->SetDate_value(DateTimeOfSeconds(start_day));
    time_to_->SetTimeValue(DateTimeOfSeconds(std::min<int64_t>(from_time + 1, kDay - 1)));
  } else {
    date_to_->SetDate_value(DateTimeOfSeconds(day));
    // On the start's day, an end time not after the start time moves to the start time plus one
    // second.
    if (day == DayStart(SecondsOfDateTime(date_from_->Date_value())) &&
        time_to_->SecondOfDay() <= from_time) {
      time_to_->SetTimeValue(DateTimeOfSeconds(std::min<int64_t>(from_time + 1, kDay - 1)));
    }
  }
  ComputeUserRange();
}

TCalendar_sett TTime_interval_panel::GetCalendarSettings(int which) const {
  // Any value other than 0 selects the end button.
  const TEditButton& b = which == 0 ? *date_from_ : *date_to_;
  // Position in the owner's coordinates: the panel's offset plus the button's.
  return {x() + b.x(), y() + b.y(), b.Date_value()};
}

void TTime_interval_panel::PaintContent() {
  Canvas& c = canvas();
  c.SetFont(gFontName, 12, platform::gui::kBlack);
  c.SetBrushClear();
  TTextOut text(c);
  text.Margins().SetEqualeMargin(2);
  // The labels fitted to their places, never larger than the fields' text.
  auto label = [&](const QString& s, const CanvasRect& r) {
    c.SetFontSize(12);
    // The fitted size is capped at 12, so a label only ever shrinks.
    text.set_gFontSize(std::min(12, text.GetMaxFontSize(s, r, taHorizontal)));
    text.TextToCanvas(s, r, taVerticalCenter, taRightJustify);
  };
  label(QStringLiteral("От:"), RectOfSize(5, 37, 45, 27));
  label(QStringLiteral("До:"), RectOfSize(150, 37, 85, 27));
  // The day text spans x 50..335, the strip the date buttons occupy in rDays mode.
  if (mode_ == rOneDay) {
    c.SetFontSize(12);
    text.set_gFontSize(12);
    text.TextToCanvas(TEditButton::DateText(DateTimeOfSeconds(one_day_)),
                      RectOfSize(50, 5, 285, 27), taVerticalCenter, taCenter);
  }
  // The brush goes back to the panel colour after the text.
  c.SetBrush(gColor);
}
