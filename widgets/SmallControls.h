#pragma once
// Plain edits and push buttons in the program's font, and the time and date fields built on
// them.
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <cstdint>

class TBaseButton : public QPushButton {
 public:
  explicit TBaseButton(QWidget* owner, const QString& caption = QString());
};

class TBaseEdit : public QLineEdit {
 public:
  explicit TBaseEdit(QWidget* owner);
};

// Seconds of a date-time (days since 1899-12-30), rounded to the nearest second.
int64_t SecondsOfDateTime(double date_time);
double DateTimeOfSeconds(int64_t seconds);

// A time of day as "hh:nn:ss"; a text that is not a valid time reverts to the previous value
// when the field is left.
class TTimeEdit : public TBaseEdit {
 public:
  explicit TTimeEdit(QWidget* owner);

  // The time value as a date-time; only its time of day is shown.
  double TimeValue() const { return value_; }
  void SetTimeValue(double date_time);
  // Seconds since midnight of the shown time.
  int SecondOfDay() const;
  // Takes the text when it is a valid time, else shows the previous value again.
  void CheckText();
  // The part (0 hours, 1 minutes, 2 seconds) under a point of the field, or -1 outside it.
  int FieldAt(int x, int y) const;

  // Exactly "hh:nn:ss" with hours ≤ 23 and minutes and seconds < 60.
  static bool ParseTime(const QString& text, int& second_of_day);
  static QString TimeText(int second_of_day);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double value_ = 0;
};

// A date shown as "dd.mm.yy".
class TEditButton : public TBaseButton {
 public:
  explicit TEditButton(QWidget* owner);

  double Date_value() const { return date_; }
  void SetDate_value(double date_time);
  static QString DateText(double date_time);

 private:
  double date_ = 0;
};
