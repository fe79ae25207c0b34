/*
 * Drives a logger's range queries and file downloads: public calls and timer callbacks change the
 * session's state under mu_, collect timer ids to stop and sink callbacks as actions, and run
 * those only after the lock is released. Each public request bumps generation_ and returns it;
 * range reports carry range_gen_ and download reports download_gen_, so a caller can match them
 * and Inflate can drop a result that a newer download has overtaken. Four one-shot timers resend
 * requests, resend a range ask, watch for stalls and bound the range step. A finished file is
 * inflated on its own thread. Shutdown stops all of this before the session goes.
 */
#include "devices/DownloadSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "devices/DownloadFiles.h"
#include "devices/protocol_codes.h"
#include "logging/logger_unit.h"

using namespace devices;

namespace {
// Writes v's four bytes in host order at offset at; the caller must have sized out to hold them,
// as Payload does with assign.
void PutI32(std::vector<uint8_t>& out, std::size_t at, int32_t v) { std::memcpy(&out[at], &v, 4); }

// The code sent when a step starts, and the one the range timer resends; 0 for commands with no
// request, which callers never send.
uint8_t CodeOf(TRequest_cmd cmd) {
  switch (cmd) {
    case cmd_ARCHIVE_TIME:
      return kReqArchiveRangesAsk;
    case cmd_ARCHIVE_RANGE:
      return kReqArchiveRangesFetch;
    case cmd_JOURNAL_TIME:
      return kReqJournalTimeAsk;
    case cmd_ARCHIVE_DATA_START:
      return kReqArchiveBuild;
    case cmd_JOURNAL_DATA_START:
      return kReqJournalBuild;
    case cmd_ARCHIVE_DATA:
      return kReqArchivePackets;
    case cmd_JOURNAL_DATA:
      return kReqJournalPackets;
    case cmd_ARCHIVE_CANCEL:
      return kReqArchiveCancel;
    case cmd_JOURNAL_CANCEL:
      return kReqJournalCancel;
    default: return 0;
  }
}

// What the request timer sends for its command.
uint8_t TimerCode(TRequest_cmd cmd) {
  // Unlike CodeOf, the time commands map to their fetch codes here, since the timer asks for the
  // answer of a request already taken; build and cancel give 0 and OnTimerCall then sends nothing.
  switch (cmd) {
    case cmd_ARCHIVE_TIME:
      return kReqArchiveTimeFetch;
    case cmd_ARCHIVE_RANGE:
      return kReqArchiveRangesFetch;
    case cmd_JOURNAL_TIME:
      return kReqJournalTimeFetch;
    case cmd_ARCHIVE_DATA:
      return kReqArchivePackets;
    case cmd_JOURNAL_DATA:
      return kReqJournalPackets;
    default: return 0;
  }
}
}  // namespace

TDownloadSession::TDownloadSession(const char* unit, bool ethernet, TSink sink, TDownloadTimes times,
                                   TDownloadSeams seams)
    : unit_(unit), ethernet_(ethernet), sink_(std::move(sink)), times_(times),
      seams_(std::move(seams)) {}

// Shutdown runs first so no timer callback or inflating thread still uses this object while its
// members are destroyed.
TDownloadSession::~TDownloadSession() { Shutdown(); }

// A steady clock keeps the stall measure independent of wall-clock changes.
int64_t TDownloadSession::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TDownloadSession::IsDownloadRequest(uint8_t code) {
  switch (code) {
    case kReqArchiveRangesAsk:
    case kReqArchiveRangesFetch:
    case kReqArchiveTimeFetch:
    case kReqJournalTimeAsk:
    case kReqJournalTimeFetch:
    case kReqArchiveBuild:
    case kReqJournalBuild:
    case kReqArchivePackets:
    case kReqJournalPackets:
    case kReqArchiveCancel:
    case kReqJournalCancel:
      return true;
    default:
      return false;
  }
}

