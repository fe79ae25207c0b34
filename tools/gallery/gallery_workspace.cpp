// The toolbars, the connection panels, the side panel, the source and information dialogs
// and the screen dialog, in their main states.
#include <QApplication>

#include "shell/MainToolBar.h"
#include "shell/ToolStripImages.h"
#include "tools/gallery/Gallery.h"
#include "workspace/ConnectPanel.h"
#include "workspace/DataPanel.h"
#include "workspace/DialogImages.h"
#include "workspace/EthConnectionDlg.h"
#include "workspace/ScreenSettingsDlg.h"
#include "workspace/ViewSourceDialog.h"

namespace gallery {

namespace {

// Only id 1 is marked connected and reading. Every sample device gets 24 channels, 16 relays and
// 12 digital inputs. Channel names cycle through the eight entries of kNames by i % 8, so channel
// index 8 repeats the name of index 0.
TDeviceItems SampleDevice(int id, const char* serial, bool cfg) {
  static const char* kNames[] = {"Температура котла", "Давление пара", "Расход воды",
                                 "Уровень в баке", "Т подачи", "Т обратки", "Ток насоса",
                                 "Напряжение"};
  TDeviceItems d{};
  d.dev_id = id;
  d.serial_num.assign(serial);
  d.is_connected = id == 1;
  d.is_read_data = id == 1;
  d.has_cfg = cfg;
  d.channels_count = 24;
  d.relays_count = 16;
  d.d_in_count = 12;
  for (int i = 0; i < 24; ++i) d.channels_names[i].assign_utf8(kNames[i % 8]);
  return d;
}

}  // namespace

// Each group of widgets lives in its own block and is destroyed before the next group is built.
// Save captures a widget as it is at that moment, so each setter between two saves changes only
// the later pictures.
void RenderWorkspace(Output& out) {
  // The icon lists are built once here and handed to both toolbars.
  const QList<QIcon> main_images = tool_strip_images::MakeMainToolBarImages();
  const QList<QIcon> arch_images = tool_strip_images::MakeArchToolBarImages();
  {
    TMainToolBar bar(nullptr, main_images);
    bar.resize(951, TMainToolBar::kHeight);
    bar.set_gCurScreenName(QStringLiteral("ЭКРАН_1"));
    bar.set_gPrevBtnEnabled(false);
    out.Save(bar, QStringLiteral("ws_main_toolbar"));
    // The second picture keeps the disabled previous button from the first and adds design mode, a
    // hidden side panel, a disabled undo button and a longer screen name.
    bar.set_gCurScreenName(QStringLiteral("Котельная №2, насосная станция"));
    bar.set_gDesignMode(true);
    bar.set_gShowSidePanel(false);
    bar.set_gUndoBtnEnabled(false);
    out.Save(bar, QStringLiteral("ws_main_toolbar_design"));
    // The disabled picture builds on the design state, so it also shows design mode and the hidden
    // side panel.
    bar.set_gToolBarEnabled(false);
    out.Save(bar, QStringLiteral("ws_main_toolbar_disabled"));
    TArchToolBar arch(nullptr, arch_images);
    arch.resize(951, TArchToolBar::kHeight);
    out.Save(arch, QStringLiteral("ws_arch_toolbar"));
  }
  {
    TConnectPanel panel(nullptr, {});
    out.Save(panel, QStringLiteral("ws_connect_eth"));
    // Both fields are out of range (octet 300, port above 65535). DoTest runs the panel's own
    // check on them before the bad-fields picture.
    panel.HostEdit().setText(QStringLiteral("192.168.1.300"));
    panel.PortEdit().setText(QStringLiteral("70000"));
    panel.DoTest();
    out.Save(panel, QStringLiteral("ws_connect_eth_bad_fields"));
    panel.HostEdit().setText(QStringLiteral("192.168.1.30"));
    panel.PortEdit().setText(QStringLiteral("502"));
    // The failed state is set by hand: the message is stored first, then TestTF(0) is called.
    panel.DoTest();
    panel.FErrorMsg = QStringLiteral(
        "Прибор не ответил за 10 с: проверьте адрес, порт и питание прибора");
    panel.TestTF(0);
    out.Save(panel, QStringLiteral("ws_connect_eth_failed"));
    // Serial, error and host are set before TestTF(1), so the OK picture shows this serial with no
    // leftover failure text.
    panel.FcurSerial = QStringLiteral("1000001");
    panel.FErrorMsg.clear();
    panel.FHost.clear();
    panel.TestTF(1);
    out.Save(panel, QStringLiteral("ws_connect_eth_ok"));
    // In COM mode the panel gets two port lists and a message. The current index is set to 1
    // before saving.
    panel.SetRegim(TConnectPanel::kRegimCom);
    panel.SetComPorts({"COM1", "COM3"}, {"/dev/ttyS0", "/dev/serial/by-id/usb-FTDI_RS485-if00"},
                      QStringLiteral("Нет прав на порт /dev/ttyUSB1: добавьте пользователя в "
                                     "группу \"dialout\" и войдите в систему заново"));
    panel.ComList().setCurrentIndex(1);
    panel.FConnectTF = false;
    out.Save(panel, QStringLiteral("ws_connect_com"));
  }
  {
    TEditTCPConnDlg dlg(nullptr, {QStringLiteral("10.0.0.5"), 502, 1000},
                        QStringLiteral("1000001"));
    out.Save(dlg, QStringLiteral("ws_eth_edit"));
    dlg.HostEdit().setText(QStringLiteral("10.0.0.6"));
    // FireCheckTimer runs the timer's check at once, so the not-connected picture needs no wait.
    dlg.DoTest();
    dlg.FireCheckTimer();
    out.Save(dlg, QStringLiteral("ws_eth_edit_not_connected"));
    // A port above 65535 gives the bad-port picture. The host change from the previous step stays
    // in place.
    dlg.PortEdit().setText(QStringLiteral("70000"));
    dlg.DoTest();
    out.Save(dlg, QStringLiteral("ws_eth_edit_bad_port"));
  }
  {
    TDataPanel side(nullptr);
    side.resize(200, 520);
    // Three rows are added: two over TCP and one over RS-485. Only device 1 is put into the
    // reading state. Rows 2 and 1 are expanded.
    side.AddDeviceToList(QStringLiteral("1000001"), 1, true, R_KORVWORKER_TCP);
    side.AddDeviceToList(QStringLiteral("1000002"), 2, false, R_KORVWORKER_485);
    side.AddDeviceToList(QStringLiteral("1000003"), 3, true, R_KORVWORKER_TCP);
    side.SetReadingState(1, true);
    side.Row(2)->SetExpand(true);
    side.Row(1)->SetExpand(true);
    out.Save(side, QStringLiteral("ws_side_panel"));
  }
  {
    // Only the first sample device has a configuration, so the two entries in the list differ.
    const std::vector<TDeviceItems> devices = {SampleDevice(1, "1000001", true),
                                               SampleDevice(2, "1000002", false)};
    TViewSourceDlg dlg(nullptr, QStringLiteral("1;0;0;-1;-1;|1;0;5;-1;-1;|1;1;2|2;2;3|"),
                       devices);
    // The first device's panel is expanded and its channel and relay sections are toggled before
    // saving.
    dlg.List().Panel(0).SetExpand(true);
    dlg.List().Panel(0).ToggleSection(TDeviceItemsPanel::SEC_CHANNELS);
    dlg.List().Panel(0).ToggleSection(TDeviceItemsPanel::SEC_RELAYS);
    out.Save(dlg, QStringLiteral("ws_source_dialog"));
    TInfoDevParams eth{QStringLiteral("1000001"), R_KORVWORKER_TCP, QStringLiteral("192.168.100.250"),
                       502};
    eth.period_ms = 1000;
    // The first information dialog gets a filled TInfoDevUse. The RS-485 one gets a
    // default-initialised one.
    TInfoDevDlg info(nullptr, TInfoDevUse{true, 2, 3, 11}, eth);
    out.Save(info, QStringLiteral("ws_info_eth"));
    TInfoDevParams rs{QStringLiteral("1000002"), R_KORVWORKER_485, QString(), 3, 17, 7, 2000};
    TInfoDevDlg info_rs(nullptr, TInfoDevUse{}, rs);
    out.Save(info_rs, QStringLiteral("ws_info_rs485"));
  }
  {
    const QList<QIcon> images = dialog_images::MakeScreenDialogImages();
    // The screen names are separated by '|', with a trailing '|'. After selecting index 0, Copy
    // and then UpdateButtons are called before the picture is saved.
    TScreenSettingsDlg dlg(nullptr, images, QStringLiteral("Котельная|Насосная станция|Сводка|"), 3);
    dlg.src_table().set_gCur_index(0);
    dlg.Copy();
    dlg.UpdateButtons();
    out.Save(dlg, QStringLiteral("ws_screen_dialog"));
    TTextEditDlg name(nullptr, QStringLiteral("Переименование экрана"),
                      QStringLiteral("Насосная станция"), 20);
    out.Save(name, QStringLiteral("ws_rename_dialog"));
  }
  // The sheet is built from the pictures Output holds for each scale, one sheet file per scale.
  out.SaveSheet(QStringLiteral("sheet_workspace"));
}

}  // namespace gallery
