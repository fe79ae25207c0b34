#pragma once
// Keeps every value of the loggers it is given: one archive file per logger per local day
// under FOLDER/SERIAL/, also rotated at a size limit. Link threads only hand values over
// (Push copies into a bounded ring, never waits for the disk); one writer thread turns them
// into segment rows and commits them about once a second.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live/DeviceRecords.h"

namespace recorder {

// A logger is recorded in two files side by side, since the readers take at most 48 channels
// a file: its analog channels under their own numbers ("rec_DATE_SERIAL_NN.rad") and its
// discrete signals ("rec_DATE_SERIAL_NN_discrete.rad"), relays as channels 1..32 and inputs
// as channels 33..44 (0 off, 1 on).
inline constexpr int kFirstInputChannel = kRelayCount + 1;
inline constexpr int kDiscreteChannels = kRelayCount + kDigitalInCount;

struct TRecorderOptions {
  std::string folder;  // the records folder; a folder per logger serial is made in it
  int64_t size_limit_bytes = int64_t{512} << 20;
  int commit_interval_ms = 1000;
  std::size_t queue_capacity = 4096;  // values waiting for the writer, all loggers together
  // Files keep the local wall clock, as a logger does (its seconds read with UTC rules), and a
  // file's day is that clock's date. This gives the zone's offset at a time (ms since 1970);
  // the default asks the system's time zone.
  std::function<int64_t(int64_t utc_ms)> utc_offset_ms;
  // Called on the writer thread once when the recording stops on a failure.
  std::function<void(const std::string& message)> on_failure;
};

// What a logger is recording under: its channel settings and relay count.
struct TLoggerDescription {
  std::array<TChannel_settings, kChannelCount> channels{};
  int relay_count = kRelayCount;
};

class TRecorder {
 public:
  explicit TRecorder(TRecorderOptions options);
  ~TRecorder();  // Stop()
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;

  // Creates the folder and starts the writer; false with `error` set when it cannot.
  bool Start(std::string* error = nullptr);
  // Commits what was handed over and closes the files. Idempotent.
  void Stop();

  // The sample periods the readers of archive files accept.
  static constexpr int kMinPeriodMs = 100;
  static constexpr int kMaxPeriodMs = 300000;
  // Any thread. A logger polled every `period_ms`; returns its id for the calls below. A logger
  // polled faster than kMinPeriodMs is recorded every kMinPeriodMs.
  int AddLogger(const std::string& serial, int period_ms);
  // Any thread. A description that differs from the one in force starts a new revision.
  void Describe(int id, const TLoggerDescription& description);
  // Link thread: one poll's values that arrived at `time_ms` (ms since 1970, UTC). Never blocks on
  // the disk; false when the hand-over is full and the values were dropped (they show as a gap).
  bool Push(int id, int64_t time_ms, const TChannelsVal& channels, const TRelayVal& relays,
            const TDiInVal& inputs);
  // Link thread: the logger stopped answering; its values end here (a gap until the next).
  void MarkLost(int id);
  // A file the user opened: the recorder writes on in a new file instead.
  void AvoidFile(const std::string& path);

  bool Failed() const { return failed_.load(); }
  // The Russian text for the user when Failed().
  std::string FailureText() const;
  const std::string& Folder() const { return options_.folder; }
  // Paths of the files being written now (for tests and the window).
  std::vector<std::string> OpenFiles() const;
  uint64_t Dropped() const { return dropped_.load(); }
  // Rows committed so far, all files together.
  uint64_t CommittedSegments() const { return committed_segments_.load(); }

 private:
  struct Entry;
  struct Event;
  struct Stream;
  struct Logger;

  void WriterLoop();
  void Process(Logger& l, const Entry& e);
  void Apply(Logger& l, const Event& e);
  void CommitAll();
  void Place(Logger& l, Stream& s, int64_t t, int32_t date, const Entry& e);
  bool FlushRun(Logger& l, Stream& s);
  bool CommitFile(Logger& l, Stream& s);
  void EndRun(Logger& l, Stream& s);
  bool EnsureFile(Logger& l, Stream& s, int32_t date);
  bool WriteRevision(Logger& l, Stream& s);
  void CloseFile(Logger& l, Stream& s);
  void Fail(const Stream* s, const std::string& what, bool disk_full);

  TRecorderOptions options_;

  // Hand-over: a ring of preallocated entries under a short lock (a copy, no allocation).
  mutable std::mutex queue_lock_;
  std::condition_variable wake_;
  std::vector<Entry> ring_;
  std::size_t head_ = 0, count_ = 0;
  uint64_t pushed_ = 0;        // values ever put in the ring
  std::vector<Event> events_;  // descriptions and losses, rare: allocate freely
  std::vector<std::string> avoid_;
  bool stop_ = false;

  // Writer-thread state (loggers_ grows under queue_lock_ and is read by the writer).
  std::vector<std::unique_ptr<Logger>> loggers_;
  std::vector<Entry> drained_;
  std::vector<Event> drained_events_;
  std::vector<Logger*> writer_loggers_;

  std::thread writer_;
  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> committed_segments_{0};
  mutable std::mutex status_lock_;
  std::string failure_text_;
  std::vector<std::string> open_files_;
};

}  // namespace recorder
