// The window's device controls driven as a user would: a logger of the simulator added
// through the connection panel, its side panel row, three of its channels chosen for a pane,
// live values, information, polling and delete; and a failed test that adds nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "tests/workspace/WorkspaceTestUtil.h"
#include "shell/MainToolBar.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "tools/sim/TcpLoggerServer.h"
#include "widgets/ChildPanel.h"
#include "widgets/PaneSource.h"
#include "workspace/BasePanel.h"
#include "workspace/ConnectPanel.h"
#include "workspace/DataPanel.h"
#include "workspace/ScreenSettingsDlg.h"
#include "workspace/ViewSourceDialog.h"

namespace {

using workspace_test::TurnUntil;

class MainWindowDevices : public journey::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    sim::LoggerOptions o;
    o.serial = "3141592";
    server_ = std::make_unique<sim::TcpLoggerServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(0, error)) << error;
  }
  void TearDown() override {
    form_.reset();
    server_.reset();
    WindowFixture::TearDown();
  }
  TForm1& Start() { return OpenWindow({.say_yes = true}); }
  // Opens the panel from the side panel's add button and tests an address.
  TConnectPanel& TestAddress(uint16_t port) {
    form_->SidePanel()->AddButton().click();
    TConnectPanel* panel = form_->ConnectPanel();
    EXPECT_NE(panel, nullptr);
    panel->HostEdit().setText(QStringLiteral("127.0.0.1"));
    panel->PortEdit().setText(QString::number(port));
    panel->TestButton().click();
    EXPECT_TRUE(TurnUntil([&] { return panel->TestButton().isEnabled(); }));
    return *panel;
  }

  // Opens the panel and tests an RS-485 address on the port pinned as COM9; the panel, or
  // null when it did not open.
  TConnectPanel* TestRsAddress(int baud_item, int address) {
    form_->SidePanel()->AddButton().click();
    TConnectPanel* panel = form_->ConnectPanel();
    if (!panel) return nullptr;
    panel->SetRegim(TConnectPanel::kRegimCom);
    panel->ComList().setCurrentIndex(panel->ComList().findText(QStringLiteral("COM9")));
    EXPECT_EQ(panel->ComList().currentText(), QStringLiteral("COM9"));
    panel->BaudList().setCurrentIndex(baud_item);
    panel->AddressEdit().setText(QString::number(address));
    panel->TestButton().click();
    EXPECT_TRUE(TurnUntil([&] { return panel->TestButton().isEnabled(); }));
    return panel;
  }

  // The port at `path` is listed as COM9, as a user pins an adapter.
  void PinCom9(const std::string& path) {
    std::filesystem::create_directories(home_.file("settings"));
    testing_support::WriteFile(home_.file("settings/com_ports.ini"), "COM9 = " + path + "\n");
  }
  // Two Ethernet loggers and one on an RS-485 line pinned as COM9.
  struct TPeers {
    uint16_t first_port = 0, second_port = 0;
    std::string first_serial, second_serial;
  };
  // The user's whole session comes back after a restart, but for the RS-485 logger, which a
  // settings file does not keep: the Ethernet loggers, both screens and the panes' channels.
  // The Ethernet logger added after the RS-485 one takes its number, and the panes' entries
  // follow it.
  void RestartRoundTrip(const TPeers& peers) {
    TForm1& form = Start();
    auto add_ethernet = [&](uint16_t port) {
      TConnectPanel& panel = TestAddress(port);
      ASSERT_TRUE(panel.FConnectTF) << panel.FErrorMsg.toStdString();
      panel.ConnectButton().click();
    };
    add_ethernet(peers.first_port);  // logger 1
    {                               // logger 2, on the RS-485 line
      TConnectPanel* panel = TestRsAddress(6, 1);
      ASSERT_NE(panel, nullptr);
      ASSERT_TRUE(panel->FConnectTF) << panel->FErrorMsg.toStdString();
      messages_.clear();
      panel->ConnectButton().click();
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_TRUE(messages_[0].contains(QStringLiteral("не сохраняются")));
    }
    add_ethernet(peers.second_port);  // logger 3
    ASSERT_EQ(form.Workspace()->FcountOfAllDevice(), 3);

    // Picks items of loggers for a pane through the source dialog.
    struct Pick {
      int dev;
      TDeviceItemsPanel::TSection section;
      int item;
    };
    auto choose = [&](TChildPanel* pane, std::initializer_list<Pick> picks) {
      form.OpenSourceDialog(pane);
      TViewSourceDlg* dlg = form.SourceDialog();
      ASSERT_NE(dlg, nullptr);
      for (const Pick& pick : picks) {
        bool found = false;
        for (int i = 0; i < dlg->List().Count(); ++i) {
          TDeviceItemsPanel& panel = dlg->List().Panel(i);
          if (panel.DevId() != pick.dev) continue;
          panel.Grid(pick.section).Select(pick.item, true);
          found = true;
        }
        ASSERT_TRUE(found) << "logger " << pick.dev << " is not in the dialog";
      }
      dlg->ApplyButton().click();
    };
    using S = TDeviceItemsPanel;
    TChildPanel* first = form.Workspace()->Screen().Pane(1);
    ASSERT_NE(first, nullptr);
    choose(first, {{1, S::SEC_CHANNELS, 0}, {2, S::SEC_CHANNELS, 0}, {1, S::SEC_CHANNELS, 1}});
    form.MainToolBar()->btnAddScreen->Press();
    ASSERT_EQ(form.Workspace()->FScreenNames, "ЭКРАН_1|ЭКРАН_2|");
    TChildPanel* other = nullptr;
    for (int s = 1; s < form.Workspace()->Screen().SlotCount(); ++s)
      if (TChildPanel* p = form.Workspace()->Screen().Pane(s); p && p->gScreenId == 2) other = p;
    ASSERT_NE(other, nullptr);
    choose(other, {{3, S::SEC_CHANNELS, 2}, {2, S::SEC_RELAYS, 0}});
    ASSERT_TRUE(TPaneSource::HasDevice(first->gStrSRC, 2)) << first->gStrSRC;
    ASSERT_TRUE(TPaneSource::HasDevice(other->gStrSRC, 3)) << other->gStrSRC;
    const int first_id = first->panelID, other_id = other->panelID;

    form.close();
    form_.reset();
    TForm1& again = Start();
    TBasePanel& bp = *again.Workspace();
    ASSERT_EQ(bp.FcountOfAllDevice(), 2);
    ASSERT_EQ(again.SidePanel()->FdevCount(), 2);
    EXPECT_EQ(again.SidePanel()->RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №") + QString::fromStdString(peers.first_serial));
    EXPECT_EQ(again.SidePanel()->RowAt(1)->DevButton().gCaption, QStringLiteral("Прибор №") + QString::fromStdString(peers.second_serial));
    EXPECT_EQ(bp.FScreenNames, "ЭКРАН_1|ЭКРАН_2|");
    std::map<int, std::vector<TSourceItem>> sources;
    for (int s = 1; s < bp.Screen().SlotCount(); ++s)
      if (TChildPanel* p = bp.Screen().Pane(s)) {
        sources[p->panelID] = TPaneSource::Parse(p->gStrSRC);
        for (TSourceItem& item : sources[p->panelID]) item.color = item.width = -1;
      }
    using V = std::vector<TSourceItem>;
    EXPECT_EQ(sources[first_id], (V{{1, SRC_ANALOG, 0, -1, -1}, {1, SRC_ANALOG, 1, -1, -1}}));
    EXPECT_EQ(sources[other_id], (V{{2, SRC_ANALOG, 2, -1, -1}}));
    // The second logger's values reach the pane of the second screen.
    if (bp.FDesignModeTF()) again.MainToolBar()->btnDesigneMode->Press();
    again.MainToolBar()->btnNextScreen->Press();
    EXPECT_TRUE(TurnUntil([&] { return bp.RefreshCount(other_id) > 0; }));
  }

  std::unique_ptr<sim::TcpLoggerServer> server_;
};

