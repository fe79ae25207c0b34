// Sending archive files to a real PostgreSQL server: every sample arrives, a repeat adds
// nothing, an outage loses nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "HistoryTestUtil.h"
#include "TempHome.h"
#include "history/ArchiveSync.h"
#include "history/PgSender.h"
#include "history/Schema.h"

namespace history_test {
namespace {

using namespace std::chrono_literals;

history::TSyncResult SendOnce(const std::string& conninfo, const std::string& path,
                              int batch = 50000) {
  history::TPgConn conn;
  EXPECT_TRUE(conn.Connect(conninfo)) << conn.Error();
  EXPECT_TRUE(history::EnsureSchema(conn)) << conn.Error();
  history::TFileProgress progress;
  history::TSyncOptions options;
  options.batch_samples = batch;
  std::string error;
  const history::TSyncResult r = history::SyncArchiveFile(conn, path, progress, options, &error);
  EXPECT_EQ(r, history::TSyncResult::kDone) << error;
  return r;
}

TEST(PgHistory, HistoryEqualsTheArchive) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("equals");
  testing_support::TempHome home;
  const auto content = Content(3, 3, 500);
  Write(home.file("a.rad"), content);
  // A small batch so that segments are split across transactions.
  SendOnce(db, home.file("a.rad"), 333);
  EXPECT_EQ(HistoryRows(db, "7654321"), RowsOf(content));

  // Values are raw scaled by the revision's places; a missing sample has none.
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db));
  auto r = conn.Query(
      "SELECT raw, value, decimals FROM korvalis_samples s JOIN korvalis_channels c"
      " USING (serial, channel, revision)");
  ASSERT_TRUE(r.Ok()) << r.Error();
  ASSERT_EQ(r.Rows(), static_cast<int>(RowsOf(content).size()));
  for (int i = 0; i < r.Rows(); ++i) {
    if (r.IsNull(i, 0)) {
      EXPECT_TRUE(r.IsNull(i, 1));
      continue;
    }
    double scale = 1;
    for (int k = 0; k < r.Int(i, 2); ++k) scale *= 10;
    EXPECT_DOUBLE_EQ(std::stod(r.Text(i, 1)), static_cast<double>(r.Int(i, 0)) / scale);
  }
  auto d = conn.Query(
      "SELECT channel, revision, name, unit, scale_low, scale_high, decimals"
      " FROM korvalis_channels WHERE serial = '7654321' ORDER BY channel, revision");
  ASSERT_EQ(d.Rows(), 4);
  EXPECT_EQ(d.Text(1, 1), "2");
  EXPECT_EQ(d.Text(1, 2), "Давление");
  EXPECT_EQ(d.Text(1, 3), "кПа");
  EXPECT_EQ(d.Text(1, 6), "2");
  EXPECT_EQ(d.Text(2, 2), "Канал 2");
  EXPECT_EQ(d.Text(2, 4), "-50");
}

TEST(PgHistory, SecondSendAddsNoRow) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("twice");
  testing_support::TempHome home;
  const auto content = Content(2, 2, 300);
  Write(home.file("a.rad"), content);
  SendOnce(db, home.file("a.rad"));
  const int64_t rows = Count(db, "SELECT count(*) FROM korvalis_samples");
  const int64_t descs = Count(db, "SELECT count(*) FROM korvalis_channels");
  // Without any progress kept: everything goes again and the key drops it.
  SendOnce(db, home.file("a.rad"), 100);
  // The same file under another name is another source with the same samples.
  std::filesystem::copy_file(home.file("a.rad"), home.file("copy.rad"));
  SendOnce(db, home.file("copy.rad"));
  EXPECT_EQ(Count(db, "SELECT count(*) FROM korvalis_samples"), rows);
  EXPECT_EQ(rows, static_cast<int64_t>(RowsOf(content).size()));
  EXPECT_EQ(Count(db, "SELECT count(*) FROM korvalis_channels"), descs);
}

