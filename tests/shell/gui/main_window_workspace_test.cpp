// The workspace and its screens driven through the main window with mouse and keys: pane
// pictures, the pane settings dialog, the screen dialog, the tool strip's states, the side
// panel and the window's place across a restart, and a logger added while it is silent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "WindowInput.h"
#include "shell/MainToolBar.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "tests/workspace/WorkspaceTestUtil.h"
#include "tools/sim/Rs485Line.h"
#include "tools/sim/TcpLoggerServer.h"
#include "widgets/ChildPanel.h"
#include "widgets/ChildPanelTool.h"
#include "widgets/ChildSettingsDlg.h"
#include "widgets/GroupButton.h"
#include "widgets/PaneSource.h"
#include "workspace/BasePanel.h"
#include "workspace/ConnectPanel.h"
#include "workspace/DataPanel.h"
#include "workspace/ScreenSettingsDlg.h"
#include "workspace/ViewSourceDialog.h"

namespace {

using window_input::Click;
using window_input::Settle;
using window_input::TBoxAnswer;
using window_input::Type;
using workspace_test::PumpUntil;

// Pixels of a grab that differ from its top-left corner: a control painted with nothing but
// its background has none.
int Inked(const QImage& image) {
  const QRgb ground = image.pixel(0, 0);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != ground;
  return inked;
}

// A loopback port nobody listens on (0 when none could be had).
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

class WindowWorkspace : public journey::WindowFixture {
 protected:
  TForm1& Start() {
    OpenWindow({.collect_messages = false});
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    Settle();
    return *form_;
  }
  TBasePanel& Bp() { return *form_->Workspace(); }
  TMainToolBar& Bar() { return *form_->MainToolBar(); }
  // The panes of a screen in slot order.
  std::vector<TChildPanel*> PanesOf(int screen) {
    std::vector<TChildPanel*> panes;
    for (int s = 1; s < Bp().Screen().SlotCount(); ++s)
      if (TChildPanel* p = Bp().Screen().Pane(s); p && p->gScreenId == screen) panes.push_back(p);
    return panes;
  }
  TChildPanel* PaneById(int id) {
    for (int s = 1; s < Bp().Screen().SlotCount(); ++s)
      if (TChildPanel* p = Bp().Screen().Pane(s); p && p->panelID == id) return p;
    return nullptr;
  }
  // Shows the panes' tool strips with the toolbar's button when they are hidden.
  void ShowPaneTools(TChildPanel& pane) {
    // The button turns the strips of the current screen over: a second click may be needed
    // when they were on for another screen.
    for (int i = 0; i < 2 && !pane.Tool().isVisible(); ++i) Click(Bar().btnChildTool);
    ASSERT_TRUE(pane.Tool().isVisible());
  }
  // Opens the pane's settings dialog from its tool strip.
  TChildSettingsDlg* OpenSettings(TChildPanel& pane) {
    ShowPaneTools(pane);
    Click(&pane.Tool().Button(T_SETTINGS));
    return Bp().SettingsDialog();
  }
  // Splits a pane with its context menu (design mode).
  void Split(TChildPanel& pane) {
    window_input::RightClick(&pane, pane.rect().center());
    QMenu* menu = pane.ContextMenuWidget();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QAction* cut = menu->actions().first();
    ASSERT_EQ(cut->text(), QStringLiteral("Разделить по вертикали"));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(cut).center());
    Settle();
  }
  // Clicks a row of the screen dialog's list.
  void ClickRow(TScreenSettingsDlg& dlg, int row) {
    TScreenSettTable& table = dlg.src_table();
    const QRect cell = table.visualRect(table.model()->index(row, 0));
    ASSERT_TRUE(cell.isValid()) << "row " << row;
    Click(table.viewport(), cell.center());
    ASSERT_EQ(dlg.gCur_id(), row);
  }
  TScreenSettingsDlg& OpenScreenDialog() {
    Click(Bar().btnScreenEdit);
    TScreenSettingsDlg* dlg = form_->ScreenDialog();
    EXPECT_NE(dlg, nullptr);
    return *dlg;
  }

