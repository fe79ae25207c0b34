/*
 * Runs one simulated logger behind a loopback TCP listener on a single background thread. Start
 * binds, listens, creates a wake pipe and launches Run, which polls the listener, the pipe and the
 * current connection; Stop and DropConnection write a byte into the pipe so the blocked poll
 * returns. Received bytes collect in a buffer that TakeRequest cuts into framed payloads, and each
 * payload is answered by the model under mutex_ together with a copy of the faults. The framed
 * reply is then altered, delayed and sent according to that copy outside the lock.
 */
#include "tools/sim/TcpLoggerServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "devices/protocol_codes.h"
#include "devices/tcp_frame.h"

namespace sim {

namespace {

// Every frame begins with these four bytes; TakeRequest searches for them to resynchronise.
constexpr uint8_t kStart[4] = {'*', '*', '*', '*'};

// Repeats send until every byte is out, retrying on EINTR; MSG_NOSIGNAL turns a closed peer into a
// false return instead of SIGPIPE.
bool SendAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Takes the next request payload out of `buf`; bytes that cannot start a frame are dropped.
bool TakeRequest(std::vector<uint8_t>& buf, std::vector<uint8_t>& payload) {
  // On a header with a length of zero or less, or on a missing "++++" after the payload, only the
  // header bytes are dropped and the search restarts, so a real frame starting inside the dropped
  // region is still found.
  while (true) {
    auto at = std::search(buf.begin(), buf.end(), kStart, kStart + 4);
    if (at == buf.end()) {
      // Without a marker, the last three bytes stay, since they may be the head of a marker split
      // across two recv calls; a buffer ending in "***" keeps those three bytes.
      if (buf.size() > 3) buf.erase(buf.begin(), buf.end() - 3);
      return false;
    }
    buf.erase(buf.begin(), at);
    if (buf.size() < tcp_frame::kHeaderSize) return false;
    const int len = tcp_frame::HeaderLength(buf);
    if (len <= 0) {
      buf.erase(buf.begin(), buf.begin() + tcp_frame::kHeaderSize);
      continue;
    }
    const std::size_t whole = static_cast<std::size_t>(len) + tcp_frame::kOverhead;
    // The frame is incomplete; the buffer keeps it from its marker onward until more bytes arrive.
    if (buf.size() < whole) return false;
    if (std::memcmp(buf.data() + tcp_frame::kHeaderSize + len, "++++", 4) != 0) {
      buf.erase(buf.begin(), buf.begin() + tcp_frame::kHeaderSize);
      continue;
    }
    payload.assign(buf.begin() + tcp_frame::kHeaderSize,
                   buf.begin() + tcp_frame::kHeaderSize + len);
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(whole));
    return true;
  }
}

}  // namespace

TcpLoggerServer::TcpLoggerServer(LoggerOptions logger, FaultOptions faults)
    : model_(std::move(logger)), faults_(faults) {}

TcpLoggerServer::~TcpLoggerServer() { Stop(); }

