/*
 * Gives edits and buttons one program font, converts between date-time values and whole seconds
 * through the platform helpers, and builds a time edit and a date button on them. The time edit
 * keeps value_ as its source. Typed text is read only when focus leaves, and the shown text is
 * always rebuilt from value_, so text that does not parse reverts.
 */
#include "widgets/SmallControls.h"

#include <QMouseEvent>

#include <cmath>

#include "platform/DateTime.h"

namespace {

QFont ProgramFont(int size = 12) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(size);
  return f;
}

}  // namespace

TBaseButton::TBaseButton(QWidget* owner, const QString& caption) : QPushButton(caption, owner) {
  setFont(ProgramFont());
}

TBaseEdit::TBaseEdit(QWidget* owner) : QLineEdit(owner) { setFont(ProgramFont()); }

int64_t SecondsOfDateTime(double date_time) { return platform::DateTimeToUnix(date_time); }

double DateTimeOfSeconds(int64_t seconds) { return platform::UnixToDateTime(seconds); }

// --- time field ---

TTimeEdit::TTimeEdit(QWidget* owner) : TBaseEdit(owner) {
  resize(100, 27);
  setAlignment(Qt::AlignCenter);
  setMaxLength(8);
  SetTimeValue(0);
}

// Checks fixed positions: "07:05:30" gives 7 × 3600 + 5 × 60 + 30 = 25530. The check against '9'
// rejects digits of other scripts that isDigit accepts.
bool TTimeEdit::ParseTime(const QString& text, int& second_of_day) {
  if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':')) {
    return false;
  }
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    const QChar a = text[i * 3], b = text[i * 3 + 1];
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9') return false;
    parts[i] = (a.unicode() - '0') * 10 + (b.unicode() - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  second_of_day = parts[0] * 3600 + parts[1] * 60 + parts[2];
  return true;
}

// 25530 gives 25530 / 3600 = 7, 25530 / 60 % 60 = 5 and 25530 % 60 = 30. Hours are not wrapped at
// 24.
QString TTimeEdit::TimeText(int s) {
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

int TTimeEdit::SecondOfDay() const {
  const int64_t s = SecondsOfDateTime(value_);
  return static_cast<int>(platform::SecondOfDay(s));
}

void TTimeEdit::SetTimeValue(double date_time) {
  value_ = date_time;
  setText(TimeText(SecondOfDay()));
}

void TTimeEdit::CheckText() {
  int s = 0;
  if (ParseTime(text(), s)) {
    // The new value is the date-time of the seconds alone, so the earlier value's date is not
    // kept.
    value_ = DateTimeOfSeconds(s);
  }
  setText(TimeText(SecondOfDay()));
}

void TTimeEdit::focusOutEvent(QFocusEvent* event) {
  CheckText();
  TBaseEdit::focusOutEvent(event);
}

int TTimeEdit::FieldAt(int x, int y) const {
  // A release after a drag can land anywhere; only points on the field pick a part.
  if (x < 0 || y < 0 || x >= width() || y >= height()) return -1;
  // cursorPositionAt is not const in QLineEdit. Parts are three characters apart: position 4 gives
  // 4 / 3 = 1 (minutes), and the end position 8 is held to 2.
  const int pos = const_cast<TTimeEdit*>(this)->cursorPositionAt(QPoint(x, y));
  if (pos < 0) return -1;
  return std::min(pos / 3, 2);
}

void TTimeEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler runs first so that its cursor placement is then overridden; a selection made
  // by dragging is left as it is.
  TBaseEdit::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || hasSelectedText()) return;
  const QPoint p = event->position().toPoint();
  const int part = FieldAt(p.x(), p.y());
  // The two digits of the part under the mouse are selected, to be typed over.
  if (part >= 0 && text().size() == 8) setSelection(part * 3, 2);
}

// --- date button ---

TEditButton::TEditButton(QWidget* owner) : TBaseButton(owner) {
  resize(100, 27);
  SetDate_value(0);
}

// Adding 100 before the second modulo keeps the two-digit year non-negative for a negative year.
QString TEditButton::DateText(double date_time) {
  const platform::CivilTime t = platform::CivilFromUnix(SecondsOfDateTime(date_time));
  return QStringLiteral("%1.%2.%3")
      .arg(t.day, 2, 10, QLatin1Char('0'))
      .arg(t.month, 2, 10, QLatin1Char('0'))
      .arg(((t.year % 100) + 100) % 100, 2, 10, QLatin1Char('0'));
}

void TEditButton::SetDate_value(double date_time) {
  date_ = date_time;
  setText(DateText(date_time));
}
