/*
 * A workspace widget that owns the subscribe map, the pane host with its screens, and the links
 * with their device table. The constructor wires the screen's pane callbacks to this panel's
 * methods. Work raised on link or timer threads is posted to the UI thread through PostToUi.
 * Devices are numbered from 1 in table order. RS-485 devices read from a settings file are
 * restored by asking each line for one description at a time, through FRsRestores. Changes are
 * reported through FWorkspaceChanged, and the destructor tears down in a fixed order: handle,
 * panes, links, map.
 */
#include "workspace/BasePanel.h"

#include <QResizeEvent>
#include <algorithm>

#include "helpers/Addresses.h"
#include "platform/UiQueue.h"
#include "logging/logger_unit.h"
#include "widgets/PaneSource.h"

namespace {
// Unit name passed to every log call in this file.
constexpr std::string_view kBasePanelUnit = "BasePanel";

// A gap period for a polling period: one fifth more, integer arithmetic.
int32_t GapPeriod(int32_t period) { return period + period / 5; }
}  // namespace

TBasePanel::TBasePanel(QWidget* owner, int first_image, const TImageList& images)
    : TBasePanel(owner, first_image, images, TOptions{}) {}

TBasePanel::TBasePanel(QWidget* owner, int first_image, const TImageList& images, TOptions options)
    : QWidget(owner),
      FOptions(options),
      FSubscribeMap(std::make_unique<TDevSubscribeMap>()),
      FHost(*this, images, first_image, *FSubscribeMap, FOptions.frame_ms,
            [this] { WorkspaceChanged(); }),
      FRemote(FLinks, FDownload, FOptions.download_times,
              [this](std::function<void()> work) {
                // Work from the remote side runs on the UI thread; the panel argument is not used.
                PostToUi([work = std::move(work)](TBasePanel&) { work(); });
              }),
      FAlive(std::make_shared<TBasePanel*>(this)) {
  FSubscribeMap->FGapEvent = [this](TDevSubscribeMap*, int32_t dev_id) {
    // Timer thread: only the hand-over happens here.
    PostToUi([dev_id](TBasePanel& bp) { bp.Gap(dev_id); });
  };
  // Each device whose id matches gets the gap period of its polling period, e.g. 1000 ms gives
  // 1200 ms; with no match, no period is set.
  FSubscribeMap->FAskPeriod = [this](TDevSubscribeMap* map, int32_t key, int32_t dev_id) {
    // Raised on the subscribing (UI) thread.
    for (const TDeviceID& d : FLinks.Devices())
      if (d.deviceID == dev_id) map->SetDevPeriod(key, GapPeriod(d.period));
  };

  // Pane requests go to this panel's methods; the external hooks FonSourceShow, FCanUndoCut and
  // FChangeScreen are called only when assigned.
  TPaneScreen* screen = &FHost.Screen();
  screen->PaneSourceShow = [this](TChildPanel* p) {
    if (FonSourceShow) FonSourceShow(p);
  };
  screen->PaneCallSettDlg = [this](TChildPanel* p) { CallSettDlg(p); };
  screen->PaneAskChannelsSettings = [this](TChildPanel* p) { SetChannelSettingsForChPanel(p); };
  screen->PaneAskForSrcPtr = [this](TChildPanel* p, std::span<TCycleBuff*> b,
                                    const std::string& s) { SetSubscribe(p, b, s); };
  screen->FCanUndoCut = [this] {
    if (FCanUndoCut) FCanUndoCut();
    WorkspaceChanged();
  };
  screen->FChangeScreen = [this] {
    if (FChangeScreen) FChangeScreen();
  };
  // Screen 1 exists from construction; screen ids start at 1.
  screen->AddScreenPane(1);
  screen->SetCurrentScreen(1);
}

TBasePanel::~TBasePanel() {
  // Work posted by the links from now on finds no workspace.
  FAlive.reset();
  FHost.Close();   // the panes, before the buffers they read
  FLinks.Clear();  // each link waits for its handler under way
  // The map goes last, after the panes and the links that used it.
  FSubscribeMap.reset();
}

void TBasePanel::resizeEvent(QResizeEvent* event) {
  // The screen fills the whole panel.
  FHost.Screen().setGeometry(0, 0, event->size().width(), event->size().height());
}

// --- Screens ---

void TBasePanel::SetgCurScreenId(int id) { FHost.Screen().SetCurrentScreen(id); }

