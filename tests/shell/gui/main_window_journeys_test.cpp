// Journeys through the real main window: every step is a click or a key on the control where
// it is drawn, every question is answered on its message box, and the outcome is read from
// the window and from the settings files it leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "JourneyFixture.h"
#include "platform/UiQueue.h"
#include "platform/gui/GuiInit.h"
#include "shell/MainMenu.h"
#include "shell/MainToolBar.h"
#include "shell/StartDialogs.h"
#include "workspace/BasePanel.h"
#include "workspace/ConnectPanel.h"
#include "workspace/EthConnectionDlg.h"

namespace {

using journey::MainWindowJourneys;
using workspace_test::PumpUntil;
using workspace_test::TurnFor;
namespace sf = settings_file;

TEST_F(MainWindowJourneys, DeletingADeviceByItsRowButtonThenClosingSavesTheSession) {
  const uint16_t first = StartLogger("1111111");
  const uint16_t second = StartLogger("2222222");
  WriteSettings("configB.rcd", journey::WorkspaceFile({journey::EthernetUnit("1111111", first),
                                                       journey::EthernetUnit("2222222", second)},
                                                      2, sf::NowDateTime() - 1));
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

namespace {

using journey::MainWindowJourneys;
namespace sf = settings_file;

// A click on each menu title, the toolbar's new-screen button and the side panel's add
// button: none may act while the start-up choice is open.
void TryEverythingBehindTheChoice(TForm1& form) {
  QMenuBar* bar = form.menuBar();
  for (QAction* a : bar->actions()) {
    journey::ClickAt(form, bar->mapTo(&form, bar->actionGeometry(a).center()));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << a->text().toStdString();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  const int screens = form.Workspace()->FScreenCount;
  journey::Click(*form.MainToolBar()->btnAddScreen);
  EXPECT_EQ(form.Workspace()->FScreenCount, screens);
  journey::Click(form.SidePanel()->AddButton());
  EXPECT_EQ(form.ConnectPanel(), nullptr);
}

TEST_F(MainWindowJourneys, EveryStartChoiceWithTheWindowBehindItTriedFirst) {
  struct Case {
    const char* name;
    int button;
    std::vector<QString> files;  // answers to the file dialogs, "" cancels
    std::vector<QString> messages;
    int devices;
  } cases[] = {
      {"current", 0, {}, {}, 2},
      {"empty", 1, {}, {}, 0},
      {"file, cancelled first",
       2,
       {QString(), QString()},
       {QStringLiteral("Файл конфигурации не выбран. Выберите иной вариант запуска")},
       1},
  };
  const double now = sf::NowDateTime();
  WriteSettings("configA.rcd",
                journey::WorkspaceFile({journey::EthernetUnit("1111111", 1)}, 1, now - 2));
  WriteSettings("configB.rcd", journey::WorkspaceFile({journey::EthernetUnit("1111111", 1),
                                                       journey::EthernetUnit("2222222", 1)},
                                                      2, now - 1));
  WriteSettings("mine.rcd",
                journey::WorkspaceFile({journey::EthernetUnit("3333333", 1)}, 3, now - 3));
  const std::string a = testing_support::ReadFile(Settings("configA.rcd"));
  const std::string b = testing_support::ReadFile(Settings("configB.rcd"));
  ASSERT_TRUE(SetStartRegime(ASK_FOR_CFG));
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.button == 2) c.files.back() = QString::fromStdString(Settings("mine.rcd"));
    TForm1& form = Start();
    ASSERT_NE(form.StartChoicePanel(), nullptr);
    TryEverythingBehindTheChoice(form);
    journey::TBoxAnswerer ok(QMessageBox::Ok);
    journey::TFileAnswerer files(c.files);
    // A cancelled file dialog leaves the choice open: the user presses the button again.
    for (std::size_t press = 0; press < std::max<std::size_t>(1, c.files.size()); ++press) {
      ASSERT_NE(form.StartChoicePanel(), nullptr);
      journey::Click(*form.StartChoicePanel()->Button(c.button));
      ASSERT_TRUE(workspace_test::PumpUntil(
          [&] { return files.answered >= std::min(press + 1, c.files.size()); }));
      workspace_test::TurnFor(30);
      if (form.StartChoicePanel()) TryEverythingBehindTheChoice(form);
    }
    EXPECT_EQ(ok.texts, c.messages);
    ASSERT_TRUE(workspace_test::PumpUntil([&] { return form.StartChoicePanel() == nullptr; }));
    EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), c.devices);
    EXPECT_EQ(form.SidePanel()->FdevCount(), c.devices);
    EXPECT_TRUE(form.ToolStrip()->isEnabled());
    EXPECT_TRUE(form.SidePanel()->isEnabled());
    EXPECT_TRUE(form.MainMenu().TopLevel(0)->isEnabled());
    // No choice wrote over the saved pair.
    EXPECT_TRUE(testing_support::ReadFile(Settings("configA.rcd")) == a);
    EXPECT_TRUE(testing_support::ReadFile(Settings("configB.rcd")) == b);
    form_.reset();  // gone without a close: the next case starts on the same files
  }
}

}  // namespace