TEST_F(MainWindowDevices, EthernetLoggerAddedFromTheWindowShowsItsChannelsInAPane) {
  TForm1& form = Start();
  ASSERT_NE(form.MainToolBar(), nullptr);
  EXPECT_EQ(form.MainToolBar()->gCurScreenName(), QStringLiteral("ЭКРАН_1"));
  TConnectPanel& panel = TestAddress(server_->Port());
  // The panel keeps the user away from the window behind it.
  EXPECT_FALSE(form.ToolStrip()->isEnabled());
  EXPECT_FALSE(form.SidePanel()->isEnabled());
  ASSERT_TRUE(panel.FConnectTF) << panel.FErrorMsg.toStdString();
  EXPECT_EQ(panel.FcurSerial, QStringLiteral("3141592"));
  panel.ConnectButton().click();
  EXPECT_EQ(form.ConnectPanel(), nullptr);
  EXPECT_TRUE(form.ToolStrip()->isEnabled());
  ASSERT_EQ(form.Workspace()->FcountOfAllDevice(), 1);
  TDataPanel& side = *form.SidePanel();
  ASSERT_EQ(side.FdevCount(), 1);
  EXPECT_EQ(side.RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №3141592"));
  ASSERT_TRUE(TurnUntil([&] { return side.Row(1) && side.Row(1)->gConnectTF(); }));

  // Three channels of it for the pane of screen 1.
  TChildPanel* pane = form.Workspace()->Screen().Pane(1);
  ASSERT_NE(pane, nullptr);
  form.OpenSourceDialog(pane);
  TViewSourceDlg* dlg = form.SourceDialog();
  ASSERT_NE(dlg, nullptr);
  form.OpenSourceDialog(pane);  // open already: the same dialog, brought to the front
  EXPECT_EQ(form.SourceDialog(), dlg);
  TItemSelectGrid& grid = dlg->List().Panel(0).Grid(TDeviceItemsPanel::SEC_CHANNELS);
  for (int ch : {0, 1, 2}) grid.Select(ch, true);
  dlg->ApplyButton().click();
  EXPECT_EQ(pane->gUCCount(), 3);
  EXPECT_EQ(pane->gStrSRC.rfind("1;0;0;", 0), 0u) << pane->gStrSRC;
  // Polling starts once the logger's settings arrived; in display mode the pane then shows
  // values.
  if (form.Workspace()->FDesignModeTF()) form.MainToolBar()->btnDesigneMode->Press();
  EXPECT_FALSE(form.Workspace()->FDesignModeTF());
  const bool refreshed =
      TurnUntil([&] { return form.Workspace()->RefreshCount(pane->panelID) > 0; });
  ASSERT_TRUE(refreshed) << "reading " << side.GetReadingState(1) << " link "
                         << form.Workspace()->TcpLink(0)->ReadingTF() << " widgets "
                         << pane->gWidgetCreateTF << " frames " << form.Workspace()->FrameCount();
  EXPECT_TRUE(TurnUntil([&] { return side.GetReadingState(1); }));

  // Information, then polling off, then delete.
  form.DevAction(1, true, DA_INFO);
  ASSERT_NE(form.InfoDialog(), nullptr);
  form.DevAction(1, false, DA_READING);
  EXPECT_FALSE(side.GetReadingState(1));
  form.DevAction(1, true, DA_DELETE);
  EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), 0);
  EXPECT_EQ(side.FdevCount(), 0);
  EXPECT_EQ(form.InfoDialog(), nullptr);
  EXPECT_EQ(pane->gUCCount(), 0);
}