  // Opens the connection panel from the side panel and tests 127.0.0.1:`port`; the panel.
  TConnectPanel* TestEthernet(uint16_t port) {
    Click(&form_->SidePanel()->AddButton());
    TConnectPanel* panel = form_->ConnectPanel();
    if (!panel) return nullptr;
    panel->HostEdit().selectAll();
    Type(&panel->HostEdit(), QStringLiteral("127.0.0.1"));
    panel->PortEdit().selectAll();
    Type(&panel->PortEdit(), QString::number(port));
    Click(&panel->TestButton());
    EXPECT_TRUE(PumpUntil([&] { return panel->TestButton().isEnabled(); }));
    return panel;
  }
  // Adds the logger listening on 127.0.0.1:`port` through the connection panel.
  void AddEthernet(uint16_t port) {
    TConnectPanel* panel = TestEthernet(port);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->FConnectTF) << panel->FErrorMsg.toStdString();
    Click(&panel->ConnectButton());
    ASSERT_EQ(form_->ConnectPanel(), nullptr);
  }
  // The source dialog of a pane, opened from its tool strip.
  TViewSourceDlg* OpenSources(TChildPanel& pane) {
    ShowPaneTools(pane);
    Click(&pane.Tool().Button(T_SOURCE));
    return form_->SourceDialog();
  }
  // Clicks the cells of `items` in a section of the dialog's entry for `dev`, opening the
  // entry and the section first and turning pages as needed.
  void ClickItems(TViewSourceDlg& dlg, int dev, TDeviceItemsPanel::TSection section,
                  const std::vector<int>& items) {
    TDeviceItemsPanel* entry = nullptr;
    for (int i = 0; i < dlg.List().Count(); ++i)
      if (dlg.List().Panel(i).DevId() == dev) entry = &dlg.List().Panel(i);
    ASSERT_NE(entry, nullptr) << "logger " << dev;
    if (!entry->gExpand()) Click(&entry->DevButton());
    if (!entry->SectionOpen(section)) Click(entry, QPoint(75, 35 + 35 * section + 15));
    ASSERT_TRUE(entry->SectionOpen(section));
    TItemSelectGrid& grid = entry->Grid(section);
    for (int item : items) {
      for (int turns = 0; grid.CellRect(item).Right <= grid.CellRect(item).Left && turns < 10;
           ++turns) {
        const int page_of = item / (grid.RowsPerPage() * 4);
        const int x = page_of > grid.Page() ? grid.width() - 10 : 10;
        Click(&grid, QPoint(x, grid.height() - 5));
      }
      const CanvasRect r = grid.CellRect(item);
      Click(&grid, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
  }

  // Turns a list with the keyboard until it shows `text`.
  void Choose(QComboBox& list, const QString& text) {
    list.setFocus(Qt::MouseFocusReason);
    QTest::keyClick(&list, Qt::Key_Home);
    for (int i = 0; i < list.count() && list.currentText() != text; ++i)
      QTest::keyClick(&list, Qt::Key_Down);
    Settle();
    ASSERT_EQ(list.currentText(), text);
  }
  // A simulated RS-485 line with a logger at address 1, 115200 baud, pinned as COM9.
  void StartRs485Line(sim::Rs485Line& line, const std::string& serial) {
    sim::LoggerOptions rs;
    rs.serial = serial;
    rs.flavor = sim::LinkFlavor::Rs485;
    std::string error;
    ASSERT_TRUE(line.AddLogger(1, 7, rs, {}, error)) << error;
    ASSERT_TRUE(line.Start(error)) << error;
    std::filesystem::create_directories(home_.file("settings"));
    testing_support::WriteFile(home_.file("settings/com_ports.ini"),
                               "COM9 = " + line.SlavePath() + "\n");
  }
  // Opens the connection panel and tests the RS-485 address on COM9 at 115200 baud.
  TConnectPanel* TestRs485(int address) {
    Click(&form_->SidePanel()->AddButton());
    TConnectPanel* panel = form_->ConnectPanel();
    if (!panel) return nullptr;
    Click(&panel->RegimSwitch().Button(1));
    EXPECT_EQ(panel->FRegim, TConnectPanel::kRegimCom);
    Choose(panel->ComList(), QStringLiteral("COM9"));
    Choose(panel->BaudList(), QStringLiteral("115200"));
    panel->AddressEdit().selectAll();
    Type(&panel->AddressEdit(), QString::number(address));
    Click(&panel->TestButton());
    EXPECT_TRUE(PumpUntil([&] { return panel->TestButton().isEnabled(); }));
    return panel;
  }
  // Adds the RS-485 logger at `address` on COM9.
  void AddRs485(int address) {
    TConnectPanel* panel = TestRs485(address);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->FConnectTF) << panel->FErrorMsg.toStdString();
    TBoxAnswer ok(QMessageBox::Ok);  // RS-485 loggers are not kept in the settings file
    Click(&panel->ConnectButton());
    ASSERT_TRUE(ok.Answered());
    ASSERT_EQ(form_->ConnectPanel(), nullptr);
  }
  // Drags the right edge of a pane by `dx` with the left button held.
  void DragRightEdge(TChildPanel& pane, int dx) {
    QWindow* window = form_->windowHandle();
    const QPoint from = pane.mapTo(form_.get(), QPoint(pane.width() - 5, pane.height() / 2));
    const QPoint to = from + QPoint(dx, 0);
    QTest::mouseMove(window, from);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    Settle();
  }

  window_input::TUnansweredBoxes unanswered_;
};

