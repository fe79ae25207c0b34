#pragma once
// TBasePanel: the workspace root panel. Owns the screens and panes (through TPaneScreen), the
// device table, every Ethernet and RS-485 link, and the subscription map; routes live values
// to the panes and hands every link event to the user-interface thread.
//
// Threads: link, reader and timer threads only push values into the subscription map; every
// other effect of a link event is posted to platform::UiQueue as a copy (TLinkReport) and runs
// on the UI thread in order of arrival. A posted report finds its link again by id; a report
// for a link that was freed in between, or for a workspace that is gone, is dropped. Panes are
// refreshed by a frame timer on the UI thread: many replies give one refresh per pane per
// frame.
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "recorder/LiveTap.h"
#include "live/DevSubscribeMap.h"
#include "live/DeviceRecords.h"
#include "devices/RSThread.h"
#include "devices/TCPThread.h"
#include "config/ConfigWorkspace.h"
#include "widgets/ChildSettingsDlg.h"
#include "workspace/PaneScreen.h"

// Device table entry.
struct TDeviceID {
  std::string Serial;  // at most 7 characters
  int16_t deviceID = 0;
  TConnection_regim conn_type = R_KORVWORKER_TCP;
  int32_t period = 0;
};

// Path of a device: Ethernet (link index, -1); RS-485 (link index, device slot); else (-1, 0).
struct TDevIndexPath {
  int main_index = -1;
  int sub_index = 0;
};

struct TDevItemUse {
  bool is_use = false;
  int32_t screen_count = 0;
  int32_t panel_count = 0;
  int32_t item_count = 0;
};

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

// What a link event carries to the UI thread: a copy, never a pointer into the link.
struct TLinkReport {
  int kind = 2;              // 2 Ethernet, 3 RS-485
  int link_index = -1;       // index in tcpSource / rsSource when the report is handled
  int32_t dev_id = 0;        // 0 for a test link
  bool connected = false;
  bool reading = false;
  std::string serial;        // code page 1251, as the links and the device table hold it
  TDeviceInf inf{};
  std::string error;         // the link's error text at the time of the event
};

class TBasePanel : public QWidget, public TConfigWorkspace {
 public:
  using TReportEvent = std::function<void(const TLinkReport&)>;

  // Timings for the links it creates (tests shorten them) and the frame period.
  struct TOptions {
    TTcpLinkTimings tcp_timings{};
    TRSLinkTimes rs_times{};
    TDownloadTimes download_times{};  // of every link's downloads
    int frame_ms = 40;
  };

  TBasePanel(QWidget* owner, int first_image, const TImageList& images);
  TBasePanel(QWidget* owner, int first_image, const TImageList& images, TOptions options);
  ~TBasePanel() override;

  TPaneScreen& Screen() { return *FScreen; }
  TDevSubscribeMap& SubscribeMap() { return *FSubscribeMap; }

  // --- Screens ---
  int gCurScreenId() const { return FScreen->gCurScreenId(); }
  void SetgCurScreenId(int id);
  int FScreenCount = 2;
  std::string FScreenNames = "ЭКРАН_1|";  // UTF-8
  // Name of screen id (1 and up), "" when there is none.
  std::string ScreenName(int id) const;
  void AddNewScreen();
  // One empty pane over the whole screen stays; the others go with their subscriptions.
  void ClearScreen(int id);
  void UpdateCurrentScreen();
  void UpDateSize() { FScreen->LayoutPanes(); }
  void ShowHideChildToolBar(bool state);
  void DoUndoCut() { FScreen->UndoCut(); }
  bool FDesignModeTF() const { return FScreen->DesignMode(); }
  void SetDesignMode(bool mode);
  bool FReconfigureTF = false;
  void SetRePaint(bool on) { FScreen->FRePaintTF = on; }

  // --- Devices ---
  int FcountOfAllDevice() const { return static_cast<int>(AllDevice.size()); }
  const std::vector<TDeviceID>& Devices() const { return AllDevice; }
  int TcpLinkCount() const { return static_cast<int>(tcpSource.size()); }
  TTCPThread* TcpLink(int index) const;
  int RsLinkCount() const { return static_cast<int>(rsSource.size()); }
  TRS_Thread* RsLink(int index) const;
  TDevIndexPath Get_Dev_ID(int32_t dev_id) const;