TEST_F(MainWindowDevices, FailedTestThenConnectAddsTheLoggerAsNotAnswering) {
  TForm1& form = Start();
  const uint16_t port = server_->Port();
  server_.reset();  // nobody listens there any more
  TConnectPanel& panel = TestAddress(port);
  EXPECT_FALSE(panel.FConnectTF);
  EXPECT_FALSE(panel.FErrorMsg.isEmpty());
  EXPECT_TRUE(panel.ConnectButton().isEnabled());
  panel.ConnectButton().click();
  EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), 1);
  ASSERT_EQ(form.SidePanel()->FdevCount(), 1);
  EXPECT_EQ(form.SidePanel()->RowAt(0)->DevButton().gCaption,
            TDeviceControlPanel::NotAnsweringCaption());
}

TEST_F(MainWindowDevices, ClosingThePanelDuringATestLeavesTheWindowWorking) {
  TForm1& form = Start();
  form.SidePanel()->AddButton().click();
  TConnectPanel* panel = form.ConnectPanel();
  ASSERT_NE(panel, nullptr);
  panel->HostEdit().setText(QStringLiteral("127.0.0.1"));
  panel->PortEdit().setText(QString::number(server_->Port()));
  panel->TestButton().click();
  panel->CloseButton().click();
  EXPECT_EQ(form.ConnectPanel(), nullptr);
  EXPECT_TRUE(form.ToolStrip()->isEnabled());
  QApplication::processEvents();
  EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), 0);
}

