#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the user-interface thread: the signal handler
// only writes a byte into a pipe, a socket notifier reads it in the event loop, so the window
// closes as its close button closes it (automatic save included), never inside a save.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TSignalClose : public QObject {
 public:
  // One per process; `on_signal` runs on the thread of the event loop.
  explicit TSignalClose(std::function<void()> on_signal);
  ~TSignalClose() override;
  TSignalClose(const TSignalClose&) = delete;
  TSignalClose& operator=(const TSignalClose&) = delete;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  std::function<void()> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