// Packets per progress unit for an archive. Example: a 3600 s span with 10 channels gives
// 3600*728*10/48/512/70 = 15 in integer steps; a day or more gives 1700; zero channels or a
// reversed span give at least 1.
int32_t TDownloadSession::ArchiveProgressStep(const TDownloadParams& p) {
  const int64_t d = static_cast<int64_t>(p.time_to) - p.time_from;
  if (d >= 86400) return 1700;
  const int64_t c = std::clamp<int64_t>(p.exp_ch.channels_count, 0, kMaxExportChannels);
  const int64_t step = d * 728 * c / 48 / 512 / 70;
  return static_cast<int32_t>(std::max<int64_t>(1, step));
}

// Actions run in the order they were added; callers hold no lock, since the sink may call back
// into the session.
void TDownloadSession::Run(TActions& actions) {
  for (auto& a : actions) a();
  actions.clear();
}

// Only the ids are gathered and zeroed here; the caller stops them after releasing mu_.
void TDownloadSession::StopTimersLocked(std::vector<platform::TimerId>& stop) {
  for (platform::TimerId* id : {&request_timer_, &range_timer_, &stall_timer_, &ranges_timer_}) {
    if (*id) stop.push_back(*id);
    *id = 0;
  }
}

// Order matters: closing_ first so replies, timers and new requests do nothing; timers stopped and
// inflating threads joined outside the lock, since Inflate takes mu_; then timer calls that
// entered before closing_ are waited out; only then is the temporary file closed and removed.
void TDownloadSession::Shutdown() {
  std::vector<platform::TimerId> stop;
  std::vector<std::thread> inflaters;
  {
    std::lock_guard lock(mu_);
    closing_ = true;
    StopTimersLocked(stop);
    inflaters = std::move(done_inflaters_);
    if (inflater_.joinable()) inflaters.push_back(std::move(inflater_));
  }
  for (auto id : stop) platform::TimerService::Instance().StopTimer(id);
  for (auto& t : inflaters) t.join();
  std::unique_lock lock(mu_);
  timer_done_.wait(lock, [&] { return timer_calls_ == 0; });
  if (running_ || tmp_) {
    running_ = load_on_ = false;
    CloseTmpLocked(true);
  }
}

// A second start while one is pending is dropped, so the earlier command is the one the timer
// sends.
void TDownloadSession::StartRequestTimerLocked(TRequest_cmd cmd) {
  if (request_timer_ || closing_) return;  // one pending is enough
  request_timer_cmd_ = cmd;
  request_timer_ = platform::TimerService::Instance().StartTimer(
      times_.request_ms, platform::TimerKind::OneShot,
      [this](platform::TimerId, uintptr_t) { OnTimer(kRequestTimer); });
}

// The counter is raised only if closing_ was not yet set, which is what Shutdown's wait relies on.
void TDownloadSession::OnTimer(TTimerKind kind) {
  {
    std::lock_guard lock(mu_);
    if (closing_) return;
    ++timer_calls_;  // Shutdown waits for a call that already cleared its timer's id
  }
  OnTimerCall(kind);
  std::lock_guard lock(mu_);
  --timer_calls_;
  timer_done_.notify_all();  // under the lock: Shutdown may free the session once it is released
}

