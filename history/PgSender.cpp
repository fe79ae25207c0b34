/*
 * Runs one background thread that keeps local .rad archive files sent to the history database.
 * Each pass connects when needed (checking the schema and marking all progress for reloading),
 * lists the explicit files and then those found under each folder, and hands each to
 * SyncArchiveFile with a copy of its progress, stored back under the mutex. Kick, AddFile,
 * AddFolder and WaitSynced raise kick_gen_ to cut the pause short; a pass that sent everything
 * records its starting generation in synced_gen_, which WaitSynced waits for. Stop cancels the
 * running statement through conn_ and joins.
 */
#include "history/PgSender.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "history/Schema.h"
#include "logging/logger_unit.h"

namespace history {

namespace {
constexpr char kPgSenderUnit[] = "PgSender";
}

TPgSender::TPgSender(TPgSenderOptions options) : options_(std::move(options)) {}

TPgSender::~TPgSender() { Stop(); }

void TPgSender::AddFolder(const std::string& folder) {
  std::lock_guard l(mutex_);
  folders_.push_back(folder);
  // Raising the generation wakes a pausing Run, so the new input is taken up without waiting out
  // the interval.
  ++kick_gen_;
  cv_.notify_all();
}

void TPgSender::AddFile(const std::string& path) {
  std::lock_guard l(mutex_);
  files_.push_back(path);
  ++kick_gen_;
  cv_.notify_all();
}

void TPgSender::Start() {
  std::lock_guard l(mutex_);
  // running_ stays true until Stop has joined, so a second Start cannot launch a thread over one
  // not yet joined.
  if (running_) return;
  stop_ = false;
  finished_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

void TPgSender::Stop() {
  {
    std::unique_lock l(mutex_);
    if (!running_) return;
    stop_ = true;
    cv_.notify_all();
    // A slow or locked database must not hold the caller: the statement under way is
    // cancelled, and again while the thread goes on to another before it sees the stop.
    while (!finished_) {
      // conn_ is set and cleared by Run only under mutex_, which is held here, so the connection
      // it points at is alive during the call.
      if (conn_) conn_->Cancel();
      // Waiting in 100 ms slices repeats the cancel for each new statement the thread starts
      // before it notices stop_.
      cv_.wait_for(l, std::chrono::milliseconds(100), [&] { return finished_; });
    }
  }
  thread_.join();
  std::lock_guard l(mutex_);
  running_ = false;
  cv_.notify_all();
}

void TPgSender::Kick() {
  std::lock_guard l(mutex_);
  ++kick_gen_;
  cv_.notify_all();
}

bool TPgSender::Status(const std::string& path, TFileStatus& status) const {
  std::lock_guard l(mutex_);
  const auto it = progress_.find(path);
  if (it == progress_.end()) return false;
  status.samples_sent = SentSamples(it->second);
  status.samples_total = it->second.samples_total;
  // INT64_MIN marks that nothing of the file is known to be sent; it is reported as 0.
  status.synced_up_to_ms = it->second.last_ms == INT64_MIN ? 0 : it->second.last_ms;
  status.complete = it->second.complete;
  return true;
}

bool TPgSender::WaitSynced(std::chrono::milliseconds timeout) {
  std::unique_lock l(mutex_);
  // synced_gen_ only takes the generation read at the start of a pass, so only a pass that began
  // after this call can satisfy it: kick_gen_ 4 gives wanted 5, a pass already under way with
  // generation 4 is not enough, the next one is.
  const uint64_t wanted = ++kick_gen_;
  cv_.notify_all();
  // The predicate is also true when the thread stopped, so running_ is tested again to return
  // false in that case.
  return cv_.wait_for(l, timeout, [&] { return !running_ || synced_gen_ >= wanted; }) && running_ &&
         synced_gen_ >= wanted;
}

std::string TPgSender::LastError() const {
  std::lock_guard l(mutex_);
  return last_error_;
}

void TPgSender::NoteError(const std::string& error) {
  std::lock_guard l(mutex_);
  // One log line per new reason, not one per retry.
  if (error != last_error_) LogWarning(kPgSenderUnit, "Run", error);
  last_error_ = error;
}

std::vector<std::string> TPgSender::Files() const {
  std::vector<std::string> folders, files;
  {
    std::lock_guard l(mutex_);
    folders = folders_;
    files = files_;
  }
  for (const std::string& folder : folders) {
    std::error_code ec;
    std::vector<std::string> found;
    // Any filesystem error, including one from is_regular_file, ends the scan of that folder with
    // what was found so far.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".rad")
        found.push_back(it->path().string());
    }
    // Files are sent in name order within a folder; explicitly added files come before all folder
    // files.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

bool TPgSender::Pause(int ms) {
  uint64_t gen;
  {
    std::lock_guard l(mutex_);
    gen = kick_gen_;
  }
  return Pause(ms, gen);
}

bool TPgSender::Pause(int ms, uint64_t seen_gen) {
  std::unique_lock l(mutex_);
  // A call made since `seen_gen` (even between the pass's end and this wait) ends the pause.
  const uint64_t gen = seen_gen;
  // Run passes the generation read at the start of its pass, so a Kick made during the pass makes
  // this pause return at once.
  cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return stop_.load() || kick_gen_ != gen; });
  return stop_.load();
}

void TPgSender::Run() {
  TPgConn conn;
  {
    std::lock_guard l(mutex_);
    conn_ = &conn;
  }
  int backoff = options_.retry_min_ms;
  // Each failure drops the connection and waits the current back-off before retrying, then doubles
  // it: 250, 500, 1000 ms and so on up to retry_max_ms. A stop during the wait makes the caller
  // leave the loop.
  auto failed = [&](const std::string& error) {
    NoteError(error);
    conn.Close();
    connected_ = false;
    const bool stopped = Pause(backoff);
    backoff = std::min(backoff * 2, options_.retry_max_ms);
    return stopped;
  };
  while (!stop_) {
    if (!conn.Connected()) {
      if (!conn.Connect(options_.conninfo, options_.connect_timeout_s)) {
        if (failed("cannot connect to " + MaskConninfo(options_.conninfo) + ": " + conn.Error()))
          break;
        continue;
      }
      if (!EnsureSchema(conn)) {
        if (failed("cannot prepare the history tables: " + conn.Error())) break;
        continue;
      }
      LogInfo(kPgSenderUnit, "Run", "connected to " + MaskConninfo(options_.conninfo));
      connected_ = true;
      std::lock_guard l(mutex_);
      // Another program may have sent part of a file meanwhile: read the progress again.
      for (auto& [path, p] : progress_) p.loaded = false;
    }
    uint64_t pass_gen;
    {
      std::lock_guard l(mutex_);
      pass_gen = kick_gen_;
    }
    bool all_sent = true, db_failed = false;
    std::string error;
    for (const std::string& path : Files()) {
      if (stop_) break;
      TFileProgress p;
      {
        std::lock_guard l(mutex_);
        // Progress is copied out so SyncArchiveFile runs without mutex_, leaving Status, Kick and
        // Stop free during slow database calls; the copy is stored back even after an error,
        // keeping partial progress.
        p = progress_[path];
      }
      TSyncOptions sync;
      sync.batch_samples = options_.batch_samples;
      // The sender's stop flag is shared with the sync so that it can see a Stop during a file.
      sync.stop = &stop_;
      const TSyncResult r = SyncArchiveFile(conn, path, p, sync, &error);
      {
        std::lock_guard l(mutex_);
        progress_[path] = p;
      }
      if (r == TSyncResult::kDone) continue;
      all_sent = false;
      // A file that cannot be read is only noted; the pass goes on with the other files.
      if (r == TSyncResult::kFileError) NoteError(error);
      if (r == TSyncResult::kDbError) {
        db_failed = true;
        // A database error ends the pass at once; the failed handler reconnects before the next
        // one.
        break;
      }
    }
    if (stop_) break;
    if (db_failed) {
      if (failed("sending to the history failed: " + error)) break;
      continue;
    }
    // The back-off returns to its minimum only after a pass without a database error.
    backoff = options_.retry_min_ms;
    {
      std::lock_guard l(mutex_);
      if (all_sent) {
        synced_gen_ = pass_gen;
        last_error_.clear();
      }
      cv_.notify_all();
    }
    if (Pause(options_.pass_interval_ms, pass_gen)) break;
  }
  {
    std::lock_guard l(mutex_);
    // conn_ is cleared in the same locked step that sets finished_, so Stop never calls Cancel on
    // the connection as it is being closed and destroyed.
    conn_ = nullptr;
    finished_ = true;
    cv_.notify_all();
  }
  conn.Close();
  connected_ = false;
}

}  // namespace history
