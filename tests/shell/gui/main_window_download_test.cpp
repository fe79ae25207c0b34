// Downloads and conversions driven through the window as a user would: a logger of the
// simulator added over loopback, its archive downloaded from the side panel's action into the
// store, a refused build shown in the dialog, a close during the transfer that cancels it, an
// archive file converted from the Data menu, the journey from a logger's row to its archive in
// the viewer, and the window freed during a download.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "archive_db/db_crypt.h"
#include "export/gui/AboutPanel.h"
#include "export/gui/Archive_export_panel.h"
#include "export/gui/Remote_arch_exp_panel.h"
#include "shell/MainMenu.h"
#include "shell/MainToolBar.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "tests/workspace/WorkspaceTestUtil.h"
#include "export/gui/Remote_jour_exp_panel.h"
#include "tools/sim/LoggerDownloads.h"
#include "tools/sim/Rs485Line.h"
#include "tools/sim/TcpLoggerServer.h"
#include "viewer/BaseArchPanel.h"
#include "viewer/BuildGroupDialog.h"
#include "workspace/BasePanel.h"
#include "workspace/ConnectPanel.h"
#include "workspace/DataPanel.h"
#include "workspace/ImageButton.h"

namespace {

namespace fs = std::filesystem;
using workspace_test::TurnUntil;

constexpr char kSerial[] = "2718281";

std::vector<fs::path> FilesUnder(const std::string& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

class MainWindowDownload : public journey::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    fs::create_directories(home_.file("sim"));
    sim::DownloadSetup setup;
    setup.folder = home_.file("sim");
    setup.serial = kSerial;
    setup.archive_bytes = 60000;
    setup.journal_events = 300;
    downloads_ = std::make_shared<sim::LoggerDownloads>();
    std::string error;
    ASSERT_TRUE(downloads_->Prepare(setup, error)) << error;
    sim::LoggerOptions o;
    o.serial = kSerial;
    o.downloads = downloads_;
    server_ = std::make_unique<sim::TcpLoggerServer>(o);
    ASSERT_TRUE(server_->Start(0, error)) << error;
  }
  void TearDown() override {
    form_.reset();
    server_.reset();
    WindowFixture::TearDown();
  }
  // The window with the simulator's logger added through the connection panel (device 1).
  TForm1& StartWithLogger() {
    OpenWindow({.say_yes = true});
    form_->SidePanel()->AddButton().click();
    TConnectPanel* panel = form_->ConnectPanel();
    EXPECT_NE(panel, nullptr);
    panel->HostEdit().setText(QStringLiteral("127.0.0.1"));
    panel->PortEdit().setText(QString::number(server_->Port()));
    panel->TestButton().click();
    EXPECT_TRUE(TurnUntil([&] { return panel->TestButton().isEnabled(); }));
    EXPECT_TRUE(panel->FConnectTF) << panel->FErrorMsg.toStdString();
    panel->ConnectButton().click();
    TDataPanel& side = *form_->SidePanel();
    EXPECT_TRUE(TurnUntil([&] { return side.Row(1) && side.Row(1)->gConnectTF(); }));
    return *form_;
  }
  // Opens the logger's row in the side panel and clicks its archive import.
  void ClickArchiveInRow(TForm1& form) {
    TDeviceControlPanel* row = form.SidePanel()->Row(1);
    ASSERT_NE(row, nullptr);
    widget_test::Click(row->DevButton());
    ASSERT_TRUE(row->gExpand());
    const CanvasRect& archive = row->Button(DA_ARCHIVE).gRect;
    widget_test::Click(*row, QPoint(archive.Left + 40, archive.Top + 15));
  }
  // Opens the remote archive dialog of device 1 and waits for the logger's ranges.
  TRemoteArchExpPanel& OpenArchiveDialog(TForm1& form) {
    form.DevAction(1, true, DA_ARCHIVE);
    auto* dlg = dynamic_cast<TRemoteArchExpPanel*>(form.RemoteDialog());
    EXPECT_NE(dlg, nullptr);
    EXPECT_FALSE(form.SidePanel()->isEnabled());
    EXPECT_TRUE(TurnUntil([&] { return dlg->ControlPanel()->btnRun().isEnabled(); }));
    return *dlg;
  }

  std::shared_ptr<sim::LoggerDownloads> downloads_;
  std::unique_ptr<sim::TcpLoggerServer> server_;
};

