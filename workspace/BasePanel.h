#pragma once
// TBasePanel: the workspace root panel. Composes the panes' host (screens, pane settings
// dialog, frame timer), the device and link registry and the remote download, owns the
// subscription map; binds the links' events, routes live values to the panes and hands every
// link event to the user-interface thread.
//
// Threads: link, reader and timer threads only push values into the subscription map; every
// other effect of a link event is posted to platform::UiQueue as a copy (TLinkReport) and runs
// on the UI thread in order of arrival. A posted report finds its link again by id; a report
// for a link that was freed in between, or for a workspace that is gone, is dropped. Panes are
// refreshed by a frame timer on the UI thread: many replies give one refresh per pane per
// frame.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigWorkspace.h"
#include "live/DevSubscribeMap.h"
#include "recorder/LiveTap.h"
#include "workspace/LinkRegistry.h"
#include "workspace/PanesHost.h"
#include "workspace/RemoteDownload.h"
#include "workspace/RsRestoreQueue.h"

// What a link event carries to the UI thread: a copy, never a pointer into the link.
struct TLinkReport {
  int kind = 2;         // 2 Ethernet, 3 RS-485
  int link_index = -1;  // index among the links of its kind when it is handled
  int32_t dev_id = 0;   // 0 for a test link
  bool connected = false;
  bool reading = false;
  std::string serial;  // code page 1251, as the links and the device table hold it
  TDeviceInf inf{};
  std::string error;  // the link's error text at the time of the event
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

  TPaneScreen& Screen() { return FHost.Screen(); }
  TDevSubscribeMap& SubscribeMap() { return *FSubscribeMap; }

  // --- Screens ---
  int gCurScreenId() const { return FHost.Screen().gCurScreenId(); }
  void SetgCurScreenId(int id);
  int FScreenCount = 2;
  std::string FScreenNames = "ЭКРАН_1|";  // UTF-8
  // Name of screen id (1 and up), "" when there is none.
  std::string ScreenName(int id) const;
  void AddNewScreen();
  // One empty pane over the whole screen stays; the others go with their subscriptions.
  void ClearScreen(int id);
  void UpdateCurrentScreen() { FHost.UpdateCurrentScreen(); }
  void UpDateSize() { FHost.Screen().LayoutPanes(); }
  void ShowHideChildToolBar(bool state) { FHost.ShowHideChildToolBar(state); }
  void DoUndoCut() { FHost.Screen().UndoCut(); }
  bool FDesignModeTF() const { return FHost.Screen().DesignMode(); }
  void SetDesignMode(bool mode) { FHost.SetDesignMode(mode); }
  bool FReconfigureTF = false;
  void SetRePaint(bool on) { FHost.Screen().FRePaintTF = on; }

  // --- Devices ---
  int FcountOfAllDevice() const { return FLinks.DeviceCount(); }
  const std::vector<TDeviceID>& Devices() const { return FLinks.Devices(); }
  int TcpLinkCount() const { return FLinks.Count(devices::TLinkKind::Tcp); }
  TTCPThread* TcpLink(int index) const { return FLinks.Tcp(index); }
  int RsLinkCount() const { return FLinks.Count(devices::TLinkKind::Rs485); }
  TRS_Thread* RsLink(int index) const { return FLinks.Rs(index); }
  TDevIndexPath Get_Dev_ID(int32_t dev_id) const { return FLinks.PathOf(dev_id); }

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
  void requestRSDeviceInf(int link_index, uint8_t address, int16_t device_type, uint8_t baud_index);
  void CloseTestDevice(uint8_t port);
  void SaversSource(uint8_t port, int32_t period, const std::string& serial);
  bool CheckDevList() const { return !FLinks.HasRs485Device(); }
  void SetConnectionState(int32_t dev_id, bool state);
  void SetReadingState(int32_t dev_id, bool state);
  void ChangeTCPPeriod(int link_index, int32_t period);
  void UpdateDevSerial(int32_t dev_id, const std::string& serial);
  bool RemoveDev(int index);
  void GetDevItemUse(int32_t dev_id, TDevItemUse& use) const { FHost.GetDevItemUse(dev_id, use); }
  std::string FExceptionMsg;
  TDeviceInf FDeviceInf{};

