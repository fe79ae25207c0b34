// The main window's settings commands with the workspace: damaged files keep the workspace,
// the start-up choice, errors caught at the command, and a SIGTERM that closes (and saves) as
// the close button does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QPushButton>
#include <QRadioButton>

#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "shell/MainMenu.h"
#include "shell/SignalClose.h"
#include "shell/StartDialogs.h"
#include "shell/Unit1.h"
#include "config/SettingsFile.h"
#include "logging/logger_unit.h"
#include "widgets/ChildPanel.h"
#include "workspace/BasePanel.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// The one message LoadSettings shows for any settings file it refuses; every damaged case below
// expects exactly this text and nothing else.
const QString kCannotLoad =
    QStringLiteral("Не удается загрузить файл конфигурации. Выберите иной вариант запуска");

// Fixture whose window answers yes to its own questions and stays hidden; whenever the window asks
// for a file name it gets chosen_, so a test sets chosen_ before running a command that asks.
class MainWindowSettings : public journey::WindowFixture {
 protected:
  TForm1& Start() {
    OpenWindow({.say_yes = true, .show = false});
    // The lambda reads chosen_ at each call rather than copying it, so later changes take effect;
    // an empty chosen_ acts as a cancelled file dialog.
    form_->AskFileName = [this](bool) { return chosen_; };
    return *form_;
  }
  // Stores only the start regime through a fresh configurator over the settings folder; the other
  // start settings keep the TAppStartSett defaults. Returns whether the write succeeded, so
  // callers assert on it before opening the window.
  bool SetStartRegime(TStartScript regime) {
    TConfigurator cfg(home_.file("settings/"));
    TAppStartSett s;
    s.start_regime = regime;
    return cfg.SetStartSett(s);
  }
  std::string Settings(const std::string& name) const { return home_.file("settings/" + name); }
  // Newest valid settings file of the folder, as the configurator sees it.
  std::string Newest() const { return TConfigurator(home_.file("settings/")).NewestConfig(); }

  std::string chosen_;
};

// Any file the parser rejects must leave the current workspace object and its contents untouched
// and produce one message.
TEST_F(MainWindowSettings, DamagedOrTruncatedFileKeepsTheWorkspaceAndSaysSo) {
  TForm1& form = Start();
  TChildPanel* pane = form.Workspace()->Screen().Pane(1);
  pane->gPanelCaption = QStringLiteral("моя панель");
  const TBasePanel* before = form.Workspace();
  // SaveSettingsAs is given "good.txt" but writes "good.rcd", which is the name read back on the
  // next line.
  form.SaveSettingsAs(Settings("good.txt"));  // the name takes ".rcd"
  ASSERT_EQ(messages_, std::vector<QString>{QStringLiteral("Файл конфигурации программы успешно сохранен.")});
  const std::string good = ReadFile(Settings("good.rcd"));

  // Four ways to spoil a valid file: unrelated bytes, the good file one byte short, only its first
  // 60 bytes, and one byte appended. Files that are too long must be refused as well as those that
  // are too short.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"junk", std::string(5000, 'x')},
      {"truncated", good.substr(0, good.size() - 1)},
      {"short", good.substr(0, 60)},
      {"longer", good + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared each round so the size check counts only the message from this load.
    messages_.clear();
    WriteFile(Settings(std::string(c.name) + ".rcd"), c.bytes);
    form.LoadSettings(Settings(std::string(c.name) + ".rcd"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], kCannotLoad);
    // Pointer equality shows the refused load did not replace the workspace; the caption check
    // shows its contents were not changed either.
    EXPECT_EQ(form.Workspace(), before);
    EXPECT_EQ(form.Workspace()->Screen().Pane(1)->gPanelCaption, QStringLiteral("моя панель"));
  }
  // The good file loads into a new workspace.
  messages_.clear();
  // The caption was set before the save, so finding it again shows the saved file loads back what
  // it holds.
  form.LoadSettings(Settings("good.rcd"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(form.Workspace()->Screen().Pane(1)->gPanelCaption, QStringLiteral("моя панель"));
}

TEST_F(MainWindowSettings, CancelledFileChoiceAtStartUpKeepsTheChoiceOpen) {
  ASSERT_TRUE(SetStartRegime(ASK_FOR_CFG));
  TForm1& form = Start();
  ASSERT_NE(form.StartChoicePanel(), nullptr);
  EXPECT_EQ(form.StartChoicePanel()->geometry(), QRect(100, 100, 320, 130));
  EXPECT_EQ(form.StartChoicePanel()->Button(2)->text(), QStringLiteral("Выбор файла конфигурации"));

  chosen_.clear();
  // Choice 2 is the file-choice button checked above; with chosen_ empty it behaves as a cancel,
  // shows one message and leaves the panel open.
  form.StartChoice(2);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            QStringLiteral("Файл конфигурации не выбран. Выберите иной вариант запуска"));
  EXPECT_NE(form.StartChoicePanel(), nullptr);

  // An empty start closes it and leaves design mode.
  form.StartChoice(1);
  // Choice 1, the empty start, closes the panel and turns design mode off.
  EXPECT_EQ(form.StartChoicePanel(), nullptr);
  EXPECT_FALSE(form.Workspace()->FDesignModeTF());
}

TEST_F(MainWindowSettings, StartParametersAreWrittenOnApplyAndTheControlsComeBack) {
  TForm1& form = Start();
  // Opening the start parameters dialog disables the tool strip until the dialog is closed.
  form.MainMenu().Action(TMainMenuCommand::MM_START_PARAMS)->trigger();
  ASSERT_NE(form.StartParamsDialog(), nullptr);
  EXPECT_FALSE(form.ToolStrip()->isEnabled());
  form.StartParamsDialog()->RegimeButton(ASK_FOR_CFG)->click();
  form.StartParamsDialog()->ApplyButton()->click();
  // Lets work queued by Apply run before the dialog's absence and the tool strip are checked.
  QApplication::processEvents();
  EXPECT_EQ(form.StartParamsDialog(), nullptr);
  EXPECT_TRUE(form.ToolStrip()->isEnabled());
  // A fresh configurator reads the folder from disk, so this checks the written file, not state
  // held by the window.
  EXPECT_EQ(TConfigurator(home_.file("settings/")).gStartSett().start_regime, ASK_FOR_CFG);
}

TEST_F(MainWindowSettings, AnErrorThrownByACommandIsShownAndGoesNoFurther) {
  TForm1& form = Start();
  bool after = false;
  // RunCommand catches the exception, shows its text as one message and returns normally; after is
  // set only if nothing escapes.
  form.RunCommand("Test", [] { throw std::runtime_error("disk gone"); });
  after = true;
  EXPECT_TRUE(after);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("disk gone")));
}

