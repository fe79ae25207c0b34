/*
 * Checks that once the Russian translations are installed into the running application, the
 * standard buttons of a message box show Russian texts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/gui/Translations.h"

namespace {

TEST(QtTexts, MessageBoxButtonsSpeakRussian) {
  // Both calls must report success, so start-up code and tests can each install the translations
  // without one of them failing.
  ASSERT_TRUE(platform::gui::InstallRussianTranslations(*qApp));
  ASSERT_TRUE(platform::gui::InstallRussianTranslations(*qApp));  // idempotent

  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok |
                         QMessageBox::Cancel);
  const struct {
    QMessageBox::StandardButton button;
    QString text;
  } cases[] = {
      {QMessageBox::Yes, QStringLiteral("Да")},
      {QMessageBox::No, QStringLiteral("Нет")},
      {QMessageBox::Ok, QStringLiteral("OK")},
      {QMessageBox::Cancel, QStringLiteral("Отмена")},
  };
  for (const auto& c : cases) {
    // ASSERT_NE ends the whole test on a missing button, so the later cases are not checked.
    QAbstractButton* button = box.button(c.button);
    ASSERT_NE(button, nullptr);
    // Keyboard accelerators ("&") depend on the platform theme.
    EXPECT_EQ(button->text().remove(QLatin1Char('&')), c.text);
  }
}

}  // namespace
