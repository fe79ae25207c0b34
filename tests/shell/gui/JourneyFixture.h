#pragma once
// The main window started on a scratch base folder: the fixture every window test builds on,
// and for journeys settings files built in code, simulated loggers on 127.0.0.1, and the
// window closed as its close button does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JourneyInput.h"
#include "TempHome.h"
#include "config/Configurator.h"
#include "config/SettingsFile.h"
#include "helpers/Addresses.h"
#include "shell/Unit1.h"
#include "tests/logging/LogInUse.h"
#include "tests/workspace/WorkspaceTestUtil.h"
#include "tools/sim/TcpLoggerServer.h"
#include "workspace/DataPanel.h"
#include "workspace/EthConnectionDlg.h"

namespace journey {

namespace fs = std::filesystem;
namespace sf = settings_file;
using testing_support::TempHome;

// An Ethernet logger record as the program writes it (serial number in code page 1251).
inline TConnectionUnit EthernetUnit(const std::string& serial_cp1251, uint16_t port,
                                    int32_t period = 1000) {
  TConnectionUnit u{};
  u.conn_type = R_KORVWORKER_TCP;
  u.serial_num.assign(serial_cp1251);
  u.tcp_sett.ip_address = TextToIP("127.0.0.1");
  u.tcp_sett.port = port;
  u.period = period;
  u.connection_state = 1;
  u.reading_state = 1;
  return u;
}

// A workspace file: the devices, `screens` screens (the solo screen not counted) with one
// full pane each.
inline sf::TSettingsFile WorkspaceFile(const std::vector<TConnectionUnit>& devices, int screens,
                                       double saved) {
  sf::TSettingsFile f;
  f.description.signature.assign(sf::kSignature);
  f.description.version.assign("configB");
  f.description.saved = saved;
  f.devices = devices;
  f.view.toUse = 1;
  f.view.window_left = 10;
  f.view.window_top = 10;
  f.view.window_width = 1000;
  f.view.window_height = 700;
  f.view.side_panel_state = 1;
  f.view.side_panel_width = 216;
  f.view.cur_screen = 1;
  f.view.view_screen_count = screens + 1;
  std::string names;
  for (int s = 1; s <= screens; ++s) {
    TChildView pane{};
    pane.panel_id = s;
    pane.screen_id = s;
    pane.panel_caption.assign("pane");
    f.panes.push_back(pane);
    names += "S" + std::to_string(s) + "|";
  }
  f.view.child_panel_count = screens + 1;
  f.screen_names.assign(names);
  return f;
}

// The window under a scratch base folder with a fresh log; the window goes before the log is
// reset. A fixture that owns more frees it in its own TearDown, then calls this one.
class WindowFixture : public ::testing::Test {
 protected:
  struct TOpen {
    bool collect_messages = true;  // messages go to messages_ instead of a message box
    bool say_yes = false;          // every yes/no question answered yes
    bool show = true;
  };

  void SetUp() override { testing_support::FreshLog(); }
  void TearDown() override {
    form_.reset();
    testing_support::FreshLog();
  }

  TForm1& OpenWindow(TOpen how) {
    form_ = std::make_unique<TForm1>();
    if (how.collect_messages)
      form_->ShowMessage = [this](const QString& text) { messages_.push_back(text); };
    if (how.say_yes) form_->AskYesNo = [](const QString&) { return true; };
    if (how.show) form_->show();
    return *form_;
  }

  TempHome home_;
  std::unique_ptr<TForm1> form_;
  std::vector<QString> messages_;
};

class MainWindowJourneys : public WindowFixture {
 protected:
  void TearDown() override {
    form_.reset();
    servers_.clear();
    WindowFixture::TearDown();
  }

  // A simulated logger on loopback; its port.
  uint16_t StartLogger(const std::string& serial) {
    sim::LoggerOptions o;
    o.serial = serial;
    servers_.push_back(std::make_unique<sim::TcpLoggerServer>(o));
    std::string error;
    EXPECT_TRUE(servers_.back()->Start(0, error)) << error;
    return servers_.back()->Port();
  }
  std::string Settings(const std::string& name) const { return home_.file("settings/" + name); }
  void WriteSettings(const std::string& name, const sf::TSettingsFile& f) {
    fs::create_directories(home_.file("settings"));
    testing_support::WriteFile(Settings(name), sf::Serialize(f));
  }
  bool SetStartRegime(TStartScript regime) {
    TConfigurator cfg(home_.file("settings/"));
    TAppStartSett s;
    s.start_regime = regime;
    return cfg.SetStartSett(s);
  }
  // The newest valid settings file of the folder, parsed.
  bool ReadNewest(sf::TSettingsFile& out, std::string* path = nullptr) const {
    const std::string newest = TConfigurator(home_.file("settings/")).NewestConfig();
    if (path) *path = newest;
    std::vector<uint8_t> bytes;
    return !newest.empty() && sf::ReadWholeFile(newest, bytes) && sf::Parse(bytes, out);
  }

  // The window as the program starts it, shown; its message boxes stay real.
  TForm1& Start() {
    OpenWindow({.collect_messages = false});
    QApplication::processEvents();
    return *form_;
  }
  // Closes the window with its close button's request and frees it.
  void CloseWindow() {
    form_->close();
    form_.reset();
  }

  // The window on one Ethernet logger at `port`, from a settings file, and the logger's
  // reconnect dialog opened from its row (`dlg`, nullptr when it did not open).
  void StartAndOpenReconnect(uint16_t port, TEditTCPConnDlg*& dlg) {
    dlg = nullptr;
    WriteSettings("configB.rcd",
                  WorkspaceFile({EthernetUnit("1111111", port)}, 1, sf::NowDateTime() - 1));
    TDataPanel& side = *Start().SidePanel();
    ASSERT_TRUE(workspace_test::PumpUntil([&] { return side.Row(1)->gConnectTF(); }));
    ClickRowButton(*side.Row(1), DA_RECONNECT);
    dlg = form_->EthEditDialog();
  }
  // Expands a side panel row by a click on its head, then clicks one of its buttons.
  void ClickRowButton(TDeviceControlPanel& row, TDevAction action) {
    if (!row.gExpand()) journey::Click(row.DevButton());
    ASSERT_TRUE(row.gExpand());
    const int top = 40 + 35 * static_cast<int>(action);
    journey::ClickAt(*row.window(), row.mapTo(row.window(), QPoint(100, top + 15)));
  }

  std::vector<std::unique_ptr<sim::TcpLoggerServer>> servers_;
};

}  // namespace journey
