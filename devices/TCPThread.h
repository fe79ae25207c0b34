#pragma once
// TTCPThread: the link to one logger over Ethernet with the loggers' own protocol. It owns
// the worker that performs the exchanges, the state queue of pending requests, its timers
// and the logger's value block; it polls values, reads the serial number, configuration and
// relay count, and reconnects after any failure for as long as it lives.
//
// Threads: public operations on the calling (user-interface) thread; exchanges, reply
// parsing, the polling beat, the re-creation of the worker with its delays, and every event
// but FonReadingState on the reactor thread that serves every Ethernet link (TcpReactor.h);
// the download events come from the reactor, the timer thread and the inflating thread
// (DownloadTypes.h). The connect itself runs on a connect thread, so no operation blocks the
// caller; the link uses the timer thread only for a download's timers (DownloadSession.h).
// Only the destructor waits for the reactor, and it holds no lock of the link while it waits.
// Handlers must be short: a slow handler holds up every Ethernet link. A handler may call
// every public operation of its link (SetNewConnSettings included: the re-creation is done
// later on the reactor thread) except the destructor, which waits for the handler's own turn.
//
// Start-up: construct, bind the event handlers, then call Start(); the first connect begins
// there, so no event is raised before its handler is bound. On success the link raises
// FonConnectionState and asks for the serial number (110) itself unless a request was
// written before; on failure it raises FonConnectionState and retries about every 2 s.
// A start-up request (110, 20, 50) that goes unanswered or comes back damaged is asked again
// (kStartUpRetries times); then the link reports the failure (FonConnectionState with the
// connection down, ExceptionMsg says why) and reconnects, except for a configuration that
// keeps coming back damaged: the link goes on with the relay count (50) and polling.
// The loss of a connection and every reconnection are raised at once.
// SendState, StartReading and SetgConnectionTF(true) start a link that was not started.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "live/DeviceRecords.h"
#include "devices/DownloadSession.h"
#include "devices/DeviceLink.h"
#include "devices/DownloadTypes.h"
#include "platform/LinkEvent.h"
#include "devices/WorkThread.h"
#include "devices/queue_engine.h"
#include "devices/tcp_reply.h"

inline constexpr int kStateQueueSize = 101;
inline constexpr int32_t kDefaultPollPeriodMs = 1000;
inline constexpr int kStartUpRetries = 3;  // a start-up request is sent at most 1 + 3 times

class TTCPThread : public devices::TDeviceLink, public TDownloadEvents<TTCPThread> {
 public:
  using TNotifyEvent = TLinkEvent<TTCPThread*>;

  // A test link for a new connection: read time-out 10 000 ms, not in use.
  TTCPThread(void* owner, uint16_t port, const std::string& host,
             const TTcpLinkTimings& timings = {}, TTcpReactor& reactor = TTcpReactor::Instance());
  // A link restored from a settings file: in use; its read time-out is bounded by the
  // larger of timings.read_timeout_ms and twice the polling period.
  TTCPThread(void* owner, bool auto_connect, uint16_t port, const std::string& host,
             const TTcpLinkTimings& timings = {}, TTcpReactor& reactor = TTcpReactor::Instance());
  ~TTCPThread() override;
  // Tests shorten the download's timers (they apply from the next timer started).
  void SetDownloadTimes(const TDownloadTimes& times) override;
  TTCPThread(const TTCPThread&) = delete;
  TTCPThread& operator=(const TTCPThread&) = delete;

  // Begins the first connect (once); see the start-up note above.
  void Start();
  void SendState(uint8_t state);
  void GetDeviceInfo() { SendState(devices::kReqDeviceInfo); }
  void StartReading(int32_t period);
  void StopReading();
  // True: connect by hand; false: stop polling and disconnect by hand. Served on the reactor
  // thread; FonConnectionState reports the outcome.
  void SetgConnectionTF(bool value);
  bool GetgConnectionTF() const { return FConnectionTF; }
  // Stores host and port at once; the worker is re-created on the reactor thread (the call
  // does not wait for it) and FonConnectionState reports the outcome.
  void SetNewConnSettings(const std::string& fuHost, uint16_t fuPort);
  void TerminateThread();