TEST_F(MainWindowDevices, ToolbarActionsReachTheWorkspace) {
  TForm1& form = Start();
  TMainToolBar& bar = *form.MainToolBar();
  const int screens = form.Workspace()->FScreenCount;
  bar.btnAddScreen->Press();
  EXPECT_EQ(form.Workspace()->FScreenCount, screens + 1);
  EXPECT_EQ(form.Workspace()->gCurScreenId(), screens);
  EXPECT_EQ(bar.gCurScreenName().toStdString(), form.Workspace()->ScreenName(screens));
  EXPECT_TRUE(bar.btnPrevScreen->isEnabled());
  bar.btnPrevScreen->Press();
  EXPECT_EQ(form.Workspace()->gCurScreenId(), screens - 1);
  const bool design = form.Workspace()->FDesignModeTF();
  bar.btnDesigneMode->Press();
  EXPECT_NE(form.Workspace()->FDesignModeTF(), design);
  bar.btnShowSide->Press();
  EXPECT_TRUE(form.SidePanel()->isHidden());
  bar.btnShowSide->Press();
  EXPECT_FALSE(form.SidePanel()->isHidden());
}

}  // namespace

namespace {

class MainWindowScreens : public journey::WindowFixture {
 protected:

  // Panes per screen: sources of the panes, in slot order.
  std::map<int, std::vector<std::string>> Screens() const {
    std::map<int, std::vector<std::string>> m;
    TBasePanel& bp = *form_->Workspace();
    for (int s = 1; s < bp.Screen().SlotCount(); ++s)
      if (TChildPanel* p = bp.Screen().Pane(s)) m[p->gScreenId].push_back(p->gStrSRC);
    return m;
  }
};

TEST_F(MainWindowScreens, ReorderCopyRenameAndDeleteReachThePanesAndTheSavedFile) {
  TForm1& form = OpenWindow({.say_yes = true, .show = false});
  TBasePanel& bp = *form.Workspace();
  // Three screens whose single panes are told apart by their sources.
  form.MainToolBar()->btnAddScreen->Press();
  form.MainToolBar()->btnAddScreen->Press();
  ASSERT_EQ(bp.FScreenCount, 4);
  for (int s = 1; s < bp.Screen().SlotCount(); ++s) {
    TChildPanel* p = bp.Screen().Pane(s);
    p->AddSource(std::to_string(p->gScreenId) + ";0;" + std::to_string(p->gScreenId) + ";-1;-1;|");
  }
  const auto before = Screens();
  ASSERT_EQ(before.size(), 3u);

  form.MainToolBar()->btnScreenEdit->Press();
  TScreenSettingsDlg* dlg = form.ScreenDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(form.ToolStrip()->isEnabled());
  dlg->src_table().set_gCur_index(0);
  dlg->Copy();  // ЭКРАН_4 copy of 1
  dlg->src_table().set_gCur_index(0);
  dlg->Down();  // screens 1 and 2 swap: the copy still copies the old screen 1
  dlg->src_table().set_gCur_index(2);
  dlg->Delete();  // old screen 3 goes
  dlg->src_table().set_gCur_index(0);
  dlg->src_table().RenameSelected(QStringLiteral("Насосы"));
  dlg->cBtnOk->click();
  EXPECT_EQ(form.ScreenDialog(), nullptr);
  EXPECT_TRUE(form.ToolStrip()->isEnabled());

  ASSERT_EQ(bp.FScreenCount, 4);
  EXPECT_EQ(bp.FScreenNames, "Насосы|ЭКРАН_1|ЭКРАН_4 copy of 1|");
  const auto after = Screens();
  EXPECT_EQ(after.at(1), before.at(2));
  EXPECT_EQ(after.at(2), before.at(1));
  EXPECT_EQ(after.at(3), before.at(1));
  EXPECT_EQ(after.size(), 3u);

  // The saved file holds the panes on their new screens.
  form.SaveSettingsAs(home_.file("settings/screens.rcd"));
  form.LoadSettings(home_.file("settings/screens.rcd"));
  EXPECT_EQ(form.Workspace()->FScreenNames, "Насосы|ЭКРАН_1|ЭКРАН_4 copy of 1|");
  EXPECT_EQ(Screens(), after);
}

}  // namespace