namespace {

using journey::MainWindowJourneys;
namespace sf = settings_file;

// A serial number with Cyrillic letters (code page 1251 in the file) survives a start, the
// side panel shows it, and the close writes it back byte for byte.
TEST_F(MainWindowJourneys, CyrillicSerialNumberSurvivesALoadAndASave) {
  const std::string serial = platform::Utf8ToCp1251("АБ1234");
  ASSERT_EQ(serial.size(), 6u);
  WriteSettings("configB.rcd", journey::WorkspaceFile({journey::EthernetUnit(serial, 1)}, 1,
                                                      sf::NowDateTime() - 1));
  TForm1& form = Start();
  ASSERT_EQ(form.SidePanel()->FdevCount(), 1);
  EXPECT_EQ(form.SidePanel()->RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №АБ1234"));
  journey::Click(*form.MainToolBar()->btnAddScreen);  // something of this run to save
  CloseWindow();
  sf::TSettingsFile saved;
  ASSERT_TRUE(ReadNewest(saved));
  ASSERT_EQ(saved.devices.size(), 1u);
  EXPECT_EQ(saved.devices[0].serial_num.str(), serial);
  EXPECT_EQ(saved.devices[0].serial_num.utf8(), "АБ1234");
  // And again after a second run.
  Start();
  EXPECT_EQ(form_->SidePanel()->RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №АБ1234"));
}

}  // namespace

namespace {

using journey::MainWindowJourneys;
namespace sf = settings_file;

// An address tried in the reconnect dialog (and failing) but never applied is not what the
// close saves: the dialog is cancelled first and the logger keeps its address.
TEST_F(MainWindowJourneys, AddressOnlyTestedInTheReconnectDialogIsNotSavedOnClose) {
  const uint16_t port = StartLogger("1111111");
  TEditTCPConnDlg* dlg = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartAndOpenReconnect(port, dlg));
  ASSERT_NE(dlg, nullptr);
  // A port nobody listens on: the test fails.
  const uint16_t dead = StartLogger("9999999");
  servers_.back().reset();
  journey::TypeInto(dlg->PortEdit(), QString::number(dead));
  journey::Click(dlg->TestButton());
  dlg->FireCheckTimer();
  EXPECT_EQ(dlg->StatusText(), QStringLiteral("Соединение НЕ УСТАНОВЛЕННО"));
  CloseWindow();
  sf::TSettingsFile saved;
  ASSERT_TRUE(ReadNewest(saved));
  ASSERT_EQ(saved.devices.size(), 1u);
  const int32_t saved_port = saved.devices[0].tcp_sett.port;  // packed: copied, not bound
  EXPECT_EQ(saved_port, port);
}

// The device information dialog describes a device of the workspace it was opened on: a
// settings file loaded from the File menu while it is open takes it away.
TEST_F(MainWindowJourneys, InformationDialogGoesWithTheWorkspaceALoadReplaces) {
  const double now = sf::NowDateTime();
  const uint16_t port = StartLogger("1111111");
  WriteSettings("configB.rcd",
                journey::WorkspaceFile({journey::EthernetUnit("1111111", port)}, 1, now - 2));
  WriteSettings("other.rcd", journey::WorkspaceFile({journey::EthernetUnit("2222222", 1),
                                                     journey::EthernetUnit("3333333", 1)},
                                                    2, now - 3));
  TForm1& form = Start();
  TDataPanel& side = *form.SidePanel();
  ASSERT_TRUE(workspace_test::PumpUntil([&] { return side.Row(1)->gConnectTF(); }));
  ClickRowButton(*side.Row(1), DA_INFO);
  ASSERT_NE(form.InfoDialog(), nullptr);

  journey::TBoxAnswerer ok(QMessageBox::Ok);
  journey::TFileAnswerer files({QString::fromStdString(Settings("other.rcd"))});
  QMenuBar* bar = form.menuBar();
  QMenu* file = form.MainMenu().TopLevel(0);
  journey::ClickAt(form, bar->mapTo(&form, bar->actionGeometry(file->menuAction()).center()));
  ASSERT_TRUE(file->isVisible());
  QAction* load = form.MainMenu().Action(TMainMenuCommand::MM_LOAD_SETTINGS);
  journey::ClickAt(*file, file->actionGeometry(load).center());
  ASSERT_TRUE(
      workspace_test::PumpUntil([&] { return form.Workspace()->FcountOfAllDevice() == 2; }));
  EXPECT_EQ(form.InfoDialog(), nullptr);
  EXPECT_TRUE(ok.texts.empty());
  CloseWindow();
}

// A new address tried in the reconnect dialog where the logger answers: once the logger being
// edited reports from there, the dialog says so and takes the change.
TEST_F(MainWindowJourneys, AddressWhereTheLoggerAnswersInTheReconnectDialogIsApplied) {
  const uint16_t port = StartLogger("1111111");
  const uint16_t moved = StartLogger("1111111");
  TEditTCPConnDlg* dlg = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartAndOpenReconnect(port, dlg));
  ASSERT_NE(dlg, nullptr);
  TForm1& form = *form_;
  journey::TypeInto(dlg->PortEdit(), QString::number(moved));
  journey::Click(dlg->TestButton());
  ASSERT_TRUE(workspace_test::PumpUntil([&] { return dlg->ApplyButton().isEnabled(); }));
  dlg->FireCheckTimer();
  EXPECT_EQ(dlg->StatusText(), QStringLiteral("Соединение установленно"));
  journey::Click(dlg->ApplyButton());
  EXPECT_EQ(form.EthEditDialog(), nullptr);
  EXPECT_EQ(form.Workspace()->TcpLink(0)->Port(), moved);
  EXPECT_TRUE(form.SidePanel()->isEnabled());
  CloseWindow();
}

}  // namespace

