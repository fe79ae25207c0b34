#include "devices/RSThread.h"

#include <algorithm>
#include <cstring>

#include "devices/PortTable.h"
#include "devices/tcp_frame.h"
#include "devices/tcp_reply.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kUnit = "RSThread";
constexpr std::size_t kRsInputBitsOffset = 424;  // discrete inputs of reply 11 on this link
constexpr std::size_t kRsValuesReplySize = kRsInputBitsOffset + 2;
constexpr std::size_t kSerialEnd = 26;  // reply 111: serial text in bytes 1..25
constexpr int kMaxSlot = 255;           // QueueCommand keeps the slot in one byte

constexpr uint8_t kPriorityPoll = 1;
constexpr uint8_t kPriorityProbe = 3;
constexpr int16_t kCmdValues = 10;
constexpr int16_t kCmdConfig = 20;
constexpr int16_t kCmdSerial = 110;

const char kMsgOpenError[] = "Ошибка открытия порта";
const char kMsgAlreadyOpen[] = "Порт уже открыт";
const char kMsgAlreadyClosed[] = "ClosePort=false Порт уже закрыт";
const char kMsgBaudChange[] = " ; Ошибка при смене скорости порта";
const char kMsgWrongPort[] = "Ошибка номера порта";
const char kMsgDuplicate[] = "Дублирование адреса";
const char kMsgProbeTimeout[] = "Ошибка соединения при запросе информации о конфигурации прибора";


}  // namespace

// ---------------------------------------------------------------------------------------------
// TRS_Thread

TRS_Thread::TRS_Thread(void* owner, uint8_t baud_index, uint8_t port_num, TRSLinkTimes times,
                       std::string device_path)
    : FOwner(owner),
      FTimes(times),
      FPortNum(port_num),
      path_given_(!device_path.empty()),
      FBaudRate(pFun.GetBaundRate(baud_index)),
      backoff_ms_(times.FReopenFirst) {
  FPortName = path_given_ ? device_path : TPortTable::Shared().PathOf(port_num);
  {
    RSsettings probe{port_num, 0, baud_index, 0, 1};
    auto dev = std::make_unique<TDevRS485>(0, probe);
    dev->FDevInfQuery = [this](TDevRS485* d) { GetDeviceInf(d->FIndex); };
    std::lock_guard lock(myCrSection);
    DeviceArr.push_back(std::move(dev));
  }
  FDownload = MakeDownload();
  reopen_due_ = Clock::now();  // the reader opens the port on its first turn
  FReadThread = std::make_unique<TRSPortThread>(
      port_,
      TRSPortThread::TEvents{[this] { OnBytes(); },
                             [this](std::span<const uint8_t> p) { OnFrame(p); },
                             [this](const std::string& r) { OnPortError(r); },
                             [this] { return Work(); }},
      false);
  FReadThread->Start();
}

TRS_Thread::~TRS_Thread() {
  FDownload->Shutdown();
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    closing_ = true;
    DisarmLocked(FtimerID, response_token_, stop);
    DisarmLocked(FThTimerID, read_token_, stop);
    for (const auto& [slot, id] : startup_retry_) stop.push_back(id);
    startup_retry_.clear();
  }
  port_cv_.notify_all();
  // Poll ticks and time-outs that run right now see closing_ and return.
  for (auto& dev : DeviceArr) dev->StopReading();
  StopTimers(stop);
  FReadThread->Stop();
  FReadThread.reset();
  std::lock_guard lock(line_mutex_);
  FQueue.ClearQueue();
  port_.Close();
}

void TRS_Thread::StopTimers(const TTimerList& ids) {
  for (platform::TimerId id : ids)
    if (id) platform::TimerService::Instance().StopTimer(id);
}

void TRS_Thread::DisarmLocked(platform::TimerId& id, uint64_t& token, TTimerList& stop) {
  // The timer is stopped once the line lock is released: stopping waits for a running
  // callback, and the callbacks take this lock. A callback that runs meanwhile sees the
  // cleared token and does nothing.
  if (id) stop.push_back(id);
  id = 0;
  token = 0;
}

void TRS_Thread::AppendMessage(const std::string& text) {
  std::lock_guard lock(msg_mutex_);
  FExceptionMsg += text;
}

