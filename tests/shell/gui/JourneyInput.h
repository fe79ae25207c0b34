#pragma once
// Input as a user gives it: a mouse press and release on the control drawn at a point of the
// window, keys typed into a field, and message boxes answered by a click on their button.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace journey {

// The deepest visible widget under `at` (a point of `top`) and the point in its coordinates.
inline QWidget* WidgetAt(QWidget& top, QPoint& at) {
  QWidget* target = &top;
  while (QWidget* child = target->childAt(at)) {
    at = child->mapFrom(target, at);
    target = child;
  }
  return target;
}

// Moves the mouse there, then presses and releases the left button, each event going to the
// widget under the pointer as the window system sends it. A guarded pointer: the press may
// free the target (a row that deletes its device), and the release must then not reach it.
inline void ClickAt(QWidget& top, QPoint at) {
  QPointer<QWidget> target = WidgetAt(top, at);
  const QPoint global = target->mapToGlobal(at);
  QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  if (target) QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  if (target) QApplication::sendEvent(target, &release);
}

// A click in the middle of a control, through the window that holds it.
inline void Click(QWidget& control) {
  QWidget* top = control.window();
  ClickAt(*top, control.mapTo(top, control.rect().center()));
}

// Selects the field's text with Ctrl+A and types `text` over it, key by key.
inline void TypeInto(QWidget& field, const QString& text) {
  field.setFocus();
  QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(&field, &all);
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&field, &release);
  }
}

// The visible message box, if one is open.
inline QMessageBox* OpenMessageBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// While it lives, every message box that opens is answered by a click on its `answer` button;
// the texts of the boxes are kept in order.
class TBoxAnswerer {
 public:
  explicit TBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QMessageBox* box = OpenMessageBox();
      if (!box || box == last_) return;
      last_ = box;
      texts.push_back(box->text());
      if (QAbstractButton* b = box->button(answer_)) Click(*b);
    });
    timer_.start();
  }
  std::vector<QString> texts;

 private:
  QMessageBox::StandardButton answer_;
  QTimer timer_;
  QPointer<QMessageBox> last_;
};

// While it lives, every file dialog that opens is answered: the next of `paths` is typed into
// its name field (pasted) and confirmed with its accept button; an empty one presses Cancel.
class TFileAnswerer {
 public:
  explicit TFileAnswerer(std::vector<QString> paths) : paths_(std::move(paths)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QFileDialog* dlg = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dlg = d;
      if (!dlg || dlg == last_ || next_ >= paths_.size()) return;
      last_ = dlg;
      const QString path = paths_[next_++];
      ++answered;
      auto* box = dlg->findChild<QDialogButtonBox*>();
      if (!box) return;
      if (path.isEmpty()) {
        if (QAbstractButton* cancel = box->button(QDialogButtonBox::Cancel)) Click(*cancel);
        return;
      }
      auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      // Pasted whole: typed key by key, each "/" would send the dialog into that folder.
      name->setFocus();
      name->setText(path);
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) Click(*b);
    });
    timer_.start();
  }
  std::size_t answered = 0;

 private:
  std::vector<QString> paths_;
  std::size_t next_ = 0;
  QTimer timer_;
  QPointer<QFileDialog> last_;
};

}  // namespace journey
