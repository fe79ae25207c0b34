// Start and close of the program.
#include <QCloseEvent>
#include <string>

#include "platform/BaseDir.h"
#include "platform/gui/Fonts.h"
#include "shell/Unit1.h"
#include "shell/core/logger_unit.h"

namespace {
constexpr std::string_view kUnit = "Unit1";
}  // namespace

void TForm1::FormCreate() {
  // Without its fonts the program still runs; the displays fall back to other faces.
  platform::gui::RegisterEmbeddedFonts();
  Init_app_settings();
  LogInfo(kUnit, "TForm1.FormCreate", " ======== Start application ======== ======== ");
}

bool TForm1::Init_app_settings() {
  const std::string folder = platform::BasePath(platform::kSettingsFolder) + "/";
  if (platform::EnsureDir(folder)) {
    LogInfo(kUnit, "Init_app_settings", "Settings folder exists: " + folder);
    return true;
  }
  LogError(kUnit, "Init_app_settings", "failed to create settings folder: " + folder);
  return false;
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  event->accept();  // closing is always allowed
}

void TForm1::FormCloseQuery() {
  if (FCloseLogged) return;  // a second close request of the same window changes nothing
  FCloseLogged = true;
  LogInfo(kUnit, "TForm1.FormCloseQuery", " ======== Close application ======== ========  ");
}