void TRS_Thread::SetMessage(const std::string& text) {
  std::lock_guard lock(msg_mutex_);
  FExceptionMsg = text;
}

std::string TRS_Thread::ExceptionMsg() const {
  std::lock_guard lock(msg_mutex_);
  return FExceptionMsg;
}


std::string TRS_Thread::PortError() const {
  std::lock_guard lock(line_mutex_);
  return port_error_;
}

bool TRS_Thread::GetConnected() const { return port_open_; }

bool TRS_Thread::SetConnected(bool value) {
  {
    std::lock_guard lock(line_mutex_);
    if (value && port_open_ && want_open_) {
      SetMessage(kMsgAlreadyOpen);
      return false;
    }
    if (!value && !port_open_) {
      SetMessage(kMsgAlreadyClosed);
      want_open_ = false;  // and no more reopening
      return false;
    }
    want_open_ = value;  // also takes back a close the reader has not done yet
    if (value && !port_open_) {
      reopen_due_ = Clock::now();
      backoff_ms_ = FTimes.FReopenFirst;
    }
  }
  FReadThread->Wake();
  return true;
}

bool TRS_Thread::WaitForPort(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(line_mutex_);
  port_cv_.wait_for(lock, timeout, [this] { return open_tried_ || closing_; });
  return port_open_;
}

TRSPortState TRS_Thread::PortState() const {
  std::lock_guard lock(line_mutex_);
  return port_state_;
}

QueueCommand TRS_Thread::CurrentCommand() const {
  std::lock_guard lock(line_mutex_);
  return FcurCommand;
}

TDevRS485* TRS_Thread::Device(int slot) const {
  std::lock_guard lock(myCrSection);
  if (slot < 0 || slot >= static_cast<int>(DeviceArr.size())) return nullptr;
  return DeviceArr[static_cast<std::size_t>(slot)].get();
}

int16_t TRS_Thread::CountOfDevice() const {
  std::lock_guard lock(myCrSection);
  return static_cast<int16_t>(DeviceArr.size());
}

TDeviceInf TRS_Thread::DevInf() const {
  std::lock_guard lock(myCrSection);
  return FDevInf;
}

bool TRS_Thread::IsBusy() const {
  std::lock_guard lock(line_mutex_);
  return FThBusy;
}

int TRS_Thread::QueuedCount() const {
  std::lock_guard lock(line_mutex_);
  return FQueue.Count();
}

int TRS_Thread::ReopenCount() const {
  std::lock_guard lock(line_mutex_);
  return reopen_count_;
}

int TRS_Thread::OpenCount() const {
  std::lock_guard lock(line_mutex_);
  return open_count_;
}

int TRS_Thread::PortBaudRate() const { return port_rate_; }

int TRS_Thread::AddDevice(const RSsettings& settings, int device_id, const std::string& serial) {
  if (settings.PortNum != FPortNum) {
    SetMessage(kMsgWrongPort);
    return -1;
  }
  TDevRS485* dev = nullptr;
  int slot;
  {
    std::lock_guard lock(myCrSection);
    for (std::size_t i = 1; i < DeviceArr.size(); ++i) {
      if (!DeviceArr[i]->FRemoved && DeviceArr[i]->FAddress == settings.Address) {
        SetMessage(kMsgDuplicate);
        return -1;
      }
    }
    slot = static_cast<int>(DeviceArr.size());
    if (slot > kMaxSlot) {
      SetMessage(kMsgDuplicate);
      return -1;
    }
    auto added = std::make_unique<TDevRS485>(slot, settings);
    added->FDeviceID = device_id;
    added->FSerial = serial;
    added->gChanSett = DeviceArr[0]->gChanSett;
    added->FTimeToQuery = [this](TDevRS485* d) {
      if (d->FRemoved) return;
      AddQueryToLine(
          {kPriorityPoll, static_cast<uint8_t>(d->FIndex), d->FAddress, kCmdValues, d->FBaundRate});
    };
    added->FDevInfQuery = [this](TDevRS485* d) { GetDeviceInf(d->FIndex); };
    dev = added.get();
    DeviceArr.push_back(std::move(added));
  }
  AddQueryToLine({kPriorityPoll, static_cast<uint8_t>(slot), settings.Address, kCmdValues,
                  settings.BaundRate});
  dev->StartReading();
  return slot;
}

