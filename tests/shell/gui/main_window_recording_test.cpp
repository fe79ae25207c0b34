// Live recording from the main window: the "Запись" toggle clicked as a user does, its state
// and folder in the hint, the choice kept across a restart, File › open a recording shown in
// the viewer, and the recording sent to a PostgreSQL history when one is stored.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "EarlierRecording.h"
#include "JourneyFixture.h"
#include "PgTestServer.h"
#include "TempHome.h"
#include "history/PgConn.h"
#include "history/PgSender.h"
#include "history/PgSettings.h"
#include "history/Schema.h"
#include "recorder/Recorder.h"
#include "shell/MainMenu.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "viewer/BaseArchPanel.h"
#include "widgets/WidgetTestUtil.h"

namespace {

class MainWindowRecording : public journey::WindowFixture {
 protected:
  TForm1& Start() { return OpenWindow({}); }
  void Click(QToolButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    widget_test::Click(*button);  // pressed and released where it is drawn
  }
  std::string Choice() const {
    return testing_support::ReadFile(home_.file("settings/recorder.ini"));
  }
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
  shell_test::RecordEarlier(home_.file("records"));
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

// The window's recording keeps the PostgreSQL history level when a connection string is
// stored: the toggle starts the sender over the records folder, and turning it off or closing
// the window stops it even while the database holds its statement.
class PgServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { history_test::PgTestServer::StopForGood(); }
};
const auto* const kPgServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgServerEnvironment);

#define HISTORY_SERVER_FOR_WINDOW(server)                                              \
  std::string server##_why;                                                            \
  history_test::PgTestServer* server = history_test::PgTestServer::Get(&server##_why); \
  ASSERT_NE(server, nullptr) << server##_why

int64_t Count(const std::string& conninfo, const char* sql) {
  history::TPgConn conn;
  if (!conn.Connect(conninfo)) return -1;
  history::TPgResult r = conn.Query(sql);
  return r.Ok() && r.Rows() ? r.Int(0, 0) : -1;
}

TEST_F(MainWindowRecording, TheToggleSendsTheRecordsFolderToTheStoredDatabase) {
  HISTORY_SERVER_FOR_WINDOW(server);
  const std::string db = server->FreshDatabase("window_toggle");
  ASSERT_EQ(history::SaveConninfo(db), history::TSaveResult::kSaved);
  shell_test::RecordEarlier(home_.file("records"));
  TForm1& form = Start();
  EXPECT_EQ(form.HistorySender(), nullptr);  // not recording: nothing is sent
  Click(form.RecordButton());
  ASSERT_TRUE(form.Recording());
  ASSERT_NE(form.HistorySender(), nullptr);
  EXPECT_TRUE(form.HistorySender()->WaitSynced(std::chrono::seconds(60)))
      << form.HistorySender()->LastError();
  EXPECT_EQ(Count(db, "SELECT count(*) FROM korvalis_samples WHERE serial = '777' AND channel = 1"),
            50);
  Click(form.RecordButton());
  EXPECT_FALSE(form.Recording());
  EXPECT_EQ(form.HistorySender(), nullptr);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowRecording, NoStoredStringNoSender) {
  TForm1& form = Start();
  Click(form.RecordButton());
  ASSERT_TRUE(form.Recording());
  EXPECT_EQ(form.HistorySender(), nullptr);
}

// The database holds the sender's statements behind a lock: the toggle and the window's
// close still return, the statement cancelled.
TEST_F(MainWindowRecording, OffAndCloseDoNotWaitForALockedDatabase) {
  HISTORY_SERVER_FOR_WINDOW(server);
  const std::string db = server->FreshDatabase("window_locked");
  history::TPgConn holder;
  ASSERT_TRUE(holder.Connect(db)) << holder.Error();
  ASSERT_TRUE(history::EnsureSchema(holder)) << holder.Error();
  ASSERT_TRUE(holder.Exec("BEGIN")) << holder.Error();
  ASSERT_TRUE(
      holder.Exec("LOCK TABLE korvalis_samples, korvalis_sync, korvalis_channels IN "
                  "ACCESS EXCLUSIVE MODE"))
      << holder.Error();
  ASSERT_EQ(history::SaveConninfo(db), history::TSaveResult::kSaved);
  shell_test::RecordEarlier(home_.file("records"));
  for (bool close : {false, true}) {
    TForm1& form = Start();
    if (!form.Recording()) Click(form.RecordButton());
    ASSERT_TRUE(form.Recording());
    ASSERT_NE(form.HistorySender(), nullptr);
    // The sender waits on the lock.
    const char* waiting = "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'";
    for (int i = 0; i < 600 && Count(db, waiting) < 1; ++i) QTest::qWait(50);
    ASSERT_GE(Count(db, waiting), 1);
    if (close) {
      form_.reset();
    } else {
      Click(form.RecordButton());
      EXPECT_EQ(form.HistorySender(), nullptr);
    }
  }
  holder.Exec("ROLLBACK");
}

}  // namespace
