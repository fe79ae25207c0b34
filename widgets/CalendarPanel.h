#pragma once
// A month calendar in a small panel that opens over a date button; choosing a day reports it.
#include <QCalendarWidget>
#include <QDate>

#include <functional>
#include <memory>

#include "widgets/Widget_panel.h"

class TFocusCalendar : public QCalendarWidget {
 public:
  explicit TFocusCalendar(QWidget* owner);

  std::function<void(TFocusCalendar*, int x, int y)> OnMouseDown;
  std::function<void(TFocusCalendar*, int x, int y)> OnMouseUp;

 protected:
  // Days of the neighbouring months in red; today has no circle.
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TCalendar_panel : public TFocus_panel {
 public:
  static constexpr int kSize = 170;

  // `date`: days since 1899-12-30.
  TCalendar_panel(QWidget* owner, double date);
  ~TCalendar_panel() override;

  std::function<void(TCalendar_panel*, double)> onSelectDate;
  TFocusCalendar& Calendar() { return *calendar_; }
  // A popup of the calendar itself (the month list) is open.
  bool OwnPopupOpen() const;

  static QDate DateOf(double date_time);
  static double DateTimeOf(QDate date);

 protected:
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<TFocusCalendar> calendar_;
  QWidget* watched_popup_ = nullptr;
};
