#pragma once
// TDownloadSession: the archive and journal download sequence both links share. The link
// hands it the reply frames and sends the requests it asks for; the session keeps the range
// control, the request timer, the packet count, the temporary file, the progress and the
// inflation of the finished file, and raises the results through the sink.
//
// Threads: every call may come from any thread (the link's thread for replies, the caller's
// for the requests); the state is guarded by one lock that is never held while the sink runs.
// The request and range timers and the stall watchdog run on platform::TimerService; the
// inflation of a finished file runs on a thread of its own, so that a large database never
// holds up the link. Shutdown (also run by the destructor) stops all of them and waits.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devices/DownloadTypes.h"
#include "devices/protocol_codes.h"
#include "platform/TimerService.h"

struct TDownloadTimes {
  uint32_t request_ms = 1000;             // not ready / empty answer -> ask again
  uint32_t range_ms = 5000;               // Ethernet: an unanswered range request is repeated once
  uint32_t stall_ms = kDownloadStallMs;   // no progress this long ends the download
  uint64_t max_db_bytes = kMaxDatabaseBytes;
  uint32_t ranges_ms = kDownloadStallMs;  // asking for the ranges ends with an error after this
};

// Points where a test steps in, given at construction; each runs on the thread named.
struct TDownloadSeams {
  // The inflating thread, once the file is inflated and before the session takes its lock to
  // report it: the window in which a cancel or a new download can land.
  std::function<void()> before_inflated_report;
};

class TDownloadSession {
 public:
  // Every event carries the generation of the step it answers: the value RequestRange or
  // RequestData returned. A caller drops events of another generation, so that a late event
  // of an earlier download is never taken for the current one's.
  struct TSink {
    std::function<void(uint8_t code)> send;  // queue request `code`; Payload() gives its bytes
    std::function<void(uint32_t gen, const TArch_time_ranges*)> ranges;
    std::function<void(uint32_t gen, TTime_Interval)> range;
    std::function<void(uint32_t gen, TReciveErrorCod, const std::string&)> error;
    std::function<void(uint32_t gen, int32_t)> progress;
    std::function<void(uint32_t gen, const std::string&)> caption;
    std::function<void(uint32_t gen)> file;
  };

  // `ethernet`: range control and the journal progress step of the Ethernet link.
  TDownloadSession(const char* unit, bool ethernet, TSink sink, TDownloadTimes times = {},
                   TDownloadSeams seams = {});
  ~TDownloadSession();
  TDownloadSession(const TDownloadSession&) = delete;
  TDownloadSession& operator=(const TDownloadSession&) = delete;

  // Each starts a new generation and returns it. The ranges must arrive within
  // TDownloadTimes::ranges_ms; otherwise, or when the connection is lost first, an error says why.
  uint32_t RequestRange(TRequest_cmd request);
  void SetParams(const TDownloadParams& params);
  void SetTimes(const TDownloadTimes& times);
  uint32_t RequestData(TRequest_cmd request);
  // A step refused before it reached the logger: raises `why` as an error of a new generation.
  uint32_t Refuse(TReciveErrorCod cod, const std::string& why);
  void Cancel(TRequest_cmd request);
  // One reply frame's payload (code first). True when it belongs to the download.
  bool OnReply(std::span<const uint8_t> payload);
  // A burst of packets ended; when its last reply was a data packet, the packets after the
  // last one accepted are asked for at once.
  void EndOfBurst();
  // The link lost its connection or reconnected: a running download ends with an error.
  void ConnectionLost();
  // Stops timers and the inflation, deletes a temporary file still being written. Idempotent.
  void Shutdown();

  bool Running() const;        // a build was asked for and the download has not ended
  bool Transferring() const;   // the logger accepted the build; packets are being fetched
  int32_t LastPacket() const;  // FPkNum
  // The payload of download request `code` as it is to be sent now; false when `code` is not
  // one that carries the download's data (220, 150, 204, 134).
  bool Payload(uint8_t code, std::vector<uint8_t>& out) const;

  static bool IsDownloadRequest(uint8_t code);
  static bool IsDownloadReply(uint8_t code);
  // The progress step of an archive download, from its time range and channel count (worked
  // out in 64 bits).
  static int32_t ArchiveProgressStep(const TDownloadParams& params);

