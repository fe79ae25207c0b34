// The RS-485 link's port: opening, closing, reopening a lost port.
#include <algorithm>

#include "devices/PortTable.h"
#include "devices/RSThread.h"
#include "devices/RSThreadParts.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kRSThreadPortUnit = devices::kRsUnit;
const char kMsgOpenError[] = "Ошибка открытия порта";
const char kMsgAlreadyOpen[] = "Порт уже открыт";
const char kMsgAlreadyClosed[] = "ClosePort=false Порт уже закрыт";

}  // namespace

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
    LogInfo(kRSThreadPortUnit, "OpenPort", "port " + path + " open again at " + std::to_string(rate));
  if (!ok && first_failure) LogError(kRSThreadPortUnit, "OpenPort", error);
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

void TRS_Thread::OnPortError(const std::string& reason) {
  // On the reader thread: the port went away (a USB adapter pulled, the far end of a
  // pseudo-terminal closed). Close it and reopen it after a pause; the commands wait.
  LogWarning(kRSThreadPortUnit, "DoThreadError", reason);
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
  LogWarning(kRSThreadPortUnit, "PortLost",
             "port " + FPortName + " lost (" + reason + "), reopening in " +
                 std::to_string(FTimes.FReopenFirst) + " ms");
  RaisePortState();
}