// FScreenNames holds '|'-separated names, and id 1 is the first field. Example with "A|B|": id 2
// gives "B", id 3 gives "" (the empty field after the last '|'), and id 4 leaves the loop and also
// gives "".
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
  // The new id is the count before the increment: with FScreenCount 2, the new screen gets id 2
  // and the name "ЭКРАН_2" plus '|'.
  const int id = FScreenCount;
  ++FScreenCount;
  FScreenNames += "ЭКРАН_" + std::to_string(id) + "|";
  FHost.Screen().AddScreenPane(id);
  FHost.Screen().SetCurrentScreen(id);
  WorkspaceChanged();
}

void TBasePanel::ClearScreen(int id) {
  // Valid ids run from 1 to FScreenCount - 1.
  if (id < 1 || id >= FScreenCount) return;
  // While the flag is set, Gap ignores devices, so no pane is marked dirty during the rebuild.
  FReconfigureTF = true;
  FHost.Screen().ClearScreen(id);
  // The buffers only the removed panes (and the reset one) read go with the map's contents.
  FHost.Resubscribe();
  FReconfigureTF = false;
  WorkspaceChanged();
}

void TBasePanel::WorkspaceChanged() const {
  if (FWorkspaceChanged) FWorkspaceChanged();
}

// --- Live values ---

void TBasePanel::Gap(int32_t dev_id) {
  // Gaps during a reconfiguration are dropped; otherwise the device's panes are marked dirty.
  if (FReconfigureTF) return;
  FHost.MarkDirty(dev_id);
}

void TBasePanel::SetSubscribe(TChildPanel*, std::span<TCycleBuff*> buffers,
                              const std::string& src) {
  if (!FSubscribeMap) {
    LogError(kBasePanelUnit, "SetSubscribe", "not Assigned FSubscribeMap");
    return;
  }
  // The map fills the pane's buffers for the source string; the pane itself is not used.
  FSubscribeMap->GetSubscribePtr(buffers, src);
}

void TBasePanel::SetChannelSettingsForChPanel(TChildPanel* pane) {
  for (TChanInf& c : pane->Channels()) {
    // Channels outside 0 to kChannelCount - 1, and devices the table does not know, keep their
    // settings.
    if (c.ChanID < 0 || c.ChanID >= kChannelCount) continue;
    const TDevIndexPath path = Get_Dev_ID(c.DeviceID);
    if (path.main_index < 0) continue;
    const auto ch = static_cast<size_t>(c.ChanID);
    // A negative sub_index means a TCP link at main_index; otherwise main_index is an RS-485 line
    // and sub_index the device on it.
    if (path.sub_index < 0) {
      const TTCPThread* link = TcpLink(path.main_index);
      // Until the logger sent its configuration the pane keeps its own defaults.
      if (link && link->HasChannSett()) c.ChanSettings = link->CopyChannelSettings()[ch];
    } else if (TRS_Thread* link = RsLink(path.main_index)) {
      if (const TDevRS485* dev = link->Device(path.sub_index)) {
        // The RS-485 settings are copied under the line's value lock.
        auto lock = link->LockValues();
        c.ChanSettings = dev->gChanSett[ch];
      }
    }
  }
}

// --- Devices ---

void TBasePanel::AppendDevice(const std::string& serial, TConnection_regim kind, int32_t period) {
  FLinks.AppendDevice(serial, kind, period);
  WorkspaceChanged();
}

void TBasePanel::TestTCPSource(const std::string& host, uint16_t port) {
  // A previous test link left unused at the end is dropped, so at most one untested TCP link stays
  // last.
  if (TTCPThread* last = TcpLink(TcpLinkCount() - 1); last && !last->InUse()) FLinks.Remove(last);
  auto owned = std::make_unique<TTCPThread>(this, port, host, FOptions.tcp_timings);
  TTCPThread& link = *owned;
  BindTcpLink(link, FLinks.Add(std::move(owned)), false);
  link.SendState(110);  // starts the link
}

void TBasePanel::AddtcpSource(const std::string& host, uint16_t port, const std::string& serial,
                              int32_t period) {
  const int last = TcpLinkCount() - 1;
  // Only the last TCP link, the one a test created, is promoted to a device; if there is none or
  // it is in use, nothing changes.
  TTCPThread* link = TcpLink(last);
  if (!link || link->InUse()) {
    LogError(kBasePanelUnit, "AddtcpSource", "no tested link for " + host + ":" + std::to_string(port));
    return;
  }
  AppendDevice(serial, R_KORVWORKER_TCP, period);
  link->SetPeriod(period);
  // After AppendDevice the device count is the new device's id: with 3 devices, the new one gets
  // id 4.
  link->SetDeviceID(FcountOfAllDevice());
  link->SetInUse(true);
  BindTcpLink(*link, FLinks.UidAt(devices::TLinkKind::Tcp, last), true);
  link->SendState(20);
}