void TRS_Thread::SetupProbe(uint8_t address, uint8_t baud_index, int16_t device_type) {
  {
    std::lock_guard lock(myCrSection);
    TDevRS485& probe = *DeviceArr[0];
    probe.FAddress = address;
    probe.FBaundRate = baud_index;
    probe.FDeviceType = device_type;
    probe.FSerial.clear();
    probe.FDeviceInf = TDeviceInf{};
    probe.reset_config_receipt();
    probe.Reset();
    FDevInf = TDeviceInf{};
  }
  {
    std::lock_guard lock(line_mutex_);
    // Requests of an earlier aim would answer for another logger.
    DropQueuedLocked(0);
  }
  GetDeviceInf(0);
}

void TRS_Thread::RemoveDevice(int slot) {
  TDevRS485* dev = nullptr;
  {
    std::lock_guard lock(myCrSection);
    if (slot < 1 || slot >= static_cast<int>(DeviceArr.size())) return;
    dev = DeviceArr[static_cast<std::size_t>(slot)].get();
    dev->FRemoved = true;
    dev->FDeviceID = 0;
  }
  dev->StopReading();
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    startup_.erase(slot);
    if (auto it = startup_retry_.find(slot); it != startup_retry_.end()) {
      stop.push_back(it->second);
      startup_retry_.erase(it);
    }
    DropQueuedLocked(slot);
  }
  StopTimers(stop);
}

void TRS_Thread::DropQueuedLocked(int slot) {
  TQueueClass keep;
  QueueCommand command{};
  while (FQueue.Dequeue(command))
    if (command.Index != slot) keep.Enqueue(command);
  while (keep.Dequeue(command)) FQueue.Enqueue(command);
}

void TRS_Thread::GetDeviceInf(int slot) {
  TDevRS485* dev = Device(slot);
  if (!dev) return;
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    startup_[slot] = TStartup{};  // a new round, with fresh tries
    if (auto it = startup_retry_.find(slot); it != startup_retry_.end()) {
      stop.push_back(it->second);
      startup_retry_.erase(it);
    }
  }
  StopTimers(stop);
  for (int16_t code : {kCmdSerial, kCmdConfig})
    AddQueryToLine(
        {kPriorityProbe, static_cast<uint8_t>(slot), dev->FAddress, code, dev->FBaundRate});
}

bool TRS_Thread::IsStartupCommand(const QueueCommand& command) const {
  return command.Priority == kPriorityProbe &&
         (command.Command == kCmdSerial || command.Command == kCmdConfig);
}

bool TRS_Thread::StartupStepLocked(const QueueCommand& command, bool ok) {
  if (!IsStartupCommand(command)) return false;
  auto it = startup_.find(command.Index);
  if (it == startup_.end()) return false;
  TStartup& round = it->second;
  const bool serial = command.Command == kCmdSerial;
  bool& owed = serial ? round.serial_owed : round.config_owed;
  int& tries = serial ? round.serial_tries : round.config_tries;
  if (!owed) return false;
  if (ok) {
    owed = false;
    if (!round.serial_owed && !round.config_owed) startup_.erase(it);
    return false;
  }
  if (++tries < FTimes.FStartupTries) {
    LogWarning(kUnit, "StartUp",
               "request " + std::to_string(command.Command) + " of slot " +
                   std::to_string(command.Index) + " unanswered, asked again (try " +
                   std::to_string(tries + 1) + ")");
    FQueue.EnqueueAhead(command);
    return false;
  }
  // The round failed: its other requests still queued are dropped when they come up.
  LogError(kUnit, "StartUp",
           "request " + std::to_string(command.Command) + " of slot " +
               std::to_string(command.Index) + " unanswered after " + std::to_string(tries) +
               " tries; start-up asked again in " + std::to_string(FTimes.FStartupRetry) + " ms");
  startup_.erase(it);
  const int slot = command.Index;
  if (!startup_retry_.count(slot)) {
    platform::TimerId id = platform::TimerService::Instance().StartTimer(
        FTimes.FStartupRetry, platform::TimerKind::OneShot,
        [this](platform::TimerId, uintptr_t s) { OnStartupRetry(static_cast<int>(s)); },
        static_cast<uintptr_t>(slot));
    if (id) startup_retry_[slot] = id;
  }
  return true;
}