void TDownloadSession::OnTimerCall(TTimerKind kind) {
  uint8_t code = 0;
  TActions actions;
  {
    std::lock_guard lock(mu_);
    if (closing_) return;
    switch (kind) {
      case kRequestTimer: {
        request_timer_ = 0;
        const TRequest_cmd cmd = request_timer_cmd_;
        const bool data = cmd == cmd_ARCHIVE_DATA || cmd == cmd_JOURNAL_DATA;
        // A data timer firing after the transfer completed or was cancelled sends nothing.
        if (data && !load_on_) return;
        LogInfo(unit_, "DoRequest_by_timer", "TIMER CALL");
        code = TimerCode(cmd);
        break;
      }
      case kRangeTimer:
        range_timer_ = 0;
        // The range timer is only started on ethernet; a cleared range_request_ means the logger
        // already took the request.
        if (range_request_ == cmd_Empty) {
          LogInfo(unit_, "DoRequest_Range", "Stop control - ranges were recived");
          return;
        }
        // The range timer is not started again here, so each RequestRange leads to at most one
        // resend from it.
        code = CodeOf(range_request_);
        ++attempt_count_;
        LogInfo(unit_, "DoRequest_Range",
                "Send addition request for ranges: " + std::to_string(attempt_count_));
        break;
      case kStallTimer: {
        stall_timer_ = 0;
        if (!running_) return;
        // Packets and not-ready replies only move last_progress_ms_, so the timer rearms for what
        // remains: with stall_ms 30000 and 12000 ms idle it fires again in 18000 ms.
        const int64_t idle = NowMs() - last_progress_ms_;
        if (idle < static_cast<int64_t>(times_.stall_ms)) {
          stall_timer_ = platform::TimerService::Instance().StartTimer(
              static_cast<uint32_t>(times_.stall_ms - idle), platform::TimerKind::OneShot,
              [this](platform::TimerId, uintptr_t) { OnTimer(kStallTimer); });
          return;
        }
        FailLocked("the logger made no progress for " + std::to_string(times_.stall_ms / 1000) +
                       " s; the download was cancelled",
                   actions, true);
        break;
      }
      case kRangesDeadline: {
        ranges_timer_ = 0;
        if (!ranges_pending_) return;
        // Rounded up: 1500 ms gives "2", 500 ms gives "1".
        const std::string secs = std::to_string((times_.ranges_ms + 999) / 1000);  // never "0 s"
        // range_answers_ counts not-ready replies to the pending request, telling a silent logger
        // from one that answered but never finished.
        if (range_answers_ > 0)
          RangesFailedLocked("the logger kept answering not ready for " + secs + " s",
                             "прибор не подготовил диапазоны за " + secs +
                                 " с (отвечал «не готово»)",
                             actions);
        else
          RangesFailedLocked("the logger did not answer the range request in " + secs + " s",
                             "прибор не ответил на запрос диапазонов за " + secs + " с",
                             actions);
        break;
      }
    }
  }
  // The code is sent outside the lock, after state was settled.
  if (code && sink_.send) sink_.send(code);
  Run(actions);
}

// The returned generation is bumped even when the request is refused (closing, or not a time
// command); then nothing is sent and the sink is not called. A new deadline timer replaces any
// earlier one.
uint32_t TDownloadSession::RequestRange(TRequest_cmd request) {
  std::vector<platform::TimerId> stop;
  uint32_t gen = 0;
  {
    std::lock_guard lock(mu_);
    gen = ++generation_;
    if (closing_ || (request != cmd_ARCHIVE_TIME && request != cmd_JOURNAL_TIME)) return gen;
    range_gen_ = gen;
    archive_ranges_ = request == cmd_ARCHIVE_TIME;
    ranges_pending_ = true;
    range_answers_ = 0;
    if (ranges_timer_) stop.push_back(ranges_timer_);
    ranges_timer_ = platform::TimerService::Instance().StartTimer(
        times_.ranges_ms, platform::TimerKind::OneShot,
        [this](platform::TimerId, uintptr_t) { OnTimer(kRangesDeadline); });
    if (ethernet_) {
      if (range_timer_) {
        LogWarning(unit_, "SendRequestOfRange", "Rangerequest Timer is active");
        stop.push_back(range_timer_);
        range_timer_ = 0;
      }
      range_request_ = request;
      attempt_count_ = 1;
      range_timer_ = platform::TimerService::Instance().StartTimer(
          times_.range_ms, platform::TimerKind::OneShot,
          [this](platform::TimerId, uintptr_t) { OnTimer(kRangeTimer); });
    }
  }
  for (auto id : stop) platform::TimerService::Instance().StopTimer(id);
  // The ask code goes out after the lock is released and after the timers are set, so a fast reply
  // finds the pending state.
  if (sink_.send) sink_.send(CodeOf(request));
  return gen;
}

// Ends the pending range step; the deadline timer's id goes to the caller's list to stop after
// unlocking.
void TDownloadSession::RangesArrivedLocked(std::vector<platform::TimerId>& stop) {
  ranges_pending_ = false;
  if (ranges_timer_) stop.push_back(ranges_timer_);
  ranges_timer_ = 0;
}

