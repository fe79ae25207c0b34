#include "workspace/BasePanel.h"

#include <QResizeEvent>

#include <algorithm>
#include <exception>

#include "platform/UiQueue.h"
#include "helpers/Addresses.h"
#include "logging/logger_unit.h"
#include "widgets/PaneSource.h"

namespace {
constexpr std::string_view kUnit = "BasePanel";
constexpr size_t kSerialMax = 7;

// A gap period for a polling period: one fifth more, integer arithmetic.
int32_t GapPeriod(int32_t period) { return period + period / 5; }

// Runs `work` and logs what it throws: nothing leaves a handler or crosses a thread.
template <typename F>
void Guarded(std::string_view routine, F&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    LogError(kUnit, routine, std::string("unexpected error: ") + e.what());
  } catch (...) {
    LogError(kUnit, routine, "unexpected error");
  }
}
}  // namespace

TBasePanel::TBasePanel(QWidget* owner, int first_image, const TImageList& images)
    : TBasePanel(owner, first_image, images, TOptions{}) {}

TBasePanel::TBasePanel(QWidget* owner, int first_image, const TImageList& images,
                       TOptions options)
    : QWidget(owner),
      FSubscribeMap(std::make_unique<TDevSubscribeMap>()),
      FOptions(options),
      FAlive(std::make_shared<TBasePanel*>(this)) {
  FSubscribeMap->FGapEvent = [this](TDevSubscribeMap*, int32_t dev_id) {
    // Timer thread: only the hand-over happens here.
    PostToUi([dev_id](TBasePanel& bp) { bp.Gap(dev_id); });
  };
  FSubscribeMap->FAskPeriod = [this](TDevSubscribeMap* map, int32_t key, int32_t dev_id) {
    // Raised on the subscribing (UI) thread.
    for (const TDeviceID& d : AllDevice)
      if (d.deviceID == dev_id) map->SetDevPeriod(key, GapPeriod(d.period));
  };

  FScreen = new TPaneScreen(this, images, first_image);
  FScreen->PaneSourceShow = [this](TChildPanel* p) {
    if (FonSourceShow) FonSourceShow(p);
  };
  FScreen->PaneCallSettDlg = [this](TChildPanel* p) { CallSettDlg(p); };
  FScreen->PaneAskChannelsSettings = [this](TChildPanel* p) { SetChannelSettingsForChPanel(p); };
  FScreen->PaneAskForSrcPtr = [this](TChildPanel* p, std::span<TCycleBuff*> b,
                                     const std::string& s) { SetSubscribe(p, b, s); };
  FScreen->FCanUndoCut = [this] {
    if (FCanUndoCut) FCanUndoCut();
    if (FWorkspaceChanged) FWorkspaceChanged();
  };
  FScreen->FChangeScreen = [this] {
    if (FChangeScreen) FChangeScreen();
  };
  FScreen->AddScreenPane(1);
  FScreen->SetCurrentScreen(1);

  FFrameTimer.setInterval(std::max(1, FOptions.frame_ms));
  QObject::connect(&FFrameTimer, &QTimer::timeout, this, [this] { RunFrame(); });
  FFrameTimer.start();
}

TBasePanel::~TBasePanel() {
  // Work posted by the links from now on finds no workspace.
  FAlive.reset();
  FFrameTimer.stop();
  SettChDlg.reset();
  delete FScreen;  // the panes, before the buffers they read
  FScreen = nullptr;
  rsSource.clear();
  tcpSource.clear();  // each link waits for its handler under way
  FSubscribeMap.reset();
}

void TBasePanel::resizeEvent(QResizeEvent* event) {
  FScreen->setGeometry(0, 0, event->size().width(), event->size().height());
}

void TBasePanel::PostToUi(std::function<void(TBasePanel&)> work) {
  std::weak_ptr<TBasePanel*> alive = FAlive;
  platform::UiQueue::Instance().Post([alive, work = std::move(work)] {
    const auto panel = alive.lock();
    if (!panel || *panel == nullptr) return;
    Guarded("UiTask", [&] { work(**panel); });
  });
}

// --- Screens ---

void TBasePanel::SetgCurScreenId(int id) { FScreen->SetCurrentScreen(id); }

std::string TBasePanel::ScreenName(int id) const {
  if (id < 1) return {};
  size_t start = 0;
  for (int i = 1; start <= FScreenNames.size(); ++i) {
    size_t end = FScreenNames.find('|', start);
    if (end == std::string::npos) end = FScreenNames.size();
    if (i == id) return FScreenNames.substr(start, end - start);
    start = end + 1;
  }
  return {};
}

void TBasePanel::AddNewScreen() {
  const int id = FScreenCount;
  ++FScreenCount;
  FScreenNames += "ЭКРАН_" + std::to_string(id) + "|";
  FScreen->AddScreenPane(id);
  FScreen->SetCurrentScreen(id);
  if (FWorkspaceChanged) FWorkspaceChanged();
}

void TBasePanel::ClearScreen(int id) {
  if (id < 1 || id >= FScreenCount) return;
  FReconfigureTF = true;
  FScreen->ClearScreen(id);
  // The buffers only the removed panes (and the reset one) read go with the map's contents.
  Resubscribe();
  FReconfigureTF = false;
  if (FWorkspaceChanged) FWorkspaceChanged();
}

void TBasePanel::Resubscribe() {
  FSubscribeMap->ClearSubscribeMap();
  // Every pane takes new buffers: the old ones are gone with the map's contents.
  for (int s = 0; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s)) p->AddSource(p->gStrSRC);
}

void TBasePanel::UpdateCurrentScreen() {
  const int cur = gCurScreenId();
  for (int s = 0; s < FScreen->SlotCount(); ++s) {
    TChildPanel* p = FScreen->Pane(s);
    if (!p || p->gScreenId != cur) continue;
    p->gWidgetCreateTF = false;
    p->CreateWidgets();
  }
  FScreen->LayoutPanes();
}