int TBasePanel::AddTCPFromConfig(const std::string& host, uint16_t port, const std::string& serial,
                                 int32_t period, bool auto_connect) {
  LogInfo(kBasePanelUnit, "AddTCPFromConfig", "Connect to " + host);
  auto owned = std::make_unique<TTCPThread>(this, auto_connect, port, host, FOptions.tcp_timings);
  TTCPThread& link = *owned;
  AppendDevice(serial, R_KORVWORKER_TCP, period);
  link.SetPeriod(period);
  link.SetDeviceID(FcountOfAllDevice());
  link.SetInUse(true);
  BindTcpLink(link, FLinks.Add(std::move(owned)), true);
  if (link.ConnectionTF()) {
    link.SendState(110);
  } else if (FReciveConnectionState) {
    TLinkReport r = TcpReport(link);
    r.link_index = TcpLinkCount() - 1;
    FReciveConnectionState(r);
  }
  // The link connects only now, with every handler bound.
  link.Start();
  // Returns the new device's id, which equals the device count.
  return FcountOfAllDevice();
}

void TBasePanel::AcceptDevFromConfig(int32_t dev_id) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  // Only TCP devices are asked here; RS-485 devices are not.
  if (path.main_index >= 0 && path.sub_index < 0) TcpLink(path.main_index)->SendState(20);
}

bool TBasePanel::AddDevFromConfig(const TConnectionUnit& unit) {
  const std::string serial = unit.serial_num.str();  // the table keeps code page 1251
  if (unit.conn_type == R_KORVWORKER_TCP) {
    AddTCPFromConfig(IPToText(unit.tcp_sett.ip_address), static_cast<uint16_t>(unit.tcp_sett.port),
                     serial, unit.period, true);
    return true;
  }
  // An existing line on the same port is reused.
  const int link = Add_rsSource(unit.rs_sett.port_num, unit.rs_sett.baund_rate);
  // A port that fails to open adds no table row, so the ids of later devices shift down by one.
  if (link < 0) {
    LogError(kBasePanelUnit, "rtuTestFromConfig",
             "Failed to open port: COM" + std::to_string(unit.rs_sett.port_num) +
                 ", BoundRate = " + BaudRateText(unit.rs_sett.baund_rate) +
                 ", Dev_Addr = " + std::to_string(unit.rs_sett.address));
    return false;
  }
  // The table entry is made now, so that the devices keep the ids of the file's order (the
  // panes' sources name them); the logger is registered once its description arrived. One
  // description is asked at a time per line: the probe slot holds one address.
  AppendDevice(serial, R_KORVWORKER_485, unit.period);
  const uint64_t uid = FLinks.UidAt(devices::TLinkKind::Rs485, link);
  // The description is asked at once only when Add returns true. Otherwise the entry waits until
  // RestoreRsDevice or RestoreProbeFailed takes the line's next entry.
  if (FRsRestores.Add({uid, unit.rs_sett.address, unit.rs_sett.baund_rate,
                       static_cast<int16_t>(FcountOfAllDevice()), unit.period}))
    requestRSDeviceInf(link, unit.rs_sett.address, 1, unit.rs_sett.baund_rate);
  return true;
}

void TBasePanel::DeviceInfArrived(const TLinkReport& report) {
  // Kind 3 reports go to the RS-485 restore; kind 2 reports for a known device update its serial
  // and ask for its settings; other kinds are ignored.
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
  const uint64_t uid = FLinks.UidAt(devices::TLinkKind::Rs485, report.link_index);
  const workspace::TRsRestore* asked = FRsRestores.Next(uid);
  if (!asked) return;  // a test from the connection panel
  const TDevRS485* probe = link->Device(0);
  if (!probe) return;
  {
    auto lock = link->LockValues();
    // The address is checked under the lock that guards the probe slot's values.
    if (probe->FAddress != asked->address) return;  // another address was asked meanwhile
  }
  const workspace::TRsRestore r = *FRsRestores.Take(uid);
  const std::string& serial =
      report.serial.empty() ? FLinks.Device(r.dev_id)->Serial : report.serial;
  if (AddProbedDevice(*link, r.period, r.dev_id, serial) < 0) {
    LogError(kBasePanelUnit, "rtuTestFromConfig",
             "Failed to add device " + std::to_string(r.dev_id) + ": " + link->ExceptionMsg());
  } else {
    UpdateDevSerial(r.dev_id, serial);
    LogInfo(kBasePanelUnit, "rtuTestFromConfig",
            "Add rs485 connection: dev " + std::to_string(r.dev_id) + ", COM" +
                std::to_string(link->PortNum()) + ", Dev_Addr = " + std::to_string(r.address));
  }
  // The next device of the same line is asked for its description.
  if (const workspace::TRsRestore* next = FRsRestores.Next(uid))
    requestRSDeviceInf(report.link_index, next->address, 1, next->baud);
  // Reported even when the device could not be added.
  WorkspaceChanged();
}

