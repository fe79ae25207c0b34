#include "devices/TCPThread.h"

#include <algorithm>

#include "shell/core/logger_unit.h"

namespace {
constexpr char kUnit[] = "TCPThread";
constexpr uint8_t kStateValues = 10;
constexpr uint8_t kStateConfig = 20;
constexpr uint8_t kStateDeviceInfo = 50;
constexpr int kConfigRetryLimit = 3;  // a logger that always damages its image is not asked forever
constexpr uint8_t kStateSerial = 110;
}  // namespace

TTCPThread::TTCPThread(void* owner, uint16_t port, const std::string& host,
                       const TTcpLinkTimings& timings, platform::TimerService& timers)
    : TTCPThread(owner, port, host, timings.read_timeout_ms, false, timings, timers) {}

TTCPThread::TTCPThread(void* owner, bool /*auto_connect*/, uint16_t port, const std::string& host,
                       const TTcpLinkTimings& timings, platform::TimerService& timers)
    : TTCPThread(owner, port, host, 0, true, timings, timers) {}

TTCPThread::TTCPThread(void* owner, uint16_t port, const std::string& host, uint32_t read_timeout,
                       bool in_use, const TTcpLinkTimings& timings, platform::TimerService& timers)
    : FOwner(owner),
      FTimers(timers),
      FTimings(timings),
      FHost(host),
      FPort(port),
      FConn_timeout(timings.connect_timeout_ms),
      FRead_timeout(read_timeout) {
  F_InUse = in_use;
  Init();
}

void TTCPThread::Init() {
  FBlock.Reset();
  FDeviceInf = TDeviceInf{};
  UpdateReadTimeout();
  FQueryState = kStateIdle;
  // The connect runs on the worker's thread once Start is called; requests written before
  // it finishes wait for it.
  FConnectPending = true;
}

void TTCPThread::Start() {
  if (FStarted.exchange(true)) return;
  std::lock_guard lock(FWorkerLock);
  if (!workThread) StartWorker(TWorkThread::CR_INITIAL);
}

TTCPThread::~TTCPThread() {
  StopReading();
  platform::TimerId pending[3];
  {
    std::lock_guard lock(FTimerLock);
    FClosing = true;
    pending[0] = std::exchange(FReconnectTimerID, 0);
    pending[1] = std::exchange(FTerminateTimerId, 0);
    pending[2] = FRunningTimerId;
  }
  // Waits for a re-creation that is running on the timer thread (it sees FClosing and stops).
  for (platform::TimerId id : pending)
    if (id) FTimers.StopTimer(id);
  std::lock_guard lock(FWorkerLock);
  if (workThread) workThread->Terminate();
  workThread.reset();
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

void TTCPThread::BindWorker(TWorkThread& worker, uint64_t gen) {
  worker.FonReciveValue = [this](std::span<const uint8_t> stream) { parse_work_buf(stream); };
  worker.FonErrorReading = [this, gen](bool connected, const std::string& failure) {
    ThreadError(gen, connected, failure);
  };
  worker.FonChangeConnect = [this](bool connected) { ConnectionChanged(connected); };
  worker.FonPeriodTick = [this] { OnPeriodTick(); };
  worker.FonConnectDone = [this, gen](TWorkThread::TConnectReason reason, bool connected,
                                      TTcpClient::Result result, const std::string& failure) {
    OnConnectDone(gen, reason, connected, result, failure);
  };
}

void TTCPThread::StartWorker(TWorkThread::TConnectReason reason) {
  workThread = std::make_unique<TWorkThread>(
      FHost, FPort, FConn_timeout,
      TWorkerShared{FQueryState, FWake, FEffectiveReadTimeout, FPollPeriod}, FTimings);
  BindWorker(*workThread, ++FWorkerGen);
  workThread->Start(reason);
}

void TTCPThread::SendState(uint8_t state) {
  if (!FStarted) Start();
  if (!FConnectionTF && !FConnectPending) return;
  if (!FLoadSessionOn && (state == 204 || state == 134)) return;
  FQueryState = state;
  FWake.Notify();
}

void TTCPThread::SendNextState() {
  uint8_t code;
  {
    std::lock_guard lock(FQueueLock);
    // A request the worker has not taken yet is never overwritten by a queued one: the
    // queued code waits for the next turn.
    if (FQueryState.load() != kStateIdle) return;
    if (!FStateQueue.pop_data_state(&code)) return;
  }
  if (!FConnectionTF) return;
  if (!FLoadSessionOn && (code == 204 || code == 134)) return;
  uint8_t idle = kStateIdle;
  if (FQueryState.compare_exchange_strong(idle, code)) {
    FWake.Notify();
  }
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
    std::lock_guard lock(FTimerLock);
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
    LogInfo(kUnit, "SetgConnectionTF", "Try to connect manualy");
  } else {
    LogInfo(kUnit, "SetgConnectionTF", "Try to disconnect manualy");
    StopReading();
  }
  std::lock_guard lock(FWorkerLock);
  if (workThread) workThread->RequestManualConnect(value);
}

