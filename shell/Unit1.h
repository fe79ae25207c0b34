#pragma once
// The main window: owns the long-lived objects and routes commands between them.
#include <QMainWindow>

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
};
