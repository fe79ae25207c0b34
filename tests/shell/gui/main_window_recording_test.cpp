// Live recording from the main window: the "Запись" toggle clicked as a user does, its state
// and folder in the hint, the choice kept across a restart, and File › open a recording
// shown in the viewer.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>
#include <filesystem>

#include "TempHome.h"
#include "recorder/Recorder.h"
#include "shell/MainMenu.h"
#include "shell/Unit1.h"
#include "shell/core/logger_unit.h"
#include "viewer/BaseArchPanel.h"
#include "widgets/WidgetTestUtil.h"

namespace {

class MainWindowRecording : public ::testing::Test {
 protected:
  void SetUp() override { logger_unit::ResetForTesting(); }
  void TearDown() override {
    form_.reset();
    logger_unit::ResetForTesting();
  }
  TForm1& Start() {
    form_ = std::make_unique<TForm1>();
    form_->ShowMessage = [this](const QString& text) { messages_.push_back(text); };
    form_->show();
    return *form_;
  }
  void Click(QToolButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    widget_test::Click(*button);  // pressed and released where it is drawn
  }
  std::string Choice() const {
    return testing_support::ReadFile(home_.file("settings/recorder.ini"));
  }

  testing_support::TempHome home_;
  std::unique_ptr<TForm1> form_;
  std::vector<QString> messages_;
};

TEST_F(MainWindowRecording, TheToggleRecordsShowsItsStateAndIsKeptAcrossARestart) {
  TForm1& form = Start();
  QToolButton* button = form.RecordButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Запись"));
  EXPECT_FALSE(form.Recording());
  EXPECT_FALSE(button->isChecked());
  const QString folder = QString::fromStdString(home_.file("records"));
  EXPECT_TRUE(button->toolTip().contains(folder)) << button->toolTip().toStdString();

  Click(button);
  EXPECT_TRUE(form.Recording());
  EXPECT_TRUE(button->isChecked());
  EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Запись включена")));
  EXPECT_TRUE(button->toolTip().contains(folder));
  EXPECT_NE(Choice().find("recording = 1"), std::string::npos) << Choice();
  // The workspace settings files are not where the choice lives.
  EXPECT_TRUE(std::filesystem::exists(home_.file("records")));

  form_.reset();  // a restart
  TForm1& again = Start();
  EXPECT_TRUE(again.Recording());
  EXPECT_TRUE(again.RecordButton()->isChecked());
  Click(again.RecordButton());
  EXPECT_FALSE(again.Recording());
  EXPECT_FALSE(again.RecordButton()->isChecked());
  EXPECT_NE(Choice().find("recording = 0"), std::string::npos) << Choice();
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowRecording, FileOpenARecordingShowsItInTheViewer) {
  // A recording made earlier, as the recorder leaves it.
  recorder::TRecorderOptions options;
  options.folder = home_.file("records");
  options.utc_offset_ms = [](int64_t) { return 0; };  // the file's day is the UTC day
  {
    recorder::TRecorder r(options);
    ASSERT_TRUE(r.Start());
    const int id = r.AddLogger("777", 100);
    recorder::TLoggerDescription d;
    for (int c = 0; c < kChannelCount; ++c) {
      d.channels[c] = DefaultChannelSettings(static_cast<uint8_t>(c));
      d.channels[c].switch_on = c < 3;
    }
    r.Describe(id, d);
    TChannelsVal ch{};
    TRelayVal relays{};
    TDiInVal inputs{};
    for (int i = 0; i < 50; ++i) {
      ch[0] = i;
      r.Push(id, 1577836800000LL + i * 100, ch, relays, inputs);
    }
  }
  TForm1& form = Start();
  std::string asked;
  form.AskRecordingFile = [&] {
    asked = "yes";
    return home_.file("records/777/rec_20200101_777_01.rad");
  };
  QAction* item = form.MainMenu().Action(TMainMenuCommand::MM_OPEN_RECORDING);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("Открыть запись..."));
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_EQ(asked, "yes");
  ASSERT_NE(form.ArchViewer(), nullptr);
  EXPECT_TRUE(form.ArchViewer()->DBConnectionOn());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowRecording, ACancelledChoiceOpensNothingAndTheRecordingGoesOn) {
  TForm1& form = Start();
  Click(form.RecordButton());
  ASSERT_TRUE(form.Recording());
  // Nothing to open yet: the dialog was cancelled.
  form.AskRecordingFile = [] { return std::string(); };
  form.MainMenu().Action(TMainMenuCommand::MM_OPEN_RECORDING)->trigger();
  EXPECT_EQ(form.ArchViewer(), nullptr);
  EXPECT_TRUE(form.Recording());
}

}  // namespace