void TRS_Thread::OnStartupRetry(int slot) {
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    startup_retry_.erase(slot);  // fired
  }
  // Queues and wakes only: the reader does the writing.
  GetDeviceInf(slot);
}

void TRS_Thread::AddQueryToLine(const QueueCommand& command) {
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    FQueue.Enqueue(command);
    if (!FThBusy)
      LogInfo(kUnit, "AddQueryToLine", "Send query from line - thread is not busy");
  }
  FReadThread->Wake();
}

// --- the reader's turn -----------------------------------------------------------------------

int TRS_Thread::Work() {
  PortWork();
  TimeoutWork();
  SendWork();
  RaisePortState();
  std::lock_guard lock(line_mutex_);
  if (closing_ || !want_open_ || port_.IsOpen()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(reopen_due_ - Clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()) + 1);
}

void TRS_Thread::SetPortStateLocked(TRSPortState state, bool& changed) {
  changed = state != port_state_;
  port_state_ = state;
  if (state != reported_state_ || changed) state_pending_ = true;
}

void TRS_Thread::RaisePortState() {
  {
    std::lock_guard lock(line_mutex_);
    if (!state_pending_ || closing_) return;
    state_pending_ = false;
    reported_state_ = port_state_;
  }
  FPortState(this);
}

bool TRS_Thread::TryOpen(int rate) {
  std::string path = FPortName;
  if (!path_given_) {
    // The adapter may come back under another device node behind the same COM number.
    std::string now = TPortTable::Shared().PathOf(FPortNum);
    if (!now.empty()) path = now;
  }
  std::string error;
  bool ok = false;
  if (path.empty()) {
    error = "COM" + std::to_string(FPortNum) + " is not in the port table";
  } else {
    ok = port_.Open(path, rate, &error);
  }
  FReadThread->ClearBuffer();
  bool changed = false;
  bool first_failure = false;
  bool reopened = false;
  {
    std::lock_guard lock(line_mutex_);
    const bool first_try = !open_tried_;
    open_tried_ = true;
    if (ok) {
      reopened = ++open_count_ > 1;
      port_open_ = true;
      port_rate_ = rate;
      port_error_.clear();
      backoff_ms_ = FTimes.FReopenFirst;
      SetPortStateLocked(RS_PORT_OPEN, changed);
    } else {
      first_failure = port_error_ != error;  // log once per run of the same failure
      port_error_ = error;
      reopen_due_ = Clock::now() + std::chrono::milliseconds(backoff_ms_);
      backoff_ms_ = std::min(FTimes.FReopenMax, backoff_ms_ * 2);
      SetPortStateLocked(RS_PORT_LOST, changed);
      if (first_try) {
        state_pending_ = true;  // the owner hears of a port that never opened, too
        AppendMessage(std::string("  ") + kMsgOpenError);
      }
    }
  }
  port_cv_.notify_all();
  if (ok && changed && reopened)
    LogInfo(kUnit, "OpenPort", "port " + path + " open again at " + std::to_string(rate));
  if (!ok && first_failure) LogError(kUnit, "OpenPort", error);
  return ok;
}

void TRS_Thread::PortWork() {
  bool close = false;
  bool open = false;
  int rate = 0;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    if (!want_open_ && port_.IsOpen()) {
      close = true;
    } else if (want_open_ && !port_.IsOpen() && Clock::now() >= reopen_due_) {
      open = true;
      rate = FBaudRate;
    }
  }
  if (open) TryOpen(rate);
  if (!close) return;
  port_.Close();
  FReadThread->ClearBuffer();
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    port_open_ = false;
    port_rate_ = 0;
    DropExchangeLocked(stop);
    bool changed = false;
    SetPortStateLocked(RS_PORT_CLOSED, changed);
  }
  StopTimers(stop);
}

