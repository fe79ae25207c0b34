// The window's device and screen controls: the two toolbars and their dispatcher, the side
// panel with its device actions, the connection panel, the Ethernet edit, source and
// information dialogs. Every dialog is found again through the window's pointer when it
// reports, and opening one that is open brings it to the front.
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/Cp1251.h"
#include "shell/MainToolBar.h"
#include "shell/Unit1.h"
#include "helpers/Addresses.h"
#include "logging/logger_unit.h"
#include "viewer/BaseArchPanel.h"
#include "viewer/ViewerEntry.h"
#include "widgets/ChildPanel.h"
#include "widgets/ChildSettingsDlg.h"
#include "widgets/PaneSource.h"
#include "devices/PortTable.h"
#include "export/gui/download_params.h"
#include "export/gui/AboutPanel.h"
#include "export/gui/Archive_export_panel.h"
#include "export/gui/Journal_export_panel.h"
#include "export/gui/Remote_arch_exp_panel.h"
#include "export/gui/Remote_jour_exp_panel.h"
#include "workspace/BasePanel.h"
#include "workspace/ComPortInf.h"
#include "workspace/ConnTester.h"
#include "workspace/ConnectPanel.h"
#include "workspace/DataPanel.h"
#include "workspace/DialogImages.h"
#include "workspace/ScreenSettingsDlg.h"
#include "workspace/EthConnectionDlg.h"
#include "workspace/ViewSourceDialog.h"

namespace {

constexpr std::string_view kUnit = "Unit1";

// Keeps a child covering its parent (the toolbars over the tool strip).
class TCoverFilter : public QObject {
 public:
  TCoverFilter(QWidget* parent, QWidget* child) : QObject(parent), child_(child) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) child_->setGeometry(0, 0, Parent()->width(), Parent()->height());
    return false;
  }

 private:
  QWidget* Parent() const { return static_cast<QWidget*>(parent()); }
  QWidget* child_;
};

template <typename T>
void Free(std::unique_ptr<T>& dialog) {
  // A dialog reporting from its own handler goes after the handler has returned.
  if (dialog) dialog.release()->deleteLater();
}

// The ports in the connection panel: stable names first, each with its adapter's description,
// and a note on the devices this user may not open.
void ShowComPorts(TConnectPanel& panel, const TComPortInf& ports) {
  QStringList paths, descriptions;
  for (const auto& p : ports.Ports()) {
    paths << p.path;
    descriptions << p.description;
  }
  QString note;
  for (const QString& denied : ports.DeniedPaths())
    note += TComPortInf::OpenFailureText(denied, EACCES) + QLatin1Char(' ');
  panel.SetComPorts(ports.ListOfComPort(), paths, note.trimmed(), descriptions);
}

}  // namespace

TForm1::TDevicePanels::TDevicePanels() = default;
TForm1::TDevicePanels::~TDevicePanels() = default;

void TForm1::CreateDevicePanels() {
  FDev = std::make_unique<TDevicePanels>();
  // Toolbars over the tool strip; the archive toolbar waits hidden for the archive viewer.
  FDev->main_bar = new TMainToolBar(FToolStrip, icons_main_tool_bar);
  FDev->arch_bar = new TArchToolBar(FToolStrip, icon_arch_tool_bar);
  FDev->arch_bar->hide();
  for (QWidget* bar : {static_cast<QWidget*>(FDev->main_bar), static_cast<QWidget*>(FDev->arch_bar)})
    FToolStrip->installEventFilter(new TCoverFilter(FToolStrip, bar));
  FDev->main_bar->FToolBarAction = [this](TMainToolBar*, TMainToolBarAction a) { ToolBarAction(a); };
  FDev->arch_bar->FToolBarAction = [this](TArchToolBar*, TArchToolBarAction a) { ArchToolBarAction(a); };
  FDev->main_bar->set_gUndoBtnEnabled(false);
  if (FScreenLabel) FScreenLabel->hide();

  FDev->side = new TDataPanel(FClientArea);
  FDev->side->setFixedWidth(TDeviceControlPanel::kWidth + 16);
  static_cast<QHBoxLayout*>(FClientArea->layout())->insertWidget(0, FDev->side);
  FDev->side->FOnAddNew = [this] { OpenConnectPanel(); };
  FDev->side->FDevAction = [this](int id, bool state, TDevAction a) {
    RunCommand("DevAction", [&] { DevAction(id, state, a); });
  };
}

