#pragma once
// Process-wide GUI set-up done once after the QApplication exists: fonts, translations,
// number formatting, and the drain of the UI hand-over queue on the GUI thread.
namespace platform::gui {

void InitGuiEnvironment();

}  // namespace platform::gui