void TRS_Thread::DropExchangeLocked(TTimerList& stop) {
  DisarmLocked(FtimerID, response_token_, stop);
  DisarmLocked(FThTimerID, read_token_, stop);
  timeout_ = TTimeout::None;
  purge_ = false;
  if (!FThBusy) return;
  FThBusy = false;
  if (FReadCFG) {
    FReadCFG = false;
    std::lock_guard lock(myCrSection);
    if (FcurCommand.Index < DeviceArr.size()) DeviceArr[FcurCommand.Index]->reset_config_receipt();
  }
  // Not a try of its own: the logger never heard it, or could not answer.
  FQueue.EnqueueAhead(FcurCommand);
}

void TRS_Thread::TimeoutWork() {
  TTimerList stop;
  bool purge = false;
  bool failed = false;
  bool read_timeout = false;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    purge = purge_;
    purge_ = false;
    const TTimeout kind = timeout_;
    timeout_ = TTimeout::None;
    if (kind != TTimeout::None && FThBusy) {
      read_timeout = kind == TTimeout::Read;
      failed = HandleTimeoutLocked(stop);
      purge = true;
    }
  }
  StopTimers(stop);
  if (purge && port_.IsOpen()) {
    port_.Purge();
    FReadThread->ClearBuffer();
  }
  if (failed) ReportStartupFailure(read_timeout);
}

bool TRS_Thread::HandleTimeoutLocked(TTimerList& stop) {
  DisarmLocked(FThTimerID, read_token_, stop);
  DisarmLocked(FtimerID, response_token_, stop);
  FThBusy = false;
  if (FReadCFG) {
    FReadCFG = false;
    std::lock_guard lock(myCrSection);
    if (FcurCommand.Index < DeviceArr.size()) DeviceArr[FcurCommand.Index]->reset_config_receipt();
  }
  const QueueCommand command = FcurCommand;
  if (IsStartupCommand(command)) return StartupStepLocked(command, false);
  if (command.Priority == 1 || command.Priority == 2) FQueue.Enqueue(command);
  return false;  // other priorities: dropped; the next command starts the line again
}

void TRS_Thread::SendWork() {
  for (;;) {
    QueueCommand command{};
    {
      std::lock_guard lock(line_mutex_);
      if (closing_ || FThBusy || !port_.IsOpen() || timeout_ != TTimeout::None) return;
      if (FQueue.GetisEmpty()) return;
      if (!FQueue.Dequeue(command)) {
        LogError(kUnit, "SendQuery", "failed to dequeue command");
        return;
      }
      if (IsStartupCommand(command) && !startup_.count(command.Index)) continue;  // round over
      if ((command.Command == 204 || command.Command == 134) && !FDownload->Transferring())
        continue;  // the download it asked for has ended
      FcurCommand = command;
      FThBusy = true;
    }
    const int rate = pFun.GetBaundRate(command.BaundRate);
    if (!TSerialPort::IsSupportedRate(rate)) {
      LogError(kUnit, "SendQuery",
               "baud-rate index " + std::to_string(command.BaundRate) + " of slot " +
                   std::to_string(command.Index) + " is not 1..7; command " +
                   std::to_string(command.Command) + " dropped");
      std::lock_guard lock(line_mutex_);
      FThBusy = false;
      continue;
    }
    if (rate != port_.BaudRate()) {
      // Changing the baud rate: close and reopen. Until the port opens at the new rate it
      // stays wanted at that rate; the command waits in the queue.
      {
        std::lock_guard lock(line_mutex_);
        FBaudRate = rate;
        ++reopen_count_;
        port_open_ = false;
        port_rate_ = 0;
      }
      port_.Close();
      if (!TryOpen(rate)) {
        AppendMessage(kMsgBaudChange);
        std::lock_guard lock(line_mutex_);
        FThBusy = false;
        FQueue.EnqueueAhead(command);
        return;
      }
    }
    std::vector<uint8_t> payload;
    const auto code = static_cast<uint8_t>(command.Command);
    if (FDownload->Payload(code, payload)) {
      // A download request carries its own data (packet number, build parameters).
      frame_.clear();
      tcp_frame::BuildFrame(payload, frame_);
    } else if (!tcp_frame::BuildRequestFrame(code, 0, frame_)) {
      LogError(kUnit, "SendRequest",
               "no request frame for code " + std::to_string(command.Command));
      frame_.clear();
    }
    // Bytes of an earlier exchange must not run into this reply.
    port_.Purge();
    FReadThread->ClearBuffer();
    if (!frame_.empty() && !port_.Write(frame_))
      LogError(kUnit, "SendRequest",
               "writing the request " + std::to_string(command.Command) + " failed");
    TTimerList stop;
    {
      std::lock_guard lock(line_mutex_);
      FReadFlag = false;
      FRecivePkgCount = 0;
      if (!closing_) ArmResponseTimerLocked(stop);
    }
    StopTimers(stop);
    return;
  }
}