TMainToolBar* TForm1::MainToolBar() const { return FDev ? FDev->main_bar : nullptr; }
TArchToolBar* TForm1::ArchToolBar() const { return FDev ? FDev->arch_bar : nullptr; }
TDataPanel* TForm1::SidePanel() const { return FDev ? FDev->side : nullptr; }
TConnectPanel* TForm1::ConnectPanel() const { return FDev ? FDev->connect.get() : nullptr; }
TEditTCPConnDlg* TForm1::EthEditDialog() const { return FDev ? FDev->eth_edit.get() : nullptr; }
TViewSourceDlg* TForm1::SourceDialog() const { return FDev ? FDev->source.get() : nullptr; }
TInfoDevDlg* TForm1::InfoDialog() const { return FDev ? FDev->info.get() : nullptr; }
TScreenSettingsDlg* TForm1::ScreenDialog() const { return FDev ? FDev->screens.get() : nullptr; }
TRemoteExpPanel* TForm1::RemoteDialog() const { return FDev ? FDev->remote.get() : nullptr; }
TBase_export_panel* TForm1::FileConversionPanel() const {
  return FDev ? FDev->file_conv.get() : nullptr;
}
TAboutPanel* TForm1::AboutPanel() const { return FDev ? FDev->about.get() : nullptr; }

void TForm1::SetDialogOpen(bool open) {
  SetControlsEnabled(!open);
  if (FDev && FDev->side) FDev->side->setEnabled(!open);
}

// --- Toolbar dispatcher ---

void TForm1::ToolBarAction(int action) {
  if (!myBP || !FDev) return;
  TMainToolBar& bar = *FDev->main_bar;
  switch (action) {
    case MTB_SHOW_SIDE:
      FDev->side->setVisible(!bar.gShowSidePanel());  // the flag toggles after the action
      break;
    case MTB_DESIGNED_MODE:
      DesignModeOn(bar.gDesignMode());
      break;
    case MTB_ARCH_VIEW:
      OpenArchiveView();
      break;
    case MTB_ADD_SCREEN:
      UpdateScreenIndicator(3);
      break;
    case MTB_SCREEN_EDIT:
      OpenScreenDialog();
      break;
    case MTB_PREV_SCREEN:
      UpdateScreenIndicator(1);
      break;
    case MTB_NEXT_SCREEN:
      UpdateScreenIndicator(2);
      break;
    case MTB_CHILD_TOOL:
      myBP->ShowHideChildToolBar(bar.gChildTool());
      break;
    case MTB_CLEAR_SCREEN:
      if (AskOkCancel(QStringLiteral("Вы действительно хотите очистить текущий экран?"))) {
        myBP->ClearScreen(myBP->gCurScreenId());
        bar.set_gUndoBtnEnabled(false);  // clearing drops the undo record
      }
      break;
    case MTB_UNDO_CUT:
      myBP->DoUndoCut();
      break;
  }
}

// --- Archive viewer ---

TBaseArchPanel* TForm1::ArchViewer() const { return FDev ? FDev->arch_view : nullptr; }

TBaseArchPanel* TForm1::OpenArchiveView(const QString& path) {
  if (!FDev) return nullptr;
  if (!FDev->arch_view) {
    LogInfo(kUnit, "ToolBarAction", "archive view open");
    FDev->side->hide();
    if (myBP) myBP->hide();
    auto* v = new TBaseArchPanel(FClientArea);
    v->onExportCsv = [this](const TShownPart& part) { OpenShownExport(part); };
    static_cast<QHBoxLayout*>(FClientArea->layout())->addWidget(v, 1);
    v->set_gViewEnabled(false);
    v->show();
    FDev->arch_view = v;
    FDev->main_bar->hide();
    FDev->arch_bar->set_gShowSidePanel(true);
    FDev->arch_bar->show();
    FDev->arch_bar->raise();
  }
  if (!path.isEmpty()) viewer::ShowArchiveFile(*FDev->arch_view, path);
  FDev->arch_view->setFocus();
  return FDev->arch_view;
}

void TForm1::ArchToolBarAction(int action) {
  TBaseArchPanel* v = ArchViewer();
  if (!v) return;
  switch (action) {
    case ATB_SHOW_SIDE:
      v->set_gShowSidePanel(!v->gShowSidePanel());
      break;
    case ATB_CLOSE:
      LogInfo(kUnit, "ArchToolBarAction", "archive view closed");
      FDev->arch_view = nullptr;
      delete v;  // closes the archive file; it was only read
      FDev->side->setVisible(FDev->main_bar->gShowSidePanel());
      if (myBP) myBP->show();
      FDev->arch_bar->hide();
      FDev->main_bar->show();
      break;
  }
}

void TForm1::RefreshToolBar() {
  if (!FDev || !myBP) return;
  TMainToolBar& bar = *FDev->main_bar;
  bar.set_gCurScreenName(ScreenIndicatorText());
  const int cur = myBP->gCurScreenId();
  bar.set_gPrevBtnEnabled(cur > 1);
  bar.set_gNextBtnEnabled(cur != 0 && cur + 1 < myBP->FScreenCount);
  bar.set_gDesignMode(myBP->FDesignModeTF());
  // The solo screen cannot be cleared; undo belongs to design mode.
  bar.set_gClearBtnEnabled(cur >= 1);
  bar.set_gUndoBtnVisible(myBP->FDesignModeTF());
}