TEST_F(MainWindowSettings, SigtermClosesLikeTheCloseButtonAndLeavesAValidNewestFile) {
  TForm1& form = Start();
  // Built in this run: a new screen makes the workspace worth saving.
  form.UpdateScreenIndicator(3);
  EXPECT_EQ(form.ScreenIndicatorText(), QStringLiteral("ЭКРАН_2"));
  form.show();
  bool closed = false;
  // The callback closes the window as the close button would and sets closed so the loop below
  // knows it has run.
  TSignalClose closer([&] {
    form.close();
    closed = true;
  });
  ASSERT_TRUE(closer.Installed());
  std::raise(SIGTERM);
  // Gives the event loop up to 200 rounds of at most 10 ms each for the closer's callback to run
  // after the raised signal.
  for (int i = 0; i < 200 && !closed; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(closed);

  // The newest valid file is the one the close just wrote, so parsing it checks that the save
  // completed.
  const std::string newest = Newest();
  ASSERT_FALSE(newest.empty());
  std::vector<uint8_t> bytes;
  settings_file::TSettingsFile file;
  ASSERT_TRUE(settings_file::ReadWholeFile(newest, bytes));
  ASSERT_TRUE(settings_file::Parse(bytes, file));
  const int32_t screens = file.view.view_screen_count;  // a packed field: copied, not bound
  EXPECT_EQ(screens, 3);
  EXPECT_EQ(file.screen_names.utf8(), "ЭКРАН_1|ЭКРАН_2|");
}

TEST_F(MainWindowSettings, CloseWithoutALoadedOrBuiltWorkspaceSavesNothing) {
  ASSERT_TRUE(SetStartRegime(CLEAR_CFG));
  TForm1& form = Start();
  form.show();
  form.close();
  // Either default file may be absent; only the ones that exist are parsed and checked.
  for (const char* name : {"configA.rcd", "configB.rcd"}) {
    const std::string path = Settings(name);
    if (!std::filesystem::exists(path)) continue;
    std::vector<uint8_t> bytes;
    settings_file::TSettingsFile file;
    ASSERT_TRUE(settings_file::ReadWholeFile(path, bytes));
    ASSERT_TRUE(settings_file::Parse(bytes, file));
    // Only the defaults: nothing of this run was written over them.
    const int in_use = file.view.toUse;
    EXPECT_NE(in_use, 1) << name;
  }
}

}  // namespace
