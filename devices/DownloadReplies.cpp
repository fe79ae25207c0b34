// The download's reply handlers: one per reply kind, each run under the session's lock with
// the sink calls and timer stops it collects run after the lock is released.
#include <algorithm>
#include <cstring>

#include "devices/DownloadSession.h"
#include "devices/protocol_codes.h"
#include "logging/logger_unit.h"

using namespace devices;

namespace {
int32_t ReadI32(std::span<const uint8_t> p, std::size_t at) {
  int32_t v = 0;
  if (p.size() >= at + 4) std::memcpy(&v, p.data() + at, 4);
  return v;
}
}  // namespace

TDownloadSession::THandler TDownloadSession::HandlerOf(uint8_t code) {
  switch (code) {
    case kRepArchiveRangesAccepted:
    case kRepJournalTimeAccepted:
    case kRepArchiveTimeAccepted:
      return &TDownloadSession::OnRangeAccepted;
    case kRepArchiveRanges:
      return &TDownloadSession::OnArchiveRanges;
    case kRepJournalTime:
    case kRepArchiveTime:
      return &TDownloadSession::OnTimeRange;
    case kRepArchiveBuilt:
    case kRepJournalBuilt:
      return &TDownloadSession::OnBuilt;
    case kRepArchivePacket:
    case kRepJournalPacket:
      return &TDownloadSession::OnPacket;
    case kRepArchiveNotReady:
    case kRepJournalNotReady:
      return &TDownloadSession::OnNotReady;
    case kRepArchiveComplete:
    case kRepJournalComplete:
      return &TDownloadSession::OnComplete;
    case kRepArchiveCancelled:
    case kRepJournalCancelled:
      return &TDownloadSession::OnCancelled;
    default:
      return nullptr;
  }
}

bool TDownloadSession::IsDownloadReply(uint8_t code) { return HandlerOf(code) != nullptr; }

bool TDownloadSession::OnReply(std::span<const uint8_t> p) {
  const THandler handler = p.empty() ? nullptr : HandlerOf(p[0]);
  if (!handler) return false;
  TReply reply{p[0], p, static_cast<uint8_t>(p.size() >= 2 ? p[1] : 0), {}, {}};
  std::lock_guard lock(mu_);
  if (closing_) return true;
  (this->*handler)(reply);
  if (!reply.stop.empty() || !reply.actions.empty()) {
    // The sink runs without the lock.
    mu_.unlock();
    for (auto id : reply.stop) platform::TimerService::Instance().StopTimer(id);
    Run(reply.actions);
    mu_.lock();
  }
  return true;
}

// The logger took a request for the archive ranges, the journal time or the archive time:
// the answer is asked for every second until it is there.
void TDownloadSession::OnRangeAccepted(TReply& r) {
  const bool journal = r.code == kRepJournalTimeAccepted;
  if (ethernet_) {
    if (range_request_ == cmd_Empty) {
      LogWarning(unit_, "get_range_request_result",
                 "Request ranges control stoped - skip this state");
      return;
    }
    if (range_request_ == (journal ? cmd_JOURNAL_TIME : cmd_ARCHIVE_TIME)) {
      range_request_ = cmd_Empty;
      attempt_count_ = 0;
      if (range_timer_) r.stop.push_back(range_timer_);
      range_timer_ = 0;
    }
  }
  const char* routine = journal ? "get_time_jour_request_result" : "get_range_request_result";
  if (r.result == 1) {
    LogInfo(unit_, routine,
            journal ? "Recive request result of journal time"
                    : "Recive request result of archive ranges");
    StartRequestTimerLocked(r.code == kRepArchiveRangesAccepted ? cmd_ARCHIVE_RANGE
                            : journal                           ? cmd_JOURNAL_TIME
                                                                : cmd_ARCHIVE_TIME);
    time_request_on_ = true;
  } else {
    LogError(unit_, routine,
             journal ? "Failed to recive request result of journal time"
                     : "Failed to recive request result of archive ranges");
    const TReciveErrorCod cod = journal ? err_JOURNALER_CONNECTION : err_ARCHIVER_CONNECTION;
    RangesArrivedLocked(r.stop);
    r.actions.push_back([this, gen = range_gen_, cod, journal] {
      if (sink_.error)
        sink_.error(gen, cod,
                    journal ? "the logger refused the journal range request"
                            : "the logger refused the archive range request");
    });
  }
}

