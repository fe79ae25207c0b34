// Journeys through the real main window: every step is a click or a key on the control where
// it is drawn, every question is answered on its message box, and the outcome is read from
// the window and from the settings files it leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JourneyInput.h"
#include "TempHome.h"
#include "shell/MainToolBar.h"
#include "shell/StartDialogs.h"
#include "shell/Unit1.h"
#include "shell/config/Configurator.h"
#include "shell/config/SettingsFile.h"
#include "shell/core/ClassFunction.h"
#include "shell/core/logger_unit.h"
#include "tests/workspace/WorkspaceTestUtil.h"
#include "tools/sim/TcpLoggerServer.h"
#include "widgets/ChildPanel.h"
#include "workspace/BasePanel.h"
#include "workspace/DataPanel.h"

namespace {

namespace fs = std::filesystem;
namespace sf = settings_file;
using testing_support::TempHome;
using workspace_test::PumpUntil;
using workspace_test::TurnFor;

// An Ethernet logger record as the program writes it (serial number in code page 1251).
TConnectionUnit EthernetUnit(const std::string& serial_cp1251, uint16_t port,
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
sf::TSettingsFile WorkspaceFile(const std::vector<TConnectionUnit>& devices, int screens,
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

class MainWindowJourneys : public ::testing::Test {
 protected:
  void SetUp() override { logger_unit::ResetForTesting(); }
  void TearDown() override {
    form_.reset();
    servers_.clear();
    logger_unit::ResetForTesting();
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
    form_ = std::make_unique<TForm1>();
    form_->show();
    QApplication::processEvents();
    return *form_;
  }
  // Closes the window with its close button's request and frees it.
  void CloseWindow() {
    form_->close();
    form_.reset();
  }

  // Expands a side panel row by a click on its head, then clicks one of its buttons.
  void ClickRowButton(TDeviceControlPanel& row, TDevAction action) {
    if (!row.gExpand()) journey::Click(row.DevButton());
    ASSERT_TRUE(row.gExpand());
    const int top = 40 + 35 * static_cast<int>(action);
    journey::ClickAt(*row.window(), row.mapTo(row.window(), QPoint(100, top + 15)));
  }

  TempHome home_;
  std::vector<std::unique_ptr<sim::TcpLoggerServer>> servers_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindowJourneys, DeletingADeviceByItsRowButtonThenClosingSavesTheSession) {
  const uint16_t first = StartLogger("1111111");
  const uint16_t second = StartLogger("2222222");
  WriteSettings("configB.rcd",
                WorkspaceFile({EthernetUnit("1111111", first), EthernetUnit("2222222", second)}, 2,
                              sf::NowDateTime() - 1));
  TForm1& form = Start();
  TDataPanel& side = *form.SidePanel();
  ASSERT_EQ(side.FdevCount(), 2);
  ASSERT_TRUE(PumpUntil([&] { return side.Row(1)->gConnectTF() && side.Row(2)->gConnectTF(); }));

  {
    journey::TBoxAnswerer ok(QMessageBox::Ok);
    ClickRowButton(*side.Row(1), DA_DELETE);
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], QStringLiteral("Вы действительно хотите удалить прибор?"));
  }
  // The freed row goes with the next turn of the event loop; the window goes on.
  TurnFor(50);
  ASSERT_EQ(form.Workspace()->FcountOfAllDevice(), 1);
  ASSERT_EQ(side.FdevCount(), 1);
  EXPECT_EQ(side.RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №2222222"));

  // A second delete through the same path: the row of the renumbered device.
  {
    journey::TBoxAnswerer ok(QMessageBox::Ok);
    ClickRowButton(*side.RowAt(0), DA_DELETE);
  }
  TurnFor(50);
  EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), 0);

  // A new screen by the toolbar, then the close: the session is saved.
  journey::Click(*form.MainToolBar()->btnAddScreen);
  CloseWindow();
  sf::TSettingsFile saved;
  ASSERT_TRUE(ReadNewest(saved));
  EXPECT_TRUE(saved.devices.empty());
  const int32_t screens = saved.view.view_screen_count;
  EXPECT_EQ(screens, 4);
}

}  // namespace
