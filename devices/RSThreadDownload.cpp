// The RS-485 link's side of the archive and journal download: its requests go to the
// logger named by SendRequestOfRange, and a packet request is answered by a burst.
#include <algorithm>

#include "devices/RSThread.h"
#include "devices/RSThreadParts.h"
#include "devices/protocol_codes.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kRSThreadDownloadUnit = devices::kRsUnit;

}  // namespace

// Reader thread: a download reply to the command in flight. A file packet request is answered
// by a burst: the line stays held until its count, a short packet (the file's last), a
// not-ready or complete reply, or a gap in the burst.
void TRS_Thread::OnDownloadFrame(std::span<const uint8_t> payload, const QueueCommand& command) {
  FDownload->OnReply(payload);
  const bool packet = devices::IsDataPacket(payload[0]);
  bool burst_over = false;
  TTimerList stop;
  {
    std::lock_guard lock(line_mutex_);
    if (closing_) return;
    const bool more = packet && devices::IsPacketRequest(command.Command) &&
                      ++FRecivePkgCount < kRsBurstPackets && payload.size() == 520 &&
                      FDownload->Transferring();
    if (more) {
      const int rate = std::max(1, port_rate_.load());
      const auto packet_ms =
          static_cast<uint32_t>(533ull * 10 * 1000 / static_cast<unsigned>(rate));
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
      "RSThread", false,
      DownloadEventSink(this, [this](uint8_t code) { QueueDownloadState(code); }));
}

void TRS_Thread::SetDownloadTimes(const TDownloadTimes& times) { FDownload->SetTimes(times); }

void TRS_Thread::QueueDownloadState(uint8_t code) {
  QueueCommand command{};
  {
    std::lock_guard lock(line_mutex_);
    if (FCurExportDev < 0) return;
    command = {devices::kPriorityPoll, static_cast<uint8_t>(FCurExportDev), FCurExportAddress, code,
               FCurExportBaud};
  }
  AddQueryToLine(command);
}

uint32_t TRS_Thread::SendRequestOfRange(TRequest_cmd request, int slot) {
  TDevRS485* dev = Device(slot);
  if (!dev) {
    LogError(kRSThreadDownloadUnit, "SendRequestOfRange", "no logger in slot " + std::to_string(slot));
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