TEST(PgHistory, ProgressSendsOnlyWhatGrew) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("grew");
  testing_support::TempHome home;
  auto content = Content(2, 1, 100);
  Write(home.file("r.rad"), content);
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db));
  ASSERT_TRUE(history::EnsureSchema(conn));
  history::TFileProgress progress;
  std::string error;
  ASSERT_EQ(history::SyncArchiveFile(conn, home.file("r.rad"), progress, {}, &error),
            history::TSyncResult::kDone)
      << error;
  EXPECT_EQ(history::SentSamples(progress), 200);
  // The recorder adds samples to its open segments; rows the history lost meanwhile
  // are not sent again (the progress says they were), only the new ones.
  ASSERT_TRUE(conn.Exec("DELETE FROM korvalis_samples WHERE channel = 2"));
  for (auto& s : content.segments)
    for (int i = 0; i < 50; ++i) s.samples.push_back(i);
  Write(home.file("r.rad"), content);
  ASSERT_EQ(history::SyncArchiveFile(conn, home.file("r.rad"), progress, {}, &error),
            history::TSyncResult::kDone)
      << error;
  EXPECT_EQ(history::SentSamples(progress), 300);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM korvalis_samples WHERE channel = 1"), 150);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM korvalis_samples WHERE channel = 2"), 50);
  // A new connection reads the progress from the database.
  history::TFileProgress fresh;
  ASSERT_EQ(history::SyncArchiveFile(conn, home.file("r.rad"), fresh, {}, &error),
            history::TSyncResult::kDone);
  EXPECT_EQ(history::SentSamples(fresh), 300);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM korvalis_samples"), 200);
}

TEST(PgHistory, BadFileIsReportedAndTheRestIsSent) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("badfile");
  testing_support::TempHome home;
  std::filesystem::create_directories(home.file("records/7654321"));
  testing_support::WriteFile(home.file("records/7654321/0-bad.rad"), std::string(5000, 'x'));
  const auto content = Content(1, 1, 50);
  Write(home.file("records/7654321/1-good.rad"), content);
  history::TPgSenderOptions o;
  o.conninfo = db;
  history::TPgSender sender(o);
  sender.AddFolder(home.file("records"));
  sender.Start();
  // The bad file keeps the pass from being complete, but the good one arrives.
  EXPECT_FALSE(sender.WaitSynced(1500ms));
  EXPECT_EQ(HistoryRows(db, "7654321"), RowsOf(content));
  EXPECT_NE(sender.LastError().find("0-bad.rad"), std::string::npos) << sender.LastError();
  std::filesystem::remove(home.file("records/7654321/0-bad.rad"));
  EXPECT_TRUE(sender.WaitSynced(30s)) << sender.LastError();
  history::TFileStatus st;
  ASSERT_TRUE(sender.Status(home.file("records/7654321/1-good.rad"), st));
  EXPECT_TRUE(st.complete);
  EXPECT_EQ(st.samples_sent, 50);
  EXPECT_EQ(st.synced_up_to_ms, std::get<1>(RowsOf(content).back()));
}

