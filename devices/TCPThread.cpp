#include "devices/TCPThread.h"

#include <algorithm>

#include "devices/protocol_codes.h"
#include "devices/tcp_frame.h"
#include "logging/logger_unit.h"

namespace {
constexpr char kTCPThreadUnit[] = "TCPThread";
constexpr uint8_t kStateValues = devices::kReqValues;
constexpr uint8_t kStateConfig = devices::kReqConfig;
constexpr uint8_t kStateDeviceInfo = devices::kReqDeviceInfo;
constexpr uint8_t kStateSerial = devices::kReqSerial;
}  // namespace

// The link's own client of the reactor: re-creations of the worker and their delays run on
// the reactor thread, between the turns of the workers, so nothing waits for the reactor.
class TTCPThread::TLinkServed final : public TTcpReactor::TClient {
 public:
  explicit TLinkServed(TTCPThread& owner) : owner_(owner) {}
  int64_t Serve(uint32_t, int64_t now_ms) override { return owner_.ServeLink(now_ms); }

 private:
  TTCPThread& owner_;
};

TTCPThread::TTCPThread(void* owner, uint16_t port, const std::string& host,
                       const TTcpLinkTimings& timings, TTcpReactor& reactor)
    : TTCPThread(owner, port, host, timings.read_timeout_ms, false, timings, reactor) {}

TTCPThread::TTCPThread(void* owner, bool /*auto_connect*/, uint16_t port, const std::string& host,
                       const TTcpLinkTimings& timings, TTcpReactor& reactor)
    : TTCPThread(owner, port, host, 0, true, timings, reactor) {}

TTCPThread::TTCPThread(void* owner, uint16_t port, const std::string& host, uint32_t read_timeout,
                       bool in_use, const TTcpLinkTimings& timings, TTcpReactor& reactor)
    : FOwner(owner),
      FReactor(reactor),
      FTimings(timings),
      FHost(host),
      FPort(port),
      FConn_timeout(timings.connect_timeout_ms),
      FRead_timeout(read_timeout),
      FServedLink(std::make_shared<TLinkServed>(*this)) {
  F_InUse = in_use;
  Init();
}

void TTCPThread::Init() {
  FDownload = MakeDownload();
  FBlock.Reset();
  FDeviceInf = TDeviceInf{};
  UpdateReadTimeout();
  FQueryState = kStateIdle;
  // The connect runs on the worker's thread once Start is called; requests written before
  // it finishes wait for it.
  FConnectPending = true;
  FReactor.Add(FServedLink);
}

void TTCPThread::Start() {
  if (FStarted.exchange(true)) return;
  std::lock_guard lock(FWorkerLock);
  if (!workThread) StartWorker(TWorkThread::CR_INITIAL);
}

TTCPThread::~TTCPThread() {
  FDownload->Shutdown();
  StopReading();
  {
    std::lock_guard lock(FLinkLock);
    FClosing = true;
  }
  // Waits for a re-creation under way on the reactor; no lock of the link is held here, so a
  // handler running meanwhile may still call into the link.
  FReactor.Detach(FServedLink);
  std::unique_ptr<TWorkThread> worker;
  {
    std::lock_guard lock(FWorkerLock);
    worker = std::move(workThread);
  }
  if (worker) worker->Terminate();
  worker.reset();  // waits for a turn of the worker under way
}

void TTCPThread::UpdateReadTimeout() {
  // A link restored from a settings file is bounded too, so that a logger which keeps the
  // connection but stops answering ends in reconnection rather than a wait without end.
  FEffectiveReadTimeout =
      FRead_timeout ? FRead_timeout
                    : std::max<uint32_t>(FTimings.read_timeout_ms,
                                         2u * static_cast<uint32_t>(std::max(0, FPeriod.load())));
}

void TTCPThread::SetPeriod(int32_t period) {
  FPeriod = period;
  UpdateReadTimeout();
}

