#include "export/gui/AboutPanel.h"

TAboutPanel::TAboutPanel(QWidget* owner) : TFocus_panel(owner) {
  gColor = ThemeColors[0];
  resize(320, 100);
}

QStringList TAboutPanel::Lines() {
  return {QStringLiteral("Korvalis_PC_program"), QStringLiteral("Версия программы: v.3.25"),
          QStringLiteral("CRC   0xB4D95A17"), QStringLiteral("Версия оболочки:  v.3.4.0")};
}

void TAboutPanel::PaintContent() {
  TTextOut text(canvas(), 12);
  text.set_gFontColor(ThemeColors[2]);
  const QStringList lines = Lines();
  // Each line gets room below its 20 px step so that "_" and descenders are not cut off.
  for (int i = 0; i < lines.size(); ++i)
    text.TextToCanvas(lines[i], CanvasRect::FromSize(5, 5 + 20 * i, width() - 10, 24), taAlignTop,
                      taLeftJustify);
}
