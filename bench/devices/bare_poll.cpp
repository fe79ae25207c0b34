// The floor under the polling load: per logger one thread with a blocking socket that waits for
// its tick, sends the values request and reads one reply frame, nothing else. Same arguments
// and output as devices_poll_load, so that the two figures can be set side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "devices/tcp_frame.h"

namespace {

std::atomic<bool> g_stop{false};
std::atomic<uint64_t> g_polls{0};

double CpuSeconds(double* system) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  *system = u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + *system;
}

bool ReadSome(int fd, uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void Poll(uint16_t port, int period) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    ::close(fd);
    return;
  }
  std::vector<uint8_t> request;
  tcp_frame::BuildRequestFrame(10, 0, request);
  uint8_t reply[1100];
  auto next = std::chrono::steady_clock::now();
  while (!g_stop) {
    next += std::chrono::milliseconds(period);
    std::this_thread::sleep_until(next);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: devices_bare_poll FIRST_PORT LOGGERS PERIOD_MS SECONDS\n");
    return 2;
  }
  const int first_port = std::atoi(argv[1]);
  const int loggers = std::atoi(argv[2]);
  const int period = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
  std::vector<std::thread> threads;
  for (int i = 0; i < loggers; ++i)
    threads.emplace_back(Poll, static_cast<uint16_t>(first_port + i), period);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double sys0 = 0, sys1 = 0;
  const uint64_t polls0 = g_polls.load();
  const double cpu0 = CpuSeconds(&sys0);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu1 = CpuSeconds(&sys1);
  const uint64_t polls = g_polls.load() - polls0;
  g_stop = true;
  for (auto& t : threads) t.join();
  std::printf("bare loop: loggers %d period %d ms, polls %llu\n", loggers, period,
              static_cast<unsigned long long>(polls));
  std::printf("cpu %.3f s (system %.3f), %.2f us per logger-poll\n", cpu1 - cpu0, sys1 - sys0,
              polls ? (cpu1 - cpu0) * 1e6 / static_cast<double>(polls) : 0.0);
  return 0;
}
