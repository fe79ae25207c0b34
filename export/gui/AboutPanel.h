#pragma once
// The small "about" panel of the main window: program name, versions and checksum.
#include <QStringList>

#include "widgets/Widget_panel.h"

class TAboutPanel : public TFocus_panel {
 public:
  explicit TAboutPanel(QWidget* owner);
  static QStringList Lines();

 protected:
  void PaintContent() override;
};
