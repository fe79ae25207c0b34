#include "devices/rs485_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {
constexpr auto kRetryAfterPortError = std::chrono::milliseconds(100);
}  // namespace

TRSPortThread::TRSPortThread(TSerialPort& port, TEvents events, bool start_now)
    : FthPort(port), events_(std::move(events)) {
  if (::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  if (start_now) Start();
}

void TRSPortThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

TRSPortThread::~TRSPortThread() {
  Stop();
  for (int fd : wake_pipe_)
    if (fd >= 0) ::close(fd);
}

void TRSPortThread::Wake() {
  if (wake_pipe_[1] < 0) return;
  const char byte = 1;
  ssize_t n = ::write(wake_pipe_[1], &byte, 1);
  (void)n;  // a full pipe already wakes the reader
}

void TRSPortThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Wake();
  changed_.notify_all();
  if (thread_.joinable() && !IsReaderThread()) thread_.join();
}

void TRSPortThread::PausePort() {
  std::unique_lock lock(mutex_);
  ++paused_;
  if (IsReaderThread()) return;  // the reader is in a handler, away from the port
  Wake();
  changed_.wait(lock, [this] { return !in_use_; });
}

void TRSPortThread::ResumePort() {
  {
    std::lock_guard lock(mutex_);
    if (paused_ > 0) --paused_;
  }
  changed_.notify_all();
}

void TRSPortThread::WaitForWake(int timeout_ms) {
  pollfd p{wake_pipe_[0], POLLIN, 0};
  int r = ::poll(&p, wake_pipe_[0] >= 0 ? 1 : 0, timeout_ms);
  if (r > 0) {
    char drain[64];
    while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
    }
  }
}

void TRSPortThread::Execute() {
  std::vector<uint8_t> payload;
  uint8_t chunk[TRSFrameAssembler::kBufferSize];
  bool failing = false;
  for (;;) {
    bool got_bytes = false;
    bool got_frame = false;
    std::string error;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || paused_ == 0; });
      if (stop_) return;
      in_use_ = true;
    }
    // Away from the lock: the port and the assembly buffer are ours until in_use_ is cleared.
    const int timeout = events_.FWork ? events_.FWork() : -1;
    auto frame = assembler_.NextFrame();
    if (frame.empty() && !FthPort.IsOpen()) {
      // Nothing to read from: wait for the owner (a reopen is due after `timeout`).
      {
        std::lock_guard lock(mutex_);
        in_use_ = false;
      }
      changed_.notify_all();
      WaitForWake(timeout);
      continue;
    }
    if (frame.empty()) {
      switch (FthPort.WaitForBytes(wake_pipe_[0], timeout)) {
        case TSerialPort::TWaitResult::Bytes: {
          long n = FthPort.ReadAvailable(chunk, assembler_.FreeSpace());
          if (n > 0) {
            assembler_.Append({chunk, static_cast<std::size_t>(n)});
            got_bytes = true;
            frame = assembler_.NextFrame();
          } else {
            // Readable but nothing to read: the line was hung up.
            error = n < 0 ? "read from the port failed" : "the port was hung up";
          }
          break;
        }
        case TSerialPort::TWaitResult::Woken: {
          char drain[64];
          while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
          }
          break;
        }
        case TSerialPort::TWaitResult::TimedOut:
          break;
        case TSerialPort::TWaitResult::Failed:
          error = "the port reports an error or hang-up";
          break;
      }
    }
    if (!frame.empty()) {
      payload.assign(frame.begin(), frame.end());
      got_frame = true;
    }
    {
      std::lock_guard lock(mutex_);
      in_use_ = false;
    }
    changed_.notify_all();
    if (got_bytes && events_.FGetByte) events_.FGetByte();
    if (got_frame && events_.FGetNewValue) events_.FGetNewValue(payload);
    if (got_bytes) failing = false;
    if (!error.empty()) {
      // Reported once per run of failures: a dead adapter must not flood the log. The link
      // closes the port in its handler; a port left open is waited on a little.
      if (!failing && events_.FReadError) events_.FReadError(error);
      failing = FthPort.IsOpen();
      if (!failing) continue;
      // Do not spin on a port that keeps failing; a pause or stop ends the wait early.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, kRetryAfterPortError, [this] { return stop_ || paused_ > 0; });
    }
  }
}
