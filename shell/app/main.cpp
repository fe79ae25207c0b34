#include <QApplication>

#include "platform/gui/GuiInit.h"
#include "platform/gui/Translations.h"
#include "shell/Unit1.h"
#include "shell/core/logger_unit.h"
#include "viewer/ViewerEntry.h"

int main(int argc, char** argv) {
  if (viewer::IsPdfCommand(argc, argv)) {
    // The printout for scripts: no window, no screen needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::gui::InitGuiEnvironment();
    return viewer::RunPdfCommand(std::vector<std::string>(argv + 1, argv + argc));
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvalis_PC_program"));
  platform::gui::InitGuiEnvironment();
  if (!platform::gui::InstallRussianTranslations(app))
    LogWarning("main", "main", "Russian texts for standard dialogs not found");
  TForm1 window;  // destroyed before the application object
  window.show();
  // An archive named on the command line (a double click in the file manager) opens in the viewer.
  if (const QString archive = viewer::ArchiveArgument(argc, argv); !archive.isEmpty())
    viewer::OpenArchiveInClient(window.ClientArea(), archive);
  return app.exec();
}