void TBasePanel::ShowHideChildToolBar(bool state) {
  const int cur = gCurScreenId();
  for (int s = 0; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s); p && p->gScreenId == cur) p->set_gToolBarShow(state);
}

void TBasePanel::SetDesignMode(bool mode) {
  FScreen->DesignModeOn(mode);
  FDirtyDevices.clear();
}

void TBasePanel::HideChildPanels() {
  for (int s = 1; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s)) p->hide();
}

// --- Live values ---

void TBasePanel::ValuesArrived(int32_t dev_id) { FDirtyDevices.insert(dev_id); }

void TBasePanel::Gap(int32_t dev_id) {
  if (FReconfigureTF) return;
  FDirtyDevices.insert(dev_id);
}

void TBasePanel::RunFrame() {
  if (FDirtyDevices.empty()) return;
  std::set<int32_t> dirty;
  dirty.swap(FDirtyDevices);
  if (FDesignModeTF()) return;  // design mode: values stay as they are
  ++FFrames;
  const int cur = gCurScreenId();
  for (int s = 0; s < FScreen->SlotCount(); ++s) {
    TChildPanel* p = FScreen->Pane(s);
    if (!p || p->gScreenId != cur) continue;
    const bool uses = std::any_of(dirty.begin(), dirty.end(),
                                  [p](int32_t dev) { return p->HasDevId(dev); });
    if (!uses) continue;
    p->UpdateValueForWidgets();
    if (p->panelID >= 0) {
      if (static_cast<size_t>(p->panelID) >= FRefreshes.size())
        FRefreshes.resize(static_cast<size_t>(p->panelID) + 1, 0);
      ++FRefreshes[static_cast<size_t>(p->panelID)];
    }
  }
}

int64_t TBasePanel::RefreshCount(int pane_id) const {
  if (pane_id < 0 || static_cast<size_t>(pane_id) >= FRefreshes.size()) return 0;
  return FRefreshes[static_cast<size_t>(pane_id)];
}

void TBasePanel::SetSubscribe(TChildPanel*, std::span<TCycleBuff*> buffers,
                              const std::string& src) {
  if (!FSubscribeMap) {
    LogError(kUnit, "SetSubscribe", "not Assigned FSubscribeMap");
    return;
  }
  FSubscribeMap->GetSubscribePtr(buffers, src);
}

void TBasePanel::SetChannelSettingsForChPanel(TChildPanel* pane) {
  for (TChanInf& c : pane->Channels()) {
    if (c.ChanID < 0 || c.ChanID >= kChannelCount) continue;
    const TDevIndexPath path = Get_Dev_ID(c.DeviceID);
    if (path.main_index < 0) continue;
    const auto ch = static_cast<size_t>(c.ChanID);
    if (path.sub_index < 0) {
      const TTCPThread* link = TcpLink(path.main_index);
      // Until the logger sent its configuration the pane keeps its own defaults.
      if (link && link->HasChannSett()) c.ChanSettings = link->CopyChannelSettings()[ch];
    } else if (TRS_Thread* link = RsLink(path.main_index)) {
      if (const TDevRS485* dev = link->Device(path.sub_index)) {
        auto lock = link->LockValues();
        c.ChanSettings = dev->gChanSett[ch];
      }
    }
  }
}

// --- Pane settings dialog ---

void TBasePanel::CallSettDlg(TChildPanel* pane) {
  SettChDlg.reset();
  if (FScreen->SlotOf(pane) < 0) return;
  // The pane is named by its id: slots move when panes or screens go while the dialog is open.
  Sett_ChP_Id = pane->panelID;
  TChildPanelSettings sett;
  sett.caption = pane->gPanelCaption.left(TChildPanelSettings::kCaptionMax);
  // Whole: a cut could end inside an entry and name another channel.
  sett.source = QString::fromStdString(pane->gChannelsSrc());
  SettChDlg = std::make_unique<TChildSettingsDlg>(this, FScreen->Images(), pane->gChartDCPos,
                                                  pane->gChannelNames(), sett);
  // The whole line the pane would hold must fit its record, its other entries included.
  SettChDlg->gSourceFits = [this, id = pane->panelID](const QString& source) {
    const TChildPanel* p = PaneById(id);
    const std::string line = p ? p->gStrSRC : std::string();
    return TPaneSource::FitsAsStored(TPaneSource::ReplaceAnalog(line, source.toStdString()));
  };
  FSettRemovedDevs.clear();
  // At 100, 100, moved up or left as far as needed for its buttons to stay in the workspace.
  SettChDlg->move(std::clamp(100, 0, std::max(0, width() - SettChDlg->width())),
                  std::clamp(100, 0, std::max(0, height() - SettChDlg->height())));
  SettChDlg->show();
  SettChDlg->raise();
  const auto close = [this] {
    // The dialog is freed after its own handler returned.
    if (SettChDlg) SettChDlg.release()->deleteLater();
    Sett_ChP_Id = -1;
  };
  SettChDlg->onClosePanel = [close](TChildSettingsDlg*) { close(); };
  SettChDlg->onApply = [this, close, old = sett](TChildSettingsDlg* dlg) {
    TChildPanel* p = PaneById(Sett_ChP_Id);
    if (!p) LogWarning(kUnit, "CallSettDlg", "the pane is gone: the settings are dropped");
    if (p) {
      const bool was_design = FDesignModeTF();
      SetDesignMode(true);
      const TChildPanelSettings& now = dlg->gSettings();
      p->gPanelCaption = now.caption;
      // Devices removed while the dialog was open: its entries are numbered as the pane's are.
      std::string source = now.source.toStdString(), was = old.source.toStdString();
      for (int dev : FSettRemovedDevs) {
        source = TPaneSource::RemoveDevice(source, dev);
        was = TPaneSource::RemoveDevice(was, dev);
      }
      if (source != was || dlg->gDCPos() != p->gChartDCPos) {
        p->gChartDCPos = dlg->gDCPos();
        p->set_gChannelsSrc(source);
        p->AddSource(p->gStrSRC);
      }
      // The mode the user was in comes back (the dialog is opened in design mode).
      SetDesignMode(was_design);
      if (FWorkspaceChanged) FWorkspaceChanged();
    }
    close();
  };
}