// The server goes away for 20 s while the sender works and files grow; once it is back the
// history holds every sample of every file, each once.
TEST(PgHistory, OutageOf20sLosesNoSample) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("outage");
  testing_support::TempHome home;
  const std::string folder = home.file("records/7654321");
  std::filesystem::create_directories(folder);
  auto first = Content(8, 5, 4000);  // 160,000 samples, sent in batches of 2,000
  Write(folder + "/day1.rad", first);

  history::TPgSenderOptions o;
  o.conninfo = db;
  o.batch_samples = 2000;
  o.retry_max_ms = 2000;
  history::TPgSender sender(o);
  sender.AddFolder(home.file("records"));
  sender.Start();
  // Stop the server as soon as the first batches are in.
  for (int i = 0; i < 2000 && RowsSoFar(db) <= 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(server->Stop());
  // Meanwhile the recording goes on: the open segments grow and a new file starts.
  for (auto& s : first.segments)
    for (int i = 0; i < 300; ++i) s.samples.push_back(i - 150);
  Write(folder + "/day1.rad", first);
  const auto second = Content(4, 2, 1000, 1766000000);
  Write(folder + "/day2.rad", second);
  sender.Kick();
  std::this_thread::sleep_for(20s);
  EXPECT_FALSE(sender.Connected());
  EXPECT_NE(sender.LastError(), "");
  ASSERT_TRUE(server->Start());
  ASSERT_TRUE(sender.WaitSynced(120s)) << sender.LastError();

  auto expected = RowsOf(first);
  const auto more = RowsOf(second);
  expected.insert(expected.end(), more.begin(), more.end());
  std::sort(expected.begin(), expected.end());
  const auto got = HistoryRows(db, "7654321");
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << FirstDifference(got, expected);
  history::TFileStatus st;
  ASSERT_TRUE(sender.Status(folder + "/day1.rad", st));
  EXPECT_EQ(st.samples_sent, static_cast<int64_t>(RowsOf(first).size()));
  EXPECT_EQ(st.samples_total, st.samples_sent);
}

TEST(PgHistory, SenderWaitsForAServerThatIsNotThereYet) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("late");
  testing_support::TempHome home;
  const auto content = Content(2, 1, 200);
  Write(home.file("a.rad"), content);
  ASSERT_TRUE(server->Stop());
  history::TPgSenderOptions o;
  o.conninfo = db;
  o.retry_max_ms = 500;
  history::TPgSender sender(o);
  sender.AddFile(home.file("a.rad"));
  sender.Start();
  // The caller is never held up by the missing server.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender.WaitSynced(1s));
  sender.Kick();
  history::TFileStatus st;
  EXPECT_FALSE(sender.Status(home.file("a.rad"), st));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  ASSERT_TRUE(server->Start());
  EXPECT_TRUE(sender.WaitSynced(30s)) << sender.LastError();
  EXPECT_EQ(HistoryRows(db, "7654321"), RowsOf(content));
  sender.Stop();
  EXPECT_FALSE(sender.Connected());
}

// WaitSynced answers for what the files hold when it is called, not for an earlier pass.
TEST(PgHistory, WaitSyncedCoversWhatTheFileHeldAtTheCall) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("waitcall");
  testing_support::TempHome home;
  auto content = Content(2, 1, 100);
  Write(home.file("a.rad"), content);
  history::TPgSenderOptions o;
  o.conninfo = db;
  o.pass_interval_ms = 600000;  // only a call starts a pass
  history::TPgSender sender(o);
  sender.AddFile(home.file("a.rad"));
  sender.Start();
  ASSERT_TRUE(sender.WaitSynced(30s)) << sender.LastError();
  for (auto& s : content.segments)
    for (int i = 0; i < 10; ++i) s.samples.push_back(i);
  Write(home.file("a.rad"), content);
  ASSERT_TRUE(sender.WaitSynced(30s)) << sender.LastError();
  EXPECT_EQ(HistoryRows(db, "7654321"), RowsOf(content));
}

// A database that holds the sender up (a lock another session keeps) holds up no caller:
// Status and Kick answer, Stop returns, and what was not sent goes on the next start.
TEST(PgHistory, LockedDatabaseHoldsUpNoCaller) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("locked");
  testing_support::TempHome home;
  const auto content = Content(2, 1, 300);
  Write(home.file("a.rad"), content);
  history::TPgConn blocker;
  ASSERT_TRUE(blocker.Connect(db));
  ASSERT_TRUE(history::EnsureSchema(blocker));
  ASSERT_TRUE(blocker.Exec("BEGIN; LOCK TABLE korvalis_samples IN ACCESS EXCLUSIVE MODE"));

  history::TPgSenderOptions o;
  o.conninfo = db;
  auto sender = std::make_unique<history::TPgSender>(o);
  sender->AddFile(home.file("a.rad"));
  sender->Start();
  EXPECT_FALSE(sender->WaitSynced(1500ms));  // the first batch waits for the lock
  const auto t0 = std::chrono::steady_clock::now();
  sender->Kick();
  history::TFileStatus st;
  sender->Status(home.file("a.rad"), st);
  sender->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_FALSE(sender->Connected());

  ASSERT_TRUE(blocker.Exec("COMMIT"));
  sender = std::make_unique<history::TPgSender>(o);
  sender->AddFile(home.file("a.rad"));
  sender->Start();
  ASSERT_TRUE(sender->WaitSynced(30s)) << sender->LastError();
  EXPECT_EQ(HistoryRows(db, "7654321"), RowsOf(content));
}