namespace {

using journey::MainWindowJourneys;
namespace sf = settings_file;

// Reports a link posted before a device was removed reach the device the link serves now:
// logger 2 reconnects (and reports its serial number) while its reports wait; logger 1 is
// then deleted by its row, and logger 3 (now number 2) keeps its own serial number.
TEST_F(MainWindowJourneys, ReportsQueuedBeforeADeleteReachTheirOwnDevice) {
  std::vector<TConnectionUnit> units;
  for (const char* serial : {"1111111", "2222222", "3333333"})
    units.push_back(journey::EthernetUnit(serial, StartLogger(serial)));
  WriteSettings("configB.rcd", journey::WorkspaceFile(units, 1, sf::NowDateTime() - 1));
  TForm1& form = Start();
  TDataPanel& side = *form.SidePanel();
  ASSERT_TRUE(workspace_test::PumpUntil([&] {
    return side.FdevCount() == 3 && side.Row(1)->gConnectTF() && side.Row(2)->gConnectTF() &&
           side.Row(3)->gConnectTF();
  }));

  // The user-interface thread stops taking reports while logger 2 comes back.
  platform::UiQueue& queue = platform::UiQueue::Instance();
  struct TDrainsBack {
    ~TDrainsBack() { platform::gui::InitGuiEnvironment(); }
  } drains_back;
  queue.SetNotifier(nullptr);
  const uint64_t before = servers_[1]->Connections();
  servers_[1]->DropConnection();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (servers_[1]->Connections() == before && std::chrono::steady_clock::now() < until)
    workspace_test::TurnFor(10);
  ASSERT_GT(servers_[1]->Connections(), before);
  workspace_test::TurnFor(500);  // its serial number answered and reported
  ASSERT_GT(queue.Pending(), 0u);

  {
    journey::TBoxAnswerer ok(QMessageBox::Ok);
    ClickRowButton(*side.Row(1), DA_DELETE);
  }
  queue.Drain();
  workspace_test::TurnFor(50);
  ASSERT_EQ(form.Workspace()->FcountOfAllDevice(), 2);
  EXPECT_EQ(form.Workspace()->Devices()[0].Serial, "2222222");
  EXPECT_EQ(form.Workspace()->Devices()[1].Serial, "3333333");
  EXPECT_EQ(side.Row(2)->DevButton().gCaption, QStringLiteral("Прибор №3333333"));
  EXPECT_EQ(side.Row(1)->DevButton().gCaption, QStringLiteral("Прибор №2222222"));
}

}  // namespace

