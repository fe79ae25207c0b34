#pragma once
// A small dialog for choosing one point in time inside an archive's range: a date button
// (calendar), a time button (hours / minutes / seconds wheel), the allowed range, apply and
// cancel. Whatever is chosen stays inside the range.
#include <QPointer>
#include <functional>

#include "archive_db/DB_var.h"  // TTime_Interval
#include "helpers/TimeStamps.h"
#include "viewer/TimeSelectorPanel.h"
#include "widgets/CalendarPanel.h"
#include "widgets/PaintBtn.h"
#include "widgets/Widget_panel.h"

class TSelectTimeDlg : public TWidget_panel {
 public:
  using TSendStartTime = std::function<void(TSelectTimeDlg*, const Tarch_time&)>;
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 220;

  // Created hidden; the owner places it, binds the events and shows it.
  TSelectTimeDlg(QWidget* owner, const Tarch_time& start, const TTime_Interval& range);
  ~TSelectTimeDlg() override;

  std::function<void(TSelectTimeDlg*)> onCloseDlg;
  TSendStartTime onApplyTime;

  const Tarch_time& ChosenTime() const { return Fcur_time; }
  const TTime_Interval& Interval() const { return FInterval; }
  // Seconds kept inside the range, milliseconds 0.
  Tarch_time KeepInRange(int64_t seconds) const;

  // Buttons: 0 date, 1 time, 2 cancel, 3 apply.
  enum TButton { kDate, kTime, kCancel, kApply };
  const TDT_btn& Button(TButton b) const;
  // A left click at a point of the dialog.
  void ClickAt(int x, int y);
  void HoverAt(int x, int y);

  TCalendar_panel* DateSelect() const { return FDateSelect.data(); }
  TTimeSelector* TimeSelect() const { return FTimeSelect.data(); }
  // What the open calendar or wheel report (the leave of the wheel takes its time).
  void DatePicked(double date);
  void TimeSelectorLeft();

 protected:
  void PaintContent() override;
  void MouseDown(TMouseButton button, int x, int y) override;
  void MouseMove(int x, int y, bool held) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OpenCalendar();
  void OpenTimeSelector();
  void CloseSelectors();

  TTime_Interval FInterval{};
  Tarch_time Fcur_time{};
  TDT_btn FOkBtn;
  TDT_btn FCancelBtn;
  TDT_btn FDateBtn;
  TDT_btn FTimeBtn;
  QPointer<TCalendar_panel> FDateSelect;
  QPointer<TTimeSelector> FTimeSelect;
};
