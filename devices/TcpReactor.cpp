/*
 * Runs one event-loop thread that serves many clients. Other threads post Add, Wake and Drop
 * commands into a locked queue and signal an eventfd. Each turn drains the commands, serves the
 * clients woken on the loop itself and those whose deadline has come, then waits in epoll_wait for
 * socket events or the nearest deadline. Clients are kept by id in a map and mirrored in the dense
 * slots_ array of deadlines. Every Serve call goes through ServeClient under the client's serve
 * lock, which is what Detach relies on.
 */
#include "devices/TcpReactor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "logging/logger_unit.h"

namespace {
// Client ids start at 1 (next_id_), so this tag never matches a client.
constexpr uint64_t kWakeTag = 0;  // epoll data of the reactor's own eventfd
constexpr int kMaxEvents = 64;
}  // namespace

TTcpReactor& TTcpReactor::Instance() {
  static TTcpReactor reactor;
  return reactor;
}

int64_t TTcpReactor::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TTcpReactor::TTcpReactor()
    : epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (epoll_fd_ < 0 || wake_fd_ < 0) {
    LogError("TcpReactor", "TTcpReactor", std::string("Cannot create the event loop: ") +
                                              std::strerror(errno));
  } else {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev);
  }
  thread_ = std::thread([this] { Run(); });
}

TTcpReactor::~TTcpReactor() {
  stopping_ = true;
  const uint64_t one = 1;
  if (wake_fd_ >= 0) [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

void TTcpReactor::Post(Command command) {
  {
    std::lock_guard lock(commands_lock_);
    commands_.push_back(std::move(command));
  }
  // Only the first post after the loop last disarmed writes to the eventfd; later posts find it
  // armed and share the same wake-up.
  if (!wake_armed_.exchange(true)) {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  }
}

void TTcpReactor::Add(const std::shared_ptr<TClient>& client) {
  client->id_ = next_id_.fetch_add(1);
  // Set before posting because kAdd already puts the client in ready_, so a Wake from another
  // thread in between is merged instead of posting a second serve.
  client->wake_queued_ = true;  // the first serve is on its way
  Post({Op::kAdd, client->id_, client});
}

void TTcpReactor::SetDetachHook(std::function<void()> hook) {
  std::lock_guard lock(hook_lock_);
  detach_hook_ = std::move(hook);
}

void TTcpReactor::Detach(const std::shared_ptr<TClient>& client) {
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_lock_);
    hook = detach_hook_;
  }
  if (hook) hook();
  {
    // The serve lock is recursive, so Detach called from inside this client's own Serve takes it
    // again instead of blocking; from another thread it waits for the running Serve to end.
    std::lock_guard lock(client->serve_lock_);  // waits for a Serve running on the reactor
    client->detached_ = true;
  }
  Post({Op::kDrop, client->id_, nullptr});
}

void TTcpReactor::Wake(TClient& client) {
  if (InReactorThread()) {
    if (&client == serving_) return;  // the running Serve looks at all its work before returning
    // wake_queued_ merges wake-ups: it is cleared just before the client is served, so at most one
    // entry per client is pending.
    if (!client.wake_queued_.exchange(true)) ready_.push_back(client.id_);
  } else if (!client.wake_queued_.exchange(true)) {
    Post({Op::kWake, client.id_, nullptr});
  }
}

bool TTcpReactor::Watch(int fd, const TClient& client, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = client.id_;
  return ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

bool TTcpReactor::Modify(int fd, const TClient& client, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = client.id_;
  return ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev) == 0;
}

void TTcpReactor::Unwatch(int fd) { ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr); }

void TTcpReactor::ServeClient(TClient& client, uint32_t events) {
  std::lock_guard lock(client.serve_lock_);
  int64_t& deadline = slots_[client.slot_].deadline;
  // A detached client gets no deadline, so the slot scan stops serving it until kDrop removes its
  // slot.
  if (client.detached_) {
    deadline = -1;
    return;
  }
  serving_ = &client;
  deadline = client.Serve(events, NowMs());
  serving_ = nullptr;
}

void TTcpReactor::DrainCommands() {
  {
    std::lock_guard lock(commands_lock_);
    taken_.swap(commands_);
  }
  for (Command& c : taken_) {
    switch (c.op) {
      case Op::kAdd:
        c.client->slot_ = slots_.size();
        slots_.push_back({-1, c.client.get()});
        clients_.emplace(c.id, std::move(c.client));
        ready_.push_back(c.id);
        break;
      case Op::kWake:
        ready_.push_back(c.id);
        break;
      case Op::kDrop:
        if (const auto it = clients_.find(c.id); it != clients_.end()) {
          // Swap-and-pop removal: the last slot moves into the freed place and its client's slot_
          // is updated. With three slots, dropping slot 0 moves slot 2 to 0 and leaves two.
          const std::size_t at = it->second->slot_;
          slots_[at] = slots_.back();
          slots_[at].client->slot_ = at;
          slots_.pop_back();
          clients_.erase(it);
        }
        break;
    }
  }
  taken_.clear();
}

void TTcpReactor::Run() {
  epoll_event events[kMaxEvents];
  std::vector<uint64_t> woken;
  while (!stopping_) {
    DrainCommands();
    // Clients are added and dropped only by DrainCommands, so the map, the slots and the
    // pointers taken from them stay valid while clients are served below.
    while (!ready_.empty()) {
      // Swapped out so that Serve calls that wake other clients append to a fresh ready_; the loop
      // repeats until a pass wakes no one.
      woken.swap(ready_);
      for (uint64_t id : woken) {
        const auto it = clients_.find(id);
        if (it == clients_.end()) continue;
        it->second->wake_queued_ = false;
        ServeClient(*it->second, 0);
      }
      woken.clear();
    }
    // Due deadlines; equal ones (the polling grid) are served in this one turn.
    const int64_t now = NowMs();
    int64_t next = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].deadline >= 0 && slots_[i].deadline <= now) ServeClient(*slots_[i].client, 0);
      // Read after the possible serve, so the deadline that Serve just returned counts toward the
      // next wait.
      const int64_t d = slots_[i].deadline;
      if (d >= 0 && (next < 0 || d < next)) next = d;
    }
    int timeout = -1;
    if (!ready_.empty()) {
      timeout = 0;
    } else if (next >= 0) {
      // Clamped to 0..60000 ms: a deadline already past gives 0, one 250 ms away gives 250, and no
      // wait exceeds a minute. With nothing due, the wait is unlimited (-1).
      timeout = static_cast<int>(std::clamp<int64_t>(next - NowMs(), 0, 60000));
    }
    const int n = ::epoll_wait(epoll_fd_, events, kMaxEvents, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      LogError("TcpReactor", "Run", std::string("epoll_wait failed: ") + std::strerror(errno));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t id = events[i].data.u64;
      if (id == kWakeTag) {
        // Read before disarming: a post between the two finds the reactor armed and skips
        // its write, and its command is drained at the top of the loop right after.
        uint64_t count;
        [[maybe_unused]] auto r = ::read(wake_fd_, &count, sizeof count);
        wake_armed_ = false;
        continue;
      }
      const auto it = clients_.find(id);
      if (it != clients_.end()) ServeClient(*it->second, events[i].events);
    }
  }
}