 private:
  using TActions = std::vector<std::function<void()>>;
  // One reply under way: what it brought, and the timers to stop and sink calls to make once
  // the lock is released.
  struct TReply {
    uint8_t code;
    std::span<const uint8_t> payload;
    uint8_t result;  // byte 1 of an answer to a request: 1 accepted
    TActions actions;
    std::vector<platform::TimerId> stop;
  };
  using THandler = void (TDownloadSession::*)(TReply&);
  // The handler of a download reply, nullptr for any other code.
  static THandler HandlerOf(uint8_t code);
  void OnRangeAccepted(TReply& r);
  void OnArchiveRanges(TReply& r);
  void OnTimeRange(TReply& r);
  void OnBuilt(TReply& r);
  void OnPacket(TReply& r);
  void OnNotReady(TReply& r);
  void OnComplete(TReply& r);
  void OnCancelled(TReply& r);
  enum TTimerKind : uintptr_t { kRequestTimer, kRangeTimer, kStallTimer, kRangesDeadline };

  void StartRequestTimerLocked(TRequest_cmd cmd);
  void OnTimer(TTimerKind kind);
  void OnTimerCall(TTimerKind kind);
  void FailLocked(const std::string& why, TActions& actions, bool tell_logger);
  void CloseTmpLocked(bool remove);
  void StopTimersLocked(std::vector<platform::TimerId>& stop);
  void Inflate(std::string source, std::string dest, bool archive, uint64_t max_bytes,
               uint32_t gen);
  void RangesArrivedLocked(std::vector<platform::TimerId>& stop);
  void RangesFailedLocked(const std::string& log, const std::string& user, TActions& actions);
  TReciveErrorCod ErrorCodLocked() const {
    return archive_ ? err_ARCHIVER_CONNECTION : err_JOURNALER_CONNECTION;
  }
  void Run(TActions& actions);
  static int64_t NowMs();

  const char* unit_;
  const bool ethernet_;
  TSink sink_;
  TDownloadTimes times_;
  const TDownloadSeams seams_;

  mutable std::mutex mu_;
  std::condition_variable timer_done_;
  int timer_calls_ = 0;  // timer callbacks under way
  bool closing_ = false;
  TDownloadParams params_;
  TArch_time_ranges req_result_{};
  TRequest_cmd range_request_ = cmd_Empty;  // FRangeRequest.Request
  int attempt_count_ = 0;
  bool time_request_on_ = false;
  platform::TimerId request_timer_ = 0;
  TRequest_cmd request_timer_cmd_ = cmd_Empty;
  platform::TimerId range_timer_ = 0;
  platform::TimerId stall_timer_ = 0;
  int64_t last_progress_ms_ = 0;
  uint32_t generation_ = 0;      // of the newest step asked for
  uint32_t range_gen_ = 0;       // of the range request under way
  uint32_t download_gen_ = 0;    // of the running download
  bool ranges_pending_ = false;  // asked for ranges, none reported yet
  bool archive_ranges_ = true;   // the archive's ranges (else the journal's) were asked for
  int range_answers_ = 0;        // "not ready" answers to it (empty lists, time -1)
  platform::TimerId ranges_timer_ = 0;

  bool running_ = false;   // build asked for, not ended
  bool load_on_ = false;   // FLoadSessionOn
  bool archive_ = true;
  std::FILE* tmp_ = nullptr;
  std::string tmp_name_;
  int32_t pk_num_ = 0;
  int32_t progress_step_ = 1;
  int32_t progress_value_ = 0;
  std::string caption_;
  bool last_was_packet_ = false;
  std::thread inflater_;
  std::vector<std::thread> done_inflaters_;  // ended or ending; joined by Shutdown
};

// The sink that raises a link's download events (TDownloadEvents) with the link as sender;
// `send` queues a request on the link.
template <typename TLink>
TDownloadSession::TSink DownloadEventSink(TLink* link, std::function<void(uint8_t)> send) {
  TDownloadSession::TSink sink;
  sink.send = std::move(send);
  sink.ranges = [link](uint32_t gen, const TArch_time_ranges* ranges) {
    link->FonReciveRanges(link, gen, ranges);
  };
  sink.range = [link](uint32_t gen, TTime_Interval range) { link->FonReciveRange(link, gen, range); };
  sink.error = [link](uint32_t gen, TReciveErrorCod cod, const std::string& why) {
    link->FonReciveError(link, gen, cod, why);
  };
  sink.progress = [link](uint32_t gen, int32_t value) { link->FonReciveProgress(link, gen, value); };
  sink.caption = [link](uint32_t gen, const std::string& text) {
    link->FonCaptionProgress(link, gen, text);
  };
  sink.file = [link](uint32_t gen) { link->FonReciveFile(link, gen); };
  return sink;
}