void TBasePanel::StartDevReading(int32_t dev_id) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  // Only TCP devices are handled; reading restarts with the link's own period.
  if (path.main_index < 0 || path.sub_index >= 0) return;
  TTCPThread* link = TcpLink(path.main_index);
  link->StartReading(link->Period());
  // The channel settings have arrived: panes showing the device take them.
  FHost.RebuildPanesOf(dev_id);
}

int TBasePanel::Add_rsSource(uint8_t port, uint8_t baud_index, const std::string& device_path) {
  // The loop ends when RsLink returns null; a line already on this port is returned unchanged.
  for (int i = 0; const TRS_Thread* link = RsLink(i); ++i)
    if (link->PortNum() == port) return i;
  auto owned = std::make_unique<TRS_Thread>(this, baud_index, port, FOptions.rs_times, device_path);
  const std::string msg = owned->ExceptionMsg();
  // A line that failed on construction stores its message and is not kept.
  if (!msg.empty()) {
    FExceptionMsg = msg;
    return -1;
  }
  TRS_Thread& link = *owned;
  BindRsLink(link, FLinks.Add(std::move(owned)));
  // A new line is the last one, so its index is the count minus one.
  return RsLinkCount() - 1;
}

void TBasePanel::requestRSDeviceInf(int link_index, uint8_t address, int16_t device_type,
                                    uint8_t baud_index) {
  TRS_Thread* link = RsLink(link_index);
  if (!link) return;
  // The probe slot is set up with the address, speed index and device type; unknown line indexes
  // are ignored.
  link->SetupProbe(address, baud_index, device_type);
}

void TBasePanel::CloseTestDevice(uint8_t port) {
  for (int i = 0; TRS_Thread* link = RsLink(i); ++i) {
    // Only the first line on this port that holds at most one device (the probe slot) is removed;
    // lines with added devices stay.
    if (link->PortNum() != port || link->CountOfDevice() > 1) continue;
    FLinks.Remove(link);
    return;
  }
}

void TBasePanel::SaversSource(uint8_t port, int32_t period, const std::string& serial) {
  TRS_Thread* link = nullptr;
  // The last line on the port is taken; the loop keeps overwriting.
  for (int i = 0; TRS_Thread* line = RsLink(i); ++i)
    if (line->PortNum() == port) link = line;
  if (!link || !link->Device(0)) return;
  // A logger the line refuses (an address already there) adds no row.
  if (AddProbedDevice(*link, period, static_cast<int16_t>(FcountOfAllDevice() + 1), serial) < 0)
    return;
  AppendDevice(serial, R_KORVWORKER_485, period);
  // With more than one line, lines left holding only a probe are dropped.
  if (RsLinkCount() > 1) ClearTestRSsource();
}

void TBasePanel::RestoreProbeFailed(int link_index) {
  const uint64_t uid = FLinks.UidAt(devices::TLinkKind::Rs485, link_index);
  // The failed entry is put back in the queue, and the line's next waiting entry is asked for its
  // description.
  const std::optional<workspace::TRsRestore> failed = FRsRestores.Requeue(uid);
  if (!failed) return;
  const workspace::TRsRestore* next = FRsRestores.Next(uid);
  LogWarning(kBasePanelUnit, "rtuTestFromConfig",
             "No description from COM" + std::to_string(RsLink(link_index)->PortNum()) +
                 ", Dev_Addr = " + std::to_string(failed->address));
  requestRSDeviceInf(link_index, next->address, 1, next->baud);
}