// The archive ranges; an empty list means the logger is still collecting them.
void TDownloadSession::OnArchiveRanges(TReply& r) {
  std::memset(&req_result_, 0, sizeof(req_result_));
  std::memcpy(&req_result_, r.payload.data(), std::min(r.payload.size(), sizeof(req_result_)));
  const int32_t count = req_result_.range_count;
  if (count < 0 || count > kMaxArchRanges) {
    LogWarning(unit_, "get_arch_ranges", "Range count out of bounds: " + std::to_string(count));
    req_result_.range_count = std::clamp(count, 0, kMaxArchRanges);
  }
  LogInfo(unit_, "get_arch_ranges",
          "Recive Archive ranges count = " + std::to_string(req_result_.range_count));
  if (req_result_.range_count == 0) {
    // Late: an answer to an archive request that already ended, or to one before the pending
    // journal request. Asking again would start repeats that nothing stops.
    if (!ranges_pending_ || !archive_ranges_) return;
    ++range_answers_;
    StartRequestTimerLocked(cmd_ARCHIVE_RANGE);
  } else if (time_request_on_) {
    LogInfo(unit_, "get_arch_ranges", "Recive request value of archive ranges");
    time_request_on_ = false;
    RangesArrivedLocked(r.stop);
    const TArch_time_ranges copy = req_result_;
    r.actions.push_back([this, gen = range_gen_, copy] {
      if (sink_.ranges) sink_.ranges(gen, &copy);
    });
  }
}

// The journal (or archive) time range; a start of -1 means not ready yet.
void TDownloadSession::OnTimeRange(TReply& r) {
  if (ethernet_ && !time_request_on_) return;
  const TTime_Interval range{ReadI32(r.payload, 4), ReadI32(r.payload, 8)};
  if (range.time_from == -1) {
    // A "not ready" with no range request pending, or of the other kind, answers an earlier
    // request: it neither counts for the pending one nor asks again.
    if (!ranges_pending_ || (r.code == kRepJournalTime) == archive_ranges_) return;
    ++range_answers_;
    if (ethernet_) LogInfo(unit_, "get_jour_time_range", "req res = -1? start request timer");
    StartRequestTimerLocked(r.code == kRepJournalTime ? cmd_JOURNAL_TIME : cmd_ARCHIVE_TIME);
  } else if (time_request_on_) {
    LogInfo(unit_, "get_arch_time_range", "Recive request value of journal time");
    time_request_on_ = false;
    RangesArrivedLocked(r.stop);
    r.actions.push_back([this, gen = range_gen_, range] {
      if (sink_.range) sink_.range(gen, range);
    });
  }
}

// The logger took (or refused) a build request: the file's packets are asked for.
void TDownloadSession::OnBuilt(TReply& r) {
  const bool journal = r.code == kRepJournalBuilt;
  if (!running_ || load_on_ || archive_ == journal) return;  // not the build asked for
  const char* routine = journal ? "get_jour_data_result" : "get_arch_data_result";
  if (r.result != 1) {
    pk_num_ = 0;
    FailLocked(journal ? "Failed to recive request result of building temp journal file"
                       : "Failed to recive request result of building temp archive file",
               r.actions, false);
    return;
  }
  load_on_ = true;
  progress_value_ = 0;
  progress_step_ = journal ? (ethernet_ ? 800 : 300) : ArchiveProgressStep(params_);
  LogInfo(unit_, routine,
          journal ? "Recive request result of building temp journal file"
                  : "Recive request result of building temp archive file");
  if (ethernet_) LogInfo(unit_, routine, "Set progress step: " + std::to_string(progress_step_));
  caption_ = kCaptionBuilding;
  r.actions.push_back([this, gen = download_gen_] {
    if (sink_.caption) sink_.caption(gen, kCaptionBuilding);
  });
  pk_num_ = 0;
  last_progress_ms_ = NowMs();
  StartRequestTimerLocked(journal ? cmd_JOURNAL_DATA : cmd_ARCHIVE_DATA);
}

