/*
 * Builds a month calendar whose cells, header and weekend days are drawn in theme colours, and
 * passes mouse presses and releases on its day grid to optional hooks. The panel around it
 * converts between QDate and a day count from 1899-12-30, and reports a chosen day through
 * onSelectDate as such a count. While one of the calendar's own popups is open, a mouse leave is
 * held back. The panel watches that popup and settles the leave only when the popup hides.
 */
#include "widgets/CalendarPanel.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>

#include <cmath>

namespace {

QColor Q(TColor c) { return platform::gui::ToQColor(c); }
// Day zero of the double date values. DateOf and DateTimeOf count whole days from here, so 0.0 is
// this date and 1.5 is 1899-12-31.
const QDate kDateTimeEpoch(1899, 12, 30);

}  // namespace

TFocusCalendar::TFocusCalendar(QWidget* owner) : QCalendarWidget(owner) {
  setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  setFirstDayOfWeek(Qt::Monday);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  setGridVisible(false);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(10);
  setFont(f);
  // Month background, title strip.
  setStyleSheet(QStringLiteral(
      "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: #95A5A6; }"
      "QCalendarWidget QToolButton { color: black; background: transparent; border: none;"
      "  padding: 0px 1px; margin: 0px; }"
      "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0px; }"
      "QCalendarWidget QAbstractItemView { background-color: #BDC3C7; color: black;"
      "  selection-background-color: #2980B9; selection-color: white; }"));
  QTextCharFormat header;
  header.setBackground(Q(ThemeColors[4]));
  header.setForeground(Qt::black);
  setHeaderTextFormat(header);
  QTextCharFormat weekend;
  weekend.setForeground(Qt::black);
  setWeekdayTextFormat(Qt::Saturday, weekend);
  setWeekdayTextFormat(Qt::Sunday, weekend);
  // Mouse events land on the day grid's viewport, not on the calendar, so the viewport is the
  // widget filtered. If no QTableView child is found, OnMouseDown and OnMouseUp never fire.
  if (auto* view = findChild<QTableView*>()) view->viewport()->installEventFilter(this);
}

// Every cell gets the same fill unless it holds the selected date. Days of a neighbouring month
// take ThemeColors[6] even when selected. save/restore keeps the pen change from reaching the next
// cell.
void TFocusCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
  const bool selected = date == selectedDate();
  const bool other_month = date.month() != monthShown();
  painter->save();
  painter->fillRect(rect, selected ? Q(ThemeColors[8]) : Q(ThemeColors[4]));
  painter->setPen(other_month ? Q(ThemeColors[6]) : (selected ? Qt::white : Qt::black));
  painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
  painter->restore();
}

bool TFocusCalendar::eventFilter(QObject* watched, QEvent* event) {
  // Both kinds of event are passed on to the base filter afterwards, so the calendar still handles
  // the click itself.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
    const auto* me = static_cast<QMouseEvent*>(event);
    // The event position is relative to the viewport; mapping it gives the hooks coordinates from
    // the calendar's own top-left corner.
    const QPoint p = mapFrom(static_cast<QWidget*>(watched), me->position().toPoint());
    auto& hook = event->type() == QEvent::MouseButtonPress ? OnMouseDown : OnMouseUp;
    if (hook) hook(this, p.x(), p.y());
  }
  return QCalendarWidget::eventFilter(watched, event);
}

QDate TCalendar_panel::DateOf(double date_time) {
  // floor drops the time of day, also for negative values: −0.25 floors to −1 and gives
  // 1899-12-29, not the epoch day.
  return kDateTimeEpoch.addDays(static_cast<qint64>(std::floor(date_time)));
}

double TCalendar_panel::DateTimeOf(QDate date) {
  // The result is always a whole number, so DateTimeOf(DateOf(x)) equals floor(x).
  return static_cast<double>(kDateTimeEpoch.daysTo(date));
}

TCalendar_panel::TCalendar_panel(QWidget* owner, double date) : TFocus_panel(owner) {
  gColor = ThemeColors[4];
  calendar_ = std::make_unique<TFocusCalendar>(this);
  // 170 × 170, or what the calendar needs to show all seven days of a week.
  const QSize need = calendar_->minimumSizeHint().expandedTo(QSize(kSize, kSize));
  resize(need);
  calendar_->setGeometry(0, 0, need.width(), need.height());
  calendar_->setSelectedDate(DateOf(date));
  // Choosing a day (a click on a day cell, or Enter) reports the date; the title strip has
  // its own buttons and never reports.
  QObject::connect(calendar_.get(), &QCalendarWidget::clicked, [this](QDate d) {
    if (onSelectDate) onSelectDate(this, DateTimeOf(d));
  });
  QObject::connect(calendar_.get(), &QCalendarWidget::activated, [this](QDate d) {
    if (onSelectDate) onSelectDate(this, DateTimeOf(d));
  });
}

TCalendar_panel::~TCalendar_panel() {
  // Removes the filter installed in leaveEvent, so the watched popup sends no more events to this
  // panel once it is being destroyed.
  if (watched_popup_ != nullptr) watched_popup_->removeEventFilter(this);
}

bool TCalendar_panel::OwnPopupOpen() const {
  QWidget* popup = QApplication::activePopupWidget();
  // Walks up from the active popup through its parents. The result is true only when this panel is
  // an ancestor, so a popup of an unrelated widget does not count. With no popup the loop does not
  // run, and the result is false.
  for (QWidget* w = popup; w != nullptr; w = w->parentWidget()) {
    if (w == this) return true;
  }
  return false;
}

void TCalendar_panel::leaveEvent(QEvent* event) {
  if (OwnPopupOpen()) {
    // The month list of the calendar takes the mouse: the panel stays open, and the leave is
    // decided when the list closes.
    QWidget* popup = QApplication::activePopupWidget();
    // A popup is filtered only once. Switching to a different popup first removes the filter from
    // the old one, so at most one popup is watched at a time.
    if (watched_popup_ != popup) {
      if (watched_popup_ != nullptr) watched_popup_->removeEventFilter(this);
      watched_popup_ = popup;
      popup->installEventFilter(this);
    }
    // Returning without calling the base class keeps TFocus_panel from seeing this leave at all.
    return;
  }
  TFocus_panel::leaveEvent(event);
}

bool TCalendar_panel::eventFilter(QObject* watched, QEvent* event) {
  // The hiding popup ends the hold: its filter goes and the pointer is cleared. OnMouseLeave fires
  // only if the cursor now lies outside the panel. A cursor back inside reports nothing.
  if (watched == watched_popup_ && event->type() == QEvent::Hide) {
    watched_popup_->removeEventFilter(this);
    watched_popup_ = nullptr;
    if (!rect().contains(mapFromGlobal(QCursor::pos())) && OnMouseLeave) OnMouseLeave(this);
  }
  return TFocus_panel::eventFilter(watched, event);
}