TEST_F(MainWindowDownload, ArchiveDownloadedFromTheSidePanelIsStoredByteForByte) {
  TForm1& form = StartWithLogger();
  TRemoteArchExpPanel& dlg = OpenArchiveDialog(form);
  EXPECT_EQ(dlg.SerialNumber(), kSerial);
  EXPECT_GE(dlg.RangePanel()->ChoiceCount(), 1);
  EXPECT_EQ(dlg.gExportType(), ET_DB_ARCHIVE);
  dlg.ControlPanel()->btnRun().click();
  ASSERT_TRUE(TurnUntil([&] { return !dlg.Downloading() && !dlg.ExportRunning(); }));
  ASSERT_FALSE(dlg.StatusIsError()) << dlg.StatusText().toStdString();
  const std::vector<fs::path> stored =
      FilesUnder(home_.file(std::string("Export_to_db/") + kSerial));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].extension(), ".rad");
  // The store holds the scrambled form of exactly what the logger built.
  std::string bytes = testing_support::ReadFile(stored[0].string());
  std::span<uint8_t> image(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(db_crypt::ApplyKeyStream(image, db_crypt::CurrentScrambleKey()));
  EXPECT_EQ(bytes, testing_support::ReadFile(downloads_->LastBuiltPath()));
  EXPECT_TRUE(FilesUnder(home_.file("temp_files_folder")).empty());

  dlg.ControlPanel()->btnClose().click();
  EXPECT_EQ(form.RemoteDialog(), nullptr);
  EXPECT_TRUE(form.SidePanel()->isEnabled());
  EXPECT_EQ(form.Workspace()->ExportState().exp_state, EX_OFF);
}

TEST_F(MainWindowDownload, RefusedBuildReachesTheDialogAndClosingDuringATransferCancelsIt) {
  TForm1& form = StartWithLogger();
  {
    sim::DownloadFaults f;
    f.refuse_build = true;
    downloads_->SetFaults(f);
    TRemoteArchExpPanel& dlg = OpenArchiveDialog(form);
    dlg.ControlPanel()->btnRun().click();
    ASSERT_TRUE(TurnUntil([&] { return dlg.StatusIsError(); }));
    EXPECT_TRUE(dlg.StatusText().startsWith(QStringLiteral("Ошибка загрузки: ")))
        << dlg.StatusText().toStdString();
    EXPECT_FALSE(dlg.Downloading());
    dlg.ControlPanel()->btnClose().click();
    ASSERT_EQ(form.RemoteDialog(), nullptr);
  }
  // The logger keeps answering "not ready": the user gives up and closes the dialog.
  sim::DownloadFaults f;
  f.not_ready = 1000000;
  downloads_->SetFaults(f);
  TRemoteArchExpPanel& dlg = OpenArchiveDialog(form);
  const int builds = downloads_->Builds();
  dlg.ControlPanel()->btnRun().click();
  ASSERT_TRUE(TurnUntil([&] { return downloads_->Builds() > builds; }));
  ASSERT_TRUE(dlg.Downloading());
  const int cancels = downloads_->Cancels();
  dlg.ControlPanel()->btnClose().click();
  EXPECT_EQ(form.RemoteDialog(), nullptr);
  EXPECT_TRUE(TurnUntil([&] { return downloads_->Cancels() > cancels; }));
  EXPECT_TRUE(TurnUntil([&] { return FilesUnder(home_.file("temp_files_folder")).empty(); }));
  EXPECT_TRUE(FilesUnder(home_.file("Export_to_db")).empty());
  EXPECT_TRUE(form.SidePanel()->isEnabled());
}

TEST_F(MainWindowDownload, ArchiveFileConvertedFromTheDataMenu) {
  const std::string rad = home_.file("logger.rad");
  fs::copy_file(downloads_->ArchivePath(), rad);
  const auto saved = TBase_export_panel::FileChooser();
  TBase_export_panel::FileChooser() = [&](QWidget*, const QString&, const QString&,
                                          const QString&) { return QString::fromStdString(rad); };
  OpenWindow({});
  QAction* convert = form_->MainMenu().Action(TMainMenuCommand::MM_CONVERT_ARCHIVE);
  ASSERT_TRUE(convert->isEnabled());
  convert->trigger();
  TBase_export_panel* panel = form_->FileConversionPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->PathToData(), rad);
  EXPECT_FALSE(panel->onError_flag());
  panel->ControlPanel()->btnRun().click();
  ASSERT_TRUE(TurnUntil([&] { return !panel->ExportRunning(); }));
  EXPECT_FALSE(panel->StatusIsError()) << panel->StatusText().toStdString();
  const std::vector<fs::path> csv = FilesUnder(home_.file("Export_to_csv"));
  ASSERT_FALSE(csv.empty());
  for (const fs::path& p : csv) EXPECT_GT(fs::file_size(p), 0u) << p;
  panel->ControlPanel()->btnClose().click();
  EXPECT_TRUE(TurnUntil([&] { return form_->FileConversionPanel() == nullptr; }));
  TBase_export_panel::FileChooser() = saved;

  // The about panel opens from the Help menu and goes when the mouse leaves it.
  form_->MainMenu().Action(TMainMenuCommand::MM_ABOUT)->trigger();
  ASSERT_NE(form_->AboutPanel(), nullptr);
  form_->AboutPanel()->OnMouseLeave(form_->AboutPanel());
  EXPECT_TRUE(TurnUntil([&] { return form_->AboutPanel() == nullptr; }));
}