// A plant's administrator makes the tables; the program's role may only read and write them.
TEST(PgHistory, RoleWithoutCreateRightsSendsIntoTablesMadeByTheAdministrator) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("granted");
  {
    history::TPgConn admin;
    ASSERT_TRUE(admin.Connect(db));
    ASSERT_TRUE(history::EnsureSchema(admin));
    ASSERT_TRUE(admin.Exec(
        "DROP ROLE IF EXISTS korvalis_writer; CREATE ROLE korvalis_writer LOGIN;"
        " REVOKE CREATE ON SCHEMA public FROM PUBLIC;"
        " GRANT SELECT, INSERT, UPDATE ON korvalis_samples, korvalis_channels, korvalis_sync"
        " TO korvalis_writer"))
        << admin.Error();
  }
  testing_support::TempHome home;
  const auto content = Content(2, 2, 100);
  Write(home.file("a.rad"), content);
  const std::string writer = db + " user=korvalis_writer";
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(writer)) << conn.Error();
  EXPECT_FALSE(conn.Exec("CREATE TABLE korvalis_other (x integer)"));  // the role is limited
  SendOnce(writer, home.file("a.rad"));
  SendOnce(writer, home.file("a.rad"));  // the repeat through the staging table
  EXPECT_EQ(HistoryRows(db, "7654321"), RowsOf(content));
}

TEST(PgHistory, PlainTableGetsATimeIndex) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("plain");
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db));
  bool hyper = true;
  ASSERT_TRUE(history::EnsureSchema(conn, &hyper)) << conn.Error();
  ASSERT_TRUE(history::EnsureSchema(conn, &hyper)) << conn.Error();  // a second start
  auto ext = conn.Query("SELECT 1 FROM pg_available_extensions WHERE name = 'timescaledb'");
  if (ext.Rows() > 0) GTEST_SKIP() << "timescaledb is installed here: the hypertable case runs";
  EXPECT_FALSE(hyper);
  auto idx = conn.Query(
      "SELECT indexdef FROM pg_indexes WHERE tablename = 'korvalis_samples'"
      " AND indexname = 'korvalis_samples_time'");
  ASSERT_EQ(idx.Rows(), 1);
  EXPECT_NE(idx.Text(0, 0).find("(\"time\")"), std::string::npos) << idx.Text(0, 0);
}

TEST(PgHistory, TimescaleHypertableWhereTheExtensionExists) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("hyper");
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db));
  auto ext = conn.Query("SELECT 1 FROM pg_available_extensions WHERE name = 'timescaledb'");
  if (ext.Rows() == 0) GTEST_SKIP() << "timescaledb is not installed";
  bool hyper = false;
  ASSERT_TRUE(history::EnsureSchema(conn, &hyper)) << conn.Error();
  ASSERT_TRUE(hyper) << "the extension exists but the server does not preload it";
  testing_support::TempHome home;
  const auto content = Content(2, 2, 100);
  Write(home.file("a.rad"), content);
  SendOnce(db, home.file("a.rad"));
  SendOnce(db, home.file("a.rad"));
  EXPECT_EQ(HistoryRows(db, "7654321"), RowsOf(content));
}

}  // namespace
}  // namespace history_test
