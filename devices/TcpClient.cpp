#include "devices/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
constexpr std::size_t kChunk = 8192;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TTcpClient::TTcpClient() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  buf_.resize(kChunk);  // sized once: a receive never clears memory it is about to fill
}

TTcpClient::~TTcpClient() {
  Disconnect();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void TTcpClient::Abort() {
  std::lock_guard lock(fd_lock_);
  aborted_ = true;
  const uint64_t one = 1;
  if (wake_fd_ >= 0) [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);  // ends a blocked send or receive
}

void TTcpClient::SetTimeout(int option, uint32_t timeout_ms, uint32_t& current) {
  if (timeout_ms == current) return;
  timeval tv{static_cast<time_t>(timeout_ms / 1000), static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
  ::setsockopt(fd_, SOL_SOCKET, option, &tv, sizeof tv);
  current = timeout_ms;
}

TTcpClient::Result TTcpClient::WaitFor(short events, uint32_t timeout_ms) {
  const int64_t until = NowMs() + timeout_ms;
  while (true) {
    pollfd fds[2] = {{fd_, events, 0}, {wake_fd_, POLLIN, 0}};
    const int64_t left = std::max<int64_t>(0, until - NowMs());
    const int n = ::poll(fds, 2, static_cast<int>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return kError;
    }
    if (fds[1].revents) {
      error_ = "aborted";
      return kAborted;
    }
    if (n == 0) {
      error_ = "time-out";
      return kTimeout;
    }
    return kOk;  // ready, or an error/hang-up the next call reports
  }
}

TTcpClient::Result TTcpClient::Connect(const std::string& host, uint16_t port, uint32_t timeout_ms) {
  Disconnect();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    error_ = "unknown host " + host;
    return kError;
  }
  sockaddr_in addr{};
  std::memcpy(&addr, found->ai_addr, std::min<std::size_t>(sizeof addr, found->ai_addrlen));
  ::freeaddrinfo(found);
  {
    std::lock_guard lock(fd_lock_);
    if (aborted_) {
      error_ = "aborted";
      return kAborted;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  }
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return kError;
  }
  int off = 0;  // Nagle's algorithm on, as the loggers expect
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      const int err = errno;
      error_ = std::strerror(err);
      Disconnect();
      return err == ECONNREFUSED ? kRefused : kError;
    }
    const Result waited = WaitFor(POLLOUT, timeout_ms);
    if (waited != kOk) {
      Disconnect();
      return waited;
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      error_ = std::strerror(err);
      Disconnect();
      return err == ECONNREFUSED ? kRefused : kError;
    }
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  rcv_timeout_ = snd_timeout_ = 0;
  return kOk;
}

int TTcpClient::Release() {
  std::lock_guard lock(fd_lock_);
  const int fd = fd_;
  fd_ = -1;
  buf_len_ = 0;
  buf_pos_ = 0;
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

void TTcpClient::Disconnect() {
  std::lock_guard lock(fd_lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_len_ = 0;
  buf_pos_ = 0;
}

TTcpClient::Result TTcpClient::WriteAll(const uint8_t* data, std::size_t size, uint32_t timeout_ms) {
  if (fd_ < 0) {
    error_ = "not connected";
    return kClosed;
  }
  SetTimeout(SO_SNDTIMEO, timeout_ms, snd_timeout_);
  while (size > 0) {
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);  // a gone peer gives EPIPE
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR && !aborted_) continue;
    if (aborted_) {
      error_ = "aborted";
      return kAborted;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      error_ = "time-out";
      return kTimeout;
    }
    error_ = n < 0 ? std::strerror(errno) : "connection closed";
    return kClosed;
  }
  return kOk;
}

TTcpClient::Result TTcpClient::Fill(uint32_t timeout_ms) {
  // Called only once the buffer is used up.
  buf_len_ = 0;
  buf_pos_ = 0;
  SetTimeout(SO_RCVTIMEO, timeout_ms, rcv_timeout_);
  while (true) {
    const ssize_t n = ::recv(fd_, buf_.data(), buf_.size(), 0);
    if (n > 0) {
      buf_len_ = static_cast<std::size_t>(n);
      return kOk;
    }
    if (aborted_) {
      error_ = "aborted";
      return kAborted;
    }
    if (n == 0) {
      error_ = "connection closed by the peer";
      return kClosed;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      error_ = "time-out";
      return kTimeout;
    }
    error_ = std::strerror(errno);
    return kClosed;
  }
}

TTcpClient::Result TTcpClient::ReadExact(uint8_t* out, std::size_t size, uint32_t timeout_ms) {
  if (fd_ < 0) {
    error_ = "not connected";
    return kClosed;
  }
  while (size > 0) {
    if (buf_pos_ == buf_len_) {
      const Result filled = Fill(timeout_ms);
      if (filled != kOk) return filled;
    }
    const std::size_t n = std::min(size, buf_len_ - buf_pos_);
    std::memcpy(out, buf_.data() + buf_pos_, n);
    buf_pos_ += n;
    out += n;
    size -= n;
  }
  return kOk;
}

TTcpClient::Result TTcpClient::ReadQuiet(std::vector<uint8_t>& out, uint32_t quiet_ms, std::size_t max) {
  if (fd_ < 0) return kClosed;
  std::size_t taken = 0;
  while (taken < max) {
    if (buf_pos_ == buf_len_) {
      const Result filled = Fill(quiet_ms);
      if (filled == kTimeout) return kOk;
      if (filled != kOk) return filled;
    }
    const std::size_t n = std::min(max - taken, buf_len_ - buf_pos_);
    out.insert(out.end(), buf_.begin() + static_cast<std::ptrdiff_t>(buf_pos_),
               buf_.begin() + static_cast<std::ptrdiff_t>(buf_pos_ + n));
    buf_pos_ += n;
    taken += n;
  }
  return kOk;
}