void TRS_Thread::ArmResponseTimerLocked(TTimerList& stop, uint32_t ms) {
  // Every timer started is kept in FtimerID until it is disarmed, so that the destructor
  // can stop it.
  DisarmLocked(FtimerID, response_token_, stop);
  response_token_ = ++exchange_;
  FtimerID = platform::TimerService::Instance().StartTimer(
      ms ? ms : FTimes.FInterval, platform::TimerKind::OneShot,
      [this](platform::TimerId, uintptr_t token) { OnResponseTimer(token); },
      static_cast<uintptr_t>(response_token_));
}

void TRS_Thread::OnBytes() {
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    FReadFlag = true;
    DisarmLocked(FtimerID, response_token_, stop);
    if (!FThTimerID) {
      read_token_ = ++exchange_;
      FThTimerID = platform::TimerService::Instance().StartTimer(
          FTimes.FReadTime, platform::TimerKind::OneShot,
          [this](platform::TimerId, uintptr_t token) { OnReadTimer(token); },
          static_cast<uintptr_t>(read_token_));
    }
  }
  StopTimers(stop);
}

void TRS_Thread::OnPortError(const std::string& reason) {
  // On the reader thread: the port went away (a USB adapter pulled, the far end of a
  // pseudo-terminal closed). Close it and reopen it after a pause; the commands wait.
  LogWarning(kUnit, "DoThreadError", reason);
  if (!port_.IsOpen()) return;
  port_.Close();
  FReadThread->ClearBuffer();
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    port_open_ = false;
    port_rate_ = 0;
    DropExchangeLocked(stop);
    port_error_ = reason;
    backoff_ms_ = FTimes.FReopenFirst;
    reopen_due_ = Clock::now() + std::chrono::milliseconds(backoff_ms_);
    bool changed = false;
    SetPortStateLocked(RS_PORT_LOST, changed);
  }
  StopTimers(stop);
  LogWarning(kUnit, "PortLost",
             "port " + FPortName + " lost (" + reason + "), reopening in " +
                 std::to_string(FTimes.FReopenFirst) + " ms");
  RaisePortState();
}