TEST_F(WindowWorkspace, PaneToolButtonsAndSettingsArrowsShowTheirPictures) {
  Start();
  TChildPanel* pane = PanesOf(1).at(0);
  ShowPaneTools(*pane);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(testing::Message() << "tool button " << i);
    TIcon_btn& button = pane->Tool().Button(i);
    ASSERT_TRUE(button.isVisible());
    EXPECT_GT(Inked(button.grab().toImage()), 30);
  }
  TChildSettingsDlg* dlg = OpenSettings(*pane);
  ASSERT_NE(dlg, nullptr);
  for (TIcon_btn* arrow : {&dlg->UpButton(), &dlg->DownButton()}) {
    EXPECT_GT(Inked(arrow->grab().toImage()), 30);
  }
  // Up and down are told apart.
  EXPECT_NE(dlg->UpButton().grab().toImage(), dlg->DownButton().grab().toImage());
}

TEST_F(WindowWorkspace, SettingsDialogAppliesToItsOwnPaneAfterTheScreensChanged) {
  Start();
  // Screens 1, 2, 3, one pane each; the dialog is opened on the pane of screen 2.
  Click(Bar().btnAddScreen);
  Click(Bar().btnAddScreen);
  ASSERT_EQ(Bp().FScreenCount, 4);
  Click(Bar().btnPrevScreen);
  ASSERT_EQ(Bp().gCurScreenId(), 2);
  TChildPanel* second = PanesOf(2).at(0);
  const int second_id = second->panelID, third_id = PanesOf(3).at(0)->panelID;
  TChildSettingsDlg* settings = OpenSettings(*second);
  ASSERT_NE(settings, nullptr);
  Type(&settings->CaptionEdit(), QStringLiteral("Котёл"));

  // Screen 1 goes in the screen dialog: every pane is rebuilt and the slots move.
  TScreenSettingsDlg& screens = OpenScreenDialog();
  ClickRow(screens, 0);
  Click(screens.cBtnDel);
  Click(screens.cBtnOk);
  ASSERT_EQ(Bp().FScreenCount, 3);

  ASSERT_EQ(Bp().SettingsDialog(), settings);
  Click(&settings->ApplyButton());
  ASSERT_NE(PaneById(second_id), nullptr);
  ASSERT_NE(PaneById(third_id), nullptr);
  EXPECT_EQ(PaneById(second_id)->gPanelCaption, QStringLiteral("Котёл"));
  EXPECT_EQ(PaneById(third_id)->gPanelCaption, QString());
}