// --- Workspace events towards the side panel ---

void TForm1::InstallDeviceEvents() {
  if (!myBP || !FDev) return;
  TBasePanel& bp = *myBP;
  auto chain = [](TBasePanel::TReportEvent first, TBasePanel::TReportEvent then) {
    return [first = std::move(first), then = std::move(then)](const TLinkReport& r) {
      if (first) first(r);
      then(r);
    };
  };
  bp.FReciveConnectionState = chain(bp.FReciveConnectionState, [this](const TLinkReport& r) {
    if (r.dev_id >= 1) FDev->side->SetConnectionState(r.dev_id, r.connected);
  });
  bp.FReciveReadingState = chain(bp.FReciveReadingState, [this](const TLinkReport& r) {
    if (r.dev_id >= 1) FDev->side->SetReadingState(r.dev_id, r.reading);
  });
  bp.FReciveDeviceInf = chain(bp.FReciveDeviceInf, [this](const TLinkReport& r) {
    // The RS-485 test's answer counts only from the probe of the line under test.
    if (r.kind == 3 && r.dev_id == 0 && FDev->connect && FDev->rs_deadline &&
        FDev->rs_deadline->isActive() && r.link_index == FDev->rs_test_link) {
      FDev->rs_deadline->stop();
      FDev->tested_ok = true;
      FDev->tested_serial = QString::fromStdString(platform::Cp1251ToUtf8(r.serial));
      FDev->connect->FErrorMsg.clear();
      FDev->connect->FcurSerial = FDev->tested_serial;
      FDev->connect->FcurDeviceInf = r.inf;
      FDev->connect->TestTF(1);
      return;
    }
    if (r.dev_id < 1) return;
    FDev->side->UpdateDevSerial(r.dev_id, QString::fromStdString(platform::Cp1251ToUtf8(r.serial)));
    // Only the device being edited answers for the edit dialog.
    if (FDev->eth_edit && r.dev_id == FDev->eth_edit_dev) FDev->eth_edit->set_gReconnectFlag(true);
  });
  // A probe whose start-up round failed ends the RS-485 test at once, with the link's text.
  bp.FProbeFailed = chain(bp.FProbeFailed, [this](const TLinkReport& r) {
    if (!FDev->connect || !FDev->rs_deadline || !FDev->rs_deadline->isActive() ||
        r.link_index != FDev->rs_test_link)
      return;
    FDev->rs_deadline->stop();
    FDev->connect->FErrorMsg = QString::fromStdString(r.error);
    FDev->connect->TestTF(0);
  });
  auto changed = bp.FWorkspaceChanged;
  bp.FWorkspaceChanged = [this, changed] {
    if (changed) changed();
    SyncSidePanel();
  };
  auto screen = bp.FChangeScreen;
  bp.FChangeScreen = [this, screen] {
    if (screen) screen();
    RefreshToolBar();
  };
  bp.FCanUndoCut = [this] { FDev->main_bar->set_gUndoBtnEnabled(true); };
  bp.FonSourceShow = [this](TChildPanel* pane) { OpenSourceDialog(pane); };
  // The dialogs belong to the workspace they were opened on.
  Free(FDev->source);
  Free(FDev->info);
  Free(FDev->eth_edit);
  Free(FDev->screens);
  SyncSidePanel();
  RefreshToolBar();
}

void TForm1::SyncSidePanel() {
  if (!FDev || !myBP) return;
  TDataPanel& side = *FDev->side;
  const auto& devices = myBP->Devices();
  // Rows follow the device table: one per device, by id, in table order.
  bool same = side.FdevCount() == static_cast<int>(devices.size());
  for (int i = 0; same && i < side.FdevCount(); ++i)
    same = side.RowAt(i)->FId == devices[static_cast<size_t>(i)].deviceID;
  if (!same) {
    side.Clear();
    for (const TDeviceID& d : devices)
      side.AddDeviceToList(QString::fromStdString(platform::Cp1251ToUtf8(d.Serial)), d.deviceID,
                           false, d.conn_type);
  }
  for (const TDeviceID& d : devices) {
    // A logger added while not answering gets its serial number once it answered.
    side.UpdateDevSerial(d.deviceID, QString::fromStdString(platform::Cp1251ToUtf8(d.Serial)));
    const TDevIndexPath path = myBP->Get_Dev_ID(d.deviceID);
    if (path.sub_index < 0 && path.main_index >= 0) {
      if (const TTCPThread* link = myBP->TcpLink(path.main_index)) {
        side.SetConnectionState(d.deviceID, link->ConnectionTF());
        side.SetReadingState(d.deviceID, link->ReadingTF());
      }
    } else if (path.main_index >= 0) {
      side.SetConnectionState(d.deviceID, true);
    }
  }
}

// --- Connection panel ---

