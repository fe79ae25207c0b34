#pragma once
// Input for window tests as a user gives it: mouse buttons and keys enter at the top-level
// window and Qt routes them to the control under the pointer or in focus; message boxes are
// answered by clicking their buttons once they are up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "platform/UiQueue.h"

namespace window_input {

// Lets the window catch up: posted events, deferred deletes and the link reports.
inline void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::UiQueue::Instance().Drain();
  }
}

// A click at `at` (the control's own coordinates; its centre when not given), entering at
// the top-level window.
inline void Click(QWidget* control, QPoint at = {-1, -1}, Qt::MouseButton button = Qt::LeftButton) {
  if (at == QPoint(-1, -1)) at = control->rect().center();
  QWidget* top = control->window();
  QWindow* window = top->windowHandle();
  const QPoint in_top = control->mapTo(top, at);
  // A point the window does not cover would be dropped, as a user cannot click it either.
  if (!top->rect().contains(in_top))
    ADD_FAILURE() << "click at " << in_top.x() << ", " << in_top.y() << " outside the window";
  if (window)
    QTest::mouseClick(window, button, Qt::NoModifier, in_top);
  else
    QTest::mouseClick(control, button, Qt::NoModifier, at);
  Settle();
}

// A right click: the press, then the context menu request the desktop sends with it.
inline void RightClick(QWidget* control, QPoint at) {
  Click(control, at, Qt::RightButton);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
  QApplication::sendEvent(control, &menu);
  Settle();
}

// Types `text` into the control, which takes the focus as a click would give it.
inline void Type(QWidget* control, const QString& text) {
  control->setFocus(Qt::MouseFocusReason);
  for (const QChar ch : text) {
    // Letters beyond ASCII have no key code of their own: the key event carries the text.
    if (ch.unicode() < 0x80) {
      QTest::keyClick(control, ch.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Press, control, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, control, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
  Settle();
}

// Answers the next message box: once it is up, notes its text and buttons and clicks
// `answer`. Arm it before the click that opens the box.
class TBoxAnswer {
 public:
  explicit TBoxAnswer(QMessageBox::StandardButton answer) : answer_(answer) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }
  bool Answered() const { return answered_; }
  const QString& Text() const { return text_; }
  QMessageBox::StandardButtons Buttons() const { return buttons_; }

 private:
  void Look() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || answered_) continue;
      answered_ = true;
      timer_.stop();
      text_ = box->text();
      buttons_ = box->standardButtons();
      QAbstractButton* b = box->button(answer_);
      if (!b) b = box->buttons().isEmpty() ? nullptr : box->buttons().first();
      if (b) QTest::mouseClick(b, Qt::LeftButton);
      return;
    }
  }
  QMessageBox::StandardButton answer_;
  QTimer timer_;
  bool answered_ = false;
  QString text_;
  QMessageBox::StandardButtons buttons_;
};

// Fails the test on a message box nobody answers within 3 s and closes it, so that an
// unexpected question ends the test instead of hanging it.
class TUnansweredBoxes {
 public:
  TUnansweredBoxes() {
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }

 private:
  void Look() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      if (box != seen_) {
        seen_ = box;
        ticks_ = 0;
      } else if (++ticks_ >= 30) {
        ADD_FAILURE() << "message box left unanswered: " << box->text().toStdString();
        box->reject();
        seen_ = nullptr;
      }
      return;
    }
    seen_ = nullptr;
  }
  QTimer timer_;
  QPointer<QMessageBox> seen_;
  int ticks_ = 0;
};

}  // namespace window_input