  void TestTCPSource(const std::string& host, uint16_t port);
  void AddtcpSource(const std::string& host, uint16_t port, const std::string& serial,
                    int32_t period);
  // Creates, registers and starts a link restored from a settings file; returns the device id.
  int AddTCPFromConfig(const std::string& host, uint16_t port, const std::string& serial,
                       int32_t period, bool auto_connect);
  void AcceptDevFromConfig(int32_t dev_id);
  // A device record of a settings file: an Ethernet link is created and started; any other
  // kind is an RS-485 logger of the own protocol: its table entry is made at once and its
  // description asked for; when that arrives (DeviceInfArrived) the logger is added to its
  // line with the record's period and polled. False (logged) when the port cannot be opened.
  bool AddDevFromConfig(const TConnectionUnit& unit);
  // A description arrived. From a restored or reconnected Ethernet logger: the table takes its
  // serial number and the link is asked for the configuration. From an RS-485 logger of a
  // settings file: it is registered on its line and polled.
  void DeviceInfArrived(const TLinkReport& report);
  // Starts polling the device's link with its own period (the settings arrived).
  void StartDevReading(int32_t dev_id);
  // RS-485: `device_path` replaces the port table's lookup (tests, pseudo-terminals).
  int Add_rsSource(uint8_t port, uint8_t baud_index, const std::string& device_path = {});
  void requestRSDeviceInf(int link_index, uint8_t address, int16_t device_type,
                          uint8_t baud_index);
  void CloseTestDevice(uint8_t port);
  void SaversSource(uint8_t port, int32_t period, const std::string& serial);
  bool CheckDevList() const;
  void SetConnectionState(int32_t dev_id, bool state);
  void SetReadingState(int32_t dev_id, bool state);
  void ChangeTCPPeriod(int link_index, int32_t period);
  void UpdateDevSerial(int32_t dev_id, const std::string& serial);
  bool RemoveDev(int index);
  void GetDevItemUse(int32_t dev_id, TDevItemUse& use) const;
  std::string FExceptionMsg;
  TDeviceInf FDeviceInf{};

  // --- Remote download with the logger of `dev_id` (its own link; RS-485: its own slot) ---
  // Asks for the time ranges; false (and nothing asked) when no link holds the device or a
  // download is open already.
  bool TimeRange_Remote_Export(int32_t dev_id, TDataType type);
  // Hands the user's choice to the link and asks for the data.
  void SetExportParams(const TDownloadParams& params);
  // Cancels a download under way and forgets it.
  void CloseRemoteExport();
  TDownloadHandlers FDownload;
  const TCurExportDlg& ExportState() const { return FExpDlg; }

  // --- Panes ---
  void SetSubscribe(TChildPanel* pane, std::span<TCycleBuff*> buffers, const std::string& src);
  void SetChannelSettingsForChPanel(TChildPanel* pane);
  void CallSettDlg(TChildPanel* pane);
  TChildSettingsDlg* SettingsDialog() { return SettChDlg.get(); }
  // The pane of slot 1 and up with this id, or nullptr.
  TChildPanel* PaneById(int pane_id) const;
  // Refreshes of a pane's widgets with live values since the workspace was made (by pane id).
  int64_t RefreshCount(int pane_id) const;
  int64_t FrameCount() const { return FFrames; }
  // Runs one frame now (tests): refreshes the panes whose devices reported since the last one.
  void RunFrame();

  // --- Events towards the main window ---
  std::function<void(TChildPanel*)> FonSourceShow;
  TReportEvent FReciveDeviceInf, FReciveDevSettings, FReciveConnectionState,
      FReciveReadingState;
  // An RS-485 probe (requestRSDeviceInf) got no answer or a damaged configuration: a failed
  // test; the report's error holds the link's text. FReciveDeviceInf (kind 3, id 0) reports
  // a probe that answered, once its configuration has been applied.
  TReportEvent FProbeFailed;
  std::function<void()> FChangeScreen, FCanUndoCut, FWorkspaceChanged;