void TTCPThread::ConnectionChanged(bool connected) {
  FConnectionTF = connected;
  LogInfo(kUnit, "ConnectionChanged",
          connected ? "Connection state = TRUE" : "Connection state = FALSE");
  FonConnectionState(this);
}

void TTCPThread::OnConnectDone(uint64_t gen, TWorkThread::TConnectReason reason, bool connected,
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
      LogInfo(kUnit, "ConnectionChanged", "Connection state = FALSE");
    FonConnectionState(this);
    ScheduleRetry(gen);
    return;
  }
  FConnectionTF = true;
  if (reason == TWorkThread::CR_INITIAL) {
    LogInfo(kUnit, "ConnectionChanged", "Connection state = TRUE");
    FonConnectionState(this);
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
  LogInfo(kUnit, reason == TWorkThread::CR_RECREATE ? "ReCreateThread" : "SetNewConnSettings",
          reason == TWorkThread::CR_RECREATE ? "Send state after recreate work thread"
                                             : "Send state after change params work thread");
}

void TTCPThread::ScheduleRetry(uint64_t gen) {
  std::lock_guard lock(FTimerLock);
  if (FClosing) return;
  FRetryGen = gen;  // a pending retry now re-creates this worker
  if (FTerminateTimerId) return;
  FTerminateTimerId = FTimers.StartTimer(
      FTimings.retry_wait_ms + FTimings.terminate_delay_ms, platform::TimerKind::OneShot,
      [this](platform::TimerId id, uintptr_t) { OnRecreateTimer(id, FTerminateTimerId, FRetryGen); });
}

void TTCPThread::OnRecreateTimer(platform::TimerId id, platform::TimerId& slot,
                                 const uint64_t& gen_slot) {
  uint64_t gen;
  {
    std::lock_guard lock(FTimerLock);
    slot = 0;
    gen = gen_slot;
    FRunningTimerId = id;  // the destructor and new settings wait for this callback
  }
  if (&slot == &FReconnectTimerID) F_wait_to_connect = false;
  ReCreateThread(TWorkThread::CR_RECREATE, gen);
  std::lock_guard lock(FTimerLock);
  FRunningTimerId = 0;
}

// Raised on the reactor thread; never waits for a timer callback (that callback may be
// waiting for this very turn of the reactor to end).
void TTCPThread::ThreadError(uint64_t gen, bool connected, const std::string& failure) {
  if (F_wait_to_connect) return;
  LogError(kUnit, "ThreadError", "Error in work thread: " + failure);
  if (connected) return;
  LogWarning(kUnit, "ThreadError", "Connection is lost ");
  F_wait_to_connect = true;
  std::lock_guard lock(FTimerLock);
  if (FClosing) return;
  FReconnectGen = gen;  // a timer already pending now re-creates this worker
  if (FReconnectTimerID) {
    LogError(kUnit, "ThreadError", "Reconnection timer alredy works");
    return;
  }
  FReconnectTimerID = FTimers.StartTimer(
      FTimings.reconnect_delay_ms, platform::TimerKind::OneShot,
      [this](platform::TimerId id, uintptr_t) { OnRecreateTimer(id, FReconnectTimerID, FReconnectGen); });
}

