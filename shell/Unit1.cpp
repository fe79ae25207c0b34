/*
 * Builds the main window in two steps: CreateWindowResources lays out the menu, the tool strip and
 * the client area, loads the image lists, creates the toolbars, side panel and controllers, and
 * installs the default message boxes and file dialogs; FormCreate then runs. The destructor
 * detaches the recorder from the workspace before freeing the recorder and then the history
 * sender. BindMenu routes each File, Data and Help command to its handler, and SetControlsEnabled
 * switches the workspace, the tool strip and the top-level menus together.
 */
#include "shell/Unit1.h"

#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

#include "platform/BaseDir.h"
#include "platform/gui/Fonts.h"
#include "shell/ConnectionController.h"
#include "shell/DownloadController.h"
#include "shell/MainMenu.h"
#include "shell/ScreenController.h"
#include "shell/ToolStripImages.h"
#include "shell/PgHistoryDlg.h"
#include "shell/StartDialogs.h"
#include "history/PgSender.h"
#include "recorder/Recorder.h"
#include "workspace/BasePanel.h"
#include "workspace/DialogImages.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  // Runs before FormCreate, so the menu, the strip, the client area, the image lists and the side
  // panel exist when FormCreate runs.
  CreateWindowResources();
  FormCreate();
}

TForm1::~TForm1() {
  // The links stop handing values over before the recorder commits and closes its files.
  if (myBP) myBP->SetRecorder(nullptr);
  FRecorder.reset();
  FPgSender.reset();  // a statement under way is cancelled: the files keep what it lacks
}

void TForm1::CreateWindowResources() {
  setWindowTitle(QStringLiteral("Korvalis_PC_program"));
  setFont(QFont(platform::gui::kTahomaFamily, 8));

  // The menu wraps the window's own menu bar.
  FMainMenu = std::make_unique<TMainMenu>(*menuBar());

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A raised strip, so that it reads as the toolbar area before the toolbars cover it.
  auto* strip = new QFrame(central);
  strip->setFrameStyle(QFrame::Panel | QFrame::Raised);
  strip->setLineWidth(1);
  FToolStrip = strip;
  FToolStrip->setObjectName(QStringLiteral("ToolStrip"));
  // The strip never grows; the client area takes every height the strip leaves.
  FToolStrip->setFixedHeight(kToolStripHeight);
  FClientArea = new QWidget(central);
  FClientArea->setObjectName(QStringLiteral("ClientArea"));
  FClientArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* client_layout = new QHBoxLayout(FClientArea);
  client_layout->setContentsMargins(0, 0, 0, 0);
  client_layout->setSpacing(0);
  // The name of the current screen, until the main toolbar shows it.
  auto* strip_layout = new QHBoxLayout(FToolStrip);
  strip_layout->setContentsMargins(8, 0, 8, 0);
  FScreenLabel = new QLabel(FToolStrip);
  FScreenLabel->setObjectName(QStringLiteral("ScreenIndicator"));
  // The stretch pushes the screen label to the right end of the strip.
  strip_layout->addStretch(1);
  strip_layout->addWidget(FScreenLabel);
  layout->addWidget(FToolStrip);
  layout->addWidget(FClientArea, 1);
  setCentralWidget(central);

  // The client size excludes the menu bar, which sits inside the Qt window.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

  icons_main_tool_bar = tool_strip_images::MakeMainToolBarImages();
  icon_arch_tool_bar = tool_strip_images::MakeArchToolBarImages();
  ch_tool_ico = dialog_images::MakePaneImages();
  // Needs the image lists above, since the toolbars are built with them, and the strip and the
  // client area's layout.
  CreateDevicePanels();

  // Default ways to speak to the user; tests replace these functions.
  ShowMessage = [this](const QString& text) {
    QMessageBox::information(this, windowTitle(), text);
  };
  AskYesNo = [this](const QString& text) {
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  AskOkCancel = [this](const QString& text) {
    return QMessageBox::question(this, windowTitle(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  // A cancelled dialog returns an empty string, which the callers take as no file chosen.
  AskFileName = [this](bool save) {
    const QString filter = QStringLiteral("Файл конфигурации приложения (*.rcd)");
    const QString dir = QString::fromStdString(platform::BaseDir());
    const QString chosen =
        save ? QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить файл конфигурации программы"),
                                            dir, filter)
             : QFileDialog::getOpenFileName(this, QStringLiteral("Открыть файл конфигурации программы"),
                                            dir, filter);
    return chosen.toStdString();
  };
}

void TForm1::BindMenu() {
  TMainMenu& m = *FMainMenu;
  m.Bind(TMainMenuCommand::MM_LOAD_SETTINGS, [this] { LoadSettings(); });
  m.Bind(TMainMenuCommand::MM_SAVE_SETTINGS, [this] { SaveSettings(); });
  m.Bind(TMainMenuCommand::MM_SAVE_SETTINGS_AS, [this] { SaveSettingsAs(); });
  m.Bind(TMainMenuCommand::MM_RESET_SETTINGS, [this] { ResetSettings(); });
  m.Bind(TMainMenuCommand::MM_ROLL_BACK, [this] { RollBack(); });
  m.Bind(TMainMenuCommand::MM_START_PARAMS, [this] { StartParams(); });
  m.Bind(TMainMenuCommand::MM_OPEN_RECORDING, [this] { OpenRecording(); });
  m.Bind(TMainMenuCommand::MM_PG_HISTORY, [this] { PgHistorySettings(); });
  // true converts an archive file, false a journal file.
  m.Bind(TMainMenuCommand::MM_CONVERT_ARCHIVE, [this] { OpenFileConversion(true); });
  m.Bind(TMainMenuCommand::MM_CONVERT_JOURNAL, [this] { OpenFileConversion(false); });
  m.Bind(TMainMenuCommand::MM_ABOUT, [this] { ShowAboutPanel(); });
}

void TForm1::SetControlsEnabled(bool flag) {
  // myBP is null while no workspace exists; the side panel is not switched here but in
  // SetDialogOpen.
  if (myBP) myBP->setEnabled(flag);
  FToolStrip->setEnabled(flag);
  FMainMenu->SetTopLevelEnabled(flag);
}