// Clears every range flag so late replies are ignored; the error code follows the kind of the
// pending request. log goes to the log, user to the sink.
void TDownloadSession::RangesFailedLocked(const std::string& log, const std::string& user,
                                          TActions& actions) {
  ranges_pending_ = false;
  time_request_on_ = false;
  range_request_ = cmd_Empty;
  std::vector<platform::TimerId> stop;
  for (platform::TimerId* id : {&ranges_timer_, &range_timer_}) {
    if (*id) stop.push_back(*id);
    *id = 0;
  }
  // The request timer is the range step's only while no download runs.
  if (request_timer_ && !running_) {
    stop.push_back(request_timer_);
    request_timer_ = 0;
  }
  LogError(unit_, "SendRequestOfRange", log);
  const uint32_t gen = range_gen_;
  const TReciveErrorCod cod = archive_ranges_ ? err_ARCHIVER_CONNECTION : err_JOURNALER_CONNECTION;
  // The stop list is captured by copy so the timers are stopped by the action, outside the lock,
  // before the sink hears of the failure.
  actions.push_back([this, stop, gen, cod, user] {
    for (auto id : stop) platform::TimerService::Instance().StopTimer(id);
    if (sink_.error) sink_.error(gen, cod, user);
  });
}

// Reports a refusal under a fresh generation without touching any state; the sink is called
// outside the lock.
uint32_t TDownloadSession::Refuse(TReciveErrorCod cod, const std::string& why) {
  uint32_t gen = 0;
  {
    std::lock_guard lock(mu_);
    gen = ++generation_;
  }
  if (sink_.error) sink_.error(gen, cod, why);
  return gen;
}

// The count is clamped to 0..kMaxExportChannels (for example -3 becomes 0), which
// ArchiveProgressStep and Payload rely on.
void TDownloadSession::SetParams(const TDownloadParams& params) {
  std::lock_guard lock(mu_);
  params_ = params;
  const int32_t count = params_.exp_ch.channels_count;  // a packed field: copied, not bound
  params_.exp_ch.channels_count = std::clamp(count, 0, kMaxExportChannels);
}

// Only timers started afterwards use the new times; running ones keep their interval.
void TDownloadSession::SetTimes(const TDownloadTimes& times) {
  std::lock_guard lock(mu_);
  times_ = times;
}

// Starts a download: opens the temporary file at params_.path, starts the stall timer and sends
// the build code; OnBuilt continues once the logger answers. A second call while one runs only
// reports an error under its own generation.
uint32_t TDownloadSession::RequestData(TRequest_cmd request) {
  TActions actions;
  std::vector<platform::TimerId> stop;
  bool send = false;
  uint32_t gen = 0;
  {
    std::lock_guard lock(mu_);
    gen = ++generation_;
    if (closing_ || (request != cmd_ARCHIVE_DATA_START && request != cmd_JOURNAL_DATA_START))
      return gen;
    // The ranges were chosen from: a range step still under way is over.
    RangesArrivedLocked(stop);
    const TReciveErrorCod cod =
        request == cmd_ARCHIVE_DATA_START ? err_ARCHIVER_CONNECTION : err_JOURNALER_CONNECTION;
    if (running_) {
      actions.push_back([this, gen, cod] {
        if (sink_.error) sink_.error(gen, cod, "a download is already running on this link");
      });
    } else {
      archive_ = request == cmd_ARCHIVE_DATA_START;
      download_gen_ = gen;
      // The old thread is kept joinable for Shutdown; inflater_ must be empty before OnComplete
      // assigns a new thread, since assigning to a joinable std::thread terminates the program.
      if (inflater_.joinable()) done_inflaters_.push_back(std::move(inflater_));
      tmp_name_ = params_.path;
      // An empty path opens nothing and fails; "wb" truncates a file left by an earlier download.
      tmp_ = tmp_name_.empty() ? nullptr : std::fopen(tmp_name_.c_str(), "wb");
      if (!tmp_) {
        LogError(unit_, "TmpFileOpen", "Failed to open temp file: " + tmp_name_);
        LogError(unit_, "SendRequestOfData", "Temp file not open");
        const std::string why = "cannot create the temporary file \"" + tmp_name_ + "\"";
        actions.push_back([this, gen, cod, why] {
          if (sink_.error) sink_.error(gen, cod, why);
        });
      } else {
        LogInfo(unit_, "TmpFileOpen", "Temp file open: " + tmp_name_);
        running_ = true;
        load_on_ = false;
        pk_num_ = 0;
        progress_value_ = 0;
        caption_.clear();
        last_was_packet_ = false;
        last_progress_ms_ = NowMs();
        // A stall timer still pending keeps its deadline, but the reset of last_progress_ms_ above
        // makes it rearm instead of failing.
        if (!stall_timer_)
          stall_timer_ = platform::TimerService::Instance().StartTimer(
              times_.stall_ms, platform::TimerKind::OneShot,
              [this](platform::TimerId, uintptr_t) { OnTimer(kStallTimer); });
        send = true;
      }
    }
  }
  for (auto id : stop) platform::TimerService::Instance().StopTimer(id);
  if (send && sink_.send) sink_.send(CodeOf(request));
  Run(actions);
  return gen;
}

