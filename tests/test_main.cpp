// Test entry point: a QApplication on the offscreen platform when the test links Qt, so that
// GUI tests can paint; the environment sets TZ to a non-UTC zone.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#ifdef KORVALIS_TEST_WITH_QT
#include <QApplication>

#include "platform/gui/Fonts.h"
#include "platform/gui/GuiInit.h"
#include "platform/gui/Translations.h"
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef KORVALIS_TEST_WITH_QT
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::gui::InitGuiEnvironment();
  // As the program does: its own fonts and Russian texts in Qt's dialogs.
  platform::gui::RegisterEmbeddedFonts();
  platform::gui::InstallRussianTranslations(app);
  return RUN_ALL_TESTS();
#else
  return RUN_ALL_TESTS();
#endif
}
