// The floors under the polling load, nothing but sockets and the values request:
// - thread mode: per logger one thread with a blocking socket that waits for its tick, sends
//   the values request and reads one reply frame;
// - epoll mode (fifth argument "epoll"): one thread that sends the request to every logger at
//   each tick and collects the replies through epoll.
// Same arguments and output as devices_poll_load, so that the figures can be set side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "devices/protocol_codes.h"
#include "devices/tcp_frame.h"

namespace {

// Set by main once the measuring window ends; each poll loop checks it once per tick.
std::atomic<bool> g_stop{false};
// Complete request-reply exchanges summed over all threads; main uses only its growth across the
// window.
std::atomic<uint64_t> g_polls{0};

// Returns user plus system CPU seconds of the whole process, all threads included, and writes the
// system part alone to *system.
double CpuSeconds(double* system) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  *system = u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + *system;
}

// Keeps receiving until exactly size bytes have come; false on peer close or error, so a partial
// frame is never counted.
bool ReadSome(int fd, uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Returns a connected blocking TCP socket to the loopback port, or -1 after printing why connect
// failed.
int ConnectLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    ::close(fd);
    return -1;
  }
  return fd;
}

void Poll(uint16_t port, int period) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return;
  std::vector<uint8_t> request;
  tcp_frame::BuildRequestFrame(devices::kReqValues, 0, request);
  uint8_t reply[1100];
  // Each deadline is the previous one plus the period, not the time the reply came, so a slow
  // reply shortens the next wait instead of shifting every later tick.
  auto next = std::chrono::steady_clock::now();
  while (!g_stop) {
    next += std::chrono::milliseconds(period);
    std::this_thread::sleep_until(next);
    // Any send or read failure ends this logger's loop for good while the other threads go on.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) break;
    if (!ReadSome(fd, reply, tcp_frame::kHeaderSize)) break;
    const int len = tcp_frame::HeaderLength(std::span<const uint8_t>(reply, tcp_frame::kHeaderSize));
    // Payload, end marker and checksum follow the header.
    if (len < 0 || !ReadSome(fd, reply + tcp_frame::kHeaderSize, static_cast<std::size_t>(len) + 6))
      break;
    g_polls.fetch_add(1);
  }
  ::close(fd);
}

// One thread for every logger: at each tick send to all, then collect every reply.
void PollAll(uint16_t first_port, int loggers, int period) {
  const int ep = ::epoll_create1(0);
  std::vector<int> fds;
  for (int i = 0; i < loggers; ++i) {
    const int fd = ConnectLoopback(static_cast<uint16_t>(first_port + i));
    // One failed connection ends epoll mode before any request is sent.
    if (fd < 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    // The logger's index rides in the event, so a ready socket maps back to its entry in fds and
    // got.
    ev.data.u32 = static_cast<uint32_t>(i);
    ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    fds.push_back(fd);
  }
  std::vector<uint8_t> request;
  tcp_frame::BuildRequestFrame(devices::kReqValues, 0, request);
  // One buffer per logger, since a reply can come in over several recv calls.
  std::vector<std::vector<uint8_t>> got(static_cast<std::size_t>(loggers));
  uint8_t chunk[4096];
  auto next = std::chrono::steady_clock::now();
  while (!g_stop) {
    next += std::chrono::milliseconds(period);
    std::this_thread::sleep_until(next);
    for (int i = 0; i < loggers; ++i) {
      // Buffers are emptied before each request so bytes of one tick never count toward the next.
      got[static_cast<std::size_t>(i)].clear();
      ::send(fds[static_cast<std::size_t>(i)], request.data(), request.size(), MSG_NOSIGNAL);
    }
    // Loggers whose full reply has not yet been seen this tick.
    int left = loggers;
    epoll_event events[64];
    while (left > 0) {
      // One second without readiness, or an error, ends the tick; replies still missing are not
      // counted.
      const int n = ::epoll_wait(ep, events, 64, 1000);
      if (n <= 0) break;
      for (int k = 0; k < n; ++k) {
        auto& buf = got[events[k].data.u32];
        const ssize_t r = ::recv(fds[events[k].data.u32], chunk, sizeof chunk, 0);
        if (r <= 0) continue;
        buf.insert(buf.end(), chunk, chunk + r);
        if (buf.size() < tcp_frame::kHeaderSize) continue;
        const int len = tcp_frame::HeaderLength(std::span<const uint8_t>(buf.data(), tcp_frame::kHeaderSize));
        // A reply is whole once header, payload and the 6 trailing bytes are buffered: a payload
        // length of 100 needs kHeaderSize + 106 bytes.
        if (len >= 0 && buf.size() >= tcp_frame::kHeaderSize + static_cast<std::size_t>(len) + 6) {
          --left;
          g_polls.fetch_add(1);
        }
      }
    }
  }
  for (int fd : fds) ::close(fd);
  ::close(ep);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: devices_bare_poll FIRST_PORT LOGGERS PERIOD_MS SECONDS [epoll]\n");
    return 2;
  }
  const int first_port = std::atoi(argv[1]);
  const int loggers = std::atoi(argv[2]);
  const int period = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
  // Epoll mode only when the fifth argument is exactly "epoll"; anything else runs a thread per
  // logger.
  const bool one_thread = argc > 5 && std::strcmp(argv[5], "epoll") == 0;
  std::vector<std::thread> threads;
  if (one_thread) {
    threads.emplace_back(PollAll, static_cast<uint16_t>(first_port), loggers, period);
  } else {
    for (int i = 0; i < loggers; ++i)
      threads.emplace_back(Poll, static_cast<uint16_t>(first_port + i), period);
  }
  // Two seconds pass before the window opens, so connecting and the first ticks are not measured.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double sys0 = 0, sys1 = 0;
  // Polls and CPU are sampled at both ends of the window and only the differences are printed.
  const uint64_t polls0 = g_polls.load();
  const double cpu0 = CpuSeconds(&sys0);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu1 = CpuSeconds(&sys1);
  const uint64_t polls = g_polls.load() - polls0;
  g_stop = true;
  for (auto& t : threads) t.join();
  std::printf("bare %s: loggers %d period %d ms, polls %llu\n",
              one_thread ? "epoll loop" : "thread per logger", loggers, period,
              static_cast<unsigned long long>(polls));
  // Cost per poll is the window's CPU time over its polls: 0.5 s over 100000 polls prints 5.00 us;
  // zero polls print 0.
  std::printf("cpu %.3f s (system %.3f), %.2f us per logger-poll\n", cpu1 - cpu0, sys1 - sys0,
              polls ? (cpu1 - cpu0) * 1e6 / static_cast<double>(polls) : 0.0);
  return 0;
}