TEST_F(WindowWorkspace, SettingsDialogFollowsTheRenumberingOfARemovedDevice) {
  sim::LoggerOptions first_options, second_options;
  first_options.serial = "1000001";
  second_options.serial = "1000002";
  sim::TcpLoggerServer first(first_options), second(second_options);
  std::string error;
  ASSERT_TRUE(first.Start(0, error)) << error;
  ASSERT_TRUE(second.Start(0, error)) << error;
  TForm1& form = Start();
  AddEthernet(first.Port());
  AddEthernet(second.Port());
  ASSERT_EQ(Bp().FcountOfAllDevice(), 2);
  TChildPanel* pane = PanesOf(1).at(0);
  TViewSourceDlg* sources = OpenSources(*pane);
  ASSERT_NE(sources, nullptr);
  ClickItems(*sources, 1, TDeviceItemsPanel::SEC_CHANNELS, {0});
  ClickItems(*sources, 2, TDeviceItemsPanel::SEC_CHANNELS, {3});
  Click(&sources->ApplyButton());
  ASSERT_EQ(TPaneSource::Parse(pane->gStrSRC).size(), 2u) << pane->gStrSRC;

  TChildSettingsDlg* settings = OpenSettings(*pane);
  ASSERT_NE(settings, nullptr);
  // The first logger goes while the dialog is open; the second one becomes logger 1.
  form.DevAction(1, false, DA_DELETE);
  ASSERT_EQ(Bp().FcountOfAllDevice(), 1);
  // The user puts the second logger's channel first and applies.
  TChannelSettTable& table = settings->Table();
  Click(table.viewport(), table.visualRect(table.model()->index(1, 0)).center());
  Click(&settings->UpButton());
  Click(&settings->ApplyButton());
  std::vector<TSourceItem> kept = TPaneSource::Parse(pane->gStrSRC);
  for (TSourceItem& item : kept) item.color = item.width = -1;
  EXPECT_EQ(kept, (std::vector<TSourceItem>{{1, SRC_ANALOG, 3, -1, -1}})) << pane->gStrSRC;
  form_.reset();
}

TEST_F(WindowWorkspace, SettingsDialogOfAClearedPaneAppliesNothing) {
  Start();
  TChildPanel* first = PanesOf(1).at(0);
  Split(*first);
  ASSERT_EQ(PanesOf(1).size(), 2u);
  Click(Bar().btnAddScreen);  // screen 2's pane takes the slot after the split
  Click(Bar().btnPrevScreen);
  TChildPanel* half = PanesOf(1).at(1);
  TChildSettingsDlg* settings = OpenSettings(*half);
  ASSERT_NE(settings, nullptr);
  Type(&settings->CaptionEdit(), QStringLiteral("Насос"));

  {
    TBoxAnswer ok(QMessageBox::Ok);
    Click(Bar().btnClearScreen);
    ASSERT_TRUE(ok.Answered());
  }
  ASSERT_EQ(PanesOf(1).size(), 1u);
  Click(&settings->ApplyButton());
  for (int screen : {1, 2})
    for (TChildPanel* p : PanesOf(screen)) EXPECT_EQ(p->gPanelCaption, QString()) << screen;
}

