#pragma once
// The main window: owns the long-lived objects and routes commands between them. Its
// handlers live in files by concern: Unit1.cpp builds the window, Unit1Start.cpp starts and
// closes the program, Unit1Settings.cpp runs the settings commands, Unit1Workspace.cpp makes
// the workspace and routes its events, Unit1Devices.cpp keeps the toolbars and the side panel.
// The dialogs belong to three controllers (connections, screens, data) that the handlers
// forward to.
#include <QList>
#include <QMainWindow>
#include <QIcon>
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/Configurator.h"
#include "shell/DialogHost.h"

class QCloseEvent;
class QLabel;
class TBasePanel;
class TMainMenu;
class QToolButton;
namespace recorder {
class TRecorder;
}
namespace history {
class TPgSender;
}
class TSelectStartCGFDlg;
class TStartSettingsDlg;
class TPgHistoryDlg;
class TMainToolBar;
class TArchToolBar;
class TBaseArchPanel;
class TDataPanel;
class TConnectPanel;
class TEditTCPConnDlg;
class TViewSourceDlg;
class TInfoDevDlg;
class TChildPanel;
class TScreenSettingsDlg;
class TRemoteExpPanel;
class TBase_export_panel;
class TAboutPanel;
namespace shell {
class TConnectionController;
class TScreenController;
class TDownloadController;
}  // namespace shell

class TForm1 : public QMainWindow, private shell::TDialogHost {
  Q_OBJECT

 public:
  // Client area below the menu bar, and the tool strip across its top.
  static constexpr int kClientWidth = 951;
  static constexpr int kClientHeight = 582;
  static constexpr int kToolStripHeight = 36;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TMainMenu& MainMenu() const { return *FMainMenu; }
  // The strip the two toolbars cover.
  QWidget* ToolStrip() const { return FToolStrip; }
  // Below the tool strip: the side panel and the workspace live here.
  QWidget* ClientArea() const override { return FClientArea; }

  const QList<QIcon>& MainToolBarImages() const { return icons_main_tool_bar; }
  const QList<QIcon>& ArchToolBarImages() const { return icon_arch_tool_bar; }

  // Enables or disables together everything a dialog drawn inside the window must keep the
  // user away from: the tool strip and every top-level menu.
  void SetControlsEnabled(bool flag);

  // Makes sure the settings folder under the base folder exists and logs the outcome.
  static bool Init_app_settings();

  // --- Workspace (Unit1Workspace.cpp) ---
  TBasePanel* Workspace() const override { return myBP.get(); }
  // The archive viewer in place of the workspace (the main toolbar's archive view), with `path`
  // opened and its first channels shown when given; the open viewer when there is one.
  TBaseArchPanel* OpenArchiveView(const QString& path = {});
  TBaseArchPanel* ArchViewer() const;
  // The archive toolbar: side panel toggle and leaving the viewer (nothing without a viewer).
  void ArchToolBarAction(int action);
  // Frees the workspace and makes a fresh one (one empty screen, design mode).
  void RecreateWorkspace();
  // 0 refresh, 1 previous screen, 2 next screen, 3 new screen; then the indicator.
  void UpdateScreenIndicator(int mode) override;
  QString ScreenIndicatorText() const;
  void DesignModeOn(bool mode);

  // --- Toolbars, side panel and device dialogs (Unit1Devices.cpp) ---
  TMainToolBar* MainToolBar() const override;
  TArchToolBar* ArchToolBar() const;
  TDataPanel* SidePanel() const override;
  TConnectPanel* ConnectPanel() const;
  TEditTCPConnDlg* EthEditDialog() const;
  TViewSourceDlg* SourceDialog() const;
  TInfoDevDlg* InfoDialog() const;
  TScreenSettingsDlg* ScreenDialog() const;
  void OpenScreenDialog();
  void ToolBarAction(int action);
  // Side panel actions: 0 connect, 1 polling, 2 and 3 the remote download dialog of the archive
  // or the journal (closing it cancels a download under way), 4 information, 5 reconnect,
  // 6 delete.
  void DevAction(int id, bool state, int action);
  void OpenSourceDialog(TChildPanel* pane);
  TRemoteExpPanel* RemoteDialog() const;
  // The Data menu's file conversions and the Help menu's about panel.
  // With `path` (the command line) that file is taken as chosen.
  void OpenFileConversion(bool archive, const QString& path = {});
  TBase_export_panel* FileConversionPanel() const;
  void ShowAboutPanel();
  TAboutPanel* AboutPanel() const;

