// Test entry point: a QApplication on the offscreen platform when the test links Qt, so that
// GUI tests can paint; the environment sets TZ to a non-UTC zone.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#ifdef KORVALIS_TEST_WITH_QT
#include <QApplication>
#include "platform/gui/GuiInit.h"
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef KORVALIS_TEST_WITH_QT
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::gui::InitGuiEnvironment();
  return RUN_ALL_TESTS();
#else
  return RUN_ALL_TESTS();
#endif
}