TEST_F(MainWindowDownload, Rs485JournalComesFromTheLoggerTheUserChose) {
  // Two loggers on one line; only the second (device 2) holds a journal.
  sim::Rs485Line line;
  std::string error;
  sim::LoggerOptions silent, chosen;
  silent.serial = "2000001";
  silent.flavor = sim::LinkFlavor::Rs485;
  chosen.serial = kSerial;
  chosen.flavor = sim::LinkFlavor::Rs485;
  chosen.downloads = downloads_;
  ASSERT_TRUE(line.AddLogger(1, 7, silent, {}, error)) << error;
  ASSERT_TRUE(line.AddLogger(2, 6, chosen, {}, error)) << error;
  ASSERT_TRUE(line.Start(error)) << error;
  fs::create_directories(home_.file("settings"));
  testing_support::WriteFile(home_.file("settings/com_ports.ini"),
                             "COM9 = " + line.SlavePath() + "\n");
  OpenWindow({});
  for (uint8_t address : {1, 2}) {
    SCOPED_TRACE(address);
    form_->SidePanel()->AddButton().click();
    TConnectPanel* panel = form_->ConnectPanel();
    ASSERT_NE(panel, nullptr);
    panel->SetRegim(TConnectPanel::kRegimCom);
    panel->ComList().setCurrentIndex(panel->ComList().findText(QStringLiteral("COM9")));
    panel->BaudList().setCurrentIndex(address == 1 ? 6 : 5);
    panel->AddressEdit().setText(QString::number(address));
    panel->TestButton().click();
    ASSERT_TRUE(TurnUntil([&] { return panel->TestButton().isEnabled(); }));
    ASSERT_TRUE(panel->FConnectTF) << panel->FErrorMsg.toStdString();
    EXPECT_EQ(panel->FcurSerial.toStdString(), address == 1 ? "2000001" : kSerial);
    panel->ConnectButton().click();
  }
  ASSERT_EQ(form_->Workspace()->FcountOfAllDevice(), 2);

  form_->DevAction(2, true, DA_JOURNAL);
  auto* dlg = dynamic_cast<TRemoteJourExpPanel*>(form_->RemoteDialog());
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->SerialNumber(), kSerial);
  ASSERT_TRUE(TurnUntil([&] { return dlg->ControlPanel()->btnRun().isEnabled(); }));
  dlg->ControlPanel()->btnRun().click();
  ASSERT_TRUE(TurnUntil([&] { return !dlg->Downloading() && !dlg->ExportRunning(); }));
  ASSERT_FALSE(dlg->StatusIsError()) << dlg->StatusText().toStdString();
  const std::vector<fs::path> csv = FilesUnder(home_.file("Export_to_csv"));
  ASSERT_EQ(csv.size(), 1u);
  EXPECT_GT(fs::file_size(csv[0]), 0u);
  dlg->ControlPanel()->btnClose().click();
  EXPECT_EQ(form_->RemoteDialog(), nullptr);
}

// Answers the next file dialog as a user does: types the path into its name field and clicks
// its open button, once the dialog is up.
void AnswerFileDialog(const QString& path) {
  QTimer::singleShot(20, [path] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
      AnswerFileDialog(path);  // not open yet
      return;
    }
    auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !box) {
      dlg->reject();
      return;
    }
    name->setText(path);
    widget_test::Click(*box->button(QDialogButtonBox::Open));
  });
}

