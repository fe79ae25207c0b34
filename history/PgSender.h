#pragma once
// TPgSender: a thread that keeps a PostgreSQL history level with local archive files. The
// files are the spool: whatever the database lacks (it was down, slow or restarting) is sent
// when it is back, from the per-segment progress the database itself keeps. No call waits for
// the database except Stop (for the batch under way) and WaitSynced (by request).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/ArchiveSync.h"

namespace history {

struct TPgSenderOptions {
  std::string conninfo;
  int batch_samples = 50000;
  int pass_interval_ms = 1000;  // pause between passes once everything is sent
  int retry_min_ms = 250;       // back-off after a failure, doubling up to retry_max_ms
  int retry_max_ms = 8000;
  int connect_timeout_s = 10;
};

struct TFileStatus {
  int64_t samples_sent = 0;     // samples of the file known to be in the database
  int64_t samples_total = 0;    // samples the file held at its last complete pass
  int64_t synced_up_to_ms = 0;  // newest sample time in the database (ms since 1970, logger time)
  bool complete = false;        // the last pass over the file sent all it held
};

class TPgSender {
 public:
  explicit TPgSender(TPgSenderOptions options);
  ~TPgSender();
  TPgSender(const TPgSender&) = delete;
  TPgSender& operator=(const TPgSender&) = delete;

  // Every ".rad" file below the folder (records/SERIAL/...), found anew on each pass.
  void AddFolder(const std::string& folder);
  void AddFile(const std::string& path);
  void Start();
  // Ends the thread; a statement under way is cancelled (its batch goes on the next start).
  void Stop();
  // Starts a pass now (a file grew or was added).
  void Kick();

  // False when the file was never passed over.
  bool Status(const std::string& path, TFileStatus& status) const;
  // Waits until a pass that began after the call found everything sent; false on time-out
  // or when the thread is not running.
  bool WaitSynced(std::chrono::milliseconds timeout);
  bool Connected() const { return connected_.load(); }
  std::string LastError() const;

 private:
  void Run();
  std::vector<std::string> Files() const;
  // Sleeps up to ms unless stopped or kicked; true when stopped.
  bool Pause(int ms);
  bool Pause(int ms, uint64_t seen_gen);
  void NoteError(const std::string& error);

  const TPgSenderOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> folders_, files_;
  std::map<std::string, TFileProgress> progress_;
  std::string last_error_;
  uint64_t kick_gen_ = 0;    // raised by Kick and WaitSynced
  uint64_t synced_gen_ = 0;  // kick_gen_ at the start of the last pass that sent everything
  bool running_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  TPgConn* conn_ = nullptr;  // the thread's connection while it runs (under mutex_), for Stop
  bool finished_ = false;    // the thread is past its last statement
  std::thread thread_;
};

}  // namespace history
