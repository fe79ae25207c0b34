/*
 * Checks the main window as a user first meets it: its title, client size and tool strip layout,
 * the captions of the menu bar, and which menu commands are enabled. The MainMenuTest case drives
 * TMainMenu alone on a plain QMenuBar to show that binding a handler enables its command and that
 * an empty handler disables it, even from inside its own run. The log checks read the log file the
 * window writes and compare the order of its lines. The last test renders every tool-strip image
 * at 1x and 2x to check that none is blank or equal to the state before it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <memory>
#include <string>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "shell/MainMenu.h"
#include "shell/ToolStripImages.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// A main window started under a scratch base folder whose log takes information lines.
class MainWindowTest : public journey::WindowFixture {
 protected:
  // The log settings file must exist before the base SetUp runs, so that the logger started with
  // the window reads it.
  void SetUp() override {
    WriteFile(home_.file("s_log.ini"), "level = 3\nrotate = 3\nmax_size = 1 mb\n");
    WindowFixture::SetUp();
  }

  // Messages are not collected and the window is not shown, so each test shows or closes it
  // itself.
  TForm1& Start() { return OpenWindow({.collect_messages = false, .show = false}); }
  std::string LogText() const {
    const std::string name = logger_unit::CurrentFileName();
    // Without a current log file this yields an empty string, and the find checks then fail with
    // the empty log printed.
    return name.empty() ? std::string() : ReadFile(home_.file(name));
  }
};

TEST_F(MainWindowTest, CaptionClientSizeAndToolStrip) {
  TForm1& form = Start();
  form.show();
  QApplication::processEvents();

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvalis_PC_program"));
  ASSERT_NE(form.centralWidget(), nullptr);
  // The tool strip is 36 pixels high at the top of a 951 by 582 client area, so the client area
  // below it starts at 36 and is 582 − 36 = 546 high.
  EXPECT_EQ(form.centralWidget()->size(), QSize(951, 582));
  EXPECT_EQ(form.ToolStrip()->height(), 36);
  EXPECT_EQ(form.ToolStrip()->width(), 951);
  EXPECT_EQ(form.ToolStrip()->mapTo(form.centralWidget(), QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(form.ClientArea()->geometry().top(), 36);
  EXPECT_EQ(form.ClientArea()->height(), 582 - 36);
}

TEST_F(MainWindowTest, MenuCaptionsInRussianAndUnbuiltCommandsDisabled) {
  TForm1& form = Start();
  const QList<QAction*> top = form.menuBar()->actions();
  const QStringList expected_top{QStringLiteral("Файл"), QStringLiteral("Данные"),
                                 QStringLiteral("Вид"), QStringLiteral("Помощь")};
  ASSERT_EQ(top.size(), expected_top.size());
  for (int i = 0; i < top.size(); ++i) {
    EXPECT_EQ(top[i]->text(), expected_top[i]);
    EXPECT_TRUE(top[i]->isEnabled()) << top[i]->text().toStdString();
  }

  // Separators are skipped so that each menu is compared by its captions alone.
  auto captions = [](QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    return texts;
  };
  EXPECT_EQ(captions(top[0]->menu()),
            (QStringList{
                QStringLiteral("Загрузить настройки"), QStringLiteral("Сохранить настройки"),
                QStringLiteral("Сохранить настройки как..."), QStringLiteral("Сбросить настройки"),
                QStringLiteral("Откат к предыдущей версии настроек"),
                QStringLiteral("Параметры запуска"), QStringLiteral("Открыть запись...")}));
  EXPECT_EQ(captions(top[1]->menu()),
            (QStringList{QStringLiteral("Конвертация файла архива *.rad"),
                         QStringLiteral("Конвертация файла журнала *.rjd"),
                         QStringLiteral("Центральный архив PostgreSQL...")}));
  EXPECT_EQ(captions(top[2]->menu()), QStringList{QStringLiteral("Управление экранами")});
  EXPECT_EQ(captions(top[3]->menu()), QStringList{QStringLiteral("О программе")});

  // The settings, conversion and about commands are built; screen management is shown but
  // cannot be chosen yet.
  for (int i = 0; i < kMainMenuCommandCount; ++i) {
    // Every command index from 0 up to kMainMenuCommandCount − 1 must have an action, and only
    // screen management is expected to be disabled.
    const auto command = static_cast<TMainMenuCommand>(i);
    QAction* action = form.MainMenu().Action(command);
    ASSERT_NE(action, nullptr);
    const bool built = command != TMainMenuCommand::MM_SCREEN_MANAGEMENT;
    EXPECT_EQ(action->isEnabled(), built) << action->text().toStdString();
  }
}

TEST_F(MainWindowTest, SetControlsEnabledSwitchesToolStripAndTopLevelMenusTogether) {
  TForm1& form = Start();
  QAction* about = form.MainMenu().Action(TMainMenuCommand::MM_ABOUT);
  // Binding enables the about command, so the check after SetControlsEnabled(true) shows the
  // toggle does not reset a command's own state.
  form.MainMenu().Bind(TMainMenuCommand::MM_ABOUT, [] {});

  // Only the tool strip and the top-level menu entries are switched; the commands inside the menus
  // are left as they were.
  form.SetControlsEnabled(false);
  EXPECT_FALSE(form.ToolStrip()->isEnabled());
  for (QAction* top : form.menuBar()->actions()) EXPECT_FALSE(top->isEnabled());
  form.SetControlsEnabled(true);
  EXPECT_TRUE(form.ToolStrip()->isEnabled());
  for (QAction* top : form.menuBar()->actions()) EXPECT_TRUE(top->isEnabled());
  // Commands keep their own state through it.
  EXPECT_TRUE(about->isEnabled());
  EXPECT_FALSE(form.MainMenu().Action(TMainMenuCommand::MM_SCREEN_MANAGEMENT)->isEnabled());
}

TEST(MainMenuTest, BindingEnablesAndRunsACommandUnbindingDisablesIt) {
  QMenuBar bar;
  TMainMenu menu(bar);
  QAction* about = menu.Action(TMainMenuCommand::MM_ABOUT);
  int runs = 0;
  menu.Bind(TMainMenuCommand::MM_ABOUT, [&] { ++runs; });
  EXPECT_TRUE(about->isEnabled());
  about->trigger();
  EXPECT_EQ(runs, 1);

  // A handler may unbind its own command while it runs.
  menu.Bind(TMainMenuCommand::MM_ABOUT, [&] {
    ++runs;
    // Binding an empty handler clears the command and disables it, so the third trigger does not
    // run anything.
    menu.Bind(TMainMenuCommand::MM_ABOUT, {});
  });
  about->trigger();
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(about->isEnabled());
  about->trigger();
  EXPECT_EQ(runs, 2);
}

TEST_F(MainWindowTest, StartCreatesSettingsFolderAndLogsStartAndClose) {
  TForm1& form = Start();
  const std::string settings = home_.file("settings");
  EXPECT_TRUE(std::filesystem::is_directory(settings));

  std::string log = LogText();
  const auto folder_line = log.find("Settings folder exists: " + settings + "/");
  const auto start_line = log.find(" ======== Start application ======== ======== ");
  ASSERT_NE(folder_line, std::string::npos) << log;
  ASSERT_NE(start_line, std::string::npos) << log;
  // The settings folder is reported before the start banner is written.
  EXPECT_LT(folder_line, start_line);
  EXPECT_NE(log.find("TForm1.FormCreate"), std::string::npos);
  EXPECT_EQ(log.find("Close application"), std::string::npos);

  form.show();
  form.close();
  form.close();  // a second close request writes nothing more
  log = LogText();
  const std::string close_text = " ======== Close application ======== ========  ";
  const auto close_line = log.find(close_text);
  ASSERT_NE(close_line, std::string::npos) << log;
  EXPECT_GT(close_line, start_line);
  // Searching again from just past the first close banner finds none, so the second close request
  // added no banner.
  EXPECT_EQ(log.find(close_text, close_line + close_text.size()), std::string::npos);
  EXPECT_NE(log.find("TForm1.FormCloseQuery"), std::string::npos);
}

TEST_F(MainWindowTest, SettingsFolderThatCannotBeMadeIsLoggedAsErrorAndStartGoesOn) {
  // A plain file at the settings path blocks creating the folder; the start must log the failure
  // and still build the window.
  WriteFile(home_.file("settings"), "a file where the folder should be");
  TForm1& form = Start();
  const std::string log = LogText();
  EXPECT_NE(log.find("failed to create settings folder: " + home_.file("settings") + "/"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Start application"), std::string::npos);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvalis_PC_program"));
}

TEST(ToolStripImagesTest, ImageListsHoldEveryStateOfEveryButton) {
  struct List {
    QList<QIcon> images;
    int count;
  } lists[] = {
      {tool_strip_images::MakeMainToolBarImages(), tool_strip_images::kMainToolBarImageCount},
      {tool_strip_images::MakeArchToolBarImages(), tool_strip_images::kArchToolBarImageCount},
  };
  for (const List& list : lists) {
    ASSERT_EQ(list.images.size(), list.count);
    for (int i = 0; i < list.count; ++i) {
      for (int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "image " << i << " at " << scale << "x");
        // Each icon is rendered at 32 by 32 logical pixels for device scales 1 and 2, so the image
        // is 32 or 64 pixels square.
        const QImage image = list.images[i].pixmap(QSize(32, 32), scale).toImage();
        EXPECT_EQ(image.size(), QSize(32, 32) * scale);
        EXPECT_TRUE(image.hasAlphaChannel());
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(opaque, 40 * scale * scale) << "empty";
        // Neighbouring states of one button must look different.
        if (i > 0) {
          // Each image is compared only with the one just before it in the same list.
          EXPECT_NE(image, list.images[i - 1].pixmap(QSize(32, 32), scale).toImage());
        }
      }
    }
  }
}

}  // namespace
