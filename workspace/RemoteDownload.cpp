/*
 * Runs one archive or journal download from a logger over that logger's own link, step by step:
 * Start asks for the time range, SetParams sends the chosen parameters and asks for the data, and
 * Close cancels a data step and resets the state. Deliver and Failed post work through FPost and
 * run it against the handlers only while the download is on, on the same link and in the same
 * request generation, so replies to an earlier step or download are dropped.
 */
#include "workspace/RemoteDownload.h"

#include "logging/logger_unit.h"

namespace workspace {

namespace {
constexpr std::string_view kRemoteDownloadUnit = "BasePanel";
}  // namespace

TRemoteDownload::TRemoteDownload(const TLinkRegistry& links, TDownloadHandlers& handlers,
                                 TDownloadTimes times, TPost post)
    : FLinks(links), FHandlers(handlers), FTimes(times), FPost(std::move(post)) {}

void TRemoteDownload::Deliver(uint64_t uid, uint32_t gen, TWork work) {
  // Only the download's own link, and there only the step under way (an earlier download's
  // late events carry an earlier generation), is heard.
  FPost([this, uid, gen, work = std::move(work)] {
    if (FState.exp_state == EX_OFF || FState.link_uid != uid) return;
    if (FState.sessionID != gen) return;
    work(FHandlers);
  });
}

void TRemoteDownload::Failed(uint64_t uid, uint32_t gen, const std::string& why) {
  LogError(kRemoteDownloadUnit, "FonReciveError", "download: " + why);
  Deliver(uid, gen, [why](TDownloadHandlers& h) {
    if (h.error) h.error(why);
  });
}

bool TRemoteDownload::Start(int32_t dev_id, TDataType type) {
  if (FState.exp_state != EX_OFF) return false;
  if (type != T_ARCHIVE && type != T_JOURNALE) return false;
  // These names serve only the log line below and are indexed by the data type.
  static constexpr const char* kNames[] = {"EMPTYDLG", "ARCHIVE", "JOURNALE"};
  const TDevIndexPath path = FLinks.PathOf(dev_id);
  if (path.main_index < 0) {
    LogError(kRemoteDownloadUnit, "TimeRange_Remote_Export", "no link for device id = " + std::to_string(dev_id));
    return false;
  }
  const TDeviceID& d = *FLinks.Device(dev_id);
  const bool tcp = d.conn_type == R_KORVWORKER_TCP;
  // The logger the user chose: its own link (RS-485: line and slot), found by its device id.
  const TLinkEntry& e =
      *FLinks.At(tcp ? devices::TLinkKind::Tcp : devices::TLinkKind::Rs485, path.main_index);
  // The record is reset before the new fields are filled, so nothing of an earlier download is
  // kept.
  FState = TCurExportDlg{};
  FState.exp_state = EX_TIME;
  FState.exp_data_type = type;
  FState.exp_dev_id = dev_id;
  FState.exp_conn_type = d.conn_type;
  FState.serial = d.Serial;
  FState.link_uid = e.uid;
  FState.slot = path.sub_index;
  const TRequest_cmd cmd = type == T_ARCHIVE ? cmd_ARCHIVE_TIME : cmd_JOURNAL_TIME;
  // The id the range request returns becomes the generation that Deliver checks.
  FState.sessionID = e.link->SendRequestOfRange(cmd, path.sub_index);
  LogInfo(kRemoteDownloadUnit, "TimeRange_Remote_Export",
          std::string("Send request of range for ") + kNames[type] + " of " + (tcp ? "tcp" : "rs") +
              " device sernum = " + FState.serial);
  return true;
}

void TRemoteDownload::SetParams(const TDownloadParams& p) {
  if (FState.exp_state == EX_OFF) return;
  const bool archive = FState.exp_data_type == T_ARCHIVE;
  std::string summary = "ExportParams: ";
  if (archive) summary += "arch_store_id = " + std::to_string(p.arch_store_id) + " ";
  summary += "Time from " + std::to_string(p.time_from) + " to " + std::to_string(p.time_to);
  if (archive) summary += ", channels " + std::to_string(p.exp_ch.channels_count);
  LogInfo(kRemoteDownloadUnit, "SetExportParams", summary);
  FState.exp_state = EX_DATA;
  FState.temp_file_path = p.path;
  const TRequest_cmd cmd = archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START;
  if (devices::TDeviceLink* link = Link()) {
    link->SetWorkExpParams(p);
    // The data request returns a new generation, so late replies to the range request are dropped
    // from here on.
    FState.sessionID = link->SendRequestOfData(cmd);
    return;
  }
  LogError(kRemoteDownloadUnit, "SetExportParams", "the device's link is gone");
  // Without a link the error is posted rather than called, so the handler runs after SetParams
  // returns; it is matched by link only, not by generation.
  FPost([this, uid = FState.link_uid] {
    if (FState.exp_state == EX_OFF || FState.link_uid != uid) return;
    if (FHandlers.error) FHandlers.error("связь с прибором удалена");
  });
}

void TRemoteDownload::Close() {
  // A cancel is sent only in the data step; in the time step the state is just reset.
  if (FState.exp_state == EX_DATA) {
    const TRequest_cmd cmd =
        FState.exp_data_type == T_ARCHIVE ? cmd_ARCHIVE_CANCEL : cmd_JOURNAL_CANCEL;
    if (devices::TDeviceLink* link = Link()) link->SendCancelState(cmd);
  }
  FState = TCurExportDlg{};
}

}  // namespace workspace