void TForm1::OpenConnectPanel() {
  if (FDev->connect) {
    FDev->connect->raise();
    return;
  }
  TComPortInf ports;
  ports.GetComPortInf();
  FDev->connect = std::make_unique<TConnectPanel>(this, QStringList(), QStringList());
  TConnectPanel& panel = *FDev->connect;
  ShowComPorts(panel, ports);
  panel.move(100, 100);
  FDev->tester = std::make_unique<TTcpConnTester>();
  FDev->tester->onResult = [this](const TConnTestResult& r) {
    if (!FDev->connect) return;
    FDev->connect->FErrorMsg = r.message;
    FDev->connect->FcurSerial = r.serial;
    FDev->connect->FcurDeviceInf = r.info;
    FDev->tested_ok = r.ok;
    FDev->tested_serial = r.serial;
    FDev->connect->TestTF(r.ok ? 1 : 0);
  };
  panel.FTestTCP = [this](TConnectPanel* p) {
    FDev->tested_ok = false;
    FDev->tester->Start(p->FHost.toStdString(), p->FPort);
  };
  panel.FTestRTU = [this](TConnectPanel* p) { StartRsTest(*p); };
  panel.FRefreshPorts = [](TConnectPanel* p) {
    TComPortInf again;
    again.GetComPortInf();
    ShowComPorts(*p, again);
  };
  panel.FonAddAndClose = [this](TConnectPanel* p) {
    RunCommand("DoAddAndClose", [&] { AddTestedDevice(*p); });
    CloseConnectPanel();
  };
  panel.FonClosePanel = [this](TConnectPanel*) { CloseConnectPanel(); };
  panel.show();
  panel.raise();
  SetDialogOpen(true);
}

void TForm1::StartRsTest(TConnectPanel& panel) {
  EndRsTest(false);
  FDev->tested_ok = false;
  const std::string path = TPortTable::Shared().PathOf(panel.FPortNum);
  const int link = myBP ? myBP->Add_rsSource(panel.FPortNum, panel.FBaundRate, path) : -1;
  if (link < 0) {
    // A port that does not open says why: rights, a process holding it, a stale lock file.
    const QString why =
        path.empty() ? QString() : TComPortInf::OpenCheckText(QString::fromStdString(path));
    panel.FErrorMsg = !why.isEmpty()
                          ? why
                          : QStringLiteral("Ошибка при открытии порта COM%1 %2")
                                .arg(panel.FPortNum)
                                .arg(QString::fromStdString(myBP ? myBP->FExceptionMsg : ""));
    panel.TestTF(0);
    return;
  }
  FDev->rs_test_link = link;
  FDev->rs_test_port = panel.FPortNum;
  if (!FDev->rs_deadline) {
    FDev->rs_deadline = std::make_unique<QTimer>();
    FDev->rs_deadline->setSingleShot(true);
    QObject::connect(FDev->rs_deadline.get(), &QTimer::timeout, this, [this] {
      if (!FDev->connect) return;
      // The probe's time-out is a failed test.
      FDev->connect->FErrorMsg =
          QStringLiteral("Прибор RS-485 не ответил за %1 с: проверьте порт, адрес и скорость")
              .arg((FDev->rs_deadline->interval() + 999) / 1000);
      FDev->connect->TestTF(0);
    });
  }
  // A slow line needs longer: the probe ends only once the whole configuration is in.
  FDev->rs_deadline->start(RsProbeDeadlineMs(panel.FBaundRate));
  myBP->requestRSDeviceInf(link, panel.FDevAddress, 0, panel.FBaundRate);
}

void TForm1::EndRsTest(bool keep_line) {
  if (FDev->rs_deadline) FDev->rs_deadline->stop();
  if (FDev->rs_test_link >= 0 && !keep_line && myBP) myBP->CloseTestDevice(FDev->rs_test_port);
  FDev->rs_test_link = -1;
}