// A user's way from a logger to its archive on screen: the logger's row in the side panel is
// opened and its archive import clicked, the dialog's run clicked and the dialog closed once
// the archive is stored; then the viewer from the toolbar, the stored file chosen in the file
// dialog of its open button, and the archive is shown.
TEST_F(MainWindowDownload, JourneyArchiveDownloadedFromTheRowAndOpenedInTheViewer) {
  TForm1& form = StartWithLogger();
  ASSERT_NO_FATAL_FAILURE(ClickArchiveInRow(form));
  auto* dlg = dynamic_cast<TRemoteArchExpPanel*>(form.RemoteDialog());
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(TurnUntil([&] { return dlg->ControlPanel()->btnRun().isEnabled(); }));
  widget_test::Click(dlg->ControlPanel()->btnRun());
  ASSERT_TRUE(TurnUntil([&] { return !dlg->Downloading() && !dlg->ExportRunning(); }));
  ASSERT_FALSE(dlg->StatusIsError()) << dlg->StatusText().toStdString();
  widget_test::Click(dlg->ControlPanel()->btnClose());
  ASSERT_TRUE(TurnUntil([&] { return form.RemoteDialog() == nullptr; }));
  const std::vector<fs::path> stored =
      FilesUnder(home_.file(std::string("Export_to_db/") + kSerial));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(FilesUnder(home_.file("temp_files_folder")).empty());

  widget_test::Click(*form.MainToolBar()->btnWorkView);
  TBaseArchPanel* viewer = form.ArchViewer();
  ASSERT_NE(viewer, nullptr);
  TSidePanel& side = viewer->Side();
  const CanvasRect& open = side.BtnOpenFile().gRect;
  AnswerFileDialog(QString::fromStdString(stored[0].string()));
  widget_test::Click(side, QPoint(open.Left + 10, open.Top + 10));
  ASSERT_TRUE(TurnUntil([&] { return viewer->DBConnectionOn(); }));
  // The logger's four channels are offered; each is clicked on, then the query is run.
  TBuildGroupPanel* chooser = side.Chooser();
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->ItemCount(), 4);
  for (int i = 0; i < chooser->ItemCount(); ++i) {
    const CanvasRect r = chooser->ItemRect(i);
    widget_test::Click(*chooser, QPoint(r.Left + r.Width() / 2, r.Top + 15));
  }
  EXPECT_EQ(chooser->gSelCount(), 4);
  const CanvasRect& run = side.BtnRunQuery().gRect;
  widget_test::Click(side, QPoint(run.Left + 10, run.Top + 10));
  ASSERT_TRUE(TurnUntil([&] { return viewer->Chart().isEnabled(); }));
  EXPECT_EQ(viewer->DB()->ExecuteTask().channels_count, 4);
  EXPECT_TRUE(messages_.empty()) << messages_[0].toStdString();
}

// The download dialog pauses the logger's polling while it is open; closing it with its
// button brings the polling back on the link, and the row forgets the pause.
TEST_F(MainWindowDownload, ClosingTheDialogResumesThePollingItPaused) {
  TForm1& form = StartWithLogger();
  const TTCPThread* link = form.Workspace()->TcpLink(0);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(TurnUntil([&] { return link->ReadingTF(); }));
  ASSERT_NO_FATAL_FAILURE(ClickArchiveInRow(form));
  TDeviceControlPanel* row = form.SidePanel()->Row(1);
  TRemoteExpPanel* dlg = form.RemoteDialog();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(TurnUntil([&] { return dlg->ControlPanel()->btnClose().isEnabled(); }));
  EXPECT_FALSE(link->ReadingTF());
  EXPECT_TRUE(form.SidePanel()->GetResReadingState(1));  // the row keeps what comes back

  widget_test::Click(dlg->ControlPanel()->btnClose());
  ASSERT_TRUE(TurnUntil([&] { return form.RemoteDialog() == nullptr; }));
  EXPECT_TRUE(TurnUntil([&] { return link->ReadingTF(); }));
  EXPECT_FALSE(form.SidePanel()->GetResReadingState(1));
  EXPECT_TRUE(row->gReadingTF());
  EXPECT_TRUE(form.SidePanel()->isEnabled());
}

}  // namespace

namespace {

// The window freed while a download dialog is open and the logger is still building: nothing
// of the download stays behind, and freeing the dialog does not call into a half-destroyed one.
TEST_F(MainWindowDownload, WindowFreedDuringADownloadLeavesNoTemporaryFiles) {
  TForm1& form = StartWithLogger();
  sim::DownloadFaults f;
  f.not_ready = 1000000;
  downloads_->SetFaults(f);
  TRemoteArchExpPanel& dlg = OpenArchiveDialog(form);
  widget_test::Click(dlg.ControlPanel()->btnRun());
  ASSERT_TRUE(TurnUntil([&] { return dlg.Downloading() && downloads_->Builds() > 0; }));
  ASSERT_FALSE(FilesUnder(home_.file("temp_files_folder")).empty());
  form_.reset();
  EXPECT_TRUE(FilesUnder(home_.file("temp_files_folder")).empty());
}

}  // namespace
