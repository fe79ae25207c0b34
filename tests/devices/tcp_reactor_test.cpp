// The event loop that serves every Ethernet link: wake-ups from many threads are never lost,
// deadlines and socket events reach their client, and a detached client is never served
// again. Each test runs its own reactor; nothing here measures time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/TcpReactor.h"

namespace {

using namespace std::chrono_literals;

// A client whose Serve runs a test-provided body and counts its turns.
class Probe : public TTcpReactor::TClient {
 public:
  std::function<int64_t(uint32_t events, int64_t now)> body;
  std::atomic<int> turns{0};

  int64_t Serve(uint32_t events, int64_t now) override {
    ++turns;
    return body ? body(events, now) : -1;
  }
};

// Waits (without measuring anything) until `done` holds or a generous limit passes.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(TcpReactor, WakeUpsFromManyThreadsAreNeverLost) {
  // Every client publishes a counter and wakes the reactor; the reactor's turn records the
  // counter it saw. A lost wake-up leaves a client behind its last published value for good.
  constexpr int kClients = 16, kThreads = 4;
  TTcpReactor reactor;
  struct Slot {
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::atomic<int> published{0};
    std::atomic<int> seen{0};
  };
  std::vector<Slot> slots(kClients);
  for (Slot& s : slots) {
    s.probe->body = [&s](uint32_t, int64_t) {
      s.seen = s.published.load();
      return int64_t{-1};
    };
    reactor.Add(s.probe);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Long enough for the posts to meet the reactor at every point of its loop.
      const auto until = std::chrono::steady_clock::now() + 300ms;
      for (int r = 0; std::chrono::steady_clock::now() < until; ++r) {
        Slot& s = slots[static_cast<std::size_t>((r * kThreads + t) % kClients)];
        s.published.fetch_add(1);
        reactor.Wake(*s.probe);
        if (r % 7 == 0) std::this_thread::yield();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (Slot& s : slots) {
    EXPECT_TRUE(Eventually([&] { return s.seen.load() == s.published.load(); }))
        << "published " << s.published << ", the reactor saw " << s.seen;
  }
}

TEST(TcpReactor, DeadlinesAreKeptAndEqualDeadlinesShareOneTurn) {
  TTcpReactor reactor;
  constexpr int kClients = 8;
  std::mutex m;
  std::vector<int64_t> served_at;   // reactor time of each client's deadline turn
  int64_t deadline = 0;
  std::vector<std::shared_ptr<Probe>> probes;
  for (int i = 0; i < kClients; ++i) {
    auto p = std::make_shared<Probe>();
    p->body = [&, first = std::make_shared<bool>(true)](uint32_t, int64_t now) -> int64_t {
      std::lock_guard lock(m);
      if (*first) {
        *first = false;
        if (deadline == 0) deadline = now + 60;
        return deadline;
      }
      served_at.push_back(now);
      return -1;
    };
    probes.push_back(p);
  }
  for (auto& p : probes) reactor.Add(p);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(m);
    return served_at.size() == kClients;
  }));
  std::lock_guard lock(m);
  for (int64_t t : served_at) EXPECT_GE(t, deadline);  // never before its deadline
  for (auto& p : probes) EXPECT_EQ(p->turns.load(), 2) << "one turn to start, one at the deadline";
}

TEST(TcpReactor, SocketEventsReachTheWatchingClient) {
  TTcpReactor reactor;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  auto probe = std::make_shared<Probe>();
  std::atomic<int> bytes{0};
  std::atomic<bool> hang_up{false};
  probe->body = [&](uint32_t events, int64_t) -> int64_t {
    if (events & EPOLLIN) {
      char buf[64];
      const ssize_t n = ::recv(pair[0], buf, sizeof buf, 0);
      if (n > 0) bytes += static_cast<int>(n);
      if (n == 0) {
        hang_up = true;
        reactor.Unwatch(pair[0]);
      }
    }
    return -1;
  };
  reactor.Add(probe);
  ASSERT_TRUE(reactor.Watch(pair[0], *probe, EPOLLIN));
  ASSERT_EQ(::write(pair[1], "abcde", 5), 5);
  EXPECT_TRUE(Eventually([&] { return bytes.load() == 5; }));
  ::close(pair[1]);
  EXPECT_TRUE(Eventually([&] { return hang_up.load(); }));
  reactor.Detach(probe);
  ::close(pair[0]);
}

TEST(TcpReactor, DetachWaitsForARunningTurnAndNoTurnFollows) {
  TTcpReactor reactor;
  auto probe = std::make_shared<Probe>();
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, release = false;
  std::atomic<bool> turn_running{false};
  probe->body = [&](uint32_t, int64_t) -> int64_t {
    turn_running = true;
    std::unique_lock lock(m);
    inside = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    turn_running = false;
    return -1;
  };
  reactor.Add(probe);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return inside; }));
  }
  std::atomic<bool> detached{false};
  std::thread detacher([&] {
    reactor.Detach(probe);
    detached = true;
    EXPECT_FALSE(turn_running.load()) << "Detach returned while the turn still ran";
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(detached.load());
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  detacher.join();
  const int turns = probe->turns.load();
  reactor.Wake(*probe);
  // A second reactor turn proves the wake was worked through without serving the probe.
  auto marker = std::make_shared<Probe>();
  reactor.Add(marker);
  ASSERT_TRUE(Eventually([&] { return marker->turns.load() > 0; }));
  EXPECT_EQ(probe->turns.load(), turns);
}

TEST(TcpReactor, ClientMayDetachItselfAndOthersFromItsOwnTurn) {
  TTcpReactor reactor;
  auto other = std::make_shared<Probe>();
  auto self = std::make_shared<Probe>();
  std::atomic<bool> done{false};
  self->body = [&](uint32_t, int64_t) -> int64_t {
    reactor.Detach(other);
    reactor.Detach(self);
    done = true;
    return -1;
  };
  reactor.Add(other);
  ASSERT_TRUE(Eventually([&] { return other->turns.load() > 0; }));
  reactor.Add(self);
  ASSERT_TRUE(Eventually([&] { return done.load(); }));
  const int other_turns = other->turns.load();
  reactor.Wake(*other);
  reactor.Wake(*self);
  auto marker = std::make_shared<Probe>();
  reactor.Add(marker);
  ASSERT_TRUE(Eventually([&] { return marker->turns.load() > 0; }));
  EXPECT_EQ(other->turns.load(), other_turns);
  EXPECT_EQ(self->turns.load(), 1);
}

}  // namespace
