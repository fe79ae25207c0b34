#include "shell/Unit1.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Korvalis_PC_program"));
  resize(951, 582);
}

TForm1::~TForm1() = default;
