#include <QApplication>

#include "platform/gui/GuiInit.h"
#include "shell/Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvalis_PC_program"));
  platform::gui::InitGuiEnvironment();
  TForm1 window;
  window.show();
  return app.exec();
}