// Closing and removing are independent: a file closed earlier can still be removed by name, and a
// file already gone is neither reported as deleted nor warned about.
void TDownloadSession::CloseTmpLocked(bool remove) {
  if (tmp_) {
    std::fclose(tmp_);
    tmp_ = nullptr;
    LogInfo(unit_, "TmpFileClose", "Close temp file: " + tmp_name_);
  }
  if (remove && !tmp_name_.empty()) {
    std::error_code ec;
    if (std::filesystem::remove(tmp_name_, ec))
      LogInfo(unit_, "SendCancelState", "Delete temp file: " + tmp_name_);
    else if (ec)
      LogWarning(unit_, "SendCancelState", "Failed to delete temp file: " + tmp_name_);
  }
}

// State, file and request timer are always cleared, but only a download that was running is
// reported, so a second failure stays silent. tell_logger adds the cancel code before the error
// report.
void TDownloadSession::FailLocked(const std::string& why, TActions& actions, bool tell_logger) {
  const bool was = running_;
  running_ = load_on_ = false;
  CloseTmpLocked(true);
  if (request_timer_) {
    const platform::TimerId id = request_timer_;
    request_timer_ = 0;
    actions.push_back([id] { platform::TimerService::Instance().StopTimer(id); });
  }
  if (!was) return;
  LogError(unit_, "Download", why);
  const TReciveErrorCod cod = ErrorCodLocked();
  const uint8_t cancel = archive_ ? kReqArchiveCancel : kReqJournalCancel;
  const uint32_t gen = download_gen_;
  actions.push_back([this, gen, cod, why, tell_logger, cancel] {
    if (tell_logger && sink_.send) sink_.send(cancel);
    if (sink_.error) sink_.error(gen, cod, why);
  });
}

// Stops every timer, removes the file and sends the cancel code even when nothing runs; no error
// is reported. A running Inflate then finds running_ false and discards its output.
void TDownloadSession::Cancel(TRequest_cmd request) {
  if (request != cmd_ARCHIVE_CANCEL && request != cmd_JOURNAL_CANCEL) return;
  std::vector<platform::TimerId> stop;
  {
    std::lock_guard lock(mu_);
    LogInfo(unit_, "SendCancelState", "state = " + std::to_string(CodeOf(request)));
    running_ = load_on_ = false;
    time_request_on_ = false;
    range_request_ = cmd_Empty;
    ranges_pending_ = false;
    StopTimersLocked(stop);
    // The file goes at once: a logger that never confirms leaves nothing behind.
    CloseTmpLocked(true);
  }
  for (auto id : stop) platform::TimerService::Instance().StopTimer(id);
  if (sink_.send) sink_.send(CodeOf(request));
}

// Fails a pending range step and a running download alike; the logger is not sent a cancel, the
// link being gone.
void TDownloadSession::ConnectionLost() {
  TActions actions;
  {
    std::lock_guard lock(mu_);
    if (ranges_pending_)
      RangesFailedLocked("the connection to the logger was lost while asking for its ranges",
                         "связь с прибором потеряна во время запроса диапазонов", actions);
    if (running_)
      FailLocked("the connection to the logger was lost during the download", actions, false);
  }
  Run(actions);
}

bool TDownloadSession::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

bool TDownloadSession::Transferring() const {
  std::lock_guard lock(mu_);
  return load_on_;
}

// The number of the last packet written, 0 before the first one.
int32_t TDownloadSession::LastPacket() const {
  std::lock_guard lock(mu_);
  return pk_num_;
}