uint8_t TRS_Thread::DispatchReply(std::span<const uint8_t> payload, const QueueCommand& command,
                                  bool& config_done, bool& config_broken) {
  const uint8_t code = payload[0];
  std::lock_guard lock(myCrSection);
  TDevRS485* dev = command.Index < DeviceArr.size() ? DeviceArr[command.Index].get() : nullptr;
  switch (code) {
    case 11:
      if (payload.size() < kRsValuesReplySize) {
        LogWarning(kUnit, "ReciveValues",
                   "values reply too short: " + std::to_string(payload.size()));
      } else if (dev) {
        std::memcpy(dev->gChanValue.data(), payload.data() + kValuesOffset,
                    sizeof(double) * kChannelCount);
        UnpackBits(payload.subspan(kRelayBitsOffset, 4), dev->gRelay);
        UnpackBits(payload.subspan(kRsInputBitsOffset, 2), dev->gDigitalIn);
      }
      break;
    case 21: {
      if (payload.size() < kConfigPacketHeader) {
        LogWarning(kUnit, "ReciveSetings", "configuration packet too short");
        break;
      }
      int32_t packet = 0;
      std::memcpy(&packet, payload.data() + 4, 4);
      if (!dev) {
        config_done = packet == 1;  // nobody to store it for: just free the line at the end
        break;
      }
      switch (dev->recive_config_packet(packet, payload.subspan(kConfigPacketHeader))) {
        case TConfigImage::CI_COMPLETE:
          config_done = true;
          dev->apply_config_buff();
          LogInfo(kUnit, "ReciveSetings", "Device settings were applied");
          break;
        case TConfigImage::CI_INCOMPLETE:
          // Applying it would give every channel behind the hole another channel's settings.
          config_done = config_broken = true;
          LogWarning(kUnit, "ReciveSetings",
                     "configuration image incomplete (" + std::to_string(dev->FConfigImage.Size()) +
                         " bytes, packets missing), not applied");
          dev->reset_config_receipt();
          break;
        case TConfigImage::CI_REPEAT:
          LogWarning(kUnit, "ReciveSetings",
                     "configuration packet " + std::to_string(packet) + " repeated, dropped");
          break;
        case TConfigImage::CI_INVALID:
          LogWarning(kUnit, "ReciveSetings",
                     "configuration packet number " + std::to_string(packet) + " invalid, dropped");
          break;
        case TConfigImage::CI_STORED:
          break;
      }
      break;
    }
    case 111: {
      std::size_t end = std::min(payload.size(), kSerialEnd);
      std::size_t len = 0;
      while (1 + len < end && payload[1 + len] != 0) ++len;
      std::string serial(reinterpret_cast<const char*>(payload.data()) + 1, len);
      FDevInf.Serial.assign(serial);
      if (dev) {
        dev->FSerial = serial;
        dev->FDeviceInf.Serial.assign(serial);
      }
      break;
    }
    default:
      break;  // download replies are not handled by this link
  }
  return code;
}

void TRS_Thread::OnFrame(std::span<const uint8_t> payload) {
  TTimerList stop;
  QueueCommand command{};
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    DisarmLocked(FThTimerID, read_token_, stop);
    if (!FThBusy) {
      // No request is waiting: a late reply whose logger cannot be told.
      LogWarning(kUnit, "ReciveFrame",
                 "reply " + std::to_string(payload[0]) + " while no request is in flight, dropped");
      payload = {};
    } else if (!tcp_frame::ReplyAnswers(FcurCommand.Command, payload[0])) {
      // A late or repeated reply to an earlier request (the frames carry no address): taking
      // it as this request's answer would free the line and lose the real one.
      LogWarning(kUnit, "ReciveFrame",
                 "reply " + std::to_string(payload[0]) + " does not answer request " +
                     std::to_string(FcurCommand.Command) + ", dropped");
      if (timeout_ == TTimeout::None) ArmResponseTimerLocked(stop);
      payload = {};
    } else {
      // The answer came: a time-out that fired meanwhile is void.
      timeout_ = TTimeout::None;
      DisarmLocked(FtimerID, response_token_, stop);
      command = FcurCommand;
    }
  }
  StopTimers(stop);
  if (payload.empty()) return;
  if (TDownloadSession::IsDownloadReply(payload[0])) {
    OnDownloadFrame(payload, command);
    return;
  }
  bool config_done = false;
  bool config_broken = false;
  const uint8_t code = DispatchReply(payload, command, config_done, config_broken);
  bool failed = false;
  stop.clear();
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    if (code == 111) StartupStepLocked(command, true);
    if (code == 21 && config_done && !config_broken) StartupStepLocked(command, true);
    if (code == 21 && !config_done) {
      // More packets follow; a logger that falls silent within the image frees the line
      // after the response time-out like any other.
      FReadCFG = true;
      ArmResponseTimerLocked(stop);
    } else {
      FReadCFG = false;
      FThBusy = false;  // the reader sends the next command on its next turn
      // A damaged image counts as an unanswered configuration request.
      if (config_broken) failed = StartupStepLocked(command, false);
    }
  }
  StopTimers(stop);
  if (code != 21) {
    FGetNewValue(this);
  } else if (config_done && !config_broken) {
    FConfigApplied(this);
  }
  if (failed) ReportStartupFailure(false);
}