TEST_F(WindowWorkspace, ScreenDialogKeepsOneScreenAndNewScreensGetAFullPaneInManyColours) {
  Start();
  TScreenSettingsDlg& dlg = OpenScreenDialog();
  ClickRow(dlg, 0);
  Click(dlg.cBtnCopy);
  ASSERT_EQ(dlg.src_table().RowCount(), 2);
  // Screen 1 with its copy are the whole list: that delete is refused.
  ClickRow(dlg, 0);
  EXPECT_FALSE(dlg.cBtnDel->isEnabled());
  Click(dlg.cBtnDel);
  EXPECT_EQ(dlg.src_table().RowCount(), 2);
  ClickRow(dlg, 1);
  ASSERT_TRUE(dlg.cBtnDel->isEnabled());
  Click(dlg.cBtnDel);
  ASSERT_EQ(dlg.src_table().RowCount(), 1);
  EXPECT_FALSE(dlg.cBtnDel->isEnabled());
  Click(dlg.cBtnAdd);
  Click(dlg.cBtnOk);
  ASSERT_EQ(form_->ScreenDialog(), nullptr);

  ASSERT_EQ(Bp().FScreenCount, 3);
  for (int screen : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "screen " << screen);
    while (Bp().gCurScreenId() < screen) Click(Bar().btnNextScreen);
    while (Bp().gCurScreenId() > screen) Click(Bar().btnPrevScreen);
    const std::vector<TChildPanel*> panes = PanesOf(screen);
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_TRUE(panes[0]->isVisible());
    EXPECT_EQ(panes[0]->geometry(), Bp().Screen().rect());
    // Every channel of a new pane takes its own colour, as in a pane made any other way.
    EXPECT_EQ(panes[0]->gColorRegim, R_MULTI_COLOR);
  }
}

TEST_F(WindowWorkspace, ToolStripStatesFollowTheModeAndTheScreen) {
  Start();
  ASSERT_TRUE(Bp().FDesignModeTF());
  EXPECT_TRUE(Bar().btnUndoCut->isVisible());
  Click(Bar().btnDesigneMode);
  ASSERT_FALSE(Bp().FDesignModeTF());
  EXPECT_FALSE(Bar().btnUndoCut->isVisible());
  Click(Bar().btnDesigneMode);
  ASSERT_TRUE(Bp().FDesignModeTF());
  EXPECT_TRUE(Bar().btnUndoCut->isVisible());

  // A split can be undone until the screen dialog rebuilds the panes.
  Split(*PanesOf(1).at(0));
  EXPECT_TRUE(Bar().btnUndoCut->isEnabled());
  TScreenSettingsDlg& dlg = OpenScreenDialog();
  Click(dlg.cBtnOk);
  EXPECT_FALSE(Bar().btnUndoCut->isEnabled());
  EXPECT_EQ(PanesOf(1).size(), 2u);

  // The clear question offers OK and Cancel; Cancel keeps the panes.
  {
    TBoxAnswer cancel(QMessageBox::Cancel);
    Click(Bar().btnClearScreen);
    ASSERT_TRUE(cancel.Answered());
    EXPECT_EQ(cancel.Buttons(), QMessageBox::Ok | QMessageBox::Cancel);
  }
  EXPECT_EQ(PanesOf(1).size(), 2u);

  // Solo view: nothing to clear.
  TChildPanel* pane = PanesOf(1).at(0);
  ShowPaneTools(*pane);
  Click(&pane->Tool().Button(T_ONLY_ONE));
  ASSERT_EQ(Bp().gCurScreenId(), 0);
  EXPECT_FALSE(Bar().btnClearScreen->isEnabled());
  TChildPanel* solo = Bp().Screen().Pane(0);
  ShowPaneTools(*solo);
  Click(&solo->Tool().Button(T_ONLY_ONE));
  ASSERT_EQ(Bp().gCurScreenId(), 1);
  EXPECT_TRUE(Bar().btnClearScreen->isEnabled());
}

TEST_F(WindowWorkspace, SidePanelAndWindowPlaceComeBackAfterARestart) {
  struct Case {
    bool hide_side;
    QRect place;
  };
  for (const Case& c :
       {Case{true, QRect(120, 140, 1000, 650)}, Case{false, QRect(60, 70, 990, 600)}}) {
    SCOPED_TRACE(c.hide_side ? "side panel hidden" : "side panel shown");
    TForm1& form = Start();
    form.setGeometry(c.place);
    Settle();
    if (form.SidePanel()->isVisible() == c.hide_side) Click(Bar().btnShowSide);
    ASSERT_EQ(form.SidePanel()->isVisible(), !c.hide_side);
    form.close();
    form_.reset();

    TForm1& again = Start();
    EXPECT_EQ(again.geometry(), c.place);
    EXPECT_EQ(again.SidePanel()->isVisible(), !c.hide_side);
    EXPECT_EQ(Bar().gShowSidePanel(), !c.hide_side);
    // The toolbar's button goes on from there: one click turns the panel over.
    Click(Bar().btnShowSide);
    EXPECT_EQ(again.SidePanel()->isVisible(), c.hide_side);
    again.close();
    form_.reset();
  }
}