  // --- Settings (Unit1Settings.cpp) ---
  TConfigurator* Configurator() const { return ConfigManager.get(); }
  void InitConfigManager();
  void SaveWindowState();
  // The File menu's commands; a file dialog is replaced by `path` when it is given.
  void LoadSettings(const std::string& path = {});
  void SaveSettings();
  void SaveSettingsAs(const std::string& path = {});
  void ResetSettings();
  void RollBack();
  // Start-up choice: 0 current, 1 empty, 2 a chosen file (`path` replaces the dialog).
  void StartChoice(int choice, const std::string& path = {});
  TSelectStartCGFDlg* StartChoicePanel() const { return select_cfgDlg.get(); }
  // The start parameters dialog of the File menu.
  void StartParams();
  TStartSettingsDlg* StartParamsDialog() const { return startSettDlg.get(); }
  void PgHistorySettings();
  TPgHistoryDlg* PgHistoryDialog() const { return pgHistoryDlg.get(); }
  // Runs a command; an error it throws is logged and shown, never leaving the handler.
  void RunCommand(const char* routine, const std::function<void()>& command) override;

  // How the window speaks to the user: message boxes unless replaced (tests).
  std::function<void(const QString&)> ShowMessage;
  std::function<bool(const QString&)> AskYesNo;
  std::function<bool(const QString&)> AskOkCancel;
  std::function<std::string(bool save)> AskFileName;

  // Live recording (shell/Unit1Recording.cpp): the main toolbar's "Запись" toggle, kept across
  // restarts in settings/recorder.ini, and File › open a recording in the viewer.
  QToolButton* RecordButton() const { return FRecordButton; }
  bool Recording() const { return FRecorder != nullptr; }
  // `users_choice`: the choice is kept for the next start.
  void SetRecording(bool on, bool users_choice = true);
  void OpenRecording();
  std::string RecordsFolder() const;
  // The recording to open ("" = none chosen): a file dialog in the records folder unless
  // replaced (tests).
  std::function<std::string()> AskRecordingFile;
  // While recording with a stored connection string: the sender keeping the PostgreSQL
  // history level with the records folder (nullptr otherwise).
  history::TPgSender* HistorySender() const { return FPgSender.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Binds the conversion dialog's close and shows it.
  void ShowFileConversion(bool archive);
  void CreateWindowResources();
  void FormCreate();
  void FormCloseQuery();
  void BindMenu();
  void InstallWorkspaceEvents();
  void ApplyViewRecord(const TViewSettings& view);
  // After a load: the widgets of the current screen are rebuilt once the window has settled,
  // as a timed continuation of the event loop (the window never waits).
  void UpdateCurrentScreenLater();
  bool CheckBeforeLoad(const std::string& path);
  // Asks for a file unless `path` is given, checks it, rebuilds the workspace and loads it;
  // false (the user told why) when nothing was loaded.
  bool LoadChosenFile(const std::string& path);
  void AfterStartChoice();
  // Tells the user of each settings file the searches refused (once per file and reason).
  void ReportRefusedFiles();
  void CreateDevicePanels();
  void InstallDeviceEvents();
  void RefreshToolBar();
  void RemoveDevice(int id);
  // Cancels the dialogs whose trials act on the workspace before they are applied.
  void CancelOpenDialogs();
  // A download under way is cancelled on its link before the dialog goes.
  void CloseRemoteDialog();
  // What the dialog controllers need of the window.
  QWidget* DialogParent() override { return this; }
  void SetDialogOpen(bool open) override;
  void Tell(const QString& text) override { ShowMessage(text); }
  void SyncSidePanel() override;

  std::unique_ptr<TMainMenu> FMainMenu;
  QWidget* FToolStrip = nullptr;   // owned by the window
  QWidget* FClientArea = nullptr;  // owned by the window
  // The toolbars over the tool strip and the side panel, children of the window.
  TMainToolBar* FMainBar = nullptr;
  TArchToolBar* FArchBar = nullptr;
  TBaseArchPanel* FArchView = nullptr;  // a child of the client area while open
  TDataPanel* FSide = nullptr;
  QList<QIcon> icons_main_tool_bar;
  QList<QIcon> icon_arch_tool_bar;
  std::vector<QImage> ch_tool_ico;  // pane pictures, handed to every workspace
  QLabel* FScreenLabel = nullptr;  // the screen indicator in the tool strip
  std::unique_ptr<TBasePanel> myBP;
  std::unique_ptr<TConfigurator> ConfigManager;
  std::unique_ptr<TSelectStartCGFDlg> select_cfgDlg;
  std::unique_ptr<TStartSettingsDlg> startSettDlg;
  std::unique_ptr<TPgHistoryDlg> pgHistoryDlg;
  bool FCloseLogged = false;
  std::unique_ptr<recorder::TRecorder> FRecorder;
  std::unique_ptr<history::TPgSender> FPgSender;
  std::string FPgSenderConninfo;         // the string FPgSender sends with
  QToolButton* FRecordButton = nullptr;  // on the main toolbar
  // Starts, restarts (a new connection string) or stops the history sender with the recording.
  void SyncHistorySender();
  void CreateRecordButton();
  void ShowRecordingState();
  // Last: freed first, while the workspace their dialogs refer to still lives.
  std::unique_ptr<shell::TConnectionController> FConnections;
  std::unique_ptr<shell::TScreenController> FScreens;
  std::unique_ptr<shell::TDownloadController> FDownloads;
};