// Only loopback is bound; with port 0 the kernel picks a free port, which getsockname reads back
// into port_ before the thread starts.
bool TcpLoggerServer::Start(uint16_t port, std::string& error) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TcpLoggerServer::Stop() {
  // Returns at once for a server never started or already stopped; stop_ is set before the wake
  // byte so the woken loop sees it and exits.
  if (!thread_.joinable()) return;
  stop_ = true;
  const uint8_t b = 1;
  [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  // The thread is joined before the descriptors close, because Run is still polling them until it
  // returns.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  listen_fd_ = wake_[0] = wake_[1] = -1;
}

void TcpLoggerServer::SetFaults(const FaultOptions& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

void TcpLoggerServer::Reconfigure(uint32_t seed) {
  std::lock_guard lock(mutex_);
  model_.Reconfigure(seed);
}

void TcpLoggerServer::DropConnection() {
  // Only the server thread closes the connection; this just flags the request and wakes the poll.
  drop_ = true;
  const uint8_t b = 1;
  [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
}

uint64_t TcpLoggerServer::PollsServed() const {
  std::lock_guard lock(mutex_);
  return model_.PollsServed();
}

LoggerValues TcpLoggerServer::ValuesAt(uint64_t poll) const {
  std::lock_guard lock(mutex_);
  return model_.ValuesAt(poll);
}

std::vector<uint8_t> TcpLoggerServer::RequestLog() const {
  std::lock_guard lock(mutex_);
  return request_log_;
}

void TcpLoggerServer::Run() {
  // The connection, its unparsed bytes and its reply count are reset together by close_conn.
  int conn = -1;
  std::vector<uint8_t> inbuf;
  int served_on_conn = 0;
  auto close_conn = [&] {
    if (conn >= 0) ::close(conn);
    conn = -1;
    inbuf.clear();
    served_on_conn = 0;
  };
  while (!stop_) {
    pollfd fds[3] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}, {conn, POLLIN, 0}};
    // No timeout: the loop sleeps until a byte arrives on the listener, the wake pipe or the
    // connection, which is polled only while open.
    const int n = ::poll(fds, conn >= 0 ? 3 : 2, -1);
    if (n < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      uint8_t drain[16];
      [[maybe_unused]] auto r = ::read(wake_[0], drain, sizeof drain);
      // exchange consumes the drop request exactly once; a wake from Stop also lands here and the
      // loop condition then ends the thread.
      if (drop_.exchange(false)) close_conn();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      const int fresh = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fresh >= 0) {
        close_conn();  // the peer gave the old connection up
        conn = fresh;
        ++connections_;
      }
      continue;
    }
    // POLLHUP and POLLERR also lead to recv, which then returns zero or an error and closes the
    // connection.
    if (conn < 0 || !(fds[2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    uint8_t chunk[2048];
    const ssize_t got = ::recv(conn, chunk, sizeof chunk, 0);
    if (got <= 0) {
      close_conn();
      continue;
    }
    inbuf.insert(inbuf.end(), chunk, chunk + got);
    std::vector<uint8_t> request;
    // The conn check stops taking buffered requests once a fault or a failed send has closed the
    // connection.
    while (conn >= 0 && TakeRequest(inbuf, request)) {
      ++requests_;
      FaultOptions faults;
      std::vector<uint8_t> reply;
      {
        std::lock_guard lock(mutex_);
        faults = faults_;
        // The log stops growing at 100000 codes.
        if (request_log_.size() < 100000) request_log_.push_back(request[0]);
        // A silent connection still logs and counts the request but sends nothing; ignored_ is
        // never reset, so ignore_count spans all connections.
        if (faults.silent_after > 0 && served_on_conn >= faults.silent_after) continue;
        if (ignored_ < faults.ignore_count &&
            (faults.ignore_code == 0 || faults.ignore_code == request[0])) {
          ++ignored_;
          continue;
        }
        // The model may return several payloads; each is framed and appended in order, so any
        // corruption below hits only the first frame.
        for (const auto& payload : model_.Reply(request)) {
          tcp_frame::BuildFrame(payload, reply);
          int32_t packet = 0;
          // The packet number is read from payload bytes 4 to 7 in host byte order.
          if (payload[0] == devices::kRepConfigPacket && payload.size() >= 8)
            std::memcpy(&packet, payload.data() + 4, 4);
          if (faults.repeat_config_packet > 0 && packet == faults.repeat_config_packet)
            tcp_frame::BuildFrame(payload, reply);
        }
      }
      if (reply.empty()) continue;
      ++served_on_conn;
      const uint64_t number = ++replies_;
      // With corrupt_request set, only replies to that code advance the count: corrupt_every 3
      // then corrupts the third, sixth, ... such reply. Length overwrites header byte 5; EndMarker
      // overwrites the second byte after the payload.
      const bool counted = faults.corrupt_request == 0 || faults.corrupt_request == request[0];
      const uint64_t counted_number = counted ? ++corrupt_counted_ : 0;
      if (counted && faults.corrupt_every > 0 &&
          counted_number % static_cast<uint64_t>(faults.corrupt_every) == 0) {
        if (faults.corrupt_kind == CorruptKind::Length) {
          reply[5] = 'x';
        } else {
          const int len = tcp_frame::HeaderLength(reply);
          reply[tcp_frame::kHeaderSize + static_cast<std::size_t>(len) + 1] = '-';
        }
      }
      // This cadence uses the overall reply number, not the corrupt count.
      if (faults.unasked_every > 0 && number % static_cast<uint64_t>(faults.unasked_every) == 0) {
        // Sent in one piece with the reply, so the bytes after it are there before the next
        // request: a foreign download reply first, then a values reply nobody asked for.
        std::vector<uint8_t> bytes;
        tcp_frame::BuildFrame(std::vector<uint8_t>(20, devices::kRepArchiveRangesAccepted), bytes);
        bytes.insert(bytes.end(), reply.begin(), reply.end());
        std::vector<uint8_t> values(398, 0);
        values[0] = devices::kRepValues;
        tcp_frame::BuildFrame(values, bytes);
        bytes.insert(bytes.end(), {'*', '*', 'x', 0, 1});
        reply = std::move(bytes);
      }
      if (faults.delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.delay_ms));
      // A failed send drops the connection and any requests still buffered from it.
      if (!SendReply(conn, reply, faults)) {
        close_conn();
        break;
      }
      if (faults.drop_after > 0 && served_on_conn >= faults.drop_after) close_conn();
      if (conn >= 0 && model_.Options().downloads && model_.Options().downloads->TakeDrop())
        close_conn();  // a connection lost in the middle of a file transfer
    }
  }
  close_conn();
}

bool TcpLoggerServer::SendReply(int conn, const std::vector<uint8_t>& bytes,
                                const FaultOptions& faults) {
  // A negative dribble sends in one piece; 0 sends byte by byte without pause. stop_ is checked
  // per byte so Stop need not wait out a slow dribble.
  if (faults.dribble_ms < 0) return SendAll(conn, bytes.data(), bytes.size());
  for (uint8_t b : bytes) {
    if (stop_ || !SendAll(conn, &b, 1)) return false;
    if (faults.dribble_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(faults.dribble_ms));
  }
  return true;
}

}  // namespace sim