void TRS_Thread::OnResponseTimer(uint64_t token) {
  // On the timer thread: hand the time-out to the reader, which owns the port.
  {
    std::lock_guard lock(line_mutex_);
    if (closing_ || !FThBusy || token != response_token_) return;
    FtimerID = 0;  // fired
    timeout_ = TTimeout::Response;
  }
  FReadThread->Wake();
}

void TRS_Thread::OnReadTimer(uint64_t token) {
  {
    std::lock_guard lock(line_mutex_);
    if (closing_ || token != read_token_) return;
    FThTimerID = 0;  // fired
    LogWarning(kUnit, "DoReadError", "Time out of reading");
    if (FThBusy)
      timeout_ = TTimeout::Read;
    else
      purge_ = true;  // noise while the line was free: forget it
  }
  FReadThread->Wake();
}

void TRS_Thread::ReportStartupFailure(bool read_timeout) {
  SetMessage(kMsgProbeTimeout);
  if (read_timeout) LogError(kUnit, "ReadTimeOut", kMsgProbeTimeout);
  if (FErrorReading) LogWarning(kUnit, "DoErrorReading", "Error reading in main thread");
  FErrorReading(this);
}

// Reader thread: a download reply to the command in flight. A file packet request is answered
// by a burst: the line stays held until its count, a short packet (the file's last), a
// not-ready or complete reply, or a gap in the burst.
void TRS_Thread::OnDownloadFrame(std::span<const uint8_t> payload, const QueueCommand& command) {
  FDownload->OnReply(payload);
  const bool packet = TDownloadSession::IsDataPacket(payload[0]);
  bool burst_over = false;
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    const bool more = packet && (command.Command == 204 || command.Command == 134) &&
                      ++FRecivePkgCount < kRsBurstPackets && payload.size() == 520 &&
                      FDownload->Transferring();
    if (more) {
      const int rate = std::max(1, port_rate_.load());
      const auto packet_ms = static_cast<uint32_t>(533ull * 10 * 1000 / static_cast<unsigned>(rate));
      ArmResponseTimerLocked(stop, FTimes.FBurstGap + 3 * packet_ms);
    } else {
      FThBusy = false;  // the reader sends the next command on its next turn
      burst_over = packet;
      FRecivePkgCount = 0;
    }
  }
  StopTimers(stop);
  if (burst_over) FDownload->EndOfBurst();
  FReadThread->Wake();
}

std::unique_ptr<TDownloadSession> TRS_Thread::MakeDownload() {
  return std::make_unique<TDownloadSession>(
      "RSThread", false, DownloadEventSink(this, [this](uint8_t code) { QueueDownloadState(code); }));
}

void TRS_Thread::SetDownloadTimes(const TDownloadTimes& times) {
  FDownload->SetTimes(times);
}

void TRS_Thread::QueueDownloadState(uint8_t code) {
  QueueCommand command{};
  {
    std::lock_guard lock(line_mutex_);
    if (FCurExportDev < 0) return;
    command = {1, static_cast<uint8_t>(FCurExportDev), FCurExportAddress, code, FCurExportBaud};
  }
  AddQueryToLine(command);
}

uint32_t TRS_Thread::SendRequestOfRange(TRequest_cmd request, int slot) {
  TDevRS485* dev = Device(slot);
  if (!dev) {
    LogError(kUnit, "SendRequestOfRange", "no logger in slot " + std::to_string(slot));
    return FDownload->Refuse(
        request == cmd_JOURNAL_TIME ? err_JOURNALER_CONNECTION : err_ARCHIVER_CONNECTION,
        "no logger in slot " + std::to_string(slot));
  }
  {
    std::lock_guard lock(line_mutex_);
    FCurExportDev = slot;
    FCurExportAddress = dev->FAddress;
    FCurExportBaud = dev->FBaundRate;
  }
  return FDownload->RequestRange(request);
}

void TRS_Thread::SetWorkExpParams(const TDownloadParams& params) { FDownload->SetParams(params); }
uint32_t TRS_Thread::SendRequestOfData(TRequest_cmd request) {
  return FDownload->RequestData(request);
}
void TRS_Thread::SendCancelState(TRequest_cmd request) { FDownload->Cancel(request); }
bool TRS_Thread::DownloadRunning() const { return FDownload->Running(); }