  // Archive and journal download (DownloadTypes.h); any thread. Events: TDownloadEvents, each
  // carrying the generation the request that started its step returned.
  // Asks for the archive ranges (cmd_ARCHIVE_TIME) or the journal range (cmd_JOURNAL_TIME).
  uint32_t SendRequestOfRange(TRequest_cmd request);
  uint32_t SendRequestOfRange(TRequest_cmd request, int) override {
    return SendRequestOfRange(request);
  }
  // The parameters of the next build request (copied).
  void SetWorkExpParams(const TDownloadParams& params) override;
  // Opens the temporary file and asks for the archive (cmd_ARCHIVE_DATA_START) or journal
  // (cmd_JOURNAL_DATA_START) file; a failure is reported through FonReciveError.
  uint32_t SendRequestOfData(TRequest_cmd request) override;
  // cmd_ARCHIVE_CANCEL or cmd_JOURNAL_CANCEL: ends the download and deletes its files.
  void SendCancelState(TRequest_cmd request) override;
  // A build was asked for and the download has not ended yet.
  bool DownloadRunning() const override;

  // Events, raised only when a handler is set, on the threads named in the header comment.
  TNotifyEvent FonGetNewValue;     // reactor: a values reply was the last frame of an exchange
  TNotifyEvent FonReadDeviceInfo;  // reactor: the serial number arrived
  TNotifyEvent FonGetSettings;     // reactor: the relay count (reply 51) arrived
  TNotifyEvent FonConnectionState;  // reactor: connection changed, lost, or a connect failed
  TNotifyEvent FonReadingState;    // caller: polling started or stopped

  // The value block. The reactor writes it under the link's lock; a FonGetNewValue handler
  // may read it directly, other threads copy it with the calls below.
  TCommonPtrToVal Pointers() { return FBlock.Pointers(); }
  std::array<TChannel_settings, kChannelCount> CopyChannelSettings() const;
  std::string Serial() const;
  TDeviceInf DeviceInf() const;
  uint8_t CountDiscreteOut() const;
  bool HasChannSett() const { return FHasChannSett; }
  uint8_t LastReplyCode() const { return F_pk_state; }

  bool ConnectionTF() const { return FConnectionTF; }
  bool ReadingTF() const { return FReadingTF; }
  bool InUse() const { return F_InUse; }
  void SetInUse(bool value) { F_InUse = value; }
  bool WaitToConnect() const { return F_wait_to_connect; }
  int32_t Period() const { return FPeriod; }
  void SetPeriod(int32_t period);
  int32_t DeviceID() const { return FDeviceID; }
  void SetDeviceID(int32_t id) { FDeviceID = id; }
  int16_t DeviceType() const { return FDeviceType; }
  std::string Host() const;
  uint16_t Port() const;
  uint32_t ReadTimeout() const { return FEffectiveReadTimeout; }
  std::string QueuedStates() const;  // diagnostics: the state queue's codes
  // The last failure: why a connect failed (client text), which start-up request went
  // unanswered, or why a connection was lost ("Reading failed: connection closed by the
  // peer"); kept after a reconnection. LastConnectResult: how the last connect ended
  // (time-out, refused, other error).
  std::string ExceptionMsg() const override;
  devices::TLinkKind Kind() const override { return devices::TLinkKind::Tcp; }
  TTcpClient::Result LastConnectResult() const { return FLastConnectResult; }

