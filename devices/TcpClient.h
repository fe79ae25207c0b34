#pragma once
// The connect of an Ethernet link over a POSIX socket: name lookup, a connect with a time-out
// that another thread can end at any moment (Abort), and the hand-over of the connected,
// non-blocking socket to whoever serves it. Nagle's algorithm stays on.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class TTcpClient {
 public:
  enum Result { kOk, kTimeout, kClosed, kError, kAborted, kRefused };

  TTcpClient();
  ~TTcpClient();
  TTcpClient(const TTcpClient&) = delete;
  TTcpClient& operator=(const TTcpClient&) = delete;

  Result Connect(const std::string& host, uint16_t port, uint32_t timeout_ms);
  void Disconnect();
  // Hands the connected socket (non-blocking) over and forgets it; -1 if none.
  int Release();

  // Any thread: makes the connect under way and every later one return kAborted.
  void Abort();
  // The text of the last failure.
  const std::string& ErrorText() const { return error_; }

 private:
  Result WaitFor(short events, uint32_t timeout_ms);

  std::mutex fd_lock_;  // Abort against Disconnect and Release; only the owner thread changes fd_
  std::atomic<bool> aborted_{false};
  int fd_ = -1;
  int wake_fd_ = -1;
  std::string error_;
};