void TTCPThread::BindWorker(TWorkThread& worker) {
  worker.FonReciveValue = [this](uint8_t request, std::span<const uint8_t> stream) {
    parse_work_buf(request, stream);
  };
  worker.FonNoAnswer = [this](uint8_t request) { StartUpStepFailed(request, true); };
  worker.FonErrorReading = [this](bool connected, const std::string& failure,
                                  const std::string& reason) {
    ThreadError(connected, failure, reason);
  };
  worker.FonChangeConnect = [this](bool connected) { ConnectionChanged(connected); };
  worker.FonPeriodTick = [this] { OnPeriodTick(); };
  worker.FonConnectDone = [this](TWorkThread::TConnectReason reason, bool connected,
                                 TTcpClient::Result result, const std::string& failure) {
    OnConnectDone(reason, connected, result, failure);
  };
}

void TTCPThread::StartWorker(TWorkThread::TConnectReason reason) {
  std::string host;
  uint16_t port;
  {
    std::lock_guard lock(FAddrLock);
    host = FHost;
    port = FPort;
  }
  TWorkerShared shared{FQueryState, FWake, FEffectiveReadTimeout, FPollPeriod,
                       [this](uint8_t code, std::vector<uint8_t>& payload) {
                         return FDownload->Payload(code, payload);
                       }};
  workThread = std::make_unique<TWorkThread>(host, port, FConn_timeout, std::move(shared),
                                             FTimings, FReactor);
  BindWorker(*workThread);
  workThread->Start(reason);
}

void TTCPThread::SendState(uint8_t state) {
  if (!FStarted) Start();
  if (!FConnectionTF && !FConnectPending) return;
  if (devices::IsPacketRequest(state) && !FDownload->Transferring()) return;
  uint8_t current = FQueryState.load();
  while (true) {
    if (current != kStateIdle && current != state &&
        TDownloadSession::IsDownloadRequest(current)) {
      // A download request not yet sent is never replaced: this one waits its turn.
      {
        std::lock_guard lock(FQueueLock);
        FStateQueue.push_uniq_data(&state);
      }
      return;
    }
    if (FQueryState.compare_exchange_weak(current, state)) break;
  }
  FWake.Notify();
}

void TTCPThread::SendNextState() {
  if (!FConnectionTF) return;
  bool handed = false;
  {
    std::lock_guard lock(FQueueLock);
    uint8_t code;
    // The oldest code leaves the queue only when it is dropped for good or the swap into the
    // idle request slot succeeds: a request the worker has not taken yet is never
    // overwritten, and a code whose swap loses a race waits for the next turn.
    FStateQueue.pop_data_state_if(&code, [&] {
      if (devices::IsPacketRequest(code) && !FDownload->Transferring()) return true;
      uint8_t idle = kStateIdle;
      handed = FQueryState.compare_exchange_strong(idle, code);
      return handed;
    });
  }
  if (handed) FWake.Notify();
}

void TTCPThread::OnPeriodTick() {
  {
    std::lock_guard lock(FQueueLock);
    const uint8_t code = kStateValues;
    FStateQueue.push_uniq_data(&code);
  }
  SendNextState();
}

// The polling beat is kept by the worker between exchanges (see TWorkThread::PollingBeat):
// no timer-thread tick per poll, and links of equal period poll in one reactor turn.
void TTCPThread::StartReading(int32_t period) {
  if (!FStarted) Start();
  SetPeriod(period);
  {
    std::lock_guard lock(FLinkLock);
    if (FClosing) return;
  }
  FPollPeriod = std::max(1, period);
  FWake.Notify();
  FReadingTF = true;
  FonReadingState(this);
}

void TTCPThread::StopReading() {
  if (FPollPeriod.exchange(0) == 0) return;
  FWake.Notify();
  FReadingTF = false;
  FonReadingState(this);
}