TEST_F(WindowWorkspace, ASelectionLongerThanThePaneRecordIsRefusedAndNothingIsCut) {
  sim::TcpLoggerServer logger(sim::LoggerOptions{});
  std::string error;
  ASSERT_TRUE(logger.Start(0, error)) << error;
  TForm1& form = Start();
  AddEthernet(logger.Port());
  ASSERT_EQ(Bp().FcountOfAllDevice(), 1);
  TChildPanel* pane = PanesOf(1).at(0);

  TViewSourceDlg* dlg = OpenSources(*pane);
  ASSERT_NE(dlg, nullptr);
  std::vector<int> all(30);
  for (int i = 0; i < 30; ++i) all[static_cast<size_t>(i)] = i;
  ClickItems(*dlg, 1, TDeviceItemsPanel::SEC_CHANNELS, all);
  {
    TBoxAnswer ok(QMessageBox::Ok);
    Click(&dlg->ApplyButton());
    ASSERT_TRUE(ok.Answered());
    EXPECT_TRUE(ok.Text().contains(QStringLiteral("255"))) << ok.Text().toStdString();
  }
  // Refused: the dialog stays for the user to shorten the list, the pane is as it was.
  ASSERT_EQ(form.SourceDialog(), dlg);
  EXPECT_EQ(pane->gStrSRC, "");
  // Channels 1..21 fit the record together; 22 to 30 are clicked off again.
  ClickItems(*dlg, 1, TDeviceItemsPanel::SEC_CHANNELS, {21, 22, 23, 24, 25, 26, 27, 28, 29});
  Click(&dlg->ApplyButton());
  ASSERT_EQ(form.SourceDialog(), nullptr);
  const std::vector<TSourceItem> kept = TPaneSource::Parse(pane->gStrSRC);
  ASSERT_EQ(kept.size(), 21u) << pane->gStrSRC;
  EXPECT_EQ(kept.back().index, 20);
  EXPECT_TRUE(TPaneSource::Fits(pane->gStrSRC));

  // The settings dialog shows every entry and applies them whole.
  TChildSettingsDlg* settings = OpenSettings(*pane);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->Table().RowCount(), 21);
  Click(&settings->ApplyButton());
  EXPECT_EQ(TPaneSource::Parse(pane->gStrSRC).size(), 21u);
  form_.reset();
}

TEST_F(WindowWorkspace, ConnectAfterAFailedTestAddsTheLoggerWhichAnswersWhenItComesUp) {
  // A free port: nobody listens there until the logger comes up.
  const uint16_t port = FreePort();
  ASSERT_NE(port, 0);

  TForm1& form = Start();
  TConnectPanel* panel = TestEthernet(port);
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->FConnectTF);
  ASSERT_TRUE(panel->ConnectButton().isEnabled());
  Click(&panel->ConnectButton());
  EXPECT_EQ(form.ConnectPanel(), nullptr);

  ASSERT_EQ(Bp().FcountOfAllDevice(), 1);
  ASSERT_EQ(form.SidePanel()->FdevCount(), 1);
  TDeviceControlPanel* row = form.SidePanel()->RowAt(0);
  EXPECT_EQ(row->DevButton().gCaption, TDeviceControlPanel::NotAnsweringCaption());
  EXPECT_FALSE(row->gConnectTF());

  sim::LoggerOptions o;
  o.serial = "1618033";
  sim::TcpLoggerServer logger(o);
  std::string error;
  ASSERT_TRUE(logger.Start(port, error)) << error;
  EXPECT_TRUE(PumpUntil([&] {
    return row->DevButton().gCaption == QStringLiteral("Прибор №1618033") && row->gConnectTF();
  }));
  EXPECT_EQ(Bp().Devices()[0].Serial, "1618033");
  form_.reset();  // the links go before the logger
}

