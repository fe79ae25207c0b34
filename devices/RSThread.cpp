#include "devices/RSThread.h"

#include <algorithm>
#include <cstring>

#include "devices/PortTable.h"
#include "devices/tcp_frame.h"
#include "devices/tcp_reply.h"
#include "shell/core/logger_unit.h"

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

// Whether a reply with this code answers the request: the reply code is the request code plus
// one, except for the file packet requests, answered by a packet, "not ready" or "complete".
bool Answers(int16_t request, uint8_t reply) {
  switch (request) {
    case 204:
      return reply >= 201 && reply <= 203;
    case 134:
      return reply >= 131 && reply <= 133;
    default:
      return reply == request + 1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRS_Thread

TRS_Thread::TRS_Thread(void* owner, uint8_t baud_index, uint8_t port_num, TRSLinkTimes times,
                       std::string device_path)
    : FOwner(owner), FTimes(times), FPortNum(port_num) {
  FBaudRate = pFun.GetBaundRate(baud_index);
  FPortName = device_path.empty() ? TPortTable::Shared().PathOf(port_num) : device_path;
  FReadThread = std::make_unique<TRSPortThread>(
      port_, TRSPortThread::TEvents{[this] { OnBytes(); },
                                    [this](std::span<const uint8_t> p) { OnFrame(p); },
                                    [this](const std::string& r) { OnPortError(r); }});
  {
    std::lock_guard lock(line_mutex_);
    if (!OpenPortLocked()) AppendMessage(std::string("  ") + kMsgOpenError);
  }
  RSsettings probe{port_num, 0, baud_index, 0, 1};
  auto dev = std::make_unique<TDevRS485>(0, probe);
  dev->FDevInfQuery = [this](TDevRS485* d) { GetDeviceInf(d->FIndex); };
  std::lock_guard lock(myCrSection);
  DeviceArr.push_back(std::move(dev));
}

TRS_Thread::~TRS_Thread() {
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    closing_ = true;
    DisarmLocked(FtimerID, response_token_, stop);
    DisarmLocked(FThTimerID, read_token_, stop);
  }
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

void TRS_Thread::PurgeLineLocked(TTimerList& stop) {
  DisarmLocked(FThTimerID, read_token_, stop);
  DisarmLocked(FtimerID, response_token_, stop);
  FReadThread->PausePort();
  port_.Purge();
  FReadThread->ClearBuffer();
  FReadThread->ResumePort();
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

void TRS_Thread::ClearExceptionMsg() { SetMessage({}); }

std::string TRS_Thread::PortError() const {
  std::lock_guard lock(line_mutex_);
  return port_error_;
}

bool TRS_Thread::OpenPortLocked() {
  if (port_.IsOpen()) {
    SetMessage(kMsgAlreadyOpen);
    return false;
  }
  if (FPortName.empty()) {
    port_error_ = "COM" + std::to_string(FPortNum) + " is not in the port table";
    LogError(kUnit, "OpenPort", port_error_);
    return false;
  }
  FReadThread->PausePort();
  std::string error;
  bool ok = port_.Open(FPortName, FBaudRate, &error);
  FReadThread->ClearBuffer();
  FReadThread->ResumePort();
  if (!ok) {
    port_error_ = error;
    LogError(kUnit, "OpenPort", error);
    return false;
  }
  port_error_.clear();
  return true;
}

bool TRS_Thread::ClosePortLocked() {
  if (!port_.IsOpen()) {
    SetMessage(kMsgAlreadyClosed);
    return false;
  }
  FReadThread->PausePort();
  port_.Close();
  FReadThread->ClearBuffer();
  FReadThread->ResumePort();
  return true;
}

bool TRS_Thread::GetConnected() const {
  std::lock_guard lock(line_mutex_);
  return port_.IsOpen();
}

bool TRS_Thread::SetConnected(bool value) {
  std::lock_guard lock(line_mutex_);
  return value ? OpenPortLocked() : ClosePortLocked();
}

void TRS_Thread::ChangeBaudRateLocked(uint8_t baud_index) {
  int rate = pFun.GetBaundRate(baud_index);
  if (rate == FBaudRate) return;
  FBaudRate = rate;
  ++reopen_count_;
  if (port_.IsOpen()) ClosePortLocked();
  if (!OpenPortLocked()) AppendMessage(kMsgBaudChange);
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

int TRS_Thread::AddDevice(const RSsettings& settings) {
  if (settings.PortNum != FPortNum) {
    SetMessage(kMsgWrongPort);
    return -1;
  }
  TDevRS485* dev = nullptr;
  int slot;
  {
    std::lock_guard lock(myCrSection);
    for (std::size_t i = 1; i < DeviceArr.size(); ++i) {
      if (DeviceArr[i]->FAddress == settings.Address) {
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
    added->gChanSett = DeviceArr[0]->gChanSett;
    added->FTimeToQuery = [this](TDevRS485* d) {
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

void TRS_Thread::GetDeviceInf(int slot) {
  TDevRS485* dev = Device(slot);
  if (!dev) return;
  for (int16_t code : {kCmdSerial, kCmdConfig})
    AddQueryToLine(
        {kPriorityProbe, static_cast<uint8_t>(slot), dev->FAddress, code, dev->FBaundRate});
}

void TRS_Thread::AddQueryToLine(const QueueCommand& command) {
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    FQueue.Enqueue(command);
    if (!FThBusy) {
      LogInfo(kUnit, "AddQueryToLine", "Send query from line - thread is not busy");
      SendQueryLocked(stop);
    }
  }
  StopTimers(stop);
}

void TRS_Thread::SendQueryLocked(TTimerList& stop) {
  if (closing_ || FThBusy) return;
  QueueCommand command{};
  if (!FQueue.Dequeue(command)) {
    LogError(kUnit, "SendQuery", "failed to dequeue command");
    return;
  }
  FcurCommand = command;
  ChangeBaudRateLocked(command.BaundRate);
  SendRequestLocked(command.Command, stop);
  FThBusy = true;
}

void TRS_Thread::SendRequestLocked(int16_t code, TTimerList& stop) {
  if (!tcp_frame::BuildRequestFrame(static_cast<uint8_t>(code), 0, frame_)) {
    LogError(kUnit, "SendRequest", "no request frame for code " + std::to_string(code));
    frame_.clear();
  }
  // Bytes of an earlier exchange must not run into this reply.
  PurgeLineLocked(stop);
  if (!frame_.empty() && !port_.Write(frame_))
    LogError(kUnit, "SendRequest", "writing the request " + std::to_string(code) + " failed");
  FReadFlag = false;
  ArmResponseTimerLocked(stop);
}

void TRS_Thread::ArmResponseTimerLocked(TTimerList& stop) {
  // Every timer started is kept in FtimerID until it is disarmed, so that the destructor
  // can stop it.
  DisarmLocked(FtimerID, response_token_, stop);
  response_token_ = ++exchange_;
  FtimerID = platform::TimerService::Instance().StartTimer(
      FTimes.FInterval, platform::TimerKind::OneShot,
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
  LogWarning(kUnit, "DoThreadError", reason);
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
      if (dev &&
          !dev->recive_config_packet(packet, payload.data() + kConfigPacketHeader,
                                     payload.size() - kConfigPacketHeader))
        LogWarning(kUnit, "ReciveSetings",
                   "configuration packet " + std::to_string(packet) + " repeated, dropped");
      if (packet == 1) {
        config_done = true;
        if (dev && !dev->ConfigImageWhole()) {
          // Applying it would give every channel behind the hole another channel's settings.
          LogWarning(kUnit, "ReciveSetings",
                     "configuration image incomplete (" + std::to_string(dev->FCfgAddr) +
                         " bytes, packets missing), not applied");
          dev->reset_config_receipt();
          config_broken = true;
        } else if (dev) {
          dev->apply_config_buff();
          LogInfo(kUnit, "ReciveSetings", "Device settings were applied");
        }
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
    } else if (!Answers(FcurCommand.Command, payload[0])) {
      // A late or repeated reply to an earlier request (the frames carry no address): taking
      // it as this request's answer would free the line and lose the real one.
      LogWarning(kUnit, "ReciveFrame",
                 "reply " + std::to_string(payload[0]) + " does not answer request " +
                     std::to_string(FcurCommand.Command) + ", dropped");
      ArmResponseTimerLocked(stop);
      payload = {};
    } else {
      command = FcurCommand;
    }
  }
  StopTimers(stop);
  if (payload.empty()) return;
  bool config_done = false;
  bool config_broken = false;
  const uint8_t code = DispatchReply(payload, command, config_done, config_broken);
  if (code != 21) {
    FGetNewValue(this);
  } else if (config_broken) {
    // Like a configuration query that went unanswered: the probe's owner asks again.
    if (command.Index == 0 && command.Priority == kPriorityProbe) ReportProbeTimeout(false);
  } else if (config_done) {
    FConfigApplied(this);
  }
  stop.clear();
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    if (code == 21 && !config_done) {
      // More packets follow; a logger that falls silent within the image frees the line
      // after the response time-out like any other.
      FReadCFG = true;
      ArmResponseTimerLocked(stop);
    } else {
      FReadCFG = false;
      FThBusy = false;
      if (!FQueue.GetisEmpty()) SendQueryLocked(stop);
    }
  }
  StopTimers(stop);
}

void TRS_Thread::HandleTimeoutLocked(TTimerList& stop, bool& report_probe) {
  PurgeLineLocked(stop);
  FThBusy = false;
  if (FReadCFG) {
    FReadCFG = false;
    std::lock_guard lock(myCrSection);
    if (FcurCommand.Index < DeviceArr.size()) DeviceArr[FcurCommand.Index]->reset_config_receipt();
  }
  const QueueCommand command = FcurCommand;
  report_probe = command.Index == 0 && command.Priority == kPriorityProbe;
  switch (command.Priority) {
    case 1:
    case 2:
      FQueue.Enqueue(command);
      SendQueryLocked(stop);
      break;
    case kPriorityProbe:
      if (!FQueue.GetisEmpty()) SendQueryLocked(stop);
      break;
    default:
      break;
  }
}

void TRS_Thread::OnResponseTimer(uint64_t token) {
  TTimerList stop;
  bool report_probe = false;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_ || !FThBusy || token != response_token_) return;
    FtimerID = 0;  // fired
    HandleTimeoutLocked(stop, report_probe);
  }
  StopTimers(stop);
  if (report_probe) ReportProbeTimeout(false);
}

void TRS_Thread::OnReadTimer(uint64_t token) {
  TTimerList stop;
  bool report_probe = false;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_ || token != read_token_) return;
    FThTimerID = 0;  // fired
    LogWarning(kUnit, "DoReadError", "Time out of reading");
    if (!FThBusy) {
      // Noise while the line was free: forget it.
      PurgeLineLocked(stop);
    } else {
      HandleTimeoutLocked(stop, report_probe);
    }
  }
  StopTimers(stop);
  if (report_probe) ReportProbeTimeout(true);
}

void TRS_Thread::ReportProbeTimeout(bool read_timeout) {
  SetMessage(kMsgProbeTimeout);
  if (read_timeout) LogError(kUnit, "ReadTimeOut", kMsgProbeTimeout);
  if (FErrorReading) LogWarning(kUnit, "DoErrorReading", "Error reading in main thread");
  FErrorReading(this);
}
