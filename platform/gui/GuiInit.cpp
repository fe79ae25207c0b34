#include "platform/gui/GuiInit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <clocale>

#include "platform/UiQueue.h"

namespace platform::gui {

void InitGuiEnvironment() {
  // QApplication applies the user's locale to the C library; numbers written by the core
  // (logs, CSV, protocol texts) must keep their own separators.
  std::setlocale(LC_NUMERIC, "C");

  // Posted work is drained on the GUI thread; one queued drain at a time is enough.
  static std::atomic<bool> drain_scheduled{false};
  QCoreApplication* app = QCoreApplication::instance();
  UiQueue::Instance().SetNotifier([app] {
    if (drain_scheduled.exchange(true)) return;
    QMetaObject::invokeMethod(app, [] {
      drain_scheduled = false;
      UiQueue::Instance().Drain();
    }, Qt::QueuedConnection);
  });
}

}  // namespace platform::gui