int TForm1::AddTestedDevice(const TConnectPanel& panel) {
  const bool com = panel.FRegim == TConnectPanel::kRegimCom;
  if (!myBP || (!com && panel.FRegim != TConnectPanel::kRegimEthernet)) return 0;
  const int before = myBP->FcountOfAllDevice();
  if (com && FDev->tested_ok) {
    myBP->SaversSource(FDev->rs_test_port, panel.FPeriod,
                       platform::Utf8ToCp1251(FDev->tested_serial.toStdString()));
    EndRsTest(true);
  } else if (com) {
    // Not answering now: the logger is asked for its description until it answers, and is
    // then polled, as one of a settings file is.
    EndRsTest(false);
    TConnectionUnit unit{};
    unit.conn_type = R_KORVWORKER_485;
    unit.rs_sett.port_num = panel.FPortNum;
    unit.rs_sett.baund_rate = panel.FBaundRate;
    unit.rs_sett.address = panel.FDevAddress;
    unit.period = panel.FPeriod;
    myBP->AddDevFromConfig(unit);
  } else if (FDev->tested_ok) {
    // The workspace makes its own link for the device; the test link goes.
    FDev->tester->Cancel();
    const std::string host = panel.FHost.toStdString();
    myBP->TestTCPSource(host, panel.FPort);
    myBP->AddtcpSource(host, panel.FPort, platform::Utf8ToCp1251(FDev->tested_serial.toStdString()),
                       panel.FPeriod);
  } else {
    // Not answering now: the link keeps connecting and the logger is taken on when it answers.
    FDev->tester->Cancel();
    myBP->AddTCPFromConfig(panel.FHost.toStdString(), panel.FPort, {}, panel.FPeriod, true);
  }
  if (myBP->FcountOfAllDevice() != before + 1) {
    ShowMessage(QStringLiteral("Прибор не добавлен: подробности в журнале программы"));
    return 0;
  }
  LogInfo(kUnit, "AddTestedDevice",
          std::string(com ? "Add rs485 connection" : "Add tcp connection") +
              (FDev->tested_ok ? "" : " (not answering yet)"));
  SyncSidePanel();
  if (com)
    ShowMessage(QStringLiteral(
        "Прибор RS-485 добавлен. Приборы RS-485 не сохраняются в файле настроек: после "
        "перезапуска программы их нужно добавить снова."));
  return myBP->Devices().back().deviceID;
}

void TForm1::CloseConnectPanel() {
  FDev->tester.reset();  // a test under way goes with its link; no result follows
  EndRsTest(false);
  Free(FDev->connect);
  SetDialogOpen(false);
}

// --- Device actions 0, 1, 4, 5, 6 ---

void TForm1::DevAction(int id, bool state, int action) {
  if (!myBP) return;
  switch (action) {
    case DA_CONNECT:
      myBP->SetConnectionState(id, state);
      break;
    case DA_READING:
      myBP->SetReadingState(id, state);
      FDev->side->SetReadingState(id, state);
      break;
    case DA_INFO:
      ShowDevConnectionInfo(id);
      break;
    case DA_RECONNECT:
      OpenEthEditDialog(id);
      break;
    case DA_DELETE:
      RemoveDevice(id);
      break;
    case DA_ARCHIVE:
    case DA_JOURNAL:
      RequestOfData(id, action == DA_ARCHIVE);
      break;
    default:
      break;
  }
}

void TForm1::ShowDevConnectionInfo(int id) {
  TConnectionUnit unit{};
  if (id < 1 || !myBP->CollectDeviceInfo(unit, id - 1)) return;
  TDevItemUse use;
  myBP->GetDevItemUse(id, use);
  TInfoDevParams p;
  p.serial = QString::fromStdString(unit.serial_num.utf8());
  p.kind = static_cast<TConnection_regim>(unit.conn_type);
  p.period_ms = unit.period;
  if (p.kind == R_KORVWORKER_TCP) {
    p.host = QString::fromStdString(IPToText(unit.tcp_sett.ip_address));
    p.port = unit.tcp_sett.port;
  } else {
    p.port = unit.rs_sett.port_num;
    p.address = unit.rs_sett.address;
    p.baud_index = unit.rs_sett.baund_rate;
  }
  Free(FDev->info);  // one at a time: a new device's information replaces the old
  FDev->info = std::make_unique<TInfoDevDlg>(
      this, TInfoDevUse{use.is_use, use.screen_count, use.panel_count, use.item_count}, p);
  FDev->info->move(100, 100);
  FDev->info->FonClosePanel = [this](TInfoDlgBase*) { Free(FDev->info); };
  FDev->info->show();
  FDev->info->raise();
}

void TForm1::OpenEthEditDialog(int id) {
  const TDevIndexPath path = myBP->Get_Dev_ID(id);
  if (path.main_index < 0 || path.sub_index >= 0) {
    ShowMessage(QStringLiteral("Параметры подключения RS-485 меняются удалением и новым добавлением прибора"));
    return;
  }
  if (FDev->eth_edit) {
    FDev->eth_edit->raise();
    return;
  }
  TTCPThread* link = myBP->TcpLink(path.main_index);
  TEthConnParams params{QString::fromStdString(link->Host()), link->Port(), link->Period()};
  FDev->eth_edit_dev = id;
  FDev->eth_edit = std::make_unique<TEditTCPConnDlg>(
      this, params, QString::fromStdString(platform::Cp1251ToUtf8(link->Serial())));
  FDev->eth_edit->move(100, 100);
  FDev->eth_edit->FDlgResult = [this](TEditTCPConnDlg*, TEditConnDlgRes res,
                                      const TEthConnParams& p) {
    RunCommand("EthEditResult", [&] { EthEditResult(res, p); });
  };
  FDev->eth_edit->show();
  FDev->eth_edit->raise();
  SetDialogOpen(true);
}