#include "tools/sim/Rs485Line.h"

namespace {

TEST_F(MainWindowDevices, TwoRs485LoggersOnOneSimulatedLineAddedFromThePanel) {
  sim::Rs485Line line;
  std::string error;
  sim::LoggerOptions a, b;
  a.serial = "2000001";
  a.flavor = sim::LinkFlavor::Rs485;
  b.serial = "2000002";
  b.flavor = sim::LinkFlavor::Rs485;
  ASSERT_TRUE(line.AddLogger(1, 7, a, {}, error)) << error;
  ASSERT_TRUE(line.AddLogger(2, 6, b, {}, error)) << error;
  ASSERT_TRUE(line.Start(error)) << error;
  PinCom9(line.SlavePath());
  TForm1& form = Start();
  struct Case {
    uint8_t address, baud_item;
    const char* serial;
  };
  for (const Case& c : {Case{1, 6, "2000001"}, Case{2, 5, "2000002"}}) {
    SCOPED_TRACE(c.serial);
    TConnectPanel* panel = TestRsAddress(c.baud_item, c.address);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->FConnectTF) << panel->FErrorMsg.toStdString();
    EXPECT_EQ(panel->FcurSerial, QString::fromUtf8(c.serial));
    messages_.clear();
    panel->ConnectButton().click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("не сохраняются")));
  }
  ASSERT_EQ(form.Workspace()->FcountOfAllDevice(), 2);
  ASSERT_EQ(form.SidePanel()->FdevCount(), 2);
  EXPECT_EQ(form.SidePanel()->RowAt(1)->DevButton().gCaption, QStringLiteral("Прибор №2000002"));
}

TEST_F(MainWindowDevices, RestartBringsBackEthernetLoggersAndScreensWithoutTheRs485Logger) {
  sim::LoggerOptions second_options;
  second_options.serial = "2718281";
  sim::TcpLoggerServer second(second_options);
  std::string error;
  ASSERT_TRUE(second.Start(0, error)) << error;
  sim::Rs485Line line;
  sim::LoggerOptions rs;
  rs.serial = "2000001";
  rs.flavor = sim::LinkFlavor::Rs485;
  ASSERT_TRUE(line.AddLogger(1, 7, rs, {}, error)) << error;
  ASSERT_TRUE(line.Start(error)) << error;
  PinCom9(line.SlavePath());
  RestartRoundTrip({server_->Port(), second.Port(), "3141592", "2718281"});
}