void TTCPThread::SetgConnectionTF(bool value) {
  if (value && !FStarted) {
    Start();
    return;
  }
  if (value) {
    LogInfo(kTCPThreadUnit, "SetgConnectionTF", "Try to connect manualy");
  } else {
    LogInfo(kTCPThreadUnit, "SetgConnectionTF", "Try to disconnect manualy");
    StopReading();
  }
  std::lock_guard lock(FWorkerLock);
  if (workThread) workThread->RequestManualConnect(value);
}

void TTCPThread::ConnectionChanged(bool connected) {
  FConnectionTF = connected;
  if (!connected) FDownload->ConnectionLost();
  LogInfo(kTCPThreadUnit, "ConnectionChanged",
          connected ? "Connection state = TRUE" : "Connection state = FALSE");
  FonConnectionState(this);
}

void TTCPThread::OnConnectDone(TWorkThread::TConnectReason reason, bool connected,
                               TTcpClient::Result result, const std::string& failure) {
  FLastConnectResult = result;
  if (!connected) {
    std::lock_guard lock(FMsgLock);
    FExceptionMsg = failure;
  }
  FConnectPending = false;
  if (!connected) {
    FConnectionTF = false;
    if (reason == TWorkThread::CR_INITIAL)
      LogInfo(kTCPThreadUnit, "ConnectionChanged", "Connection state = FALSE");
    FonConnectionState(this);
    ScheduleRecreate(FTimings.retry_wait_ms + FTimings.terminate_delay_ms);
    return;
  }
  FConnectionTF = true;
  LogInfo(kTCPThreadUnit, "ConnectionChanged", "Connection state = TRUE");
  // Raised for a reconnection too: the connection panel shows the recovery at once.
  FonConnectionState(this);
  if (reason == TWorkThread::CR_INITIAL) {
    // Requests written while connecting are served now; without one, start with the serial.
    uint8_t idle = kStateIdle;
    if (FQueryState.compare_exchange_strong(idle, kStateSerial)) {
      FWake.Notify();
    }
    return;
  }
  {
    std::lock_guard lock(FQueueLock);
    FStateQueue.clear_queue();
  }
  SendState(kStateSerial);
  LogInfo(kTCPThreadUnit, reason == TWorkThread::CR_RECREATE ? "ReCreateThread" : "SetNewConnSettings",
          reason == TWorkThread::CR_RECREATE ? "Send state after recreate work thread"
                                             : "Send state after change params work thread");
}

void TTCPThread::ScheduleRecreate(uint32_t delay_ms) {
  {
    std::lock_guard lock(FLinkLock);
    if (FClosing) return;
    const int64_t at = TTcpReactor::NowMs() + delay_ms;
    if (FRecreateAt >= 0) {
      LogError(kTCPThreadUnit, "ThreadError", "Reconnection timer alredy works");
      if (FRecreateAt <= at) return;
    }
    FRecreateAt = at;
  }
  FReactor.Wake(*FServedLink);
}

int64_t TTCPThread::ServeLink(int64_t now) {
  TWorkThread::TConnectReason reason = TWorkThread::CR_NONE;
  {
    std::lock_guard lock(FLinkLock);
    if (FClosing) return -1;
    if (FNewSettings) {
      // New settings replace whatever re-creation the old worker's failure asked for.
      FNewSettings = false;
      FRecreateAt = -1;
      reason = TWorkThread::CR_NEW_SETTINGS;
    } else if (FRecreateAt >= 0 && now >= FRecreateAt) {
      FRecreateAt = -1;
      reason = TWorkThread::CR_RECREATE;
    }
  }
  if (reason != TWorkThread::CR_NONE) {
    F_wait_to_connect = false;
    ReCreateThread(reason);
  }
  std::lock_guard lock(FLinkLock);
  return FRecreateAt;
}

