// Start and close of the program.
#include <QCloseEvent>
#include <string>

#include "platform/BaseDir.h"
#include "platform/gui/Fonts.h"
#include "shell/Unit1.h"
#include "shell/StartDialogs.h"
#include "logging/logger_unit.h"
#include "workspace/BasePanel.h"

namespace {
constexpr std::string_view kUnit1StartUnit = "Unit1";
}  // namespace

void TForm1::FormCreate() {
  // Without its fonts the program still runs; the displays fall back to other faces.
  platform::gui::RegisterEmbeddedFonts();
  Init_app_settings();
  LogInfo(kUnit1StartUnit, "TForm1.FormCreate", " ======== Start application ======== ======== ");
  RecreateWorkspace();
  BindMenu();
  CreateRecordButton();
  InitConfigManager();
}

bool TForm1::Init_app_settings() {
  const std::string folder = platform::BasePath(platform::kSettingsFolder) + "/";
  if (platform::EnsureDir(folder)) {
    LogInfo(kUnit1StartUnit, "Init_app_settings", "Settings folder exists: " + folder);
    return true;
  }
  LogError(kUnit1StartUnit, "Init_app_settings", "failed to create settings folder: " + folder);
  return false;
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  event->accept();  // closing is always allowed
}

void TForm1::FormCloseQuery() {
  if (FCloseLogged) return;  // a second close request of the same window changes nothing
  FCloseLogged = true;
  // Saved only when a settings file was loaded or the workspace was built in this run. RS-485
  // loggers are not kept in a settings file (the user was told when adding one); the rest of
  // the workspace is saved without them rather than lost with them.
  // What a dialog only tried (an address tested in the reconnect dialog) is undone before
  // the save, as its Cancel does.
  RunCommand("TForm1.FormCloseQuery", [&] { CancelOpenDialogs(); });
  RunCommand("TForm1.FormCloseQuery", [&] {
    if (ConfigManager && myBP && ConfigManager->gSaveOnClose()) {
      const bool without_rs485 = !myBP->CheckDevList();
      if (without_rs485)
        LogInfo(kUnit1StartUnit, "TForm1.FormCloseQuery", "RS-485 devices are left out of the saved settings");
      SaveWindowState();
      myBP->SetSaveWithoutRs485(without_rs485);
      ConfigManager->SaveActualConfig(*myBP);
      myBP->SetSaveWithoutRs485(false);
    }
  });
  LogInfo(kUnit1StartUnit, "TForm1.FormCloseQuery", " ======== Close application ======== ========  ");
  // A download under way is cancelled before its link goes.
  RunCommand("TForm1.FormCloseQuery", [&] { CloseRemoteDialog(); });
  myBP.reset();
  select_cfgDlg.reset();
  startSettDlg.reset();
  ConfigManager.reset();
}
