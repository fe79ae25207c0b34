/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write one byte into a pipe shared by the
 * process, and a socket notifier on the pipe's read end that drains it and calls the stored
 * callback in the event loop. If the pipe cannot be made, no handler is installed and Installed()
 * stays false. The destructor puts the default handlers back.
 */
#include "shell/SignalClose.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "logging/logger_unit.h"

namespace {
// Read end at 0, write end at 1; -1 until the first constructor creates the pipe, which a later
// instance reuses.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  // The write may change errno under the code the signal interrupted, so it is saved and put back.
  const int saved = errno;
  const char byte = 1;
  // Async-signal-safe: one write; a full pipe already holds a pending close.
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

TSignalClose::TSignalClose(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  // Non-blocking, so the handler never waits on a full pipe and the drain loop below ends once the
  // pipe is empty.
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    LogError("SignalClose", "Create", "no pipe for signals; they end the program at once");
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buf[16];
    // Reads every pending byte, so three quick signals still give one call.
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    LogInfo("SignalClose", "OnSignal", "close requested by a signal");
    if (on_signal_) on_signal_();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // System calls the signal interrupts resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

TSignalClose::~TSignalClose() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}