TChildPanel* TBasePanel::PaneById(int pane_id) const {
  if (pane_id < 1) return nullptr;
  for (int s = 1; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s); p && p->panelID == pane_id) return p;
  return nullptr;
}

// --- Devices ---

TTCPThread* TBasePanel::TcpLink(int index) const {
  if (index < 0 || index >= TcpLinkCount()) return nullptr;
  return tcpSource[static_cast<size_t>(index)].link.get();
}

TRS_Thread* TBasePanel::RsLink(int index) const {
  if (index < 0 || index >= RsLinkCount()) return nullptr;
  return rsSource[static_cast<size_t>(index)].link.get();
}

int TBasePanel::TcpIndexByUid(uint64_t uid) const {
  for (size_t i = 0; i < tcpSource.size(); ++i)
    if (tcpSource[i].uid == uid) return static_cast<int>(i);
  return -1;
}

int TBasePanel::RsIndexByUid(uint64_t uid) const {
  for (size_t i = 0; i < rsSource.size(); ++i)
    if (rsSource[i].uid == uid) return static_cast<int>(i);
  return -1;
}

TDevIndexPath TBasePanel::Get_Dev_ID(int32_t dev_id) const {
  if (dev_id < 1 || dev_id > FcountOfAllDevice()) return {};
  const TDeviceID& d = AllDevice[static_cast<size_t>(dev_id - 1)];
  if (d.conn_type == R_KORVWORKER_TCP) {
    for (int i = 0; i < TcpLinkCount(); ++i)
      if (tcpSource[static_cast<size_t>(i)].link->DeviceID() == dev_id) return {i, -1};
  } else if (d.conn_type == R_KORVWORKER_485) {
    for (int i = 0; i < RsLinkCount(); ++i) {
      TRS_Thread& link = *rsSource[static_cast<size_t>(i)].link;
      for (int s = 1; s < link.CountOfDevice(); ++s)
        if (const TDevRS485* dev = link.Device(s); dev && dev->FDeviceID == dev_id) return {i, s};
    }
  }
  return {};
}

TLinkReport TBasePanel::TcpReport(const TTCPThread& link) const {
  TLinkReport r;
  r.kind = 2;
  r.dev_id = link.DeviceID();
  r.connected = link.ConnectionTF();
  r.reading = link.ReadingTF();
  r.serial = link.Serial();
  r.inf = link.DeviceInf();
  r.error = link.ExceptionMsg();
  return r;
}

template <typename TLink>
void TBasePanel::BindDownloadEvents(TLink& link, uint64_t uid) {
  link.SetDownloadTimes(FOptions.download_times);
  // Copies go to the user-interface thread; only the download's own link, and there only the
  // step under way (an earlier download's late events carry an earlier generation), is heard.
  const auto post = [this, uid](uint32_t gen, std::function<void(TDownloadHandlers&)> work) {
    PostToUi([uid, gen, work = std::move(work)](TBasePanel& bp) {
      if (bp.FExpDlg.exp_state == EX_OFF || bp.FExpDlg.link_uid != uid) return;
      if (bp.FExpDlg.sessionID != gen) return;
      work(bp.FDownload);
    });
  };
  link.FonReciveRanges = [post](TLink*, uint32_t gen, const TArch_time_ranges* ranges) {
    if (!ranges) return;
    TArch_time_ranges copy = *ranges;
    copy.range_count = std::clamp(copy.range_count, 0, kMaxArchRanges);
    post(gen, [copy](TDownloadHandlers& h) { if (h.ranges) h.ranges(copy); });
  };
  link.FonReciveRange = [post](TLink*, uint32_t gen, TTime_Interval range) {
    post(gen, [range](TDownloadHandlers& h) { if (h.range) h.range(range); });
  };
  link.FonReciveError = [post](TLink*, uint32_t gen, TReciveErrorCod, std::string why) {
    LogError(kUnit, "FonReciveError", "download: " + why);
    post(gen, [why](TDownloadHandlers& h) { if (h.error) h.error(why); });
  };
  link.FonReciveProgress = [post](TLink*, uint32_t gen, int32_t value) {
    post(gen, [value](TDownloadHandlers& h) { if (h.progress) h.progress(value); });
  };
  link.FonCaptionProgress = [post](TLink*, uint32_t gen, std::string text) {
    post(gen, [text](TDownloadHandlers& h) { if (h.caption) h.caption(text); });
  };
  link.FonReciveFile = [post](TLink*, uint32_t gen) {
    post(gen, [](TDownloadHandlers& h) { if (h.file) h.file(); });
  };
}

