#include <QApplication>

#include "platform/gui/GuiInit.h"
#include "platform/gui/Translations.h"
#include "shell/Unit1.h"
#include "shell/core/logger_unit.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvalis_PC_program"));
  platform::gui::InitGuiEnvironment();
  if (!platform::gui::InstallRussianTranslations(app))
    LogWarning("main", "main", "Russian texts for standard dialogs not found");
  TForm1 window;  // destroyed before the application object
  window.show();
  return app.exec();
}
