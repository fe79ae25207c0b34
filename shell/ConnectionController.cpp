/*
 * Runs the device connection dialogs for a TDialogHost. OpenConnectPanel builds the panel and
 * wires its callbacks. The Ethernet test goes through a TTcpConnTester whose result fills the
 * panel. The RS-485 test opens a line in the workspace, asks the device for its information and
 * waits on a single-shot timer until ProbeAnswered, ProbeFailed or the time-out ends it.
 * tested_ok_ and tested_serial_ carry the last test's outcome into AddTestedDevice. Dialogs are
 * released with FreeLater because they are often closed from their own handlers.
 */
#include "shell/ConnectionController.h"

#include <QStringList>
#include <QTimer>
#include <cerrno>

#include "devices/PortTable.h"
#include "helpers/Addresses.h"
#include "logging/logger_unit.h"
#include "platform/Cp1251.h"
#include "shell/DialogHost.h"
#include "workspace/BasePanel.h"
#include "workspace/ComPortInf.h"
#include "workspace/ConnTester.h"
#include "workspace/ConnectPanel.h"
#include "workspace/EthConnectionDlg.h"
#include "workspace/ViewSourceDialog.h"

namespace shell {
namespace {

// The unit name under which AddTestedDevice logs.
constexpr std::string_view kConnectionControllerUnit = "Unit1";

// The ports in the connection panel: stable names first, each with its adapter's description,
// and a note on the devices this user may not open.
void ShowComPorts(TConnectPanel& panel, const TComPortInf& ports) {
  // Paths and descriptions are kept as parallel lists, matched by index. The note joins one
  // access-denied text per refused device, separated by spaces, with the trailing space trimmed.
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

TConnectionController::TConnectionController(TDialogHost& host) : host_(host) {}
TConnectionController::~TConnectionController() = default;

// --- Connection panel ---

void TConnectionController::OpenConnectPanel() {
  // A second open only brings the existing panel forward; its callbacks and tester stay as they
  // are.
  if (connect_) {
    connect_->raise();
    return;
  }
  TComPortInf ports;
  ports.GetComPortInf();
  connect_ = std::make_unique<TConnectPanel>(host_.DialogParent(), QStringList(), QStringList());
  TConnectPanel& panel = *connect_;
  ShowComPorts(panel, ports);
  panel.move(100, 100);
  tester_ = std::make_unique<TTcpConnTester>();
  // Ignores a result that arrives after the panel has gone. It keeps the outcome and serial for
  // AddTestedDevice, then shows pass or fail.
  tester_->onResult = [this](const TConnTestResult& r) {
    if (!connect_) return;
    connect_->FErrorMsg = r.message;
    connect_->FcurSerial = r.serial;
    connect_->FcurDeviceInf = r.info;
    tested_ok_ = r.ok;
    tested_serial_ = r.serial;
    connect_->TestTF(r.ok ? 1 : 0);
  };
  panel.FTestTCP = [this](TConnectPanel* p) {
    // Clears the earlier success first, so adding before this test reports uses the not-answering
    // path.
    tested_ok_ = false;
    tester_->Start(p->FHost.toStdString(), p->FPort);
  };
  panel.FTestRTU = [this](TConnectPanel* p) { StartRsTest(*p); };
  panel.FRefreshPorts = [](TConnectPanel* p) {
    TComPortInf again;
    again.GetComPortInf();
    ShowComPorts(*p, again);
  };
  panel.FonAddAndClose = [this](TConnectPanel* p) {
    // RunCommand keeps any error inside the handler, so the panel closes whether the add succeeded
    // or threw.
    host_.RunCommand("DoAddAndClose", [&] { AddTestedDevice(*p); });
    CloseConnectPanel();
  };
  panel.FonClosePanel = [this](TConnectPanel*) { CloseConnectPanel(); };
  panel.show();
  panel.raise();
  host_.SetDialogOpen(true);
}

void TConnectionController::CloseConnectPanel() {
  tester_.reset();  // a test under way goes with its link; no result follows
  // After a tested COM add, EndRsTest(true) has already set the link to -1, so this call leaves
  // the device's line open.
  EndRsTest(false);
  // Deferred deletion, because the panel's own callbacks call this.
  FreeLater(connect_);
  host_.SetDialogOpen(false);
}

void TConnectionController::StartRsTest(TConnectPanel& panel) {
  // Any earlier test line is closed first, so at most one RS-485 test line is open.
  EndRsTest(false);
  tested_ok_ = false;
  TBasePanel* bp = host_.Workspace();
  const std::string path = TPortTable::Shared().PathOf(panel.FPortNum);
  // -1 when there is no workspace; otherwise a negative link means the port did not open.
  const int link = bp ? bp->Add_rsSource(panel.FPortNum, panel.FBaundRate, path) : -1;
  if (link < 0) {
    // A port that does not open says why: rights, a process holding it, a stale lock file.
    const QString why =
        path.empty() ? QString() : TComPortInf::OpenCheckText(QString::fromStdString(path));
    panel.FErrorMsg = !why.isEmpty()
                          ? why
                          : QStringLiteral("Ошибка при открытии порта COM%1 %2")
                                .arg(panel.FPortNum)
                                .arg(QString::fromStdString(bp ? bp->FExceptionMsg : ""));
    panel.TestTF(0);
    return;
  }
  rs_test_link_ = link;
  rs_test_port_ = panel.FPortNum;
  // The timer is made once and reused. Its handler reads interval(), so the message gives the
  // current test's deadline: 2500 ms shows as (2500+999)/1000 = 3 s.
  if (!rs_deadline_) {
    rs_deadline_ = std::make_unique<QTimer>();
    rs_deadline_->setSingleShot(true);
    QObject::connect(rs_deadline_.get(), &QTimer::timeout, rs_deadline_.get(), [this] {
      if (!connect_) return;
      // The probe's time-out is a failed test.
      connect_->FErrorMsg =
          QStringLiteral("Прибор RS-485 не ответил за %1 с: проверьте порт, адрес и скорость")
              .arg((rs_deadline_->interval() + 999) / 1000);
      connect_->TestTF(0);
    });
  }
  // A slow line needs longer: the probe ends only once the whole configuration is in.
  rs_deadline_->start(RsProbeDeadlineMs(panel.FBaundRate));
  // bp is non-null here, since a non-negative link needs a workspace. The deadline is already
  // running when the request goes out.
  bp->requestRSDeviceInf(link, panel.FDevAddress, 0, panel.FBaundRate);
}

void TConnectionController::EndRsTest(bool keep_line) {
  if (rs_deadline_) rs_deadline_->stop();
  TBasePanel* bp = host_.Workspace();
  // keep_line leaves the line open for the device added on it. Nothing is closed unless a test
  // link is recorded.
  if (rs_test_link_ >= 0 && !keep_line && bp) bp->CloseTestDevice(rs_test_port_);
  rs_test_link_ = -1;
}

bool TConnectionController::RsTestWaiting(const TLinkReport& r) const {
  // A report counts only while the panel is open, the deadline is still running and the link is
  // the test line. After the time-out, isActive() is false, so a late answer is ignored.
  return connect_ && rs_deadline_ && rs_deadline_->isActive() && r.link_index == rs_test_link_;
}

bool TConnectionController::ProbeAnswered(const TLinkReport& r) {
  // Any report other than kind 3 with dev_id 0, or one from another link, returns false and is
  // left to the caller.
  if (r.kind != 3 || r.dev_id != 0 || !RsTestWaiting(r)) return false;
  rs_deadline_->stop();
  tested_ok_ = true;
  // The serial arrives in CP1251 and is kept as UTF-8 text.
  tested_serial_ = QString::fromStdString(platform::Cp1251ToUtf8(r.serial));
  connect_->FErrorMsg.clear();
  connect_->FcurSerial = tested_serial_;
  connect_->FcurDeviceInf = r.inf;
  connect_->TestTF(1);
  return true;
}

// A probe whose start-up round failed ends the RS-485 test at once, with the link's text.
void TConnectionController::ProbeFailed(const TLinkReport& r) {
  // Failures from other links, or after the deadline has fired or stopped, are ignored.
  if (!RsTestWaiting(r)) return;
  rs_deadline_->stop();
  connect_->FErrorMsg = QString::fromStdString(r.error);
  connect_->TestTF(0);
}

int TConnectionController::AddTestedDevice(const TConnectPanel& panel) {
  TBasePanel* bp = host_.Workspace();
  const bool com = panel.FRegim == TConnectPanel::kRegimCom;
  // Only the COM and Ethernet regimes add anything; any other returns 0.
  if (!bp || (!com && panel.FRegim != TConnectPanel::kRegimEthernet)) return 0;
  // Success is judged by the device count rising by exactly one.
  const int before = bp->FcountOfAllDevice();
  if (com && tested_ok_) {
    // Uses the port that was tested rather than the panel's current field, and converts the serial
    // back to CP1251. The test line is kept because the device now uses it.
    bp->SaversSource(rs_test_port_, panel.FPeriod,
                     platform::Utf8ToCp1251(tested_serial_.toStdString()));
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
    bp->AddDevFromConfig(unit);
  } else if (tested_ok_) {
    // The workspace makes its own link for the device; the test link goes.
    tester_->Cancel();
    const std::string host = panel.FHost.toStdString();
    bp->TestTCPSource(host, panel.FPort);
    bp->AddtcpSource(host, panel.FPort, platform::Utf8ToCp1251(tested_serial_.toStdString()),
                     panel.FPeriod);
  } else {
    // Not answering now: the link keeps connecting and the logger is taken on when it answers.
    tester_->Cancel();
    bp->AddTCPFromConfig(panel.FHost.toStdString(), panel.FPort, {}, panel.FPeriod, true);
  }
  // No change in the count, or more than one new device, counts as failure; the details are left
  // to the program log.
  if (bp->FcountOfAllDevice() != before + 1) {
    host_.Tell(QStringLiteral("Прибор не добавлен: подробности в журнале программы"));
    return 0;
  }
  LogInfo(kConnectionControllerUnit, "AddTestedDevice",
          std::string(com ? "Add rs485 connection" : "Add tcp connection") +
              (tested_ok_ ? "" : " (not answering yet)"));
  host_.SyncSidePanel();
  if (com)
    host_.Tell(QStringLiteral(
        "Прибор RS-485 добавлен. Приборы RS-485 не сохраняются в файле настроек: после "
        "перезапуска программы их нужно добавить снова."));
  // The new device is taken to be the last in Devices(), since the count rose by one.
  return bp->Devices().back().deviceID;
}

// --- Information and Ethernet edit dialogs ---

void TConnectionController::ShowDevConnectionInfo(int id) {
  TBasePanel& bp = *host_.Workspace();
  TConnectionUnit unit{};
  // Ids here start at 1, and the workspace lookup takes id-1. Id 0 or a failed lookup shows
  // nothing.
  if (id < 1 || !bp.CollectDeviceInfo(unit, id - 1)) return;
  TDevItemUse use;
  bp.GetDevItemUse(id, use);
  TInfoDevParams p;
  p.serial = QString::fromStdString(unit.serial_num.utf8());
  p.kind = static_cast<TConnection_regim>(unit.conn_type);
  p.period_ms = unit.period;
  // Only TCP shows host and port; every other kind is shown with the RS-485 fields.
  if (p.kind == R_KORVWORKER_TCP) {
    p.host = QString::fromStdString(IPToText(unit.tcp_sett.ip_address));
    p.port = unit.tcp_sett.port;
  } else {
    p.port = unit.rs_sett.port_num;
    p.address = unit.rs_sett.address;
    p.baud_index = unit.rs_sett.baund_rate;
  }
  FreeLater(info_);  // one at a time: a new device's information replaces the old
  info_ = std::make_unique<TInfoDevDlg>(
      host_.DialogParent(),
      TInfoDevUse{use.is_use, use.screen_count, use.panel_count, use.item_count}, p);
  info_->move(100, 100);
  // Deferred, because this runs inside the dialog's own handler.
  info_->FonClosePanel = [this](TInfoDlgBase*) { FreeLater(info_); };
  info_->show();
  info_->raise();
}

void TConnectionController::OpenEthEditDialog(int id) {
  TBasePanel& bp = *host_.Workspace();
  const TDevIndexPath path = bp.Get_Dev_ID(id);
  // Not found, or a sub-device (sub_index >= 0), gets the RS-485 message; only main-level devices
  // have a TCP link.
  if (path.main_index < 0 || path.sub_index >= 0) {
    host_.Tell(QStringLiteral(
        "Параметры подключения RS-485 меняются удалением и новым добавлением прибора"));
    return;
  }
  // Only one edit dialog at a time: a request for another device just raises the open one.
  if (eth_edit_) {
    eth_edit_->raise();
    return;
  }
  TTCPThread* link = bp.TcpLink(path.main_index);
  TEthConnParams params{QString::fromStdString(link->Host()), link->Port(), link->Period()};
  // Remembered so that EthEditResult and DeviceAnswered can find the device by id.
  eth_edit_dev_ = id;
  eth_edit_ = std::make_unique<TEditTCPConnDlg>(
      host_.DialogParent(), params, QString::fromStdString(platform::Cp1251ToUtf8(link->Serial())));
  eth_edit_->move(100, 100);
  eth_edit_->FDlgResult = [this](TEditTCPConnDlg*, TEditConnDlgRes res, const TEthConnParams& p) {
    host_.RunCommand("EthEditResult", [&] { EthEditResult(res, p); });
  };
  eth_edit_->show();
  eth_edit_->raise();
  host_.SetDialogOpen(true);
}

void TConnectionController::EthEditResult(int res, const TEthConnParams& p) {
  // The dialog's device is found again by its id: it may have gone meanwhile.
  TBasePanel* bp = host_.Workspace();
  const TDevIndexPath path = bp ? bp->Get_Dev_ID(eth_edit_dev_) : TDevIndexPath{};
  TTCPThread* link =
      path.main_index >= 0 && path.sub_index < 0 ? bp->TcpLink(path.main_index) : nullptr;
  if (link) {
    switch (res) {
      case EC_TEST:
      case EC_CHECKOUT:
        // Test and check-out both move the live link to the new host and port.
        link->SetNewConnSettings(p.host.toStdString(), p.port);
        break;
      case EC_APPLY_PERIOD:
      case EC_PERIODONLY: {
        // A period change must not start polling the user had stopped.
        const bool was_reading = link->ReadingTF();
        bp->ChangeTCPPeriod(path.main_index, p.period);
        // Polling is stopped again only if it was stopped before the change.
        if (!was_reading) link->StopReading();
        break;
      }
      default:
        break;
    }
  }
  // A test keeps the dialog open. Every other result closes it, even when the device has gone.
  if (res == EC_TEST) return;
  CloseEthEdit();
}

void TConnectionController::CloseEthEdit() {
  FreeLater(eth_edit_);
  // 0 marks that no device is being edited.
  eth_edit_dev_ = 0;
  host_.SetDialogOpen(false);
}

void TConnectionController::DeviceAnswered(int dev_id) {
  if (eth_edit_ && dev_id == eth_edit_dev_) eth_edit_->set_gReconnectFlag(true);
}

void TConnectionController::CancelOpenDialogs() {
  if (eth_edit_) eth_edit_->Cancel();  // a tested address goes back to the old one
  if (connect_) CloseConnectPanel();
}

void TConnectionController::DeviceRemoving(int id) {
  // The information dialog is freed whatever device it shows.
  if (eth_edit_dev_ == id) CloseEthEdit();
  FreeLater(info_);
}

void TConnectionController::WorkspaceReplaced() {
  FreeLater(info_);
  FreeLater(eth_edit_);
}

}  // namespace shell
