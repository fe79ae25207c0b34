// The settings commands: start regimes, the start-up choice, the File menu, the view record.
#include <QFileDialog>
#include <QMessageBox>

#include <exception>

#include "platform/BaseDir.h"
#include "shell/MainToolBar.h"
#include "shell/PgHistoryDlg.h"
#include "shell/StartDialogs.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "workspace/BasePanel.h"
#include "workspace/DataPanel.h"

namespace {
constexpr std::string_view kUnit1SettingsUnit = "Unit1";

const QString kNoFile = QStringLiteral("Файл конфигурации не выбран. Выберите иной вариант запуска");
const QString kCannotLoad =
    QStringLiteral("Не удается загрузить файл конфигурации. Выберите иной вариант запуска");
const QString kSaved = QStringLiteral("Файл конфигурации программы успешно сохранен.");
const QString kSaveFailed = QStringLiteral("Ошибка при сохранении конфигурации программы.");
const QString kNoRs485Save =
    QStringLiteral("Текущая версия программы не поддерживает сохранение подключений по RS485");
}  // namespace

// Runs a command and turns any exception into a log entry under the routine's name plus a message
// box, so the caller always carries on. A return inside the command only leaves the command
// itself, which is why callers such as LoadSettings still reach their ReportRefusedFiles after a
// failure.
void TForm1::RunCommand(const char* routine, const std::function<void()>& command) {
  QString failure;
  try {
    command();
    return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  LogError(kUnit1SettingsUnit, routine, "command failed: " + failure.toStdString());
  ShowMessage(QStringLiteral("Ошибка: ") + failure);
}

// Builds the configurator and routes its events. Each device connection read from a file is added
// to the current workspace, and each view record goes to ApplyViewRecord. The default branch
// dereferences myBP, so the workspace must already exist; FormCreate calls RecreateWorkspace
// before this.
void TForm1::InitConfigManager() {
  ConfigManager = std::make_unique<TConfigurator>(TConfigurator::DefaultSettingsDir());
  ConfigManager->FNewDevConnect = [this](TConfigurator&, const TConnectionUnit& unit) {
    if (myBP) myBP->AddDevFromConfig(unit);
  };
  ConfigManager->FGViewEvent = [this](TConfigurator&, const TViewSettings& view) {
    ApplyViewRecord(view);
  };
  // CLEAR_CFG starts empty, ASK_FOR_CFG leaves the decision to the choice panel, and every other
  // regime loads the last actual config at once.
  switch (ConfigManager->gStartSett().start_regime) {
    case CLEAR_CFG:
      if (!ConfigManager->SetClearConfig())
        LogError(kUnit1SettingsUnit, "InitConfigManager", "Failed to set clear config");
      break;
    case ASK_FOR_CFG:
      select_cfgDlg = std::make_unique<TSelectStartCGFDlg>(centralWidget());
      select_cfgDlg->setGeometry(100, 100, 320, 130);
      select_cfgDlg->FSelectWay = [this](TSelectStartCGFDlg*, int choice) {
        // The panel is freed by the choice; it runs once the click has been handled.
        QMetaObject::invokeMethod(this, [this, choice] { StartChoice(choice); },
                                  Qt::QueuedConnection);
      };
      select_cfgDlg->show();
      select_cfgDlg->raise();
      // Nothing behind the choice may act before it is made (a load from the menu followed
      // by a choice would build the workspace twice and lose files).
      SetDialogOpen(true);
      break;
    default:
      if (ConfigManager->LoadActualConfig(*myBP))
        UpdateScreenIndicator(0);
      else
        LogError(kUnit1SettingsUnit, "InitConfigManager", "Failed to init config manager");
      break;
  }
  // Told once the window is up, not from inside its construction.
  QMetaObject::invokeMethod(this, [this] { ReportRefusedFiles(); }, Qt::QueuedConnection);
}

// Shows one message per file the configurator refused, in the order TakeRefusedFiles returns them.
void TForm1::ReportRefusedFiles() {
  if (!ConfigManager) return;
  for (const TConfigurator::TRefusedFile& f : ConfigManager->TakeRefusedFiles()) {
    // Keeps only what follows the last slash. With no slash, find_last_of gives npos and npos + 1
    // wraps to 0, so "a.rcd" stays whole, while "cfg/a.rcd" becomes "a.rcd".
    auto name = [](const std::string& path) {
      return QString::fromStdString(path.substr(path.find_last_of('/') + 1));
    };
    QString text = QStringLiteral("Файл настроек «%1» не прошёл проверку и не загружен (%2).")
                       .arg(name(f.path), QString::fromStdString(f.why));
    // An empty kept_as means the refused file was left where it was; otherwise the message names
    // the copy it was kept under.
    text += f.kept_as.empty()
                ? QStringLiteral(" Программа не записывает поверх него и не удаляет его.")
                : QStringLiteral(" Он сохранён под именем «%1».").arg(name(f.kept_as));
    ShowMessage(text);
  }
}

// Choice 0 loads the actual config, 1 clears, and any other value loads path (or asks for a file
// when path is empty). A failed load of 0 or of a file skips AfterStartChoice, so the panel stays.
// A failed clear is only logged and still proceeds.
void TForm1::StartChoice(int choice, const std::string& path) {
  RunCommand("StartChoice", [&] {
    if (choice == 0) {
      if (!ConfigManager->LoadActualConfig(*myBP)) {
        LogError(kUnit1SettingsUnit, "InitConfigManager", "Failed to init config manager");
        return;
      }
    } else if (choice == 1) {
      if (!ConfigManager->SetClearConfig())
        LogError(kUnit1SettingsUnit, "InitConfigManager", "Failed to set clear config");
    } else if (!LoadChosenFile(path)) {
      return;  // the choice stays open
    }
    AfterStartChoice();
  });
  // A choice that failed keeps the panel, and everything behind it (a new workspace too) off.
  if (select_cfgDlg) SetDialogOpen(true);
  ReportRefusedFiles();
}

void TForm1::AfterStartChoice() {
  DesignModeOn(false);
  UpdateScreenIndicator(0);
  // release() empties the pointer before deleteLater, so the panel is destroyed by the event loop
  // rather than under a handler that may still be running on it.
  if (select_cfgDlg) select_cfgDlg.release()->deleteLater();
  SetDialogOpen(false);
  UpdateCurrentScreenLater();
}

// The order matters. The file is asked for, then checked, and only then is the old workspace
// replaced. If LoadAdditionConfig still fails, the window is left with the fresh, empty workspace.
bool TForm1::LoadChosenFile(const std::string& path) {
  const std::string file = path.empty() ? AskFileName(false) : path;
  if (file.empty()) {
    ShowMessage(kNoFile);
    return false;
  }
  if (!CheckBeforeLoad(file)) return false;
  RecreateWorkspace();
  if (ConfigManager->LoadAdditionConfig(*myBP, file)) return true;
  ShowMessage(kCannotLoad);
  return false;
}

bool TForm1::CheckBeforeLoad(const std::string& path) {
  // A damaged file is refused before the current workspace is given up.
  std::string why;
  if (ConfigManager->CheckConfig(path, &why)) return true;
  LogError(kUnit1SettingsUnit, "LoadSettings", "Settings file refused, " + path + ": " + why);
  ShowMessage(kCannotLoad);
  return false;
}

// Any earlier dialog is destroyed first. Controls stay disabled until the dialog is applied or
// closed, and both paths go through the shared close lambda.
void TForm1::StartParams() {
  RunCommand("StartParams", [&] {
    startSettDlg.reset();
    startSettDlg = std::make_unique<TStartSettingsDlg>(centralWidget(), ConfigManager->gStartSett());
    startSettDlg->SetCaption(QStringLiteral("Параметры запуска"));
    startSettDlg->setGeometry(100, 100, 450, 350);
    SetControlsEnabled(false);
    const auto close = [this] {
      SetControlsEnabled(true);
      // Freed once its own handler has returned.
      if (startSettDlg) startSettDlg.release()->deleteLater();
    };
    startSettDlg->FonApply = [this, close](TBaseSettingsDlg*) {
      // A refused write is only logged; the dialog closes either way.
      if (!ConfigManager->SetStartSett(startSettDlg->gStartSett()))
        LogError(kUnit1SettingsUnit, "StartParams", "start settings not written");
      close();
    };
    startSettDlg->FonClosePanel = [close](TBaseSettingsDlg*) { close(); };
    startSettDlg->show();
    startSettDlg->raise();
  });
}

void TForm1::PgHistorySettings() {
  RunCommand("PgHistorySettings", [&] {
    pgHistoryDlg.reset();
    pgHistoryDlg = std::make_unique<TPgHistoryDlg>(centralWidget());
    pgHistoryDlg->setGeometry(100, 100, 520, 260);
    SetControlsEnabled(false);
    const auto close = [this] {
      SetControlsEnabled(true);
      // Freed once its own handler has returned.
      if (pgHistoryDlg) pgHistoryDlg.release()->deleteLater();
    };
    pgHistoryDlg->FonApply = [this, close](TBaseSettingsDlg*) {
      close();
      // SyncHistorySender restarts the sender only when recording is on and the stored connection
      // string differs from the one in use.
      SyncHistorySender();  // a recording goes on with the new string
    };
    pgHistoryDlg->FonClosePanel = [close](TBaseSettingsDlg*) { close(); };
    pgHistoryDlg->show();
    pgHistoryDlg->raise();
  });
}

// Only fills ConfigManager->view_general; callers save the file afterwards. Without a workspace it
// records screen 1, one screen and one pane slot.
void TForm1::SaveWindowState() {
  if (!ConfigManager) return;
  TViewSettings v{};
  v.toUse = 1;
  // The client area, as ApplyViewRecord restores it: the frame is the desktop's to add.
  const QRect client = geometry();
  v.window_left = client.x();
  v.window_top = client.y();
  v.window_width = client.width();
  v.window_height = client.height();
  v.side_panel_state = 0;
  // Stays 250 only when SidePanel() returns nothing.
  v.side_panel_width = 250;  // no side panel yet
  if (TMainToolBar* bar = MainToolBar()) v.side_panel_state = bar->gShowSidePanel() ? 1 : 0;
  if (TDataPanel* side = SidePanel()) v.side_panel_width = side->width();
  if (myBP) {
    v.desing_mode = myBP->FDesignModeTF() ? 1 : 0;
    v.cur_screen = myBP->gCurScreenId();
    v.view_screen_count = myBP->FScreenCount;
    v.child_panel_count = myBP->PaneSlotCount();
  } else {
    v.cur_screen = 1;
    v.view_screen_count = 1;
    v.child_panel_count = 1;
  }
  ConfigManager->view_general = v;
}

void TForm1::ApplyViewRecord(const TViewSettings& view) {
  setGeometry(view.window_left, view.window_top, view.window_width, view.window_height);
  const bool side_shown = view.side_panel_state != 0;
  if (TMainToolBar* bar = MainToolBar()) bar->set_gShowSidePanel(side_shown);
  // Behind an open archive viewer the side panel stays hidden until the viewer closes.
  if (TDataPanel* side = SidePanel(); side && !ArchViewer()) side->setVisible(side_shown);
  DesignModeOn(view.desing_mode != 0);
  // Undo is disabled after a view is applied.
  if (TMainToolBar* bar = MainToolBar()) bar->set_gUndoBtnEnabled(false);
}

void TForm1::LoadSettings(const std::string& path) {
  RunCommand("LoadSettings", [&] {
    if (!LoadChosenFile(path)) return;
    UpdateScreenIndicator(0);
    myBP->UpdateCurrentScreen();
  });
  ReportRefusedFiles();
}

void TForm1::SaveSettings() {
  RunCommand("SaveSettings", [&] {
    // CheckDevList returning false means an RS-485 logger is present, and such a workspace is not
    // saved here at all.
    if (!myBP->CheckDevList()) {
      ShowMessage(kNoRs485Save);
      return;
    }
    SaveWindowState();
    ShowMessage(ConfigManager->SaveActualConfig(*myBP) ? kSaved : kSaveFailed);
  });
}

void TForm1::SaveSettingsAs(const std::string& path) {
  RunCommand("SaveSettingsAs", [&] {
    std::string file = path.empty() ? AskFileName(true) : path;
    if (file.empty()) return;
    if (!myBP->CheckDevList()) {
      ShowMessage(kNoRs485Save);
      return;
    }
    // The extension becomes ".rcd".
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.resize(dot);
    file += ".rcd";
    SaveWindowState();
    ShowMessage(ConfigManager->SaveConfig(*myBP, file) ? kSaved : kSaveFailed);
  });
}

void TForm1::ResetSettings() {
  RunCommand("ResetSettings", [&] {
    if (!AskYesNo(QStringLiteral("Вы действительно хотите сбросить настройки программы?"))) return;
    // The workspace is rebuilt before the clear, so the cleared config starts from an empty panel.
    RecreateWorkspace();
    if (!ConfigManager->SetClearConfig())
      LogError(kUnit1SettingsUnit, "ResetSettings", "Failed to set clear config");
  });
  ReportRefusedFiles();
}

void TForm1::RollBack() {
  RunCommand("RollBack", [&] {
    std::string path;
    // ReturnToPreviousConfig fills path. The file is checked before the workspace is rebuilt, so a
    // bad previous version leaves the current one in place.
    if (!ConfigManager->ReturnToPreviousConfig(path)) {
      ShowMessage(QStringLiteral("Откат к предыдущей версии невозможен"));
      return;
    }
    const QString failed =
        QStringLiteral("Не удается загрузить файл конфигурации. Откат к предыдущей версии невозможен");
    if (!ConfigManager->CheckConfig(path)) {
      ShowMessage(failed);
      return;
    }
    RecreateWorkspace();
    if (!ConfigManager->LoadAdditionConfig(*myBP, path)) {
      ShowMessage(failed);
      return;
    }
    UpdateScreenIndicator(0);
    // Deferred by kSettleMs (1000 ms), so the rebuilt widgets are refreshed only after the window
    // settles.
    UpdateCurrentScreenLater();
  });
  ReportRefusedFiles();
}
