/*
 * Opens an IPv4 TCP connection with a bounded wait and passes the non-blocking socket on through
 * Release. Connect resolves the host, creates the socket under fd_lock_ and starts a non-blocking
 * connect. WaitFor then polls that socket together with an eventfd that Abort writes to from
 * another thread. Nothing here reads that eventfd or clears aborted_, so after Abort every later
 * wait or Connect ends with kAborted.
 */
#include "devices/TcpClient.h"

#include <arpa/inet.h>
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
int64_t NowMs() {
  using namespace std::chrono;
  // Steady clock, so a wall-clock change neither shortens nor stretches a connect time-out.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TTcpClient::TTcpClient() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TTcpClient::~TTcpClient() {
  Disconnect();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void TTcpClient::Abort() {
  std::lock_guard lock(fd_lock_);
  aborted_ = true;
  const uint64_t one = 1;
  if (wake_fd_ >= 0) [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
}

TTcpClient::Result TTcpClient::WaitFor(short events, uint32_t timeout_ms) {
  // The deadline is fixed once, so a poll cut short by EINTR resumes with only the time left: with
  // 3000 ms and an interruption at 1200 ms, the next poll waits about 1800 ms.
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
  // Only the first address found is tried, and the copy is bounded by both sizes.
  std::memcpy(&addr, found->ai_addr, std::min<std::size_t>(sizeof addr, found->ai_addrlen));
  ::freeaddrinfo(found);
  {
    std::lock_guard lock(fd_lock_);
    if (aborted_) {
      error_ = "aborted";
      return kAborted;
    }
    // Created under the lock, so Disconnect and Release on another thread never see a half-set
    // fd_, and an Abort that already ran is caught just above.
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
    // A non-blocking connect reports completion as writability; SO_ERROR below tells success from
    // failure.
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
  return kOk;  // the socket stays non-blocking for the one who serves it
}

int TTcpClient::Release() {
  std::lock_guard lock(fd_lock_);
  const int fd = fd_;
  // Clearing fd_ keeps a later Disconnect and the destructor from closing the socket the caller
  // now owns.
  fd_ = -1;
  return fd;
}

void TTcpClient::Disconnect() {
  std::lock_guard lock(fd_lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