void TBasePanel::BindTcpLink(TTCPThread& link, uint64_t uid, bool live) {
  // Each handler copies what it reports and posts it; the UI finds the link again by uid.
  const auto post = [this, uid](TLinkReport r, TReportEvent TBasePanel::*event, bool error) {
    PostToUi([uid, r = std::move(r), event, error](TBasePanel& bp) mutable {
      r.link_index = bp.TcpIndexByUid(uid);
      if (r.link_index < 0) return;  // freed in between
      // A removal in between renumbers the devices: the id is the link's own now.
      r.dev_id = bp.tcpSource[static_cast<size_t>(r.link_index)].link->DeviceID();
      if (error && !r.error.empty()) bp.FExceptionMsg = r.error;
      if (bp.*event) (bp.*event)(r);
    });
  };
  link.FonReadDeviceInfo = [this, post](TTCPThread* l) {
    Guarded("FonReadDeviceInf", [&] { post(TcpReport(*l), &TBasePanel::FReciveDeviceInf, false); });
  };
  link.FonGetSettings = [this, post](TTCPThread* l) {
    Guarded("FonGetSettings", [&] { post(TcpReport(*l), &TBasePanel::FReciveDevSettings, false); });
  };
  link.FonConnectionState = [this, post](TTCPThread* l) {
    Guarded("FonConnectionState",
            [&] { post(TcpReport(*l), &TBasePanel::FReciveConnectionState, true); });
  };
  if (!live) return;
  BindDownloadEvents(link, uid);
  link.FonReadingState = [this, post](TTCPThread* l) {
    Guarded("FonReadingState", [&] { post(TcpReport(*l), &TBasePanel::FReciveReadingState, false); });
  };
  link.FonGetNewValue = [this](TTCPThread* l) {
    Guarded("FonGetNewValue", [&] {
      const int32_t dev = l->DeviceID();
      if (dev < 1) return;
      // The only work on the link's thread: the values go into the ring buffers.
      FSubscribeMap->PushData(dev, l->Pointers());
      if (FRecordTap.Active())
        FRecordTap.Values(l->Serial(), l->Period(), l->CopyChannelSettings(),
                          l->CountDiscreteOut(), l->Pointers());
      PostToUi([dev](TBasePanel& bp) { bp.ValuesArrived(dev); });
    });
  };
}

void TBasePanel::AppendDevice(const std::string& serial, TConnection_regim kind, int32_t period) {
  TDeviceID d;
  d.Serial = serial.substr(0, kSerialMax);
  d.deviceID = static_cast<int16_t>(AllDevice.size() + 1);
  d.conn_type = kind;
  d.period = period;
  AllDevice.push_back(d);
  if (FWorkspaceChanged) FWorkspaceChanged();
}

void TBasePanel::TestTCPSource(const std::string& host, uint16_t port) {
  if (!tcpSource.empty() && !tcpSource.back().link->InUse()) tcpSource.pop_back();
  TcpEntry e;
  e.uid = FNextUid++;
  e.link = std::make_unique<TTCPThread>(this, port, host, FOptions.tcp_timings);
  BindTcpLink(*e.link, e.uid, false);
  TTCPThread& link = *e.link;
  tcpSource.push_back(std::move(e));
  link.SendState(110);  // starts the link
}

void TBasePanel::AddtcpSource(const std::string& host, uint16_t port, const std::string& serial,
                              int32_t period) {
  if (tcpSource.empty() || tcpSource.back().link->InUse()) {
    LogError(kUnit, "AddtcpSource", "no tested link for " + host + ":" + std::to_string(port));
    return;
  }
  AppendDevice(serial, R_KORVWORKER_TCP, period);
  TcpEntry& e = tcpSource.back();
  e.link->SetPeriod(period);
  e.link->SetDeviceID(FcountOfAllDevice());
  e.link->SetInUse(true);
  BindTcpLink(*e.link, e.uid, true);
  e.link->SendState(20);
}

int TBasePanel::AddTCPFromConfig(const std::string& host, uint16_t port, const std::string& serial,
                                 int32_t period, bool auto_connect) {
  LogInfo(kUnit, "AddTCPFromConfig", "Connect to " + host);
  TcpEntry e;
  e.uid = FNextUid++;
  e.link = std::make_unique<TTCPThread>(this, auto_connect, port, host, FOptions.tcp_timings);
  AppendDevice(serial, R_KORVWORKER_TCP, period);
  e.link->SetPeriod(period);
  e.link->SetDeviceID(FcountOfAllDevice());
  e.link->SetInUse(true);
  BindTcpLink(*e.link, e.uid, true);
  TTCPThread& link = *e.link;
  tcpSource.push_back(std::move(e));
  if (link.ConnectionTF()) {
    link.SendState(110);
  } else if (FReciveConnectionState) {
    TLinkReport r = TcpReport(link);
    r.link_index = TcpLinkCount() - 1;
    FReciveConnectionState(r);
  }
  // The link connects only now, with every handler bound.
  link.Start();
  return FcountOfAllDevice();
}

void TBasePanel::AcceptDevFromConfig(int32_t dev_id) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  if (path.main_index >= 0 && path.sub_index < 0) TcpLink(path.main_index)->SendState(20);
}

bool TBasePanel::AddDevFromConfig(const TConnectionUnit& unit) {
  const std::string serial = unit.serial_num.str();  // the table keeps code page 1251
  if (unit.conn_type == R_KORVWORKER_TCP) {
    AddTCPFromConfig(IPToText(unit.tcp_sett.ip_address), static_cast<uint16_t>(unit.tcp_sett.port),
                     serial, unit.period, true);
    return true;
  }
  const int link = Add_rsSource(unit.rs_sett.port_num, unit.rs_sett.baund_rate);
  if (link < 0) {
    LogError(kUnit, "rtuTestFromConfig",
             "Failed to open port: COM" + std::to_string(unit.rs_sett.port_num) +
                 ", BoundRate = " + BaudRateText(unit.rs_sett.baund_rate) +
                 ", Dev_Addr = " + std::to_string(unit.rs_sett.address));
    return false;
  }
  // The table entry is made now, so that the devices keep the ids of the file's order (the
  // panes' sources name them); the logger is registered once its description arrived. One
  // description is asked at a time per line: the probe slot holds one address.
  AppendDevice(serial, R_KORVWORKER_485, unit.period);
  const uint64_t uid = rsSource[static_cast<size_t>(link)].uid;
  const bool idle = std::none_of(FRsRestores.begin(), FRsRestores.end(),
                                 [uid](const TRsRestore& r) { return r.link_uid == uid; });
  FRsRestores.push_back({uid, unit.rs_sett.address, unit.rs_sett.baund_rate,
                         static_cast<int16_t>(FcountOfAllDevice()), unit.period});
  if (idle) requestRSDeviceInf(link, unit.rs_sett.address, 1, unit.rs_sett.baund_rate);
  return true;
}