// A file packet: only the one after the last accepted is written.
void TDownloadSession::OnPacket(TReply& r) {
  if (!load_on_ || archive_ != (r.code == kRepArchivePacket)) return;
  last_was_packet_ = true;
  const int32_t num = ReadI32(r.payload, 4);
  if (!tmp_) {
    LogError(unit_, "TmpWriteData", "Temp file closed");
    return;
  }
  if (r.payload.size() < 8 || num != pk_num_ + 1) {
    LogError(unit_, "TmpWriteData",
             "error, FPkNum = " + std::to_string(pk_num_) + ", lnum = " + std::to_string(num));
    return;
  }
  if (r.payload.size() != 520 && ethernet_)
    LogWarning(unit_, "TmpWriteData",
               "pkg_size <> 520, pkg_size = " + std::to_string(r.payload.size()) +
                   ", FPkNum = " + std::to_string(pk_num_));
  const std::size_t n = r.payload.size() - 8;
  if (n > 0 && std::fwrite(r.payload.data() + 8, 1, n, tmp_) != n) {
    FailLocked("cannot write the temporary file \"" + tmp_name_ + "\"", r.actions, true);
    return;
  }
  pk_num_ = num;
  last_progress_ms_ = NowMs();
  const int32_t top = (archive_ ? kArchiveProgressClosed : kJournalProgressClosed) - 1;
  const auto value = static_cast<int32_t>(
      std::min<int64_t>(top, static_cast<int64_t>(pk_num_) / std::max(1, progress_step_)));
  if (value != progress_value_) {
    progress_value_ = value;
    r.actions.push_back([this, gen = download_gen_, value] {
      if (sink_.progress) sink_.progress(gen, value);
    });
  }
  if (caption_ != kCaptionTransfer) {
    caption_ = kCaptionTransfer;
    r.actions.push_back([this, gen = download_gen_] {
      if (sink_.caption) sink_.caption(gen, kCaptionTransfer);
    });
  }
}

// The file is not ready yet: its packets are asked for again in a second.
void TDownloadSession::OnNotReady(TReply& r) {
  if (!load_on_ || archive_ != (r.code == kRepArchiveNotReady)) return;
  last_was_packet_ = false;
  last_progress_ms_ = NowMs();  // the logger is still building
  if (progress_value_ == 0) {
    caption_ = kCaptionBuilding;
    r.actions.push_back([this, gen = download_gen_] {
      if (sink_.caption) sink_.caption(gen, kCaptionBuilding);
    });
  }
  if (ethernet_ && archive_)
    LogInfo(unit_, "get_arch_wait_cmd", "Wait for packed " + std::to_string(pk_num_));
  StartRequestTimerLocked(archive_ ? cmd_ARCHIVE_DATA : cmd_JOURNAL_DATA);
}

// The last packet came: the file is closed and inflated on a thread of its own.
void TDownloadSession::OnComplete(TReply& r) {
  if (!load_on_ || archive_ != (r.code == kRepArchiveComplete)) return;
  last_was_packet_ = false;
  load_on_ = false;
  LogInfo(unit_, "Download",
          archive_ ? "Download temp archive file DONE" : "Download temp journal file DONE");
  CloseTmpLocked(false);
  if (stall_timer_) r.stop.push_back(stall_timer_);
  stall_timer_ = 0;
  // The inflating thread raises the closed file's progress first, so that it never
  // comes after the end of the download.
  progress_value_ = archive_ ? kArchiveProgressClosed : kJournalProgressClosed;
  if (inflater_.joinable()) done_inflaters_.push_back(std::move(inflater_));
  const std::string dest = tmp_name_ + ".tdb";
  LogInfo(unit_, "uncompress_tmp_file", "FTmpName = [" + tmp_name_ + "], dest_db = [" + dest + "]");
  inflater_ = std::thread(&TDownloadSession::Inflate, this, tmp_name_, dest, archive_,
                          times_.max_db_bytes, download_gen_);
}

// The logger cancelled the download: the temporary file goes.
void TDownloadSession::OnCancelled(TReply& r) {
  if (r.code == kRepArchiveCancelled)
    LogInfo(unit_, "get_cancel_result", "Recive arch cancel exp result");
  load_on_ = false;
  CloseTmpLocked(running_);
  running_ = false;
}