TEST_F(WindowWorkspace, ConnectAfterASilentRs485TestAddsTheLoggerWhichAnswersLater) {
  sim::Rs485Line line;
  StartRs485Line(line, "2000001");
  line.IgnoreRequests(1, 110, 1000000);  // its description is not answered for now
  TForm1& form = Start();
  TConnectPanel* panel = TestRs485(1);
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->FConnectTF);
  {
    TBoxAnswer ok(QMessageBox::Ok);
    Click(&panel->ConnectButton());
    ASSERT_TRUE(ok.Answered());
  }
  ASSERT_EQ(Bp().FcountOfAllDevice(), 1);
  ASSERT_EQ(form.SidePanel()->FdevCount(), 1);
  TDeviceControlPanel* row = form.SidePanel()->RowAt(0);
  EXPECT_EQ(row->DevButton().gCaption, TDeviceControlPanel::NotAnsweringCaption());

  line.IgnoreRequests(1, 110, 0);
  EXPECT_TRUE(
      PumpUntil([&] { return row->DevButton().gCaption == QStringLiteral("Прибор №2000001"); }));
  EXPECT_EQ(Bp().Devices()[0].Serial, "2000001");
  EXPECT_GE(Bp().Get_Dev_ID(1).sub_index, 1);  // on its line and polled
  form_.reset();
}