void TBasePanel::DeviceInfArrived(const TLinkReport& report) {
  if (report.kind == 3) {
    RestoreRsDevice(report);
    return;
  }
  if (report.kind != 2 || report.dev_id < 1) return;
  UpdateDevSerial(report.dev_id, report.serial);
  AcceptDevFromConfig(report.dev_id);
}

void TBasePanel::RestoreRsDevice(const TLinkReport& report) {
  TRS_Thread* link = RsLink(report.link_index);
  if (!link) return;
  const uint64_t uid = rsSource[static_cast<size_t>(report.link_index)].uid;
  const auto it = std::find_if(FRsRestores.begin(), FRsRestores.end(),
                               [uid](const TRsRestore& r) { return r.link_uid == uid; });
  if (it == FRsRestores.end()) return;  // a test from the connection panel
  const TDevRS485* probe = link->Device(0);
  if (!probe) return;
  {
    auto lock = link->LockValues();
    if (probe->FAddress != it->address) return;  // another address was asked meanwhile
  }
  const TRsRestore r = *it;
  FRsRestores.erase(it);
  const std::string& serial = report.serial.empty()
                                  ? AllDevice[static_cast<size_t>(r.dev_id - 1)].Serial
                                  : report.serial;
  if (AddProbedDevice(*link, r.period, r.dev_id, serial) < 0) {
    LogError(kUnit, "rtuTestFromConfig",
             "Failed to add device " + std::to_string(r.dev_id) + ": " + link->ExceptionMsg());
  } else {
    UpdateDevSerial(r.dev_id, serial);
    LogInfo(kUnit, "rtuTestFromConfig",
            "Add rs485 connection: dev " + std::to_string(r.dev_id) + ", COM" +
                std::to_string(link->PortNum()) + ", Dev_Addr = " + std::to_string(r.address));
  }
  // The next device of the same line is asked for its description.
  const auto next = std::find_if(FRsRestores.begin(), FRsRestores.end(),
                                 [uid](const TRsRestore& n) { return n.link_uid == uid; });
  if (next != FRsRestores.end())
    requestRSDeviceInf(report.link_index, next->address, 1, next->baud);
  if (FWorkspaceChanged) FWorkspaceChanged();
}

void TBasePanel::StartDevReading(int32_t dev_id) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  if (path.main_index < 0 || path.sub_index >= 0) return;
  TTCPThread* link = TcpLink(path.main_index);
  link->StartReading(link->Period());
  // The channel settings have arrived: panes showing the device take them.
  if (FDesignModeTF()) return;
  for (int s = 0; s < FScreen->SlotCount(); ++s) {
    TChildPanel* p = FScreen->Pane(s);
    if (!p || !p->HasDevId(dev_id)) continue;
    p->gWidgetCreateTF = false;
    p->CreateWidgets();
    if (p->isVisible()) p->ShowWidgets();
  }
}

void TBasePanel::BindRsLink(TRS_Thread& link, uint64_t uid) {
  BindDownloadEvents(link, uid);
  link.FGetNewValue = [this, uid](TRS_Thread* l) {
    Guarded("FGetNewValue", [&] {
      const QueueCommand cmd = l->CurrentCommand();
      // The probe's serial number alone is no answer yet: FConfigApplied reports the test.
      if (cmd.Index == 0 || cmd.Command != 10) return;
      int32_t dev_id = 0;
      TDevRS485* dev = l->Device(cmd.Index);
      if (!dev) return;
      {
        auto lock = l->LockValues();
        if (dev->FDeviceID < 1) return;
        dev_id = dev->FDeviceID;
        FSubscribeMap->PushData(dev_id, dev->Pointers());
        // This link does not ask for the relay count: every relay is kept.
        if (FRecordTap.Active())
          FRecordTap.Values(dev->FSerial, dev->FPeriod, dev->gChanSett, -1, dev->Pointers());
      }
      PostToUi([dev_id](TBasePanel& bp) { bp.ValuesArrived(dev_id); });
    });
  };
  link.FConfigApplied = [this, uid](TRS_Thread* l) {
    Guarded("FConfigApplied", [&] {
      // The probe is ready to be added once its channel settings are in (a logger added
      // earlier would copy the default names).
      const QueueCommand cmd = l->CurrentCommand();
      TDevRS485* probe = l->Device(0);
      if (cmd.Index != 0 || !probe) return;
      TLinkReport r;
      r.kind = 3;
      r.connected = true;
      {
        auto lock = l->LockValues();
        if (probe->FAddress != cmd.Id) return;  // a reply to an earlier aim of the probe
      }
      r.inf = l->DevInf();
      r.serial = r.inf.Serial.str();
      PostToUi([uid, r](TBasePanel& bp) mutable {
        r.link_index = bp.RsIndexByUid(uid);
        if (r.link_index < 0) return;
        bp.FDeviceInf = r.inf;
        if (bp.FReciveDeviceInf) bp.FReciveDeviceInf(r);
      });
    });
  };
  link.FErrorReading = [this, uid](TRS_Thread* l) {
    Guarded("FErrorReading", [&] {
      if (l->CurrentCommand().Index != 0) return;
      TLinkReport r;
      r.kind = 3;
      r.error = l->ExceptionMsg();
      PostToUi([uid, r](TBasePanel& bp) mutable {
        r.link_index = bp.RsIndexByUid(uid);
        if (r.link_index < 0) return;
        bp.FExceptionMsg = r.error;
        bp.RestoreProbeFailed(r.link_index);
        if (bp.FProbeFailed) bp.FProbeFailed(r);
      });
    });
  };
}

int TBasePanel::Add_rsSource(uint8_t port, uint8_t baud_index, const std::string& device_path) {
  for (int i = 0; i < RsLinkCount(); ++i)
    if (rsSource[static_cast<size_t>(i)].link->PortNum() == port) return i;
  RsEntry e;
  e.uid = FNextUid++;
  e.link = std::make_unique<TRS_Thread>(this, baud_index, port, FOptions.rs_times, device_path);
  const std::string msg = e.link->ExceptionMsg();
  if (!msg.empty()) {
    FExceptionMsg = msg;
    return -1;
  }
  BindRsLink(*e.link, e.uid);
  rsSource.push_back(std::move(e));
  return RsLinkCount() - 1;
}

