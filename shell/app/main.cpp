#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ProgramArgs.h"
#include "platform/gui/GuiInit.h"
#include "platform/gui/Translations.h"
#include "shell/CommandLine.h"
#include "shell/DemoSettings.h"
#include "shell/SignalClose.h"
#include "shell/Unit1.h"
#include "config/Configurator.h"
#include "logging/logger_unit.h"
#include "viewer/ViewerEntry.h"

namespace {
// "--demo-settings PORT,PORT": writes the demo workspace for loggers on those loopback ports
// into the settings folder of the base folder and ends (the run script starts the program
// afterwards).
int MakeDemoSettings(const char* ports_text) {
  std::vector<uint16_t> ports;
  std::string text = ports_text;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const int port = std::atoi(text.substr(start, end - start).c_str());
    if (port < 1 || port > 65535) {
      std::fprintf(stderr, "korvalis-pc: bad port list '%s'\n", ports_text);
      return 2;
    }
    ports.push_back(static_cast<uint16_t>(port));
    start = end + 1;
  }
  if (ports.empty()) {
    std::fprintf(stderr, "korvalis-pc: --demo-settings needs ports\n");
    return 2;
  }
  std::string why;
  if (!WriteDemoSettings(TConfigurator::DefaultSettingsDir(), ports, why)) {
    std::fprintf(stderr, "korvalis-pc: demo settings not written: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // Before the application object: help needs no screen.
  if (platform::AsksForHelp(argc, argv)) {
    std::fputs(ProgramUsage(), stdout);
    return 0;
  }
  if (viewer::IsPdfCommand(argc, argv)) {
    // The printout for scripts: no window, no screen needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::gui::InitGuiEnvironment();
    return viewer::RunPdfCommand(std::vector<std::string>(argv + 1, argv + argc));
  }
  if (viewer::IsCsvCommand(argc, argv))
    return viewer::RunCsvCommand(std::vector<std::string>(argv + 1, argv + argc));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvalis_PC_program"));
  platform::gui::InitGuiEnvironment();
  // Qt has taken its own options out of argv by now.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const TCommandLine line = ParseCommandLine(args);
  if (!line.error.isEmpty()) {
    std::fprintf(stderr, "korvalis-pc: %s\n%s", line.error.toLocal8Bit().constData(),
                 ProgramUsage());
    return 2;
  }
  if (!line.demo_ports.isEmpty())
    return MakeDemoSettings(line.demo_ports.toLocal8Bit().constData());
  if (!platform::gui::InstallRussianTranslations(app))
    LogWarning("main", "main", "Russian texts for standard dialogs not found");
  TForm1 window;  // destroyed before the application object
  // A signal or the end of the desktop session closes the window as its close button does.
  TSignalClose closer([&window] { window.close(); });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] { window.close(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.close(); });
  window.show();
  // A file named on the command line (a double click in the file manager): an archive opens in
  // the viewer, a journal in its conversion dialog.
  OpenCommandLineFiles(window, line);
  return app.exec();
}
