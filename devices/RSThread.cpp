#include "devices/RSThread.h"

#include <algorithm>

#include "devices/PortTable.h"
#include "devices/RSThreadParts.h"
#include "devices/protocol_codes.h"
#include "devices/rs485_reply.h"
#include "devices/tcp_frame.h"
#include "logging/logger_unit.h"

// The port's opening and reopening, the start-up rounds and the download live in
// RSThreadPort.cpp, RSThreadStartup.cpp and RSThreadDownload.cpp.

namespace {

using devices::kPriorityPoll;
using devices::kReqValues;
constexpr std::string_view kRSThreadUnit = devices::kRsUnit;
constexpr int kMaxSlot = 255;  // QueueCommand keeps the slot in one byte

const char kMsgBaudChange[] = " ; Ошибка при смене скорости порта";
const char kMsgWrongPort[] = "Ошибка номера порта";
const char kMsgDuplicate[] = "Дублирование адреса";

}  // namespace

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
          {kPriorityPoll, static_cast<uint8_t>(d->FIndex), d->FAddress, kReqValues, d->FBaundRate});
    };
    added->FDevInfQuery = [this](TDevRS485* d) { GetDeviceInf(d->FIndex); };
    dev = added.get();
    DeviceArr.push_back(std::move(added));
  }
  AddQueryToLine({kPriorityPoll, static_cast<uint8_t>(slot), settings.Address, kReqValues,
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

void TRS_Thread::AddQueryToLine(const QueueCommand& command) {
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    FQueue.Enqueue(command);
    if (!FThBusy)
      LogInfo(kRSThreadUnit, "AddQueryToLine", "Send query from line - thread is not busy");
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
        LogError(kRSThreadUnit, "SendQuery", "failed to dequeue command");
        return;
      }
      if (IsStartupCommand(command) && !startup_.count(command.Index)) continue;  // round over
      if (devices::IsPacketRequest(command.Command) && !FDownload->Transferring())
        continue;  // the download it asked for has ended
      FcurCommand = command;
      FThBusy = true;
    }
    const int rate = pFun.GetBaundRate(command.BaundRate);
    if (!TSerialPort::IsSupportedRate(rate)) {
      LogError(kRSThreadUnit, "SendQuery",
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
      LogError(kRSThreadUnit, "SendRequest",
               "no request frame for code " + std::to_string(command.Command));
      frame_.clear();
    }
    // Bytes of an earlier exchange must not run into this reply.
    port_.Purge();
    FReadThread->ClearBuffer();
    if (!frame_.empty() && !port_.Write(frame_))
      LogError(kRSThreadUnit, "SendRequest",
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

void TRS_Thread::OnFrame(std::span<const uint8_t> payload) {
  TTimerList stop;
  QueueCommand command{};
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    DisarmLocked(FThTimerID, read_token_, stop);
    if (!FThBusy) {
      // No request is waiting: a late reply whose logger cannot be told.
      LogWarning(kRSThreadUnit, "ReciveFrame",
                 "reply " + std::to_string(payload[0]) + " while no request is in flight, dropped");
      payload = {};
    } else if (!tcp_frame::ReplyAnswers(FcurCommand.Command, payload[0])) {
      // A late or repeated reply to an earlier request (the frames carry no address): taking
      // it as this request's answer would free the line and lose the real one.
      LogWarning(kRSThreadUnit, "ReciveFrame",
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
  devices::TRs485Reply reply;
  {
    std::lock_guard lock(myCrSection);
    TDevRS485* dev = command.Index < DeviceArr.size() ? DeviceArr[command.Index].get() : nullptr;
    reply = devices::DecodeRs485Reply(payload, dev, FDevInf);
  }
  const uint8_t code = reply.code;
  const bool config_done = reply.config_done;
  const bool config_broken = reply.config_broken;
  bool failed = false;
  stop.clear();
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    if (code == devices::kRepSerial) StartupStepLocked(command, true);
    if (code == devices::kRepConfigPacket && config_done && !config_broken)
      StartupStepLocked(command, true);
    if (code == devices::kRepConfigPacket && !config_done) {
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
  if (code != devices::kRepConfigPacket) {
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
    LogWarning(kRSThreadUnit, "DoReadError", "Time out of reading");
    if (FThBusy)
      timeout_ = TTimeout::Read;
    else
      purge_ = true;  // noise while the line was free: forget it
  }
  FReadThread->Wake();
}