  // --- TConfigWorkspace ---
  // While on, the workspace shows the configurator itself without its RS-485 loggers, which a
  // settings file does not keep: their records are left out, and the panes' source lines lose
  // their entries, the later devices numbered down so that every entry still names its
  // logger. Off: every device is written as it is.
  void SetSaveWithoutRs485(bool on) { FSaveWithoutRs485 = on; }
  int DeviceCount() const override;
  bool CollectDeviceInfo(TConnectionUnit& unit, int index) override;
  bool GetChildPaneDescription(TChildView& pane, int index) override;
  std::string ScreenNames() const override { return FScreenNames; }
  int PaneSlotCount() const override { return FScreen->SlotCount(); }
  void SimpleDestroyChildPanel(int index) override;
  void SetScreenCount(int count) override;
  void SetScreenNames(const std::string& names) override;
  void SetCurScreenId(int id) override { SetgCurScreenId(id); }
  void BuildPanelFromCfg(const TChildView& pane) override;
  void HideChildPanels() override;

  // Live recording: every value the links push into the subscription map also goes to
  // `recorder` (nullptr stops it; clear it before the recorder goes).
  void SetRecorder(recorder::TRecorder* recorder) { FRecordTap.SetRecorder(recorder); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TcpEntry;  // a link with the id the UI thread knows it by
  void BindTcpLink(TTCPThread& link, uint64_t uid, bool live);
  void BindRsLink(TRS_Thread& link, uint64_t uid);
  template <typename TLink>
  void BindDownloadEvents(TLink& link, uint64_t uid);
  TTCPThread* ExportTcpLink() const;
  TRS_Thread* ExportRsLink() const;
  // Posts `work` to the UI thread; it runs only while this workspace lives.
  void PostToUi(std::function<void(TBasePanel&)> work);
  int TcpIndexByUid(uint64_t uid) const;
  int RsIndexByUid(uint64_t uid) const;
  TLinkReport TcpReport(const TTCPThread& link) const;
  void ValuesArrived(int32_t dev_id);
  void Gap(int32_t dev_id);
  void AppendDevice(const std::string& serial, TConnection_regim kind, int32_t period);
  void ClearTestRSsource();
  void RestoreRsDevice(const TLinkReport& report);
  void RestoreProbeFailed(int link_index);
  // Adds the logger the probe slot of `link` describes, with `period` and `dev_id`; its slot
  // or -1.
  int AddProbedDevice(TRS_Thread& link, int32_t period, int16_t dev_id, const std::string& serial);
  // Clears the subscription map and lets every pane subscribe again.
  void Resubscribe();

  std::unique_ptr<TDevSubscribeMap> FSubscribeMap;
  recorder::TLiveTap FRecordTap;  // the values also go to a recorder while one is set
  TPaneScreen* FScreen = nullptr;  // child widget
  std::unique_ptr<TChildSettingsDlg> SettChDlg;
  int Sett_ChP_Id = -1;               // the id of the pane the settings dialog edits
  std::vector<int> FSettRemovedDevs;  // devices removed since it opened, in order
  TOptions FOptions;

  struct TcpEntry {
    std::unique_ptr<TTCPThread> link;
    uint64_t uid = 0;
  };
  struct RsEntry {
    std::unique_ptr<TRS_Thread> link;
    uint64_t uid = 0;
  };
  std::vector<TcpEntry> tcpSource;
  std::vector<RsEntry> rsSource;
  uint64_t FNextUid = 1;
  std::vector<TDeviceID> AllDevice;
  // RS-485 loggers of a settings file waiting for their description, in file order.
  struct TRsRestore {
    uint64_t link_uid = 0;
    uint8_t address = 0;
    uint8_t baud = 0;
    int16_t dev_id = 0;
    int32_t period = 0;
  };
  std::vector<TRsRestore> FRsRestores;
  bool FSaveWithoutRs485 = false;
  // Table indexes of the devices a settings file gets, in table order.
  std::vector<int> SavedDeviceIndexes() const;
  TCurExportDlg FExpDlg;

  // Frame: devices that reported since the last frame, refreshes per pane id.
  QTimer FFrameTimer;
  std::set<int32_t> FDirtyDevices;
  std::vector<int64_t> FRefreshes;
  int64_t FFrames = 0;
  // Posted work holds this; the destructor clears it so late work is dropped.
  std::shared_ptr<TBasePanel*> FAlive;
};