void TForm1::EthEditResult(int res, const TEthConnParams& p) {
  // The dialog's device is found again by its id: it may have gone meanwhile.
  const TDevIndexPath path = myBP ? myBP->Get_Dev_ID(FDev->eth_edit_dev) : TDevIndexPath{};
  TTCPThread* link = path.main_index >= 0 && path.sub_index < 0 ? myBP->TcpLink(path.main_index)
                                                                 : nullptr;
  if (link) {
    switch (res) {
      case EC_TEST:
      case EC_CHECKOUT:
        link->SetNewConnSettings(p.host.toStdString(), p.port);
        break;
      case EC_APPLY_PERIOD:
      case EC_PERIODONLY: {
        // A period change must not start polling the user had stopped.
        const bool was_reading = link->ReadingTF();
        myBP->ChangeTCPPeriod(path.main_index, p.period);
        if (!was_reading) link->StopReading();
        break;
      }
      default:
        break;
    }
  }
  if (res == EC_TEST) return;
  Free(FDev->eth_edit);
  FDev->eth_edit_dev = 0;
  SetDialogOpen(false);
}

void TForm1::CancelOpenDialogs() {
  if (!FDev) return;
  if (FDev->eth_edit) FDev->eth_edit->Cancel();  // a tested address goes back to the old one
  if (FDev->connect) CloseConnectPanel();
}

void TForm1::RemoveDevice(int id) {
  // Nothing that holds the device may stay open.
  if (FDev->eth_edit_dev == id) {
    Free(FDev->eth_edit);
    FDev->eth_edit_dev = 0;
    SetDialogOpen(false);
  }
  Free(FDev->info);
  if (!myBP->RemoveDev(id - 1)) {
    ShowMessage(QStringLiteral("Не удалось удалить прибор: подробности в журнале программы"));
    return;
  }
  SyncSidePanel();
}

// --- Source dialog ---

std::vector<TDeviceItems> TForm1::DeviceItems() const {
  std::vector<TDeviceItems> items;
  if (!myBP) return items;
  for (const TDeviceID& d : myBP->Devices()) {
    TDeviceItems it{};
    it.dev_id = d.deviceID;
    it.serial_num.assign(d.Serial);
    it.channels_count = kChannelCount;
    it.d_in_count = kDigitalInCount;
    const TDevIndexPath path = myBP->Get_Dev_ID(d.deviceID);
    if (path.main_index >= 0 && path.sub_index < 0) {
      const TTCPThread* link = myBP->TcpLink(path.main_index);
      it.is_connected = link->ConnectionTF();
      it.is_read_data = link->ReadingTF();
      it.has_cfg = link->HasChannSett();
      it.relays_count = link->CountDiscreteOut();
      if (it.has_cfg) {
        const auto sett = link->CopyChannelSettings();
        for (int i = 0; i < kChannelCount; ++i)
          it.channels_names[i].assign(sett[static_cast<size_t>(i)].name_of_channel.view());
      }
    } else {
      it.is_connected = true;
      it.relays_count = kRelayCount;
    }
    items.push_back(it);
  }
  return items;
}

void TForm1::OpenSourceDialog(TChildPanel* pane) {
  if (!pane || !myBP) return;
  if (FDev->source) {
    FDev->source->raise();
    return;
  }
  FDev->source = std::make_unique<TViewSourceDlg>(
      this, QString::fromStdString(pane->gStrSRC), DeviceItems(), pane->panelID);
  FDev->source->move(50, 30);
  FDev->source->FonApply = [this](TViewSourceDlg* d) {
    QString line;
    d->UpdateSourceLine(line);
    bool refused = false;
    RunCommand("SourceApply", [&] {
      // The pane is looked up again: it may have gone while the dialog was open.
      TChildPanel* p = myBP ? myBP->PaneById(d->gPaneId()) : nullptr;
      if (!p) return;
      const std::string merged =
          TViewSourceDlg::MergedLine(QString::fromStdString(p->gStrSRC), line).toStdString();
      // A line longer than the pane's record would lose its last channels at the next save:
      // the selection is refused and the dialog stays for the user to shorten it.
      refused = !TPaneSource::FitsAsStored(merged);
      if (refused)
        ShowMessage(TChildSettingsDlg::TooLongMessage());
      else
        p->AddSource(merged);
    });
    if (refused) return;
    Free(FDev->source);
    SetDialogOpen(false);
  };
  FDev->source->FonClosePanel = [this](TViewSourceDlg*) {
    Free(FDev->source);
    SetDialogOpen(false);
  };
  FDev->source->show();
  FDev->source->raise();
  SetDialogOpen(true);
}

// --- Screen dialog ---