void TBasePanel::requestRSDeviceInf(int link_index, uint8_t address, int16_t device_type,
                                    uint8_t baud_index) {
  TRS_Thread* link = RsLink(link_index);
  if (!link) return;
  link->SetupProbe(address, baud_index, device_type);
}

void TBasePanel::CloseTestDevice(uint8_t port) {
  for (size_t i = 0; i < rsSource.size(); ++i) {
    if (rsSource[i].link->PortNum() != port || rsSource[i].link->CountOfDevice() > 1) continue;
    rsSource.erase(rsSource.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void TBasePanel::SaversSource(uint8_t port, int32_t period, const std::string& serial) {
  TRS_Thread* link = nullptr;
  for (auto& e : rsSource)
    if (e.link->PortNum() == port) link = e.link.get();
  if (!link || !link->Device(0)) return;
  // A logger the line refuses (an address already there) adds no row.
  if (AddProbedDevice(*link, period, static_cast<int16_t>(FcountOfAllDevice() + 1), serial) < 0)
    return;
  AppendDevice(serial, R_KORVWORKER_485, period);
  if (RsLinkCount() > 1) ClearTestRSsource();
}

void TBasePanel::RestoreProbeFailed(int link_index) {
  const uint64_t uid = rsSource[static_cast<size_t>(link_index)].uid;
  const auto first = std::find_if(FRsRestores.begin(), FRsRestores.end(),
                                  [uid](const TRsRestore& r) { return r.link_uid == uid; });
  if (first == FRsRestores.end()) return;
  // A silent logger does not hold up the others of its line: it waits at the end of the
  // line's turn while the next one is asked.
  const TRsRestore failed = *first;
  FRsRestores.erase(first);
  FRsRestores.push_back(failed);
  const auto next = std::find_if(FRsRestores.begin(), FRsRestores.end(),
                                 [uid](const TRsRestore& r) { return r.link_uid == uid; });
  LogWarning(kUnit, "rtuTestFromConfig",
             "No description from COM" + std::to_string(rsSource[static_cast<size_t>(link_index)].link->PortNum()) +
                 ", Dev_Addr = " + std::to_string(failed.address));
  requestRSDeviceInf(link_index, next->address, 1, next->baud);
}

int TBasePanel::AddProbedDevice(TRS_Thread& link, int32_t period, int16_t dev_id,
                                const std::string& serial) {
  RSsettings s{};
  const TDevRS485* probe = link.Device(0);
  if (!probe) return -1;
  {
    auto lock = link.LockValues();
    s.PortNum = probe->FPortNum;
    s.Address = probe->FAddress;
    s.BaundRate = probe->FBaundRate;
    s.DeviceType = probe->FDeviceType;
  }
  s.Period = period;
  // The logger takes its id before it polls: its first values already name it.
  const int slot = link.AddDevice(s, dev_id, serial.substr(0, kSerialMax));
  if (slot < 0) {
    FExceptionMsg = link.ExceptionMsg();
    LogError(kUnit, "SaversSource", "failed to add rs device: " + FExceptionMsg);
  }
  return slot;
}

void TBasePanel::ClearTestRSsource() {
  // A line whose devices of a settings file still wait for their description stays.
  std::erase_if(rsSource, [this](const RsEntry& e) {
    return e.link->CountOfDevice() <= 1 &&
           std::none_of(FRsRestores.begin(), FRsRestores.end(),
                        [&e](const TRsRestore& r) { return r.link_uid == e.uid; });
  });
}

bool TBasePanel::CheckDevList() const {
  return std::none_of(AllDevice.begin(), AllDevice.end(),
                      [](const TDeviceID& d) { return d.conn_type == R_KORVWORKER_485; });
}

void TBasePanel::SetConnectionState(int32_t dev_id, bool state) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  const bool tcp = dev_id >= 1 && dev_id <= FcountOfAllDevice() &&
                   AllDevice[static_cast<size_t>(dev_id - 1)].conn_type == R_KORVWORKER_TCP;
  if (path.main_index < 0) {
    LogError(kUnit, "SetConnectionState",
             std::string("Failed to get id of ") + (tcp ? "tcp" : "rs") +
                 " device: main_id = " + std::to_string(dev_id));
    return;
  }
  if (path.sub_index >= 0) return;  // RS-485 connections are not switched here
  TTCPThread* link = TcpLink(path.main_index);
  link->SetgConnectionTF(state);
  if (state && !link->HasChannSett()) {
    link->SendState(20);
    LogInfo(kUnit, "SetConnectionState", "request settings from dev " + std::to_string(dev_id));
  }
  LogInfo(kUnit, "SetConnectionState", "call setconnect for dev " + std::to_string(dev_id));
}

void TBasePanel::SetReadingState(int32_t dev_id, bool state) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  if (path.main_index < 0) {
    LogError(kUnit, "SetReadingState",
             "Failed to get id of device: main_id = " + std::to_string(dev_id));
    return;
  }
  if (path.sub_index < 0) {
    TTCPThread* link = TcpLink(path.main_index);
    if (state)
      link->StartReading(link->Period());
    else
      link->StopReading();
  } else if (TRS_Thread* link = RsLink(path.main_index)) {
    TDevRS485* dev = link->Device(path.sub_index);
    if (dev && state) dev->StartReading();
    if (dev && !state) dev->StopReading();
  }
  LogInfo(kUnit, "SetReadingState",
          std::string(state ? "Start" : "Stop") + " reading for dev " + std::to_string(dev_id));
}

void TBasePanel::ChangeTCPPeriod(int link_index, int32_t period) {
  TTCPThread* link = TcpLink(link_index);
  if (!link) return;
  link->StopReading();
  link->SetPeriod(period);
  link->StartReading(period);
  const int32_t dev = link->DeviceID();
  if (dev >= 1 && dev <= FcountOfAllDevice()) AllDevice[static_cast<size_t>(dev - 1)].period = period;
  FSubscribeMap->SetDevicePeriod(dev, GapPeriod(period));
}

void TBasePanel::UpdateDevSerial(int32_t dev_id, const std::string& serial) {
  if (dev_id < 1 || dev_id > FcountOfAllDevice()) return;
  AllDevice[static_cast<size_t>(dev_id - 1)].Serial = serial.substr(0, kSerialMax);
}

bool TBasePanel::RemoveDev(int index) {
  if (index < 0 || index >= FcountOfAllDevice()) return false;
  const int32_t id = index + 1;
  FReconfigureTF = true;
  if (AllDevice[static_cast<size_t>(index)].conn_type == R_KORVWORKER_TCP) {
    const auto it = std::find_if(tcpSource.begin(), tcpSource.end(),
                                 [id](const TcpEntry& e) { return e.link->DeviceID() == id; });
    if (it == tcpSource.end()) {
      LogError(kUnit, "RemoveDev", "failed to remove tcp connection for id = " + std::to_string(index));
      FReconfigureTF = false;
      return false;
    }
    tcpSource.erase(it);
    LogInfo(kUnit, "RemoveDev", "Remove tcp connection DONE for id = " + std::to_string(index));
  } else {
    // Off its line: a logger left there would go on being polled under an id that now names
    // another device.
    const TDevIndexPath path = Get_Dev_ID(id);
    if (TRS_Thread* link = RsLink(path.main_index); link && path.sub_index > 0)
      link->RemoveDevice(path.sub_index);
    LogInfo(kUnit, "RemoveDev", "Remove rs connection DONE for id = " + std::to_string(index));
  }
  AllDevice.erase(AllDevice.begin() + index);
  // The devices after it move up one place, as the panes' sources do below: their ids follow
  // in the table, on their links and in the restores still waiting for a description.
  for (size_t i = static_cast<size_t>(index); i < AllDevice.size(); ++i)
    AllDevice[i].deviceID = static_cast<int16_t>(i + 1);
  for (const TcpEntry& e : tcpSource)
    if (e.link->DeviceID() > id) e.link->SetDeviceID(e.link->DeviceID() - 1);
  for (const RsEntry& e : rsSource) {
    std::vector<TDevRS485*> loggers;
    for (int s = 1; s < e.link->CountOfDevice(); ++s)
      if (TDevRS485* dev = e.link->Device(s)) loggers.push_back(dev);
    auto lock = e.link->LockValues();  // the reader names values by these ids
    for (TDevRS485* dev : loggers)
      if (dev->FDeviceID > id) --dev->FDeviceID;
  }
  FRsRestores.erase(std::remove_if(FRsRestores.begin(), FRsRestores.end(),
                                   [id](const TRsRestore& r) { return r.dev_id == id; }),
                    FRsRestores.end());
  for (TRsRestore& r : FRsRestores)
    if (r.dev_id > id) --r.dev_id;
  for (int s = 1; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s)) p->RemoveDevFromSourceLine(id);
  if (SettChDlg) FSettRemovedDevs.push_back(id);
  Resubscribe();
  FReconfigureTF = false;
  if (FWorkspaceChanged) FWorkspaceChanged();
  return true;
}