void TTCPThread::ReCreateThread(TWorkThread::TConnectReason reason, uint64_t gen) {
  std::lock_guard lock(FWorkerLock);
  {
    std::lock_guard timer_lock(FTimerLock);
    if (FClosing) return;
  }
  // A timer set by a worker that new settings have already replaced leaves the new one alone.
  if (gen != 0 && gen != FWorkerGen) return;
  if (reason == TWorkThread::CR_RECREATE) LogInfo(kUnit, "ReCreateThread", "Try to recreate work thread");
  if (workThread) workThread->Terminate();
  workThread.reset();  // waits for a turn of the old worker under way
  {
    // An image cut off by the lost connection is not continued by the next one.
    std::lock_guard parse_lock(myCrSection);
    FParser.ResetConfigReceipt();
    FConfigRetries = 0;
  }
  FConnectionTF = false;
  FQueryState = kStateIdle;
  StartWorker(reason);
}

void TTCPThread::SetNewConnSettings(const std::string& fuHost, uint16_t fuPort) {
  if (FConnectionTF) SetgConnectionTF(false);
  // A pending retry would re-create the worker behind this call's back.
  platform::TimerId pending[3];
  {
    std::lock_guard lock(FTimerLock);
    pending[0] = std::exchange(FTerminateTimerId, 0);
    pending[1] = std::exchange(FReconnectTimerID, 0);
    pending[2] = FRunningTimerId;
  }
  for (platform::TimerId id : pending)
    if (id) FTimers.StopTimer(id);
  F_wait_to_connect = false;
  {
    std::lock_guard lock(FWorkerLock);
    FHost = fuHost;
    FPort = fuPort;
  }
  FStarted = true;
  ReCreateThread(TWorkThread::CR_NEW_SETTINGS);
  LogInfo(kUnit, "SetNewConnSettings", "Run connection");
}

void TTCPThread::TerminateThread() {
  std::lock_guard lock(FWorkerLock);
  if (workThread) workThread->Terminate();
}

void TTCPThread::parse_work_buf(std::span<const uint8_t> stream) {
  TReplyParseResult result;
  std::string serial;
  {
    std::lock_guard lock(myCrSection);
    result = FParser.Parse(stream);
    if (result.no_start_marker) LogWarning(kUnit, "parse_work_buf", "Empty prefix in buffer");
    if (result.serial) {
      serial = FParser.FSerial;
      FDeviceInf.Serial.assign(serial);
    }
    if (result.config_applied) FHasChannSett = true;
    F_pk_state = result.last_code;
  }
  if (result.serial) {
    LogInfo(kUnit, "get_serial_number", "Recive SERIAL F_Reconnect = False");
    FonReadDeviceInfo(this);
  }
  if (result.config_applied) {
    FConfigRetries = 0;
    SendState(kStateDeviceInfo);
  } else if (result.config_dropped && FConfigRetries < kConfigRetryLimit) {
    // A configuration packet was damaged on the way: ask for the whole image again.
    ++FConfigRetries;
    SendState(kStateConfig);
  }
  if (result.relay_count) FonGetSettings(this);
  if (result.last_code == 11 && result.values) FonGetNewValue(this);
  SendNextState();
}

void TTCPThread::CopyValueBlock(TDeviceValueBlock& out) const {
  std::lock_guard lock(myCrSection);
  out = FBlock;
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
  std::lock_guard lock(FWorkerLock);
  return FHost;
}

uint16_t TTCPThread::Port() const {
  std::lock_guard lock(FWorkerLock);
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
