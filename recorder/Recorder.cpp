/*
 * Records polled values into archive files on a writer thread. Push, Describe and MarkLost only
 * put entries into a fixed ring and events into a list under queue_lock_. WriterLoop drains both
 * at the commit deadline, or earlier when stopping, on a file to avoid or on a half-full ring, and
 * replays events in push order among the entries. Each logger's analog and discrete streams lay
 * samples on a grid of the recording period, flushed as closed segments and committed each
 * interval. The first write failure stops all recording through Fail.
 */
#include "recorder/Recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "archive_db/arch_sample.h"
#include "archive_db/archive_schema.h"
#include "platform/BaseDir.h"
#include "platform/DateTime.h"
#include "recorder/RecordFile.h"
#include "logging/logger_unit.h"

namespace recorder {

namespace {

constexpr std::string_view kRecorderUnit = "Recorder";
// Polls that do not come are kept as missing samples up to this long; a longer silence ends
// the segment, so the readers show a gap.
constexpr int64_t kMaxFillMs = 2000;

// Uses tm_gmtoff of the local time at that instant, so the offset follows daylight saving: an
// offset of +3 h gives 10800000.
int64_t SystemUtcOffsetMs(int64_t utc_ms) {
  const auto t = static_cast<std::time_t>(utc_ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<int64_t>(tm.tm_gmtoff) * 1000;
}

// yyyymmdd of a logger time.
int32_t LoggerDate(int64_t logger_ms) {
  const platform::CivilTime c = platform::CivilFromUnix(logger_ms / 1000);
  return c.year * 10000 + c.month * 100 + c.day;
}

// A serial as a file name field: no path separators and no "_", which splits the name.
std::string SerialField(const std::string& serial) {
  std::string out;
  // Every character that is not a letter, a digit or '-' becomes '-', so "A/B_1" becomes "A-B-1".
  for (char c : serial) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '-';
  return out.empty() ? std::string("unknown") : out;
}

int32_t AnalogSample(double value, int decimals) {
  if (!std::isfinite(value)) return kMissingSample;
  static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  // The decimals pick the power of ten: 1.25 with 1 decimal scales to 12.5 and rounds to 13.
  const double scaled = std::round(value * kPow10[decimals]);
  // Values at or below the missing marker, or beyond the int32 range, are also recorded as
  // missing, so no recorded value sits at or below the marker.
  if (scaled <= kMissingSample || scaled > 2147483647.0)
    return kMissingSample;
  return static_cast<int32_t>(scaled);
}

bool SameDescription(const TLoggerDescription& a, const TLoggerDescription& b) {
  return a.relay_count == b.relay_count &&
         std::memcmp(a.channels.data(), b.channels.data(), sizeof a.channels) == 0;
}

}  // namespace

struct TRecorder::Entry {
  int id = 0;
  int64_t time_ms = 0;
  TChannelsVal channels{};
  TRelayVal relays{};
  TDiInVal inputs{};
};

// A rare event (a description or a loss) placed between the values by the number of values
// pushed before it.
struct TRecorder::Event {
  // at_seq is pushed_ at the moment the event was queued, so the event is applied after every
  // value pushed before it and before the entry whose sequence number equals at_seq.
  uint64_t at_seq = 0;
  int id = 0;
  bool lost = false;
  TLoggerDescription description;
};

// One file series of a logger: its analog channels, or its relays and inputs.
struct TRecorder::Stream {
  bool discrete = false;
  std::vector<int> active;  // recorded channels, 0-based (channel number - 1)
  std::unique_ptr<TRecordFile> file;
  int32_t file_date = 0;