int TBasePanel::AddProbedDevice(TRS_Thread& link, int32_t period, int16_t dev_id,
                                const std::string& serial) {
  RSsettings s{};
  const TDevRS485* probe = link.Device(0);
  if (!probe) return -1;
  {
    // The probe's port, address, speed and type are read under the value lock.
    auto lock = link.LockValues();
    s.PortNum = probe->FPortNum;
    s.Address = probe->FAddress;
    s.BaundRate = probe->FBaundRate;
    s.DeviceType = probe->FDeviceType;
  }
  s.Period = period;
  // The logger takes its id before it polls: its first values already name it.
  const int slot = link.AddDevice(s, dev_id, serial.substr(0, workspace::kSerialMax));
  if (slot < 0) {
    FExceptionMsg = link.ExceptionMsg();
    LogError(kBasePanelUnit, "SaversSource", "failed to add rs device: " + FExceptionMsg);
  }
  return slot;
}

void TBasePanel::ClearTestRSsource() {
  // A line whose devices of a settings file still wait for their description stays.
  FLinks.RemoveIf([this](const workspace::TLinkEntry& e) {
    // Only RS-485 lines holding at most the probe slot are removed.
    if (e.link->Kind() != devices::TLinkKind::Rs485) return false;
    return static_cast<const TRS_Thread&>(*e.link).CountOfDevice() <= 1 &&
           !FRsRestores.Waiting(e.uid);
  });
}

void TBasePanel::SetConnectionState(int32_t dev_id, bool state) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  const TDeviceID* device = FLinks.Device(dev_id);
  const bool tcp = device && device->conn_type == R_KORVWORKER_TCP;
  if (path.main_index < 0) {
    LogError(kBasePanelUnit, "SetConnectionState",
             std::string("Failed to get id of ") + (tcp ? "tcp" : "rs") +
                 " device: main_id = " + std::to_string(dev_id));
    return;
  }
  // For TCP devices, switching the connection on without channel settings also asks the logger for
  // them.
  if (path.sub_index >= 0) return;  // RS-485 connections are not switched here
  TTCPThread* link = TcpLink(path.main_index);
  link->SetgConnectionTF(state);
  if (state && !link->HasChannSett()) {
    link->SendState(20);
    LogInfo(kBasePanelUnit, "SetConnectionState", "request settings from dev " + std::to_string(dev_id));
  }
  LogInfo(kBasePanelUnit, "SetConnectionState", "call setconnect for dev " + std::to_string(dev_id));
}

void TBasePanel::SetReadingState(int32_t dev_id, bool state) {
  const TDevIndexPath path = Get_Dev_ID(dev_id);
  if (path.main_index < 0) {
    LogError(kBasePanelUnit, "SetReadingState",
             "Failed to get id of device: main_id = " + std::to_string(dev_id));
    return;
  }
  // TCP links start reading at their stored period; an RS-485 device starts or stops on its own
  // line.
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
  LogInfo(kBasePanelUnit, "SetReadingState",
          std::string(state ? "Start" : "Stop") + " reading for dev " + std::to_string(dev_id));
}

void TBasePanel::ChangeTCPPeriod(int link_index, int32_t period) {
  TTCPThread* link = TcpLink(link_index);
  if (!link) return;
  // Reading is stopped and restarted so the new period takes effect. The table's period and the
  // map's gap period follow: 500 ms gives a gap period of 600 ms.
  link->StopReading();
  link->SetPeriod(period);
  link->StartReading(period);
  const int32_t dev = link->DeviceID();
  if (TDeviceID* d = FLinks.Device(dev)) d->period = period;
  FSubscribeMap->SetDevicePeriod(dev, GapPeriod(period));
}

void TBasePanel::UpdateDevSerial(int32_t dev_id, const std::string& serial) {
  // The serial is cut to kSerialMax; unknown ids are ignored.
  if (TDeviceID* d = FLinks.Device(dev_id)) d->Serial = serial.substr(0, workspace::kSerialMax);
}