// Builds the body of a request that carries data; byte 0 is always the code. The packet request
// carries the last written packet number, so the logger sends the one after it. Returns false for
// codes without a body.
bool TDownloadSession::Payload(uint8_t code, std::vector<uint8_t>& out) const {
  std::lock_guard lock(mu_);
  switch (code) {
    case kReqArchivePackets:
    case kReqJournalPackets:
      out.assign(8, 0);
      out[0] = code;
      PutI32(out, 4, pk_num_);
      return true;
    case kReqArchiveBuild:
      out.assign(152, 0);
      out[0] = kReqArchiveBuild;
      PutI32(out, 4, params_.arch_store_id);
      PutI32(out, 8, params_.time_from);
      PutI32(out, 12, params_.time_to);
      out[80] = params_.fromChanged ? 1 : 0;
      out[81] = params_.toChanged ? 1 : 0;
      PutI32(out, 100, params_.exp_ch.channels_count);
      // A full kMaxExportChannels bytes are copied whatever the count, so they must fit within the
      // 152-byte body after offset 104.
      std::memcpy(&out[104], params_.exp_ch.ch_id, kMaxExportChannels);
      return true;
    case kReqJournalBuild:
      out.assign(96, 0);
      out[0] = kReqJournalBuild;
      PutI32(out, 4, params_.time_from);
      PutI32(out, 8, params_.time_to);
      out[76] = params_.fromChanged ? 1 : 0;
      out[77] = params_.toChanged ? 1 : 0;
      return true;
    default:
      return false;
  }
}

// Called after a burst of replies: if the last one was a packet, the next packets are asked for
// once; clearing last_was_packet_ keeps a second call from asking again.
void TDownloadSession::EndOfBurst() {
  bool ask = false;
  uint8_t code = 0;
  {
    std::lock_guard lock(mu_);
    if (closing_ || !load_on_ || !last_was_packet_) return;
    last_was_packet_ = false;
    ask = true;
    code = archive_ ? kReqArchivePackets : kReqJournalPackets;
  }
  if (ask && sink_.send) sink_.send(code);
}

// Runs on its own thread; the arguments are copies, so a newer download changing tmp_name_ does
// not affect it. The closed progress is reported before the lock is taken.
void TDownloadSession::Inflate(std::string source, std::string dest, bool archive,
                               uint64_t max_bytes, uint32_t gen) {
  if (sink_.progress)
    sink_.progress(gen, archive ? kArchiveProgressClosed : kJournalProgressClosed);
  std::string error;
  const bool ok = UnCompressFile(source, dest, error, max_bytes, unit_);
  // Optional hook run after inflating and before the result is applied to the session.
  if (seams_.before_inflated_report) seams_.before_inflated_report();
  TActions actions;
  {
    std::lock_guard lock(mu_);
    // Cancelled meanwhile, or a newer download runs now: nothing of this one stays, and the
    // newer one's state is not touched.
    if (!running_ || gen != download_gen_) {
      std::error_code ec;
      std::filesystem::remove(dest, ec);
      return;
    }
    // Cleared on both outcomes so RequestData accepts a new download. The compressed source is
    // removed only on failure.
    running_ = false;
    if (!ok) {
      std::error_code ec;
      std::filesystem::remove(source, ec);
      const TReciveErrorCod cod = archive ? err_ARCHIVER_CONNECTION : err_JOURNALER_CONNECTION;
      actions.push_back([this, gen, cod, error] {
        if (sink_.error) sink_.error(gen, cod, "the downloaded file is damaged: " + error);
      });
    } else {
      LogInfo(unit_, "uncompress_tmp_file", "Uncompress temp file");
      const int32_t done = archive ? kArchiveProgressDone : kJournalProgressDone;
      progress_value_ = done;
      caption_ = kCaptionConverting;
      // Progress, caption, then the file report, in that order and outside the lock.
      actions.push_back([this, gen, done] {
        if (sink_.progress) sink_.progress(gen, done);
        if (sink_.caption) sink_.caption(gen, kCaptionConverting);
        if (sink_.file) sink_.file(gen);
      });
    }
  }
  Run(actions);
}