void TForm1::OpenScreenDialog() {
  if (!myBP) return;
  if (FDev->screens) {
    FDev->screens->raise();
    return;
  }
  // Its Apply rebuilds the panes, which drops the undo record.
  FDev->main_bar->set_gUndoBtnEnabled(false);
  if (FDev->dialog_images.isEmpty()) FDev->dialog_images = dialog_images::MakeScreenDialogImages();
  FDev->screens = std::make_unique<TScreenSettingsDlg>(
      this, FDev->dialog_images, QString::fromStdString(myBP->FScreenNames),
      myBP->FScreenCount - 1);
  FDev->screens->move(100, 100);
  FDev->screens->FonApply = [this](TScreenSettingsDlg* d) {
    RunCommand("ScreenApply", [&] { ApplyScreenDialog(*d); });
    Free(FDev->screens);
    SetDialogOpen(false);
  };
  FDev->screens->FonClosePanel = [this](TScreenSettingsDlg*) {
    Free(FDev->screens);
    SetDialogOpen(false);
  };
  FDev->screens->show();
  FDev->screens->raise();
  SetDialogOpen(true);
}

void TForm1::ApplyScreenDialog(const TScreenSettingsDlg& dlg) {
  TBasePanel& bp = *myBP;
  TPointerDinArray order;
  const int rows = dlg.GetOrderPtr(order);
  if (rows < 1) {
    // The dialog keeps one screen; a list without one changes nothing.
    LogError(kUnit, "ApplyScreenDialog", "no screen left in the list: nothing applied");
    return;
  }
  // The panes as records, as a settings file holds them; the steps work on the records and the
  // panes are built again from them, as a load does.
  struct TRec {
    TChildView view;
    bool moved = false;
  };
  std::vector<TRec> recs;
  for (int slot = 1; slot < bp.PaneSlotCount(); ++slot) {
    TRec r;
    if (bp.GetChildPaneDescription(r.view, slot)) recs.push_back(r);
  }
  int32_t next_id = 1;
  for (const TRec& r : recs) next_id = std::max(next_id, r.view.panel_id + 1);
  for (const TScreenOp& op : dlg.ApplyPlan()) {
    switch (op.kind) {
      case TScreenOp::REMOVE:
        std::erase_if(recs, [&](const TRec& r) { return r.view.screen_id == op.screen; });
        break;
      case TScreenOp::MOVE:
        for (TRec& r : recs)
          if (r.view.screen_id == op.screen && !r.moved) {
            r.view.screen_id = op.other;
            r.moved = true;
          }
        break;
      case TScreenOp::ADD_NEW: {
        TRec r;
        r.view = TPaneScreen::NewScreenRecord(next_id++, op.screen);
        r.moved = true;
        recs.push_back(r);
        break;
      }
      case TScreenOp::ADD_COPY: {
        std::map<int32_t, int32_t> ids;
        std::vector<TRec> copies;
        for (const TRec& r : recs)
          if (r.view.screen_id == op.other) ids[r.view.panel_id] = next_id++;
        for (const TRec& r : recs) {
          if (r.view.screen_id != op.other) continue;
          TRec c = r;
          c.view.panel_id = ids[r.view.panel_id];
          c.view.screen_id = op.screen;
          c.moved = true;
          // The record is packed: its position is copied out, renumbered and copied back.
          TPosPanel pos = c.view.panel_pos;
          for (int32_t* ref : {&pos.leftIndex, &pos.topIndex, &pos.bottomIndex, &pos.rightIndex}) {
            const auto it = ids.find(*ref);
            *ref = it == ids.end() ? -1 : it->second;
          }
          c.view.panel_pos = TPosPanelRecord::From(pos);
          copies.push_back(c);
        }
        recs.insert(recs.end(), copies.begin(), copies.end());
        break;
      }
    }
  }
  for (int slot = bp.PaneSlotCount() - 1; slot >= 1; --slot) bp.SimpleDestroyChildPanel(slot);
  for (const TRec& r : recs) bp.BuildPanelFromCfg(r.view);
  bp.SetScreenCount(rows + 1);
  bp.SetScreenNames(dlg.gOrderedNames().toStdString());
  bp.SetgCurScreenId(std::clamp(dlg.gCur_id() + 1, 1, rows));
  bp.UpdateCurrentScreen();
  if (bp.FWorkspaceChanged) bp.FWorkspaceChanged();
  UpdateScreenIndicator(0);
  LogInfo(kUnit, "ApplyScreenDialog", std::to_string(rows) + " screens after the dialog");
}

// --- Remote download, file conversions, about ---