bool TBasePanel::RemoveDev(int index) {
  // `index` is 0-based; its device id is index + 1.
  if (index < 0 || index >= FcountOfAllDevice()) return false;
  const int32_t id = index + 1;
  FReconfigureTF = true;
  if (FLinks.Device(id)->conn_type == R_KORVWORKER_TCP) {
    TTCPThread* link = nullptr;
    // The first TCP link carrying this id is removed.
    for (int i = 0; TTCPThread* l = TcpLink(i); ++i)
      if (!link && l->DeviceID() == id) link = l;
    if (!link) {
      LogError(kBasePanelUnit, "RemoveDev",
               "failed to remove tcp connection for id = " + std::to_string(index));
      // The flag is cleared on this early return too, so gaps are not left blocked.
      FReconfigureTF = false;
      return false;
    }
    FLinks.Remove(link);
    LogInfo(kBasePanelUnit, "RemoveDev", "Remove tcp connection DONE for id = " + std::to_string(index));
  } else {
    // Off its line: a logger left there would go on being polled under an id that now names
    // another device.
    const TDevIndexPath path = Get_Dev_ID(id);
    // Slot 0 is the line's probe, so only sub_index above 0 is removed from the line.
    if (TRS_Thread* link = RsLink(path.main_index); link && path.sub_index > 0)
      link->RemoveDevice(path.sub_index);
    LogInfo(kBasePanelUnit, "RemoveDev", "Remove rs connection DONE for id = " + std::to_string(index));
  }
  // The devices after it move up one place, as the panes' sources do below: their ids follow
  // in the table, on their links and in the restores still waiting for a description.
  FLinks.RemoveDevice(id);
  FRsRestores.RemoveDevice(id);
  FHost.DeviceRemoved(id);
  FHost.Resubscribe();
  FReconfigureTF = false;
  WorkspaceChanged();
  return true;
}

// --- Settings files ---

std::vector<int> TBasePanel::SavedDeviceIndexes() const {
  // With FSaveWithoutRs485 set, RS-485 devices are left out. Example: devices TCP, RS, TCP give
  // {0, 2}.
  std::vector<int> kept;
  for (int i = 0; i < FcountOfAllDevice(); ++i)
    if (!FSaveWithoutRs485 || Devices()[static_cast<size_t>(i)].conn_type != R_KORVWORKER_485)
      kept.push_back(i);
  return kept;
}

// Counts only the devices that are saved.
int TBasePanel::DeviceCount() const { return static_cast<int>(SavedDeviceIndexes().size()); }

bool TBasePanel::CollectDeviceInfo(TConnectionUnit& unit, int saved_index) {
  const std::vector<int> kept = SavedDeviceIndexes();
  if (saved_index < 0 || saved_index >= static_cast<int>(kept.size())) return false;
  // saved_index is mapped through the kept list: with kept {0, 2}, saved index 1 reads table entry
  // 2, and local_id stays 1.
  const int index = kept[static_cast<size_t>(saved_index)];
  const TDeviceID& d = Devices()[static_cast<size_t>(index)];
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
    // TCP devices are always saved as connected; RS-485 devices take their line's state.
    unit.connection_state = 1;
    unit.reading_state = link->ReadingTF() ? 1 : 0;
    return true;
  }
  TRS_Thread* link = RsLink(path.main_index);
  if (!link) return false;
  const TDevRS485* dev = link->Device(path.sub_index);
  if (!dev) return false;
  // The RS-485 fields are read under the line's value lock.
  auto lock = link->LockValues();
  unit.device_type = static_cast<uint8_t>(dev->FDeviceType);
  unit.rs_sett.port_num = dev->FPortNum;
  unit.rs_sett.baund_rate = dev->FBaundRate;
  unit.rs_sett.address = dev->FAddress;
  unit.connection_state = link->GetConnected() ? 1 : 0;
  return true;
}

bool TBasePanel::GetChildPaneDescription(TChildView& pane, int index) {
  // Pane indexes start at 1.
  if (index < 1 || !FHost.Screen().GetChildPaneDescription(pane, index)) return false;
  if (!FSaveWithoutRs485) return true;
  const TChildPanel* p = FHost.Screen().Pane(index);
  std::string line = p->gStrSRC;
  // From the highest id down, so that each id still names its device when its entries go.
  for (int i = FcountOfAllDevice() - 1; i >= 0; --i)
    if (Devices()[static_cast<size_t>(i)].conn_type == R_KORVWORKER_485)
      line = TPaneSource::RemoveDevice(line, Devices()[static_cast<size_t>(i)].deviceID);
  pane.panel_src.assign(TPaneSource::Cut(line));
  return true;
}

void TBasePanel::SimpleDestroyChildPanel(int index) {
  FHost.Screen().SimpleDestroyChildPanel(index);
}

// Never below 2, so the next AddNewScreen gives an id of at least 2.
void TBasePanel::SetScreenCount(int count) { FScreenCount = std::max(2, count); }

void TBasePanel::SetScreenNames(const std::string& names) { FScreenNames = names; }

void TBasePanel::BuildPanelFromCfg(const TChildView& pane) {
  FHost.Screen().BuildPanelFromCfg(pane);
}
