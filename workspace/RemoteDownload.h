#pragma once
// The remote download of an archive or journal from one logger, driven from the window: finds
// the logger's link (RS-485: its slot too), asks for ranges and data and cancels, and lets
// through to the window only the events of the link carrying the open download and of the
// step it asked for last.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "devices/DownloadSession.h"
#include "devices/DownloadTypes.h"
#include "workspace/LinkRegistry.h"

enum TExportSteps : uint8_t { EX_OFF = 0, EX_TIME, EX_DATA, EX_CONVERT, EX_FIN };
enum TDataType : uint8_t { T_EMPTYDLG = 0, T_ARCHIVE = 1, T_JOURNALE = 2 };

struct TCurExportDlg {
  TExportSteps exp_state = EX_OFF;
  TDataType exp_data_type = T_EMPTYDLG;
  TConnection_regim exp_conn_type = R_KORVWORKER_TCP;
  int32_t exp_dev_id = 0;
  std::string temp_file_path;
  uint32_t sessionID = 0;  // generation of the link step under way; other events are dropped
  std::string serial;
  uint64_t link_uid = 0;  // the link that carries the download (0: none found)
  int slot = -1;          // RS-485: the logger's slot on that link
};

// The download events of the link in use, on the user-interface thread; events of a link
// that is not downloading, or that arrive after the download was closed, are dropped.
struct TDownloadHandlers {
  std::function<void(const TArch_time_ranges&)> ranges;
  std::function<void(TTime_Interval)> range;
  std::function<void(const std::string&)> error;
  std::function<void(int32_t)> progress;
  std::function<void(const std::string&)> caption;
  std::function<void()> file;
};

namespace workspace {

class TRemoteDownload {
 public:
  // Runs work on the user-interface thread, and only while the workspace lives.
  using TPost = std::function<void(std::function<void()>)>;

  TRemoteDownload(const TLinkRegistry& links, TDownloadHandlers& handlers, TDownloadTimes times,
                  TPost post);

  // Gives a new link the download timings and hands its download events to the window.
  template <typename TLink>
  void Bind(TLink& link, uint64_t uid);

  // Asks the logger of `dev_id` for its time ranges; false (and nothing asked) when no link
  // holds the device or a download is open already.
  bool Start(int32_t dev_id, TDataType type);
  // Hands the user's choice to the link and asks for the data.
  void SetParams(const TDownloadParams& params);
  // Cancels a download under way and forgets it.
  void Close();
  const TCurExportDlg& State() const { return FState; }

 private:
  using TWork = std::function<void(TDownloadHandlers&)>;
  // Link thread: posts `work` to run for the step `gen` of the download on link `uid`.
  void Deliver(uint64_t uid, uint32_t gen, TWork work);
  void Failed(uint64_t uid, uint32_t gen, const std::string& why);
  devices::TDeviceLink* Link() const { return FLinks.ByUid(FState.link_uid); }

  const TLinkRegistry& FLinks;
  TDownloadHandlers& FHandlers;
  TDownloadTimes FTimes;
  TPost FPost;
  TCurExportDlg FState;
};

template <typename TLink>
void TRemoteDownload::Bind(TLink& link, uint64_t uid) {
  link.SetDownloadTimes(FTimes);
  link.FonReciveRanges = [this, uid](TLink*, uint32_t gen, const TArch_time_ranges* ranges) {
    if (!ranges) return;
    TArch_time_ranges copy = *ranges;
    copy.range_count = std::clamp(copy.range_count, 0, kMaxArchRanges);
    Deliver(uid, gen, [copy](TDownloadHandlers& h) {
      if (h.ranges) h.ranges(copy);
    });
  };
  link.FonReciveRange = [this, uid](TLink*, uint32_t gen, TTime_Interval range) {
    Deliver(uid, gen, [range](TDownloadHandlers& h) {
      if (h.range) h.range(range);
    });
  };
  link.FonReciveError = [this, uid](TLink*, uint32_t gen, TReciveErrorCod, std::string why) {
    Failed(uid, gen, why);
  };
  link.FonReciveProgress = [this, uid](TLink*, uint32_t gen, int32_t value) {
    Deliver(uid, gen, [value](TDownloadHandlers& h) {
      if (h.progress) h.progress(value);
    });
  };
  link.FonCaptionProgress = [this, uid](TLink*, uint32_t gen, std::string text) {
    Deliver(uid, gen, [text](TDownloadHandlers& h) {
      if (h.caption) h.caption(text);
    });
  };
  link.FonReciveFile = [this, uid](TLink*, uint32_t gen) {
    Deliver(uid, gen, [](TDownloadHandlers& h) {
      if (h.file) h.file();
    });
  };
}

}  // namespace workspace
