#pragma once
// A blocking TCP client over a POSIX socket: connect and reads with time-outs, exact-count
// reads, writes that never raise SIGPIPE, and an abort that another thread uses to end any
// wait. Nagle's algorithm stays on. After the connect the socket blocks with receive and send
// time-outs, so that one exchange costs one send and usually one receive call.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TTcpClient {
 public:
  enum Result { kOk, kTimeout, kClosed, kError, kAborted, kRefused };

  TTcpClient();
  ~TTcpClient();
  TTcpClient(const TTcpClient&) = delete;
  TTcpClient& operator=(const TTcpClient&) = delete;

  Result Connect(const std::string& host, uint16_t port, uint32_t timeout_ms);
  void Disconnect();
  // Hands the connected socket over (non-blocking from now on) and forgets it; -1 if none.
  int Release();
  bool Connected() const { return fd_ >= 0; }

  Result WriteAll(const uint8_t* data, std::size_t size, uint32_t timeout_ms);
  // Reads exactly `size` bytes; the time-out applies to each wait for more bytes.
  Result ReadExact(uint8_t* out, std::size_t size, uint32_t timeout_ms);
  // Appends what arrives until the line is quiet for `quiet_ms` or `max` bytes were taken.
  Result ReadQuiet(std::vector<uint8_t>& out, uint32_t quiet_ms, std::size_t max);

  // Any thread: makes the current and every later wait return kAborted.
  void Abort();
  // The text of the last failure.
  const std::string& ErrorText() const { return error_; }

 private:
  Result WaitFor(short events, uint32_t timeout_ms);  // connect phase only
  Result Fill(uint32_t timeout_ms);  // reads what is available into the buffer
  void SetTimeout(int option, uint32_t timeout_ms, uint32_t& current);

  std::mutex fd_lock_;  // Abort against Disconnect; only the owner thread changes fd_
  std::atomic<bool> aborted_{false};
  uint32_t rcv_timeout_ = 0, snd_timeout_ = 0;  // as set on the socket, 0 = none
  int fd_ = -1;
  int wake_fd_ = -1;
  std::vector<uint8_t> buf_;  // received bytes [buf_pos_, buf_len_) not yet taken
  std::size_t buf_len_ = 0;
  std::size_t buf_pos_ = 0;
  std::string error_;
};