void TForm1::RequestOfData(int id, bool archive) {
  if (!myBP || !FDev) return;
  if (FDev->remote) {
    FDev->remote->raise();
    return;
  }
  // The workspace asks the logger first: without a link there is no dialog.
  const bool reading = FDev->side->GetReadingState(id);
  if (!myBP->TimeRange_Remote_Export(id, archive ? T_ARCHIVE : T_JOURNALE)) {
    ShowMessage(QStringLiteral("Прибор недоступен для загрузки данных"));
    return;
  }
  FDev->resume_reading = reading;
  if (reading) FDev->side->SetResReadingState(id, true);
  myBP->SetReadingState(id, false);
  FDev->exp_dev = id;
  FDev->remote_archive = archive;
  SetDialogOpen(true);
  if (archive) {
    LogInfo(kUnit, "RequestOfData", "Remote archive dialog open");
    FDev->remote = std::make_unique<TRemoteArchExpPanel>(this);
  } else {
    LogInfo(kUnit, "RequestOfData", "Remote journal dialog open");
    FDev->remote = std::make_unique<TRemoteJourExpPanel>(this);
  }
  TRemoteExpPanel& dlg = *FDev->remote;
  dlg.set_SerialNumber(platform::Cp1251ToUtf8(myBP->ExportState().serial));
  dlg.SetVisibleForTimePanel(false);
  dlg.Fsend_exp_params = [this](TRemoteExpPanel*, Tparams_for_arch_data_export* p) {
    if (myBP && p) myBP->SetExportParams(DownloadParamsOf(*p));
  };
  dlg.onCloseExp = [this](TBase_export_panel*) { CloseRemoteDialog(); };
  BindDownloadEvents();
  dlg.move(100, 50);
  dlg.show();
  dlg.raise();
}

void TForm1::BindDownloadEvents() {
  // The workspace hears only the link of the download and posts to this thread; the dialog
  // is looked up again for each event.
  TDownloadHandlers& h = myBP->FDownload;
  h.ranges = [this](const TArch_time_ranges& r) {
    if (auto* dlg = dynamic_cast<TRemoteArchExpPanel*>(RemoteDialog())) dlg->SetArchRangeList(&r);
  };
  h.range = [this](TTime_Interval r) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->ShowTimeIntervalpanel(r);
  };
  h.error = [this](const std::string& why) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->ShowDownloadError(QString::fromStdString(why));
  };
  h.progress = [this](int32_t v) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->set_gProgressVal(v);
  };
  h.caption = [this](const std::string& text) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->set_gProgressCap(QString::fromStdString(text));
  };
  h.file = [this] {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->SendCmdToConvert();
  };
}

void TForm1::CloseRemoteDialog() {
  if (!FDev || !FDev->remote) return;
  const bool archive = FDev->remote_archive;
  // The link stops first, so that nothing more is written into the dialog's temporary file.
  if (myBP) {
    myBP->CloseRemoteExport();
    myBP->FDownload = TDownloadHandlers{};
  }
  Free(FDev->remote);
  LogInfo(kUnit, archive ? "CloseRemoteArchiveDlg" : "CloseRemoteJournalDlg",
          archive ? "Close remote archive dialog" : "Close remote journal dialog");
  SetDialogOpen(false);
  const int id = FDev->exp_dev;
  FDev->exp_dev = 0;
  if (FDev->resume_reading) {
    FDev->resume_reading = false;
    FDev->side->SetResReadingState(id, false);
    if (myBP) myBP->SetReadingState(id, true);
  }
}

void TForm1::OpenFileConversion(bool archive, const QString& path) {
  if (!FDev) return;
  if (FDev->file_conv) {
    FDev->file_conv->raise();
    return;
  }
  LogInfo(kUnit, archive ? "OpenArchiveFileDialog" : "OpenJournalFileDialog",
          archive ? "Archive file dialog open" : "Journal file dialog open");
  if (archive)
    FDev->file_conv = std::make_unique<TArch_exp_panel>(this, path);
  else
    FDev->file_conv = std::make_unique<TJournal_exp_panel>(this, path);
  ShowFileConversion(archive);
}

void TForm1::OpenShownExport(const TShownPart& part) {
  if (!FDev) return;
  // One conversion dialog at a time: an open one gives way to the new request.
  if (FDev->file_conv && FDev->file_conv->ExportRunning()) {
    FDev->file_conv->raise();
    return;
  }
  Free(FDev->file_conv);
  LogInfo(kUnit, "OpenShownExport", "Archive file dialog open for the shown part");
  FDev->file_conv = std::make_unique<TArch_exp_panel>(
      this, TArchExportPreset{part.path, part.range, part.channels});
  ShowFileConversion(true);
}

void TForm1::ShowFileConversion(bool archive) {
  FDev->file_conv->onCloseExp = [this, archive](TBase_export_panel*) {
    Free(FDev->file_conv);
    LogInfo(kUnit, archive ? "CloseArchiveFileDialog" : "CloseJournalFileDialog",
            archive ? "Close archive file dialog" : "Close journal file dialog");
  };
  FDev->file_conv->show();
  FDev->file_conv->raise();
}

void TForm1::ShowAboutPanel() {
  if (!FDev) return;
  Free(FDev->about);
  FDev->about = std::make_unique<TAboutPanel>(this);
  const QPoint origin = FClientArea ? FClientArea->geometry().topLeft() : QPoint(0, 0);
  FDev->about->move(origin);
  FDev->about->OnMouseLeave = [this](TFocus_panel*) { Free(FDev->about); };
  FDev->about->show();
  FDev->about->raise();
}