TEST_F(WindowWorkspace, JourneyLoggersSourcesSplitResizeUndoAndSolo) {
  sim::LoggerOptions eth;
  eth.serial = "3141592";
  sim::TcpLoggerServer logger(eth);
  std::string error;
  ASSERT_TRUE(logger.Start(0, error)) << error;
  sim::Rs485Line line;
  StartRs485Line(line, "2000001");

  TForm1& form = Start();
  AddEthernet(logger.Port());
  AddRs485(1);
  ASSERT_EQ(Bp().FcountOfAllDevice(), 2);
  ASSERT_EQ(form.SidePanel()->FdevCount(), 2);
  EXPECT_EQ(form.SidePanel()->RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №3141592"));
  EXPECT_EQ(form.SidePanel()->RowAt(1)->DevButton().gCaption, QStringLiteral("Прибор №2000001"));

  // Split, then channels of both loggers in the left pane and a relay in the right one.
  Split(*PanesOf(1).at(0));
  ASSERT_EQ(PanesOf(1).size(), 2u);
  TChildPanel* left = PanesOf(1).at(0);
  TChildPanel* right = PanesOf(1).at(1);
  EXPECT_TRUE(Bar().btnUndoCut->isEnabled());
  TViewSourceDlg* dlg = OpenSources(*left);
  ASSERT_NE(dlg, nullptr);
  ClickItems(*dlg, 1, TDeviceItemsPanel::SEC_CHANNELS, {0, 1});
  ClickItems(*dlg, 2, TDeviceItemsPanel::SEC_CHANNELS, {5});
  Click(&dlg->ApplyButton());
  ASSERT_EQ(form.SourceDialog(), nullptr);
  using V = std::vector<TSourceItem>;
  V chosen = TPaneSource::Parse(left->gStrSRC);
  for (TSourceItem& item : chosen) item.color = item.width = -1;
  EXPECT_EQ(
      chosen,
      (V{{1, SRC_ANALOG, 0, -1, -1}, {1, SRC_ANALOG, 1, -1, -1}, {2, SRC_ANALOG, 5, -1, -1}}));
  dlg = OpenSources(*right);
  ASSERT_NE(dlg, nullptr);
  ClickItems(*dlg, 1, TDeviceItemsPanel::SEC_INPUTS, {3});
  Click(&dlg->ApplyButton());
  EXPECT_TRUE(TPaneSource::HasDevice(right->gStrSRC, 1)) << right->gStrSRC;

  // Resize: the left pane's right edge goes 100 pixels to the right, the right pane follows.
  const int left_width = left->width(), right_width = right->width();
  DragRightEdge(*left, 100);
  EXPECT_NEAR(left->width(), left_width + 100, 3);
  EXPECT_NEAR(right->width(), right_width - 100, 3);
  EXPECT_EQ(left->width() + right->width(), Bp().Screen().width());

  // Undo the split: one pane over the screen again; the button is used up.
  Split(*right);
  ASSERT_EQ(PanesOf(1).size(), 3u);
  Click(Bar().btnUndoCut);
  EXPECT_EQ(PanesOf(1).size(), 2u);
  EXPECT_FALSE(Bar().btnUndoCut->isEnabled());

  // Solo view of the left pane and back; live values reach it once design mode is off.
  Click(Bar().btnDesigneMode);
  ASSERT_FALSE(Bp().FDesignModeTF());
  ShowPaneTools(*left);
  Click(&left->Tool().Button(T_ONLY_ONE));
  ASSERT_EQ(Bp().gCurScreenId(), 0);
  TChildPanel* solo = Bp().Screen().Pane(0);
  EXPECT_TRUE(solo->isVisible());
  EXPECT_EQ(solo->gStrSRC, left->gStrSRC);
  EXPECT_EQ(form.MainToolBar()->gCurScreenName(), QStringLiteral("Сольный режим"));
  ShowPaneTools(*solo);
  Click(&solo->Tool().Button(T_ONLY_ONE));
  ASSERT_EQ(Bp().gCurScreenId(), 1);
  EXPECT_TRUE(left->isVisible() && right->isVisible());
  const int left_id = left->panelID;
  EXPECT_TRUE(PumpUntil([&] { return Bp().RefreshCount(left_id) > 0; }));
  form_.reset();  // the links go before the loggers
}

TEST_F(WindowWorkspace, JourneyScreenDialogCopyDeleteDownToOneRenameApply) {
  Start();
  Click(Bar().btnAddScreen);
  ASSERT_EQ(Bp().FScreenCount, 3);
  Split(*PanesOf(2).at(0));
  ASSERT_EQ(PanesOf(2).size(), 2u);

  TScreenSettingsDlg& dlg = OpenScreenDialog();
  EXPECT_FALSE(form_->ToolStrip()->isEnabled());
  ClickRow(dlg, 1);
  Click(dlg.cBtnCopy);  // screen 2 with its two panes, copied
  ASSERT_EQ(dlg.src_table().RowCount(), 3);
  ClickRow(dlg, 0);
  Click(dlg.cBtnDel);
  ASSERT_EQ(dlg.src_table().RowCount(), 2);
  ClickRow(dlg, 1);  // the copy
  Click(dlg.cBtnDel);
  ASSERT_EQ(dlg.src_table().RowCount(), 1);
  EXPECT_FALSE(dlg.cBtnDel->isEnabled());
  Click(dlg.cBtnDel);
  ASSERT_EQ(dlg.src_table().RowCount(), 1);

  ClickRow(dlg, 0);
  Click(dlg.cBtnRename);
  TTextEditDlg* name = dlg.dlgName();
  ASSERT_NE(name, nullptr);
  name->Edit().selectAll();
  Type(&name->Edit(), QStringLiteral("Котельная"));
  Click(&name->ApplyButton());
  ASSERT_EQ(dlg.dlgName(), nullptr);
  Click(dlg.cBtnOk);
  ASSERT_EQ(form_->ScreenDialog(), nullptr);
  EXPECT_TRUE(form_->ToolStrip()->isEnabled());

  EXPECT_EQ(Bp().FScreenCount, 2);
  EXPECT_EQ(Bp().FScreenNames, "Котельная|");
  EXPECT_EQ(Bar().gCurScreenName(), QStringLiteral("Котельная"));
  const std::vector<TChildPanel*> panes = PanesOf(1);
  ASSERT_EQ(panes.size(), 2u);  // the old screen 2 with its split
  int width = 0;
  for (TChildPanel* p : panes) {
    EXPECT_TRUE(p->isVisible());
    width += p->width();
  }
  EXPECT_EQ(width, Bp().Screen().width());
}

}  // namespace
