#pragma once
// TTcpReactor: the one thread that serves every Ethernet link. It waits with epoll for the
// links' sockets, for wake-ups from other threads and for the links' own deadlines, and runs
// each link's Serve there, so that a poll of many loggers costs one thread wake-up for all of
// them instead of two per logger.
//
// A client is served on the reactor thread only, under its own serve lock, one call at a
// time. Serve does all of the client's work that is due (socket events, deadlines, requests
// that arrived) and returns the next moment it wants to be served again.
#include <sys/epoll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class TTcpReactor {
 public:
  class TClient {
   public:
    virtual ~TClient() = default;
    // On the reactor thread: `events` are the epoll events of the client's socket (0 when
    // served for a wake-up or a deadline), `now_ms` the steady clock in milliseconds.
    // Returns the next deadline in steady milliseconds, or -1 for none. Wake-ups of the
    // client made during its own Serve are not queued: Serve looks at all of its work
    // (requests, beat, socket) before it returns.
    virtual int64_t Serve(uint32_t events, int64_t now_ms) = 0;

   private:
    friend class TTcpReactor;
    std::recursive_mutex serve_lock_;
    bool detached_ = false;              // under serve_lock_
    std::atomic<bool> wake_queued_{false};
    uint64_t id_ = 0;                    // set by Add, read-only after
    std::size_t slot_ = 0;               // its place in slots_, reactor thread only
  };

  // The process's reactor; its thread starts with the first use.
  static TTcpReactor& Instance();

  TTcpReactor();
  ~TTcpReactor();  // stops the thread; clients still attached are no longer served
  TTcpReactor(const TTcpReactor&) = delete;
  TTcpReactor& operator=(const TTcpReactor&) = delete;

  // Any thread. The client is served at once (as for a wake-up).
  void Add(const std::shared_ptr<TClient>& client);
  // Any thread. After it returns the client's Serve neither runs nor starts again (when it is
  // called from inside that client's own Serve, the running call still returns normally).
  // The reactor drops its reference soon after.
  void Detach(const std::shared_ptr<TClient>& client);
  // Any thread: serve the client soon. Wake-ups that arrive before it is served are merged.
  void Wake(TClient& client);

  // Socket registration of a client's socket (level-triggered); any thread.
  bool Watch(int fd, const TClient& client, uint32_t events);
  bool Modify(int fd, const TClient& client, uint32_t events);
  void Unwatch(int fd);

  bool InReactorThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  // For tests that drive an interleaving: runs on the caller's thread at the start of every
  // Detach, before it waits for a turn of the client under way.
  void SetDetachHook(std::function<void()> hook);
  static int64_t NowMs();

 private:
  enum class Op : uint8_t { kAdd, kWake, kDrop };
  struct Command {
    Op op;
    uint64_t id;
    std::shared_ptr<TClient> client;  // kAdd only
  };

  void Post(Command command);
  void Run();
  void DrainCommands();
  void ServeClient(TClient& client, uint32_t events);

  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> wake_armed_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> next_id_{1};

  std::mutex hook_lock_;
  std::function<void()> detach_hook_;

  std::mutex commands_lock_;
  std::vector<Command> commands_;  // posted by other threads

  // One entry per client in a dense array: the deadline scan of every turn reads it alone
  // and never walks the clients themselves.
  struct Slot {
    int64_t deadline;
    TClient* client;
  };

  // reactor thread only
  std::unordered_map<uint64_t, std::shared_ptr<TClient>> clients_;
  std::vector<Slot> slots_;
  std::vector<uint64_t> ready_;   // woken on the reactor thread itself
  std::vector<Command> taken_;    // commands being worked through
  TClient* serving_ = nullptr;    // the client whose Serve runs now

  std::thread thread_;
};
