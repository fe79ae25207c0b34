// The central history's settings dialog, driven as a user does: chosen from the menu, the
// connection string typed, Apply and Cancel clicked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "platform/BaseDir.h"
#include "shell/MainMenu.h"
#include "shell/PgHistoryDlg.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "widgets/WidgetTestUtil.h"

namespace {

using testing_support::ReadFile;

// Sends the click, then runs pending events so whatever the click sets off has happened before the
// caller checks the window.
void Click(QWidget& w, QPoint at) {
  widget_test::Click(w, at);
  QApplication::processEvents();
}

// Press and release go straight to the widget with sendEvent. A key code of 0 with a one-character
// text makes the text the typed input, so any character can be entered without a matching key
// code.
void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(&w, &press);
  QApplication::sendEvent(&w, &release);
}

// Replaces the field's text by typing, as a user does: select all, then the characters.
void Type(QLineEdit& edit, const QString& text) {
  Click(edit, QPoint(5, edit.height() / 2));
  // Ctrl+A then Backspace empties the field first. The result is exactly `text` even when the
  // dialog opened already showing a stored string.
  Key(edit, Qt::Key_A, Qt::ControlModifier);
  Key(edit, Qt::Key_Backspace);
  for (QChar c : text) Key(edit, 0, Qt::NoModifier, QString(c));
}

// Each test starts with the main window open and its messages not collected.
class PgHistoryDialogTest : public journey::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    OpenWindow({.collect_messages = false});
    // Lets the window finish showing before any menu is clicked.
    QApplication::processEvents();
  }

  // Data menu, then its history item, by mouse.
  TPgHistoryDlg* OpenFromMenu() {
    QMenuBar* bar = form_->menuBar();
    // The second top-level menu (index 1). Its item's geometry only means something once the menu
    // is shown, hence the visibility check after the bar click.
    QMenu* data = form_->MainMenu().TopLevel(1);
    Click(*bar, bar->actionGeometry(data->menuAction()).center());
    EXPECT_TRUE(data->isVisible());
    QAction* item = form_->MainMenu().Action(TMainMenuCommand::MM_PG_HISTORY);
    Click(*data, data->actionGeometry(item).center());
    QApplication::processEvents();
    // The dialog the window holds now, or null when the menu opened none.
    return form_->PgHistoryDialog();
  }

  std::string Stored() const { return ReadFile(home_.file("settings/pg_history.ini")); }

};

TEST_F(PgHistoryDialogTest, PasswordRefusedThenStringStoredOutsideTheWorkspaceFiles) {
  TPgHistoryDlg* dlg = OpenFromMenu();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_FALSE(form_->ToolStrip()->isEnabled());  // the window behind is held
  EXPECT_EQ(dlg->ConninfoEdit()->text(), QString());

  Type(*dlg->ConninfoEdit(), QStringLiteral("host=db user=ops password=hush"));
  EXPECT_EQ(dlg->ConninfoEdit()->text(), QStringLiteral("host=db user=ops password=hush"));
  Click(*dlg->ApplyButton(), dlg->ApplyButton()->rect().center());
  ASSERT_EQ(form_->PgHistoryDialog(), dlg) << "a refused string keeps the dialog open";
  EXPECT_TRUE(dlg->StatusLabel()->text().contains(QStringLiteral("пароль")))
      << dlg->StatusLabel()->text().toStdString();
  // A refused string writes nothing, not even an empty settings file.
  EXPECT_FALSE(std::filesystem::exists(home_.file("settings/pg_history.ini")));

  Type(*dlg->ConninfoEdit(), QStringLiteral("host=db dbname=history user=ops"));
  Click(*dlg->ApplyButton(), dlg->ApplyButton()->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(form_->PgHistoryDialog(), nullptr);
  EXPECT_TRUE(form_->ToolStrip()->isEnabled());
  // Exactly the typed string and one newline; the earlier refused text is gone because Type
  // cleared the field.
  EXPECT_EQ(Stored(), "host=db dbname=history user=ops\n");
  // Nothing of it in the workspace settings.
  for (const auto& e : std::filesystem::directory_iterator(home_.file("settings")))
    if (e.path().extension() == ".rcd")
      EXPECT_EQ(ReadFile(e.path().string()).find("dbname=history"), std::string::npos);

  // Opened again it shows the stored string; Cancel changes nothing.
  dlg = OpenFromMenu();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->ConninfoEdit()->text(), QStringLiteral("host=db dbname=history user=ops"));
  Type(*dlg->ConninfoEdit(), QStringLiteral("host=other"));
  // Cancel closes the dialog without saving, so the file still holds the string applied before.
  Click(*dlg->CancelButton(), dlg->CancelButton()->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(form_->PgHistoryDialog(), nullptr);
  EXPECT_EQ(Stored(), "host=db dbname=history user=ops\n");
}

}  // namespace
