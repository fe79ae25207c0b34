// Polling load: N Ethernet links poll N simulated loggers (korvalis-sim on consecutive
// loopback ports) every PERIOD ms for SECONDS; prints this process's CPU time per
// logger-poll and the polls missed against the period. See poll_load.sh.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "devices/TCPThread.h"
#include "devices/protocol_codes.h"

namespace {

// User and system CPU seconds of the whole process, the links' threads included.
struct Cpu {
  double user, sys;
};

Cpu CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6, u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: devices_poll_load FIRST_PORT LOGGERS PERIOD_MS SECONDS\n");
    return 2;
  }
  const int first_port = std::atoi(argv[1]);
  const int loggers = std::atoi(argv[2]);
  const int period = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
  // One counter per logger, raised by that link's callback and read by main.
  std::vector<std::atomic<uint64_t>> polls(static_cast<std::size_t>(loggers));
  std::vector<std::unique_ptr<TTCPThread>> links;
  for (int i = 0; i < loggers; ++i) {
    auto link = std::make_unique<TTCPThread>(nullptr, true, static_cast<uint16_t>(first_port + i),
                                             "127.0.0.1");
    // Polling starts from the settings callback, only when ReadingTF is false, with the period
    // from the command line.
    link->FonGetSettings = [period](TTCPThread* s) {
      if (!s->ReadingTF()) s->StartReading(period);
    };
    link->FonReadDeviceInfo = [](TTCPThread* s) { s->SendState(devices::kReqConfig); };
    auto* counter = &polls[static_cast<std::size_t>(i)];
    // Each new value received counts as one poll of that logger.
    link->FonGetNewValue = [counter](TTCPThread*) { counter->fetch_add(1); };
    link->Start();
    links.push_back(std::move(link));
  }
  // Warm-up: every link through its start-up and polling.
  const auto ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits at most 20 s for every logger to pass two polls; after that the run goes on regardless.
  for (bool all = false; !all && std::chrono::steady_clock::now() < ready_by;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    all = true;
    for (auto& p : polls) all = all && p.load() > 2;
  }
  std::vector<uint64_t> start(polls.size());
  // Baselines per logger, so polls made during warm-up are left out.
  for (std::size_t i = 0; i < polls.size(); ++i) start[i] = polls[i].load();
  const Cpu cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Cpu cpu1 = CpuSeconds();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  uint64_t total = 0, missed = 0;
  // Polls each logger should make in the measured wall time: 10.0 s at 100 ms gives 100.
  const auto expected = static_cast<uint64_t>(wall * 1000.0 / period);
  // With 100 expected, 99 polls count as none missed and 98 as 2 missed.
  for (std::size_t i = 0; i < polls.size(); ++i) {
    const uint64_t got = polls[i].load() - start[i];
    total += got;
    if (got + 1 < expected) missed += expected - got;  // one poll of slack for the edges
  }
  std::printf("loggers %d period %d ms wall %.1f s\n", loggers, period, wall);
  std::printf("polls %llu (expected %llu), missed %llu\n", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(expected * loggers),
              static_cast<unsigned long long>(missed));
  const double user = cpu1.user - cpu0.user, sys = cpu1.sys - cpu0.sys;
  std::printf("cpu %.3f s (user %.3f, system %.3f), %.2f us per logger-poll\n", user + sys, user,
              sys, total ? (user + sys) * 1e6 / static_cast<double>(total) : 0.0);
  // Links are released here, while the counters their callbacks write still exist.
  links.clear();
  // Exit status 1 when any logger fell more than one poll behind, so a script can test it.
  return missed == 0 ? 0 : 1;
}