// Raised on the reactor thread by the worker.
void TTCPThread::ThreadError(bool connected, const std::string& failure,
                             const std::string& reason) {
  if (F_wait_to_connect) return;
  LogError(kTCPThreadUnit, "ThreadError", "Error in work thread: " + failure);
  if (connected) return;
  {
    // What the user of the link reads about the loss: why, not only that the worker ended.
    std::lock_guard lock(FMsgLock);
    FExceptionMsg = reason.empty() ? failure : reason;
  }
  ConnectionLost();
}

void TTCPThread::ConnectionLost() {
  LogWarning(kTCPThreadUnit, "ThreadError", "Connection is lost ");
  // Packets after a reconnection would never fit the file: the download ends here.
  FDownload->ConnectionLost();
  F_wait_to_connect = true;
  FConnectionTF = false;
  FonConnectionState(this);
  ScheduleRecreate(FTimings.reconnect_delay_ms);
}

// On the reactor thread, between the turns of the workers: freeing the old worker waits for
// nothing (its turns run on this very thread) and its connect thread returns at once.
void TTCPThread::ReCreateThread(TWorkThread::TConnectReason reason) {
  if (reason == TWorkThread::CR_RECREATE)
    LogInfo(kTCPThreadUnit, "ReCreateThread", "Try to recreate work thread");
  std::unique_ptr<TWorkThread> old;
  {
    std::lock_guard lock(FWorkerLock);
    old = std::move(workThread);
  }
  if (old) old->Terminate();
  old.reset();
  {
    // An image cut off by the lost connection is not continued by the next one.
    std::lock_guard parse_lock(myCrSection);
    FParser.ResetConfigReceipt();
  }
  FStartUpStep = 0;
  FStartUpTries = 0;
  FConnectionTF = false;
  FQueryState = kStateIdle;
  std::lock_guard lock(FWorkerLock);
  StartWorker(reason);
}

void TTCPThread::SetNewConnSettings(const std::string& fuHost, uint16_t fuPort) {
  if (FConnectionTF) SetgConnectionTF(false);
  {
    std::lock_guard lock(FAddrLock);
    FHost = fuHost;
    FPort = fuPort;
  }
  FStarted = true;
  {
    std::lock_guard lock(FLinkLock);
    if (FClosing) return;
    FNewSettings = true;
  }
  FReactor.Wake(*FServedLink);
  LogInfo(kTCPThreadUnit, "SetNewConnSettings", "Run connection");
}

void TTCPThread::TerminateThread() {
  std::lock_guard lock(FWorkerLock);
  if (workThread) workThread->Terminate();
}

void TTCPThread::parse_work_buf(uint8_t request, std::span<const uint8_t> stream) {
  if (TDownloadSession::IsDownloadRequest(request)) {
    ParseDownload(request, stream);
    SendNextState();
    return;
  }
  TReplyParseResult result;
  std::string serial;
  {
    std::lock_guard lock(myCrSection);
    result = FParser.Parse(stream, request);
    if (result.no_start_marker) LogWarning(kTCPThreadUnit, "parse_work_buf", "Empty prefix in buffer");
    if (result.serial) {
      serial = FParser.FSerial;
      FDeviceInf.Serial.assign(serial);
    }
    if (result.config_applied) FHasChannSett = true;
    F_pk_state = result.last_code;
  }
  if (result.serial) {
    LogInfo(kTCPThreadUnit, "get_serial_number", "Recive SERIAL F_Reconnect = False");
    FonReadDeviceInfo(this);
  }
  if (result.config_applied) SendState(kStateDeviceInfo);
  if (IsStartUpRequest(request)) {
    const bool answered = request == kStateSerial   ? result.serial
                          : request == kStateConfig ? result.config_applied
                                                    : result.relay_count;
    if (answered) {
      FStartUpTries = 0;
    } else {
      // The answer came damaged (a configuration packet lost on the way, a broken frame).
      StartUpStepFailed(request, false);
    }
  }
  if (result.relay_count) FonGetSettings(this);
  if (result.last_code == devices::kRepValues && result.values) FonGetNewValue(this);
  SendNextState();
}

