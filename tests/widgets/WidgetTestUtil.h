#pragma once
// Offscreen rendering helpers for the widget tests.
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QApplication>
#include <QResizeEvent>
#include <QWidget>
#include <QEventLoop>
#include <QTimer>

#include <limits>

#include "platform/gui/Canvas.h"

namespace widget_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One mouse event at a point of a widget, delivered at once.
inline void SendMouse(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button,
                      Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(p), w.mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}

// A left click (press and release) at a point of a widget, or at its centre.
inline void Click(QWidget& w, QPoint at = QPoint(-1, -1)) {
  if (at.x() < 0) at = QPoint(w.width() / 2, w.height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  QApplication::sendEvent(&w, &release);
}

// Resizes a widget that is not shown and delivers the resize notification at once (Qt
// otherwise holds it until the widget is shown or rendered).
inline void Resize(QWidget& w, int width, int height) {
  const QSize old = w.size();
  w.resize(width, height);
  QResizeEvent event(w.size(), old);
  QApplication::sendEvent(&w, &event);
  w.setAttribute(Qt::WA_PendingResizeEvent, false);
}

// The widget as it paints itself, at 100 % scale.
inline QImage Render(QWidget& w) {
  QImage image(w.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  w.render(&image);
  return image;
}

// One turn of an event loop: posted events, zero timers and deferred deletions run.
inline void RunEventLoopOnce() {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, &QEventLoop::quit);
  loop.exec();
}

inline platform::gui::TColor PixelAt(const QImage& image, int x, int y) {
  return platform::gui::FromQColor(image.pixelColor(x, y));
}

// Bounding box of the pixels that differ from `background` inside `area`; empty when none.
inline QRect InkBox(const QImage& image, platform::gui::TColor background,
                    QRect area = QRect()) {
  if (area.isNull()) area = image.rect();
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (PixelAt(image, x, y) != background) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace widget_test
