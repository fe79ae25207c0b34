// The RS-485 link's start-up rounds: serial number and configuration of a logger, asked
// again a few times, then again after a pause.
#include "devices/RSThread.h"
#include "devices/RSThreadParts.h"
#include "devices/protocol_codes.h"
#include "logging/logger_unit.h"

namespace {

using devices::kPriorityProbe;
using devices::kReqConfig;
using devices::kReqSerial;
constexpr std::string_view kRSThreadStartupUnit = devices::kRsUnit;
const char kMsgProbeTimeout[] = "Ошибка соединения при запросе информации о конфигурации прибора";

}  // namespace

// Starts a fresh round for the slot: a retry timer still pending is taken out under the lock and
// stopped after it is released, then the serial and configuration requests are queued at probe
// priority. Nothing is queued for a missing device or while closing.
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
  for (int16_t code : {kReqSerial, kReqConfig})
    AddQueryToLine(
        {kPriorityProbe, static_cast<uint8_t>(slot), dev->FAddress, code, dev->FBaundRate});
}

// A serial or configuration request at poll priority is not a start-up try, so its time-outs never
// count here.
bool TRS_Thread::IsStartupCommand(const QueueCommand& command) const {
  return command.Priority == kPriorityProbe &&
         (command.Command == kReqSerial || command.Command == kReqConfig);
}

// Returns true only when the round has just failed. Example with FStartupTries = 3: failures bring
// tries to 1 and 2, each re-queued as try 2 and 3; the third failure makes tries 3, which is not
// below 3, so the round ends.
bool TRS_Thread::StartupStepLocked(const QueueCommand& command, bool ok) {
  if (!IsStartupCommand(command)) return false;
  auto it = startup_.find(command.Index);
  if (it == startup_.end()) return false;
  TStartup& round = it->second;
  const bool serial = command.Command == kReqSerial;
  bool& owed = serial ? round.serial_owed : round.config_owed;
  int& tries = serial ? round.serial_tries : round.config_tries;
  // A request already answered in this round is neither counted nor asked again.
  if (!owed) return false;
  if (ok) {
    owed = false;
    // The round is kept until both the serial and the configuration have been answered.
    if (!round.serial_owed && !round.config_owed) startup_.erase(it);
    return false;
  }
  if (++tries < FTimes.FStartupTries) {
    LogWarning(kRSThreadStartupUnit, "StartUp",
               "request " + std::to_string(command.Command) + " of slot " +
                   std::to_string(command.Index) + " unanswered, asked again (try " +
                   std::to_string(tries + 1) + ")");
    FQueue.EnqueueAhead(command);
    return false;
  }
  // The round failed: its other requests still queued are dropped when they come up.
  LogError(kRSThreadStartupUnit, "StartUp",
           "request " + std::to_string(command.Command) + " of slot " +
               std::to_string(command.Index) + " unanswered after " + std::to_string(tries) +
               " tries; start-up asked again in " + std::to_string(FTimes.FStartupRetry) + " ms");
  startup_.erase(it);
  const int slot = command.Index;
  // A retry timer already pending for the slot is kept, so one slot never has two.
  if (!startup_retry_.count(slot)) {
    platform::TimerId id = platform::TimerService::Instance().StartTimer(
        FTimes.FStartupRetry, platform::TimerKind::OneShot,
        [this](platform::TimerId, uintptr_t s) { OnStartupRetry(static_cast<int>(s)); },
        static_cast<uintptr_t>(slot));
    // A zero id is not recorded in startup_retry_.
    if (id) startup_retry_[slot] = id;
  }
  return true;
}

void TRS_Thread::OnStartupRetry(int slot) {
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    // Erased before GetDeviceInf runs, so that call does not stop the timer that has just fired.
    startup_retry_.erase(slot);  // fired
  }
  // Queues and wakes only: the reader does the writing.
  GetDeviceInf(slot);
}

void TRS_Thread::ReportStartupFailure(bool read_timeout) {
  SetMessage(kMsgProbeTimeout);
  if (read_timeout) LogError(kRSThreadStartupUnit, "ReadTimeOut", kMsgProbeTimeout);
  // The warning is written only when a handler is set.
  if (FErrorReading) LogWarning(kRSThreadStartupUnit, "DoErrorReading", "Error reading in main thread");
  FErrorReading(this);
}