void TTCPThread::StartUpStepFailed(uint8_t request, bool no_answer) {
  if (request != FStartUpStep) {
    FStartUpStep = request;
    FStartUpTries = 0;
  }
  const std::string what = std::to_string(request);
  if (FStartUpTries++ < kStartUpRetries) {
    LogWarning(kTCPThreadUnit, "StartUp",
               (no_answer ? "No answer to request " : "Damaged answer to request ") + what +
                   ", asked again");
    SendState(request);
    return;
  }
  FStartUpTries = 0;
  if (request == kStateConfig && !no_answer) {
    // The logger answers but its image never arrives whole: the channel settings stay as they
    // are and the link goes on to the relay count and polling.
    LogWarning(kTCPThreadUnit, "StartUp", "Configuration could not be read, channel settings were kept");
    SendState(kStateDeviceInfo);
    return;
  }
  const std::string why = "Logger did not answer request " + what + " after " +
                          std::to_string(kStartUpRetries + 1) + " tries";
  LogError(kTCPThreadUnit, "StartUp", why);
  {
    std::lock_guard lock(FMsgLock);
    FExceptionMsg = why;
  }
  TerminateThread();  // the worker closes its socket at the end of this turn
  ConnectionLost();
}

std::array<TChannel_settings, kChannelCount> TTCPThread::CopyChannelSettings() const {
  std::lock_guard lock(myCrSection);
  return FBlock.gChanSett;
}

std::string TTCPThread::Serial() const {
  std::lock_guard lock(myCrSection);
  return FParser.FSerial;
}

TDeviceInf TTCPThread::DeviceInf() const {
  std::lock_guard lock(myCrSection);
  return FDeviceInf;
}

uint8_t TTCPThread::CountDiscreteOut() const {
  std::lock_guard lock(myCrSection);
  return FParser.FCountDiscreteOut;
}

std::string TTCPThread::Host() const {
  std::lock_guard lock(FAddrLock);
  return FHost;
}

uint16_t TTCPThread::Port() const {
  std::lock_guard lock(FAddrLock);
  return FPort;
}

std::string TTCPThread::ExceptionMsg() const {
  std::lock_guard lock(FMsgLock);
  return FExceptionMsg;
}

std::string TTCPThread::QueuedStates() const {
  std::lock_guard lock(FQueueLock);
  return FStateQueue.PrintQueue();
}

std::unique_ptr<TDownloadSession> TTCPThread::MakeDownload() {
  return std::make_unique<TDownloadSession>(
      kTCPThreadUnit, true, DownloadEventSink(this, [this](uint8_t code) { QueueDownloadState(code); }));
}

void TTCPThread::SetDownloadTimes(const TDownloadTimes& times) {
  FDownload->SetTimes(times);
}

void TTCPThread::QueueDownloadState(uint8_t code) {
  {
    std::lock_guard lock(FQueueLock);
    FStateQueue.push_uniq_data(&code);
  }
  SendNextState();
}

// Reactor thread: the frames of one download exchange, a whole burst of packets included.
void TTCPThread::ParseDownload(uint8_t request, std::span<const uint8_t> stream) {
  tcp_frame::TFrameScanner scanner(stream);
  std::span<const uint8_t> payload;
  while (scanner.Next(payload)) {
    F_pk_state = payload[0];
    FDownload->OnReply(payload);
  }
  if (devices::IsPacketRequest(request)) FDownload->EndOfBurst();
}

uint32_t TTCPThread::SendRequestOfRange(TRequest_cmd request) {
  return FDownload->RequestRange(request);
}
void TTCPThread::SetWorkExpParams(const TDownloadParams& params) { FDownload->SetParams(params); }
uint32_t TTCPThread::SendRequestOfData(TRequest_cmd request) {
  return FDownload->RequestData(request);
}
void TTCPThread::SendCancelState(TRequest_cmd request) { FDownload->Cancel(request); }
bool TTCPThread::DownloadRunning() const { return FDownload->Running(); }
