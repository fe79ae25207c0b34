#pragma once
// The time range panel: a start and an end, each a date button and a time field, with a reset
// button; one-day ranges show their day as text instead of the date buttons.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "records/ExchangeRecords.h"
#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"


struct TDT_Interval {
  double time_from = 0;
  double time_to = 0;
};

// Where to open a calendar and with which date.
struct TCalendar_sett {
  int Left = 0;
  int Top = 0;
  double Date = 0;
};

enum TRangeDateMode { rOneDay, rDays };

class TTime_interval_panel : public TWidget_panel {
 public:
  TTime_interval_panel(QWidget* owner, const TTime_Interval& range);
  ~TTime_interval_panel() override;

  // Replaces the given range and shows it.
  void set_gUnixInterval(const TTime_Interval& range);
  const TTime_Interval& gUnixInterval() const { return given_; }
  TDT_Interval gDTInterval() const;
  TRangeDateMode DateMode() const { return mode_; }
  // The user's range in seconds, each end flagged when it differs from the given range.
  TUser_Time_Interval GetUser_Time_Range();
  // The start or end date (date-time); taken only inside the allowed days.
  void set_gDateFrom(double date_time);
  void set_gDateTo(double date_time);
  // 0: the start date button, 1: the end date button.
  TCalendar_sett GetCalendarSettings(int which) const;
  // "Сброс": the given range back into the fields.
  void Reset();
  // Shows a part of the given range in the fields (cut to the given range), as if typed.
  void ShowUserRange(const TTime_Interval& range);

  std::function<void(TTime_interval_panel*, int)> onCalendarRequest;

  TEditButton& DateFrom() { return *date_from_; }
  TEditButton& DateTo() { return *date_to_; }
  TTimeEdit& TimeFrom() { return *time_from_; }
  TTimeEdit& TimeTo() { return *time_to_; }
  TBaseButton& ResetButton() { return *reset_; }

 protected:
  void PaintContent() override;
  void ResizeHandler() override;

 private:
  // Seconds of the user's start and end from the fields; a start not before the end becomes
  // the end minus one second, and the fields show it.
  void ComputeUserRange();
  int64_t FromDay() const;
  int64_t ToDay() const;
  void ShowFrom(int64_t seconds);
  void ShowTo(int64_t seconds);

  TTime_Interval given_{};
  TRangeDateMode mode_ = rDays;
  int64_t one_day_ = 0;  // start of the day of the one-day mode, seconds
  int64_t user_from_ = 0;
  int64_t user_to_ = 0;
  std::unique_ptr<TEditButton> date_from_;
  std::unique_ptr<TEditButton> date_to_;
  std::unique_ptr<TTimeEdit> time_from_;
  std::unique_ptr<TTimeEdit> time_to_;
  std::unique_ptr<TBaseButton> reset_;
};
