#pragma once
// Process-wide GUI set-up done once after the QApplication exists: number formatting and the
// drain of the UI hand-over queue on the GUI thread. Fonts: Fonts.h; Qt's texts: Translations.h.
namespace platform::gui {

void InitGuiEnvironment();

}  // namespace platform::gui