namespace {

using journey::MainWindowJourneys;
namespace sf = settings_file;

// A workspace built by clicks and keys (two loggers through the connection panel, a second
// screen from the toolbar, display mode) comes back whole after a close and a new start.
TEST_F(MainWindowJourneys, WorkspaceBuiltByHandComesBackAfterARestart) {
  const uint16_t ports[] = {StartLogger("1111111"), StartLogger("2222222")};
  TForm1& form = Start();
  for (uint16_t port : ports) {
    journey::Click(form.SidePanel()->AddButton());
    TConnectPanel* panel = form.ConnectPanel();
    ASSERT_NE(panel, nullptr);
    journey::TypeInto(panel->HostEdit(), QStringLiteral("127.0.0.1"));
    journey::TypeInto(panel->PortEdit(), QString::number(port));
    journey::Click(panel->TestButton());
    ASSERT_TRUE(workspace_test::PumpUntil([&] {
      return panel->ConnectButton().isEnabled() && panel->FConnectTF;
    })) << panel->FErrorMsg.toStdString();
    journey::Click(panel->ConnectButton());
    ASSERT_TRUE(workspace_test::PumpUntil([&] { return form.ConnectPanel() == nullptr; }));
  }
  TDataPanel& side = *form.SidePanel();
  ASSERT_EQ(side.FdevCount(), 2);
  ASSERT_TRUE(workspace_test::PumpUntil(
      [&] { return side.Row(1)->gConnectTF() && side.Row(2)->gConnectTF(); }));
  journey::Click(*form.MainToolBar()->btnAddScreen);
  journey::Click(*form.MainToolBar()->btnDesigneMode);
  const std::string names = form.Workspace()->FScreenNames;
  const int screens = form.Workspace()->FScreenCount;
  const int current = form.Workspace()->gCurScreenId();
  const bool design = form.Workspace()->FDesignModeTF();
  ASSERT_EQ(screens, 3);
  CloseWindow();

  TForm1& again = Start();
  TDataPanel& side2 = *again.SidePanel();
  ASSERT_EQ(side2.FdevCount(), 2);
  EXPECT_EQ(side2.RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №1111111"));
  EXPECT_EQ(side2.RowAt(1)->DevButton().gCaption, QStringLiteral("Прибор №2222222"));
  EXPECT_EQ(again.Workspace()->FScreenNames, names);
  EXPECT_EQ(again.Workspace()->FScreenCount, screens);
  EXPECT_EQ(again.Workspace()->gCurScreenId(), current);
  EXPECT_EQ(again.Workspace()->FDesignModeTF(), design);
  // The loggers answer again at the addresses typed in the first run.
  EXPECT_TRUE(workspace_test::PumpUntil(
      [&] { return side2.Row(1)->gConnectTF() && side2.Row(2)->gConnectTF(); }));
}

}  // namespace