void TBasePanel::GetDevItemUse(int32_t dev_id, TDevItemUse& use) const {
  use = TDevItemUse{};
  std::set<int> screens;
  for (int s = 1; s < FScreen->SlotCount(); ++s) {
    const TChildPanel* p = FScreen->Pane(s);
    if (!p || !p->HasDevId(dev_id)) continue;
    use.is_use = true;
    screens.insert(p->gScreenId);
    ++use.panel_count;
    for (const TSourceItem& item : TPaneSource::Parse(p->gStrSRC, "GetDevItemUse"))
      if (item.dev == dev_id) ++use.item_count;
  }
  use.screen_count = static_cast<int32_t>(screens.size());
}

// --- Remote download ---

TTCPThread* TBasePanel::ExportTcpLink() const {
  for (const TcpEntry& e : tcpSource)
    if (e.uid == FExpDlg.link_uid) return e.link.get();
  return nullptr;
}

TRS_Thread* TBasePanel::ExportRsLink() const {
  for (const RsEntry& e : rsSource)
    if (e.uid == FExpDlg.link_uid) return e.link.get();
  return nullptr;
}

bool TBasePanel::TimeRange_Remote_Export(int32_t dev_id, TDataType type) {
  if (FExpDlg.exp_state != EX_OFF) return false;
  if (type != T_ARCHIVE && type != T_JOURNALE) return false;
  static constexpr const char* kNames[] = {"EMPTYDLG", "ARCHIVE", "JOURNALE"};
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  if (path.main_index < 0) {
    LogError(kUnit, "TimeRange_Remote_Export",
             "no link for device id = " + std::to_string(dev_id));
    return false;
  }
  const TDeviceID& d = AllDevice[static_cast<size_t>(dev_id - 1)];
  FExpDlg = TCurExportDlg{};
  FExpDlg.exp_state = EX_TIME;
  FExpDlg.exp_data_type = type;
  FExpDlg.exp_dev_id = dev_id;
  FExpDlg.exp_conn_type = d.conn_type;
  FExpDlg.serial = d.Serial;
  const TRequest_cmd cmd = type == T_ARCHIVE ? cmd_ARCHIVE_TIME : cmd_JOURNAL_TIME;
  const bool tcp = d.conn_type == R_KORVWORKER_TCP;
  if (tcp) {
    const TcpEntry& e = tcpSource[static_cast<size_t>(path.main_index)];
    FExpDlg.link_uid = e.uid;
    FExpDlg.sessionID = e.link->SendRequestOfRange(cmd);
  } else {
    // The logger the user chose: its own line and slot, found by its device id.
    const RsEntry& e = rsSource[static_cast<size_t>(path.main_index)];
    FExpDlg.link_uid = e.uid;
    FExpDlg.slot = path.sub_index;
    FExpDlg.sessionID = e.link->SendRequestOfRange(cmd, path.sub_index);
  }
  LogInfo(kUnit, "TimeRange_Remote_Export",
          std::string("Send request of range for ") + kNames[type] + " of " +
              (tcp ? "tcp" : "rs") + " device sernum = " + FExpDlg.serial);
  return true;
}