 private:
  class TLinkServed;
  TTCPThread(void* owner, uint16_t port, const std::string& host, uint32_t read_timeout,
             bool in_use, const TTcpLinkTimings& timings, TTcpReactor& reactor);
  void Init();
  void BindWorker(TWorkThread& worker);
  void StartWorker(TWorkThread::TConnectReason reason);  // caller holds FWorkerLock
  // Reactor thread: the link's own turn: due re-creations and new settings.
  int64_t ServeLink(int64_t now);
  void ReCreateThread(TWorkThread::TConnectReason reason);  // reactor thread
  // Any thread: re-create the worker in `delay_ms` (an earlier one pending is kept).
  void ScheduleRecreate(uint32_t delay_ms);
  void OnConnectDone(TWorkThread::TConnectReason reason, bool connected, TTcpClient::Result result,
                     const std::string& failure);
  void ConnectionChanged(bool connected);
  void ThreadError(bool connected, const std::string& failure, const std::string& reason);
  void ConnectionLost();  // reactor thread: report at once, reconnect after the delay
  void parse_work_buf(uint8_t request, std::span<const uint8_t> stream);
  void ParseDownload(uint8_t request, std::span<const uint8_t> stream);
  void QueueDownloadState(uint8_t code);
  std::unique_ptr<TDownloadSession> MakeDownload();
  void StartUpStepFailed(uint8_t request, bool no_answer);  // reactor thread
  void SendNextState();
  void OnPeriodTick();
  void UpdateReadTimeout();

  void* FOwner;
  TTcpReactor& FReactor;
  TTcpLinkTimings FTimings;

  // worker and locks. No lock of the link is held while waiting for the reactor.
  mutable std::mutex FWorkerLock;  // guards workThread; never held while a worker is freed
  std::unique_ptr<TWorkThread> workThread;
  mutable std::mutex myCrSection;  // held while a reply is parsed and while the block is copied
  mutable std::mutex FAddrLock;    // guards FHost and FPort

  // usage flags and connection
  std::atomic<bool> F_InUse{false};
  std::atomic<bool> F_wait_to_connect{false};
  std::atomic<bool> FHasChannSett{false};
  std::string FHost;
  uint16_t FPort;
  uint32_t FConn_timeout;
  uint32_t FRead_timeout;  // 0: bounded by the polling period, see the constructor
  std::atomic<uint32_t> FEffectiveReadTimeout{0};
  std::atomic<bool> FConnectionTF{false};
  std::atomic<bool> FConnectPending{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FReadingTF{false};
  mutable std::mutex FMsgLock;
  std::string FExceptionMsg;
  std::atomic<TTcpClient::Result> FLastConnectResult{TTcpClient::kOk};

  // device
  TDeviceInf FDeviceInf{};
  int16_t FDeviceType = 1;
  std::atomic<int32_t> FPeriod{kDefaultPollPeriodMs};
  std::atomic<int32_t> FPollPeriod{0};  // the polling beat the worker keeps; 0 = off
  std::atomic<int32_t> FDeviceID{0};

  // re-creation, served on the reactor thread as the link's own client
  std::shared_ptr<TLinkServed> FServedLink;
  std::mutex FLinkLock;  // guards the three below; held only for a moment
  bool FClosing = false;
  bool FNewSettings = false;  // SetNewConnSettings asked for a re-creation
  int64_t FRecreateAt = -1;   // steady ms of the next re-creation after a failure, -1 none

  // request slot shared with the worker, and the state queue
  std::atomic<uint8_t> FQueryState{kStateIdle};
  TWorkerWake FWake;
  mutable std::mutex FQueueLock;
  uint8_t Fbuf_state_queue[kStateQueueSize] = {};
  TUniQueue FStateQueue{Fbuf_state_queue, Q_STATE_QUERY, kStateQueueSize};

  // replies
  std::atomic<uint8_t> F_pk_state{0};
  TDeviceValueBlock FBlock;
  TTcpReplyParser FParser{FBlock};
  // the archive and journal download, made once
  std::unique_ptr<TDownloadSession> FDownload;
  // start-up step asked again (reactor thread only)
  uint8_t FStartUpStep = 0;
  int FStartUpTries = 0;
};