TEST_F(MainWindowDevices, SilentRs485AddressFailsAtTheDeadlineAndIsAddedAsNotAnswering) {
  sim::Rs485Line line;
  std::string error;
  sim::LoggerOptions a;
  a.flavor = sim::LinkFlavor::Rs485;
  ASSERT_TRUE(line.AddLogger(1, 7, a, {}, error)) << error;
  ASSERT_TRUE(line.Start(error)) << error;
  PinCom9(line.SlavePath());
  TForm1& form = Start();
  TConnectPanel* panel = TestRsAddress(5, 1);  // 57600: nobody on the line listens at it
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->FConnectTF);
  EXPECT_TRUE(panel->FErrorMsg.contains(QStringLiteral("не ответил"))) << panel->FErrorMsg.toStdString();
  panel->ConnectButton().click();
  // It is asked again until it answers; meanwhile its row says it does not answer.
  EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), 1);
  ASSERT_EQ(form.SidePanel()->FdevCount(), 1);
  EXPECT_EQ(form.SidePanel()->RowAt(0)->DevButton().gCaption,
            TDeviceControlPanel::NotAnsweringCaption());
}

}  // namespace

#include "devices/TCPThread.h"
#include "workspace/EthConnectionDlg.h"

namespace {

TEST_F(MainWindowDevices, PeriodChangeKeepsStoppedPollingStoppedAndUpdatesTheTable) {
  TForm1& form = Start();
  TConnectPanel& panel = TestAddress(server_->Port());
  ASSERT_TRUE(panel.FConnectTF);
  panel.ConnectButton().click();
  TDataPanel& side = *form.SidePanel();
  ASSERT_TRUE(TurnUntil([&] { return side.GetReadingState(1); }));
  form.DevAction(1, false, DA_READING);
  form.DevAction(1, true, DA_RECONNECT);
  TEditTCPConnDlg* dlg = form.EthEditDialog();
  ASSERT_NE(dlg, nullptr);
  form.DevAction(1, true, DA_RECONNECT);  // open already: the same dialog
  EXPECT_EQ(form.EthEditDialog(), dlg);
  dlg->PeriodEdit().setText(QStringLiteral("5"));
  dlg->ApplyButton().setEnabled(true);
  dlg->ApplyButton().click();
  EXPECT_EQ(form.EthEditDialog(), nullptr);
  const TTCPThread* link = form.Workspace()->TcpLink(0);
  EXPECT_EQ(link->Period(), 5000);
  EXPECT_FALSE(link->ReadingTF());
  EXPECT_EQ(form.Workspace()->Devices()[0].period, 5000);
}

}  // namespace

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace {

// A logger peer written from the protocol alone (tests/devices/independent), run as its own
// program for the length of a test. Its first line of output says where to reach it.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  // The first line the peer prints, or empty when none came within 10 s.
  std::string FirstLine() {
    std::string line;
    for (int waited = 0; pid_ > 0 && waited < 10000;) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        waited += 100;
        continue;
      }
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// The round trip a user makes, against the independent peers instead of the simulator.
TEST_F(MainWindowDevices, RestartRoundTripWithIndependentPeers) {
#if !defined(KORVALIS_PYTHON3_PATH) || !defined(KORVALIS_PEER_DIR)
  GTEST_SKIP() << "python3 not found";
#else
  const std::string python = KORVALIS_PYTHON3_PATH, dir = KORVALIS_PEER_DIR;
  PeerProcess first({python, dir + "/logger_peer.py", "--serial", "7340215", "--quiet"});
  PeerProcess second({python, dir + "/logger_peer.py", "--serial", "7340216", "--quiet"});
  PeerProcess line({python, dir + "/rs485_peer.py", "--logger", "1:115200:4800001", "--link",
                    home_.file("ttyRS485")});
  const std::string first_port = first.FirstLine(), second_port = second.FirstLine();
  ASSERT_FALSE(first_port.empty());
  ASSERT_FALSE(second_port.empty());
  ASSERT_EQ(line.FirstLine(), home_.file("ttyRS485"));
  PinCom9(home_.file("ttyRS485"));
  RestartRoundTrip({static_cast<uint16_t>(std::stoi(first_port)),
                    static_cast<uint16_t>(std::stoi(second_port)), "7340215", "7340216"});
#endif
}

}  // namespace