  bool running = false;
  int64_t run_start_ms = 0;
  int64_t next_index = 0;   // index in the run of the next sample
  int64_t chunk_first = 0;  // index of the first sample not yet written as a row
  // One vector per channel number, used only for the channels in active; all of them hold
  // next_index - chunk_first samples while a run goes on.
  std::array<std::vector<int32_t>, kChannelCount> pending;
};

struct TRecorder::Logger {
  std::string serial;
  int period_ms = 1000;  // of the recording
  bool faster = false;   // polled faster than recorded: values between the samples are skipped
  bool described = false;
  TLoggerDescription description;
  int rev = 0;
  std::array<Stream, 2> streams;  // analog, discrete
};

TRecorder::TRecorder(TRecorderOptions options) : options_(std::move(options)) {
  // The offset defaults to the system's local one; the ring holds at least 16 entries and the
  // commit interval is kept within 10 to 1000 ms.
  if (!options_.utc_offset_ms) options_.utc_offset_ms = SystemUtcOffsetMs;
  options_.queue_capacity = std::max<std::size_t>(options_.queue_capacity, 16);
  options_.commit_interval_ms = std::clamp(options_.commit_interval_ms, 10, 1000);
  ring_.resize(options_.queue_capacity);
  drained_.resize(options_.queue_capacity);
}

TRecorder::~TRecorder() { Stop(); }

bool TRecorder::Start(std::string* error) {
  if (writer_.joinable()) return true;
  if (!platform::EnsureDir(options_.folder)) {
    if (error) *error = "cannot create the folder " + options_.folder;
    LogError(kRecorderUnit, "Start", "cannot create the folder " + options_.folder);
    return false;
  }
  {
    std::lock_guard lock(queue_lock_);
    stop_ = false;
  }
  writer_ = std::thread([this] { WriterLoop(); });
  LogInfo(kRecorderUnit, "Start", "recording into " + options_.folder);
  return true;
}

void TRecorder::Stop() {
  {
    std::lock_guard lock(queue_lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

int TRecorder::AddLogger(const std::string& serial, int period_ms) {
  auto logger = std::make_unique<Logger>();
  logger->serial = serial;
  logger->period_ms = std::clamp(period_ms, kMinPeriodMs, kMaxPeriodMs);
  // A requested period below kMinPeriodMs is raised to it and marks the logger faster; a period
  // above kMaxPeriodMs is lowered without that mark.
  logger->faster = period_ms < logger->period_ms;
  // Room for a commit's samples and a little more, so steady recording does not allocate.
  const auto room =
      static_cast<std::size_t>(2 * options_.commit_interval_ms / logger->period_ms + 8);
  logger->streams[1].discrete = true;
  // Each pending vector reserves two commit intervals plus 8 samples: a 1000 ms interval with a
  // 100 ms period gives 28.
  for (auto& stream : logger->streams)
    for (auto& p : stream.pending) p.reserve(room);
  std::lock_guard lock(queue_lock_);
  loggers_.push_back(std::move(logger));
  return static_cast<int>(loggers_.size()) - 1;
}

void TRecorder::Describe(int id, const TLoggerDescription& description) {
  std::lock_guard lock(queue_lock_);
  events_.push_back({pushed_, id, false, description});
}

void TRecorder::MarkLost(int id) {
  std::lock_guard lock(queue_lock_);
  events_.push_back({pushed_, id, true, {}});
}

bool TRecorder::Push(int id, int64_t time_ms, const TChannelsVal& channels, const TRelayVal& relays,
                     const TDiInVal& inputs) {
  bool wake = false;
  {
    std::lock_guard lock(queue_lock_);
    // A full ring or a stopping recorder drops the values and counts them in dropped_; the caller
    // gets false.
    if (count_ == ring_.size() || stop_) {
      ++dropped_;
      return false;
    }
    Entry& e = ring_[(head_ + count_) % ring_.size()];
    e.id = id;
    e.time_ms = time_ms;
    e.channels = channels;
    e.relays = relays;
    e.inputs = inputs;
    ++count_;
    ++pushed_;
    // The writer is woken only when the count reaches exactly half the ring; otherwise it drains
    // on its commit timer.
    wake = count_ == ring_.size() / 2;
  }
  if (wake) wake_.notify_one();
  return true;
}

void TRecorder::AvoidFile(const std::string& path) {
  {
    std::lock_guard lock(queue_lock_);
    avoid_.push_back(path);
  }
  wake_.notify_one();
}

std::string TRecorder::FailureText() const {
  std::lock_guard lock(status_lock_);
  return failure_text_;
}

std::vector<std::string> TRecorder::OpenFiles() const {
  std::lock_guard lock(status_lock_);
  return open_files_;
}

void TRecorder::WriterLoop() {
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::milliseconds(options_.commit_interval_ms);
  auto next_commit = Clock::now() + interval;
  std::vector<std::string> avoid;
  for (;;) {
    std::size_t n = 0;
    uint64_t first_seq = 0;
    bool stopping = false;
    {
      std::unique_lock lock(queue_lock_);
      wake_.wait_until(lock, next_commit,
                       [&] { return stop_ || !avoid_.empty() || count_ >= ring_.size() / 2; });
      // Everything is taken out under the lock at once, so link threads wait only for the copying;
      // the slow file work below runs unlocked. first_seq is the sequence number of the oldest
      // entry: 500 pushes with 20 left in the ring give 480.
      n = count_;
      first_seq = pushed_ - count_;
      for (std::size_t i = 0; i < n; ++i) drained_[i] = ring_[(head_ + i) % ring_.size()];
      head_ = (head_ + n) % ring_.size();
      count_ = 0;
      drained_events_.swap(events_);
      events_.clear();
      avoid.swap(avoid_);
      avoid_.clear();
      writer_loggers_.clear();
      for (auto& l : loggers_) writer_loggers_.push_back(l.get());
      stopping = stop_;
    }
    std::size_t ev = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Events due before entry i are applied first, so a new description takes effect exactly
      // between the values around it.
      for (; ev < drained_events_.size() && drained_events_[ev].at_seq <= first_seq + i; ++ev)
        Apply(*writer_loggers_[drained_events_[ev].id], drained_events_[ev]);
      const Entry& e = drained_[i];
      if (e.id >= 0 && static_cast<std::size_t>(e.id) < writer_loggers_.size())
        Process(*writer_loggers_[e.id], e);
    }
    for (; ev < drained_events_.size(); ++ev)
      Apply(*writer_loggers_[drained_events_[ev].id], drained_events_[ev]);
    drained_events_.clear();
    // A stream writing into a file that is to be avoided closes it; its next value opens a new
    // file under the next free number.
    for (const std::string& path : avoid)
      for (Logger* l : writer_loggers_)
        for (Stream& st : l->streams)
          if (st.file && st.file->path() == path) {
            LogInfo(kRecorderUnit, "AvoidFile", "the file was opened; going on in a new one: " + path);
            CloseFile(*l, st);
          }
    avoid.clear();
    const auto now = Clock::now();
    if (now >= next_commit || stopping) {
      CommitAll();
      next_commit = now + interval;
    }
    if (stopping) break;
  }
  for (Logger* l : writer_loggers_)
    for (Stream& st : l->streams) CloseFile(*l, st);
}

void TRecorder::Apply(Logger& l, const Event& e) {
  // An unchanged description is ignored, so runs and files go on; anything else ends the runs of
  // both streams and flushes their pending samples.
  if (!e.lost && l.described && SameDescription(l.description, e.description)) return;
  for (Stream& st : l.streams) EndRun(l, st);
  // A loss only ends the runs, so the next value starts a new segment and the readers show a gap.
  if (e.lost) return;
  l.description = e.description;
  l.described = true;
  ++l.rev;
  Stream& analog = l.streams[0];
  Stream& discrete = l.streams[1];
  analog.active.clear();
  discrete.active.clear();
  for (int c = 0; c < kChannelCount; ++c)
    if (l.description.channels[c].switch_on) analog.active.push_back(c);
  const int relays = std::clamp(l.description.relay_count, 0, kRelayCount);
  for (int r = 0; r < relays; ++r) discrete.active.push_back(r);
  // Every digital input always goes into the discrete stream after the relays, at the channel
  // indices from kFirstInputChannel - 1.
  for (int i = 0; i < kDigitalInCount; ++i) discrete.active.push_back(kFirstInputChannel - 1 + i);
  for (Stream& st : l.streams)
    if (st.file) WriteRevision(l, st);
}

void TRecorder::Process(Logger& l, const Entry& e) {
  if (failed_ || !l.described) return;
  // t is logger time, the UTC poll time plus the offset at that instant; it decides both the
  // file's date and the sample grid.
  const int64_t t = e.time_ms + options_.utc_offset_ms(e.time_ms);
  const int32_t date = LoggerDate(t);
  for (Stream& st : l.streams)
    if (!st.active.empty()) Place(l, st, t, date, e);
}

void TRecorder::Place(Logger& l, Stream& s, int64_t t, int32_t date, const Entry& e) {
  if (s.file && date != s.file_date) CloseFile(l, s);
  if (!EnsureFile(l, s, date)) return;
  if (s.running) {
    // With a 1000 ms period and a run starting at 0, a poll at 3400 ms gives at 3.4, so index 3
    // both by rounding and by flooring for a faster logger.
    const double at = static_cast<double>(t - s.run_start_ms) / l.period_ms;
    // Faster polls: the first value at or after a sample's time is its value.
    int64_t index = l.faster ? static_cast<int64_t>(std::floor(at)) : std::llround(at);
    // max_fill is at least 1; 2000 ms over a 1000 ms period gives 2. For a faster logger, a poll
    // that lands on the place just written (next_index - 1) is dropped.
    const int64_t max_fill = std::max<int64_t>(1, kMaxFillMs / l.period_ms);
    // A poll a little early takes the next place; time that went back or a long silence
    // starts a new segment.
    if (l.faster && index < s.next_index && index >= s.next_index - 1) return;
    // With next_index 5 and max_fill 2, an index of 3 or less, or 8 or more, ends the run; 4 is
    // moved up to 5, and 7 first writes missing samples at 5 and 6.
    if (index < s.next_index - 1 || index > s.next_index + max_fill) {
      EndRun(l, s);
    } else {
      index = std::max(index, s.next_index);
      for (; s.next_index < index; ++s.next_index)
        for (int c : s.active) s.pending[c].push_back(kMissingSample);
    }
  }
  if (!s.running) {
    s.running = true;
    s.run_start_ms = t;
    s.next_index = s.chunk_first = 0;
  }
  for (int c : s.active) {
    int32_t v;
    // Discrete values are 1 or 0; indices below kRelayCount are relays, and higher ones are inputs
    // counted from kRelayCount.
    if (!s.discrete)
      v = AnalogSample(e.channels[c], std::clamp<int>(l.description.channels[c].point_pos, 0, 9));
    else if (c < kRelayCount)
      v = e.relays[c] ? 1 : 0;
    else
      v = e.inputs[c - kRelayCount] ? 1 : 0;
    s.pending[c].push_back(v);
  }
  ++s.next_index;
}

bool TRecorder::FlushRun(Logger& l, Stream& s) {
  if (!s.running || s.next_index == s.chunk_first || !s.file) return true;
  // With a run start of 10000, chunk_first 30 and a 100 ms period, first_ms is 13000.
  const int64_t first_ms = s.run_start_ms + s.chunk_first * l.period_ms;
  bool ok = true;
  for (int c : s.active) {
    // After the first failing channel the rest are not written, but every pending vector is still
    // cleared, so the columns stay the same length.
    if (ok) ok = s.file->AddSegment(ClosedSegment(c + 1, l.rev, first_ms, l.period_ms, s.pending[c]));
    s.pending[c].clear();
  }
  s.chunk_first = s.next_index;
  if (!ok) Fail(&s, s.file->error(), s.file->DiskFull());
  return ok;
}

void TRecorder::EndRun(Logger& l, Stream& s) {
  FlushRun(l, s);
  for (auto& p : s.pending) p.clear();
  s.running = false;
}

void TRecorder::CommitAll() {
  for (Logger* l : writer_loggers_)
    for (Stream& s : l->streams) {
      if (failed_ || !s.file) continue;
      // Each file is flushed and committed every interval; a file that reaches size_limit_bytes is
      // closed, and the next value opens a new numbered file.
      if (!FlushRun(*l, s) || !CommitFile(*l, s)) continue;
      if (s.file->SizeBytes() >= options_.size_limit_bytes) {
        LogInfo(kRecorderUnit, "CommitAll", "size limit reached: " + s.file->path());
        CloseFile(*l, s);
      }
    }
}

bool TRecorder::CommitFile(Logger&, Stream& s) {
  const int64_t rows = s.file->PendingSegments();
  if (!s.file->Commit()) {
    Fail(&s, s.file->error(), s.file->DiskFull());
    return false;
  }
  committed_segments_ += static_cast<uint64_t>(rows);
  return true;
}

bool TRecorder::EnsureFile(Logger& l, Stream& s, int32_t date) {
  if (s.file) return true;
  if (failed_) return false;
  const std::string serial = SerialField(l.serial);
  const std::string folder = options_.folder + "/" + serial;
  if (!platform::EnsureDir(folder)) {
    Fail(&s, "cannot create the folder " + folder, false);
    return false;
  }
  // rec_DATE_SERIAL_N...: the serial is the name's third field, as the readers expect of a
  // file without a trailer.
  auto file = std::make_unique<TRecordFile>();
  // Names run rec_<date>_<serial>_01, _02 and onward, with _discrete before .rad for the discrete
  // stream; only an existing file moves the search on to the next number, and any other error ends
  // it.
  for (int n = 1; n < 10000; ++n) {
    const std::string path = folder + "/rec_" + std::to_string(date) + "_" + serial + "_" +
                             (n < 10 ? "0" : "") + std::to_string(n) +
                             (s.discrete ? "_discrete.rad" : ".rad");
    if (file->Create(path)) {
      s.file = std::move(file);
      s.file_date = date;
      {
        std::lock_guard lock(status_lock_);
        open_files_.push_back(path);
      }
      LogInfo(kRecorderUnit, "EnsureFile", "recording " + l.serial + " into " + path);
      EndRun(l, s);
      // The current revision is written first, so every segment in the file has its channel
      // description.
      return WriteRevision(l, s);
    }
    if (file->error().find("File exists") == std::string::npos) break;
  }
  Fail(&s, file->error(), file->DiskFull());
  return false;
}

bool TRecorder::WriteRevision(Logger& l, Stream& s) {
  for (int c : s.active) {
    TRevisionRow row;
    row.chan_id = c + 1;
    row.rev_id = l.rev;
    if (!s.discrete) {
      const TChannel_settings& cs = l.description.channels[c];
      row.name = cs.name_of_channel.utf8();
      row.unit = cs.unit_of_measure.utf8();
      row.scale_low = cs.scale_min;
      row.scale_high = cs.scale_max;
      row.decimals = std::clamp<int>(cs.point_pos, 0, 9);
    } else {
      const bool relay = c < kRelayCount;
      row.name = (relay ? "Реле " : "Вход ") + std::to_string(relay ? c + 1 : c + 1 - kRelayCount);
      row.scale_high = 1.0;
      row.decimals = 0;
    }
    if (!s.file->AddRevision(row)) {
      Fail(&s, s.file->error(), s.file->DiskFull());
      return false;
    }
  }
  return true;
}

void TRecorder::CloseFile(Logger& l, Stream& s) {
  if (!s.file) return;
  EndRun(l, s);
  if (!s.file) return;  // the flush failed and closed it
  // After a failure nothing is committed; a failed commit has already gone through Fail, which
  // reset every file, so there is nothing left to close here.
  if (!failed_ && !CommitFile(l, s)) return;
  const std::string path = s.file->path();
  s.file.reset();
  std::lock_guard lock(status_lock_);
  std::erase(open_files_, path);
}

void TRecorder::Fail(const Stream* s, const std::string& what, bool disk_full) {
  if (failed_.load()) return;  // only the writer thread fails a recording, and only once
  const std::string where = s && s->file ? s->file->path() : options_.folder;
  const std::string text =
      disk_full
          ? "Запись остановлена: диск заполнен. Записанное до этого сохранено в " + options_.folder
          : "Запись остановлена: ошибка записи " + where + " (" + what + ")";
  LogError(kRecorderUnit, "Fail", "recording stopped: " + where + ": " + what);
  {
    std::lock_guard lock(status_lock_);
    failure_text_ = text;
  }
  failed_ = true;  // after the text: whoever sees the failure can read why
  // What was committed stays; the transaction under way is rolled back as the files close.
  for (Logger* other : writer_loggers_)
    for (Stream& st : other->streams) {
      st.file.reset();  // closing rolls the open transaction back
      st.running = false;
      for (auto& p : st.pending) p.clear();
    }
  {
    std::lock_guard lock(status_lock_);
    open_files_.clear();
  }
  if (options_.on_failure) options_.on_failure(text);
}

}  // namespace recorder