void TBasePanel::SetExportParams(const TDownloadParams& p) {
  if (FExpDlg.exp_state == EX_OFF) return;
  const bool archive = FExpDlg.exp_data_type == T_ARCHIVE;
  std::string summary = "ExportParams: ";
  if (archive) summary += "arch_store_id = " + std::to_string(p.arch_store_id) + " ";
  summary += "Time from " + std::to_string(p.time_from) + " to " + std::to_string(p.time_to);
  if (archive) summary += ", channels " + std::to_string(p.exp_ch.channels_count);
  LogInfo(kUnit, "SetExportParams", summary);
  FExpDlg.exp_state = EX_DATA;
  FExpDlg.temp_file_path = p.path;
  const TRequest_cmd cmd = archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START;
  if (TTCPThread* tcp = ExportTcpLink()) {
    tcp->SetWorkExpParams(p);
    FExpDlg.sessionID = tcp->SendRequestOfData(cmd);
  } else if (TRS_Thread* rs = ExportRsLink()) {
    rs->SetWorkExpParams(p);
    FExpDlg.sessionID = rs->SendRequestOfData(cmd);
  } else {
    LogError(kUnit, "SetExportParams", "the device's link is gone");
    PostToUi([uid = FExpDlg.link_uid](TBasePanel& bp) {
      if (bp.FExpDlg.exp_state == EX_OFF || bp.FExpDlg.link_uid != uid) return;
      if (bp.FDownload.error) bp.FDownload.error("связь с прибором удалена");
    });
  }
}

void TBasePanel::CloseRemoteExport() {
  if (FExpDlg.exp_state == EX_DATA) {
    const TRequest_cmd cmd =
        FExpDlg.exp_data_type == T_ARCHIVE ? cmd_ARCHIVE_CANCEL : cmd_JOURNAL_CANCEL;
    if (TTCPThread* tcp = ExportTcpLink())
      tcp->SendCancelState(cmd);
    else if (TRS_Thread* rs = ExportRsLink())
      rs->SendCancelState(cmd);
  }
  FExpDlg = TCurExportDlg{};
}

// --- Settings files ---

std::vector<int> TBasePanel::SavedDeviceIndexes() const {
  std::vector<int> kept;
  for (int i = 0; i < FcountOfAllDevice(); ++i)
    if (!FSaveWithoutRs485 || AllDevice[static_cast<size_t>(i)].conn_type != R_KORVWORKER_485)
      kept.push_back(i);
  return kept;
}

int TBasePanel::DeviceCount() const { return static_cast<int>(SavedDeviceIndexes().size()); }

bool TBasePanel::CollectDeviceInfo(TConnectionUnit& unit, int saved_index) {
  const std::vector<int> kept = SavedDeviceIndexes();
  if (saved_index < 0 || saved_index >= static_cast<int>(kept.size())) return false;
  const int index = kept[static_cast<size_t>(saved_index)];
  const TDeviceID& d = AllDevice[static_cast<size_t>(index)];
  const TDevIndexPath path = Get_Dev_ID(d.deviceID);
  unit = TConnectionUnit{};
  unit.conn_type = d.conn_type;
  unit.serial_num.assign(d.Serial);
  unit.main_id = path.main_index;
  unit.sub_id = path.sub_index;
  unit.local_id = saved_index;
  unit.period = d.period;
  if (d.conn_type == R_KORVWORKER_TCP) {
    const TTCPThread* link = TcpLink(path.main_index);
    if (!link) return false;
    unit.device_type = static_cast<uint8_t>(link->DeviceType());
    unit.tcp_sett.ip_address = TextToIP(link->Host());
    unit.tcp_sett.port = link->Port();
    unit.connection_state = 1;
    unit.reading_state = link->ReadingTF() ? 1 : 0;
    return true;
  }
  TRS_Thread* link = RsLink(path.main_index);
  if (!link) return false;
  const TDevRS485* dev = link->Device(path.sub_index);
  if (!dev) return false;
  auto lock = link->LockValues();
  unit.device_type = static_cast<uint8_t>(dev->FDeviceType);
  unit.rs_sett.port_num = dev->FPortNum;
  unit.rs_sett.baund_rate = dev->FBaundRate;
  unit.rs_sett.address = dev->FAddress;
  unit.connection_state = link->GetConnected() ? 1 : 0;
  return true;
}

bool TBasePanel::GetChildPaneDescription(TChildView& pane, int index) {
  if (index < 1 || !FScreen->GetChildPaneDescription(pane, index)) return false;
  if (!FSaveWithoutRs485) return true;
  const TChildPanel* p = FScreen->Pane(index);
  std::string line = p->gStrSRC;
  // From the highest id down, so that each id still names its device when its entries go.
  for (int i = FcountOfAllDevice() - 1; i >= 0; --i)
    if (AllDevice[static_cast<size_t>(i)].conn_type == R_KORVWORKER_485)
      line = TPaneSource::RemoveDevice(line, AllDevice[static_cast<size_t>(i)].deviceID);
  pane.panel_src.assign(TPaneSource::Cut(line));
  return true;
}

void TBasePanel::SimpleDestroyChildPanel(int index) { FScreen->SimpleDestroyChildPanel(index); }

void TBasePanel::SetScreenCount(int count) { FScreenCount = std::max(2, count); }

void TBasePanel::SetScreenNames(const std::string& names) { FScreenNames = names; }

void TBasePanel::BuildPanelFromCfg(const TChildView& pane) { FScreen->BuildPanelFromCfg(pane); }