  // --- Remote download with the logger of `dev_id` (its own link; RS-485: its own slot) ---
  // Asks for the time ranges; false (and nothing asked) when no link holds the device or a
  // download is open already.
  bool TimeRange_Remote_Export(int32_t dev_id, TDataType type) {
    return FRemote.Start(dev_id, type);
  }
  // Hands the user's choice to the link and asks for the data.
  void SetExportParams(const TDownloadParams& params) { FRemote.SetParams(params); }
  // Cancels a download under way and forgets it.
  void CloseRemoteExport() { FRemote.Close(); }
  TDownloadHandlers FDownload;
  const TCurExportDlg& ExportState() const { return FRemote.State(); }

  // --- Panes ---
  void SetSubscribe(TChildPanel* pane, std::span<TCycleBuff*> buffers, const std::string& src);
  void SetChannelSettingsForChPanel(TChildPanel* pane);
  void CallSettDlg(TChildPanel* pane) { FHost.CallSettDlg(pane); }
  TChildSettingsDlg* SettingsDialog() { return FHost.SettingsDialog(); }
  // The pane of slot 1 and up with this id, or nullptr.
  TChildPanel* PaneById(int pane_id) const { return FHost.PaneById(pane_id); }
  // Refreshes of a pane's widgets with live values since the workspace was made (by pane id).
  int64_t RefreshCount(int pane_id) const { return FHost.RefreshCount(pane_id); }
  int64_t FrameCount() const { return FHost.FrameCount(); }
  // Runs one frame now (tests): refreshes the panes whose devices reported since the last one.
  void RunFrame() { FHost.RunFrame(); }

  // --- Events towards the main window ---
  std::function<void(TChildPanel*)> FonSourceShow;
  TReportEvent FReciveDeviceInf, FReciveDevSettings, FReciveConnectionState, FReciveReadingState;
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
  int PaneSlotCount() const override { return FHost.Screen().SlotCount(); }
  void SimpleDestroyChildPanel(int index) override;
  void SetScreenCount(int count) override;
  void SetScreenNames(const std::string& names) override;
  void SetCurScreenId(int id) override { SetgCurScreenId(id); }
  void BuildPanelFromCfg(const TChildView& pane) override;
  void HideChildPanels() override { FHost.HideChildPanels(); }

  // Live recording: every value the links push into the subscription map also goes to
  // `recorder` (nullptr stops it; clear it before the recorder goes).
  void SetRecorder(recorder::TRecorder* recorder) { FRecordTap.SetRecorder(recorder); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Both kinds of link: each handler copies what it reports and posts it.
  void BindTcpLink(TTCPThread& link, uint64_t uid, bool live);
  void BindRsLink(TRS_Thread& link, uint64_t uid);
  // Posts `work` to the UI thread; it runs only while this workspace lives.
  void PostToUi(std::function<void(TBasePanel&)> work);
  // Posts a link's report: on the UI thread it takes the link's index there and goes to
  // `deliver`, or is dropped when the link was freed in between.
  void PostReport(uint64_t uid, TLinkReport report,
                  std::function<void(TBasePanel&, TLinkReport&)> deliver);
  TLinkReport TcpReport(const TTCPThread& link) const;
  void ValuesArrived(int32_t dev_id) { FHost.MarkDirty(dev_id); }
  void Gap(int32_t dev_id);
  void AppendDevice(const std::string& serial, TConnection_regim kind, int32_t period);
  void WorkspaceChanged() const;
  void ClearTestRSsource();
  void RestoreRsDevice(const TLinkReport& report);
  void RestoreProbeFailed(int link_index);
  // Adds the logger the probe slot of `link` describes, with `period` and `dev_id`; its slot
  // or -1.
  int AddProbedDevice(TRS_Thread& link, int32_t period, int16_t dev_id, const std::string& serial);

  TOptions FOptions;
  std::unique_ptr<TDevSubscribeMap> FSubscribeMap;
  recorder::TLiveTap FRecordTap;  // the values also go to a recorder while one is set
  workspace::TLinkRegistry FLinks;
  workspace::TPanesHost FHost;
  workspace::TRemoteDownload FRemote;
  workspace::TRsRestoreQueue FRsRestores;
  bool FSaveWithoutRs485 = false;
  // Table indexes of the devices a settings file gets, in table order.
  std::vector<int> SavedDeviceIndexes() const;
  // Posted work holds this; the destructor clears it so late work is dropped.
  std::shared_ptr<TBasePanel*> FAlive;
};
