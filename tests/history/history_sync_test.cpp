// Sending archive files to a real PostgreSQL server: every sample arrives, a repeat adds
// nothing, an outage loses nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "DamagedPages.h"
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

// Each test has a fresh database of its own on the test server, and a scratch home.
class PgHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    server_ = PgTestServer::Get(&why);
    ASSERT_NE(server_, nullptr) << why;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    db_ = server_->FreshDatabase(name.substr(0, 63));  // an identifier's longest
    ASSERT_FALSE(db_.empty()) << name;
  }

  // Content(channels, segments, per_segment) written as the home's file `name`.
  fixture::ArchiveContent Written(int channels, int segments, int per_segment,
                                  const std::string& name = "a.rad") const {
    fixture::ArchiveContent content = Content(channels, segments, per_segment);
    Write(home_.file(name), content);
    return content;
  }
  history::TPgSenderOptions Options() const {
    history::TPgSenderOptions o;
    o.conninfo = db_;
    return o;
  }
  // A sender with `o`, started on one archive file or on a folder of them.
  static std::unique_ptr<history::TPgSender> Started(const history::TPgSenderOptions& o,
                                                     const std::string& path) {
    auto sender = std::make_unique<history::TPgSender>(o);
    if (std::filesystem::is_directory(path))
      sender->AddFolder(path);
    else
      sender->AddFile(path);
    sender->Start();
    return sender;
  }
  // The samples the history holds of logger 7654321, the serial Write gives every file.
  std::vector<TRow> History() const { return HistoryRows(db_, "7654321"); }

  PgTestServer* server_ = nullptr;
  std::string db_;
  testing_support::TempHome home_;
};

TEST_F(PgHistory, HistoryEqualsTheArchive) {
  const auto content = Written(3, 3, 500);
  // A small batch so that segments are split across transactions.
  SendOnce(db_, home_.file("a.rad"), 333);
  EXPECT_EQ(History(), RowsOf(content));

  // Values are raw scaled by the revision's places; a missing sample has none.
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db_));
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

TEST_F(PgHistory, SecondSendAddsNoRow) {
  const auto content = Written(2, 2, 300);
  SendOnce(db_, home_.file("a.rad"));
  const int64_t rows = Count(db_, "SELECT count(*) FROM korvalis_samples");
  const int64_t descs = Count(db_, "SELECT count(*) FROM korvalis_channels");
  // Without any progress kept: everything goes again and the key drops it.
  SendOnce(db_, home_.file("a.rad"), 100);
  // The same file under another name is another source with the same samples.
  std::filesystem::copy_file(home_.file("a.rad"), home_.file("copy.rad"));
  SendOnce(db_, home_.file("copy.rad"));
  EXPECT_EQ(Count(db_, "SELECT count(*) FROM korvalis_samples"), rows);
  EXPECT_EQ(rows, static_cast<int64_t>(RowsOf(content).size()));
  EXPECT_EQ(Count(db_, "SELECT count(*) FROM korvalis_channels"), descs);
}

TEST_F(PgHistory, ProgressSendsOnlyWhatGrew) {
  auto content = Written(2, 1, 100, "r.rad");
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db_));
  ASSERT_TRUE(history::EnsureSchema(conn));
  history::TFileProgress progress;
  std::string error;
  ASSERT_EQ(history::SyncArchiveFile(conn, home_.file("r.rad"), progress, {}, &error),
            history::TSyncResult::kDone)
      << error;
  EXPECT_EQ(history::SentSamples(progress), 200);
  // The recorder adds samples to its open segments; rows the history lost meanwhile
  // are not sent again (the progress says they were), only the new ones.
  ASSERT_TRUE(conn.Exec("DELETE FROM korvalis_samples WHERE channel = 2"));
  for (auto& s : content.segments)
    for (int i = 0; i < 50; ++i) s.samples.push_back(i);
  Write(home_.file("r.rad"), content);
  ASSERT_EQ(history::SyncArchiveFile(conn, home_.file("r.rad"), progress, {}, &error),
            history::TSyncResult::kDone)
      << error;
  EXPECT_EQ(history::SentSamples(progress), 300);
  EXPECT_EQ(Count(db_, "SELECT count(*) FROM korvalis_samples WHERE channel = 1"), 150);
  EXPECT_EQ(Count(db_, "SELECT count(*) FROM korvalis_samples WHERE channel = 2"), 50);
  // A new connection reads the progress from the database.
  history::TFileProgress fresh;
  ASSERT_EQ(history::SyncArchiveFile(conn, home_.file("r.rad"), fresh, {}, &error),
            history::TSyncResult::kDone);
  EXPECT_EQ(history::SentSamples(fresh), 300);
  EXPECT_EQ(Count(db_, "SELECT count(*) FROM korvalis_samples"), 200);
}

TEST_F(PgHistory, BadFileIsReportedAndTheRestIsSent) {
  std::filesystem::create_directories(home_.file("records/7654321"));
  testing_support::WriteFile(home_.file("records/7654321/0-bad.rad"), std::string(5000, 'x'));
  const auto content = Written(1, 1, 50, "records/7654321/1-good.rad");
  const auto sender = Started(Options(), home_.file("records"));
  // The bad file keeps the pass from being complete, but the good one arrives.
  EXPECT_FALSE(sender->WaitSynced(1500ms));
  EXPECT_EQ(History(), RowsOf(content));
  EXPECT_NE(sender->LastError().find("0-bad.rad"), std::string::npos) << sender->LastError();
  std::filesystem::remove(home_.file("records/7654321/0-bad.rad"));
  EXPECT_TRUE(sender->WaitSynced(30s)) << sender->LastError();
  history::TFileStatus st;
  ASSERT_TRUE(sender->Status(home_.file("records/7654321/1-good.rad"), st));
  EXPECT_TRUE(st.complete);
  EXPECT_EQ(st.samples_sent, 50);
  EXPECT_EQ(st.synced_up_to_ms, std::get<1>(RowsOf(content).back()));
}

// A file rewritten within one tick of the file system's clock keeps its size and change time;
// a pass right after the first one must still see the new samples.
TEST_F(PgHistory, ChangeThatKeepsTheFileStampIsStillSent) {
  const std::string path = home_.file("a.rad");
  Write(path, Content(1, 1, 50));
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db_)) << conn.Error();
  ASSERT_TRUE(history::EnsureSchema(conn)) << conn.Error();
  history::TFileProgress progress;
  std::string error;
  ASSERT_EQ(history::SyncArchiveFile(conn, path, progress, {}, &error), history::TSyncResult::kDone)
      << error;
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  const auto grown = Content(1, 1, 51);
  Write(path, grown);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);  // the extra sample fits the same pages
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  ASSERT_EQ(history::SyncArchiveFile(conn, path, progress, {}, &error), history::TSyncResult::kDone)
      << error;
  EXPECT_EQ(History(), RowsOf(grown));
}

// A segment whose samples cannot be read (a number where the samples belong) is named in the
// sender's error and skipped; the segments before and after it still arrive, and the file does
// not count as sent.
TEST_F(PgHistory, DamagedSegmentIsReportedAndTheRestIsSent) {
  fixture::ArchiveContent content = Content(1, 3, 50);
  Write(home_.file("a.rad"), content, "7654321",
        {"UPDATE a1 SET Segment_data = 12345678 WHERE Id = 2;"});
  const auto sender = Started(Options(), home_.file("a.rad"));
  EXPECT_FALSE(sender->WaitSynced(1500ms));
  content.segments.erase(content.segments.begin() + 1);
  EXPECT_EQ(History(), RowsOf(content));
  EXPECT_NE(sender->LastError().find("segment 2"), std::string::npos) << sender->LastError();
  history::TFileStatus st;
  ASSERT_TRUE(sender->Status(home_.file("a.rad"), st));
  EXPECT_FALSE(st.complete);
}

// A segment whose period is not positive places no sample in time: it is passed by, as the
// viewer and the exports pass it by, and the file is complete without it.
TEST_F(PgHistory, SegmentWithoutAPeriodIsPassedBy) {
  fixture::ArchiveContent content = Content(1, 3, 50);
  Write(home_.file("a.rad"), content, "7654321", {"UPDATE a1 SET Period = 0 WHERE Id = 2;"});
  const auto sender = Started(Options(), home_.file("a.rad"));
  ASSERT_TRUE(sender->WaitSynced(20s)) << sender->LastError();
  content.segments.erase(content.segments.begin() + 1);
  EXPECT_EQ(History(), RowsOf(content));
}

// Damage below SQLite that makes a scan meet a segment twice (row 5 again where row 6
// belongs): the file is reported with the reason and stays incomplete; no sample of row 5
// reaches the history twice.
TEST_F(PgHistory, SegmentRowsOutOfOrderAreReported) {
  const fixture::ArchiveContent content = Content(1, 10, 5);
  fixture::WriteOptions o;
  o.trailer = fixture::Trailer{"Korvalis", "7654321"};
  ASSERT_TRUE(fixture::WriteArchive(home_.file("a.rad"), content, o));
  testing_support::AimCellAt(home_.file("a.rad"), "a1", 5, 4);
  const auto sender = Started(Options(), home_.file("a.rad"));
  EXPECT_FALSE(sender->WaitSynced(1500ms));
  EXPECT_NE(sender->LastError().find("row 5 comes out of order"), std::string::npos)
      << sender->LastError();
  history::TFileStatus st;
  ASSERT_TRUE(sender->Status(home_.file("a.rad"), st));
  EXPECT_FALSE(st.complete);
  const auto rows = History();
  EXPECT_LE(rows.size(), 25u);
  EXPECT_TRUE(std::adjacent_find(rows.begin(), rows.end()) == rows.end());
}

// The server goes away for 20 s while the sender works and files grow; once it is back the
// history holds every sample of every file, each once.
TEST_F(PgHistory, OutageOf20sLosesNoSample) {
  const std::string folder = home_.file("records/7654321");
  std::filesystem::create_directories(folder);
  auto first = Content(8, 5, 4000);  // 160,000 samples, sent in batches of 2,000
  Write(folder + "/day1.rad", first);

  history::TPgSenderOptions o = Options();
  o.batch_samples = 2000;
  o.retry_max_ms = 2000;
  const auto sender = Started(o, home_.file("records"));
  // Stop the server as soon as the first batches are in.
  for (int i = 0; i < 2000 && RowsSoFar(db_) <= 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(server_->Stop());
  // Meanwhile the recording goes on: the open segments grow and a new file starts.
  for (auto& s : first.segments)
    for (int i = 0; i < 300; ++i) s.samples.push_back(i - 150);
  Write(folder + "/day1.rad", first);
  const auto second = Content(4, 2, 1000, 1766000000);
  Write(folder + "/day2.rad", second);
  sender->Kick();
  std::this_thread::sleep_for(20s);
  EXPECT_FALSE(sender->Connected());
  EXPECT_NE(sender->LastError(), "");
  ASSERT_TRUE(server_->Start());
  ASSERT_TRUE(sender->WaitSynced(120s)) << sender->LastError();

  auto expected = RowsOf(first);
  const auto more = RowsOf(second);
  expected.insert(expected.end(), more.begin(), more.end());
  std::sort(expected.begin(), expected.end());
  const auto got = History();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << FirstDifference(got, expected);
  history::TFileStatus st;
  ASSERT_TRUE(sender->Status(folder + "/day1.rad", st));
  EXPECT_EQ(st.samples_sent, static_cast<int64_t>(RowsOf(first).size()));
  EXPECT_EQ(st.samples_total, st.samples_sent);
}

TEST_F(PgHistory, SenderWaitsForAServerThatIsNotThereYet) {
  const auto content = Written(2, 1, 200);
  ASSERT_TRUE(server_->Stop());
  history::TPgSenderOptions o = Options();
  o.retry_max_ms = 500;
  const auto sender = Started(o, home_.file("a.rad"));
  // The caller is never held up by the missing server.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender->WaitSynced(1s));
  sender->Kick();
  history::TFileStatus st;
  EXPECT_FALSE(sender->Status(home_.file("a.rad"), st));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  ASSERT_TRUE(server_->Start());
  EXPECT_TRUE(sender->WaitSynced(30s)) << sender->LastError();
  EXPECT_EQ(History(), RowsOf(content));
  sender->Stop();
  EXPECT_FALSE(sender->Connected());
}

// WaitSynced answers for what the files hold when it is called, not for an earlier pass.
TEST_F(PgHistory, WaitSyncedCoversWhatTheFileHeldAtTheCall) {
  auto content = Written(2, 1, 100);
  history::TPgSenderOptions o = Options();
  o.pass_interval_ms = 600000;  // only a call starts a pass
  const auto sender = Started(o, home_.file("a.rad"));
  ASSERT_TRUE(sender->WaitSynced(30s)) << sender->LastError();
  for (auto& s : content.segments)
    for (int i = 0; i < 10; ++i) s.samples.push_back(i);
  Write(home_.file("a.rad"), content);
  ASSERT_TRUE(sender->WaitSynced(30s)) << sender->LastError();
  EXPECT_EQ(History(), RowsOf(content));
}

// A database that holds the sender up (a lock another session keeps) holds up no caller:
// Status and Kick answer, Stop returns, and what was not sent goes on the next start.
TEST_F(PgHistory, LockedDatabaseHoldsUpNoCaller) {
  const auto content = Written(2, 1, 300);
  history::TPgConn blocker;
  ASSERT_TRUE(blocker.Connect(db_));
  ASSERT_TRUE(history::EnsureSchema(blocker));
  ASSERT_TRUE(blocker.Exec("BEGIN; LOCK TABLE korvalis_samples IN ACCESS EXCLUSIVE MODE"));

  history::TPgSenderOptions o = Options();
  auto sender = Started(o, home_.file("a.rad"));
  EXPECT_FALSE(sender->WaitSynced(1500ms));  // the first batch waits for the lock
  const auto t0 = std::chrono::steady_clock::now();
  sender->Kick();
  history::TFileStatus st;
  sender->Status(home_.file("a.rad"), st);
  sender->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_FALSE(sender->Connected());

  ASSERT_TRUE(blocker.Exec("COMMIT"));
  sender = Started(o, home_.file("a.rad"));
  ASSERT_TRUE(sender->WaitSynced(30s)) << sender->LastError();
  EXPECT_EQ(History(), RowsOf(content));
}

// A plant's administrator makes the tables; the program's role may only read and write them.
TEST_F(PgHistory, RoleWithoutCreateRightsSendsIntoTablesMadeByTheAdministrator) {
  {
    history::TPgConn admin;
    ASSERT_TRUE(admin.Connect(db_));
    ASSERT_TRUE(history::EnsureSchema(admin));
    ASSERT_TRUE(admin.Exec(
        "DROP ROLE IF EXISTS korvalis_writer; CREATE ROLE korvalis_writer LOGIN;"
        " REVOKE CREATE ON SCHEMA public FROM PUBLIC;"
        " GRANT SELECT, INSERT, UPDATE ON korvalis_samples, korvalis_channels, korvalis_sync"
        " TO korvalis_writer"))
        << admin.Error();
  }
  const auto content = Written(2, 2, 100);
  const std::string writer = db_ + " user=korvalis_writer";
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(writer)) << conn.Error();
  EXPECT_FALSE(conn.Exec("CREATE TABLE korvalis_other (x integer)"));  // the role is limited
  SendOnce(writer, home_.file("a.rad"));
  SendOnce(writer, home_.file("a.rad"));  // the repeat through the staging table
  EXPECT_EQ(History(), RowsOf(content));
}

TEST_F(PgHistory, PlainTableGetsATimeIndex) {
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db_));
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

TEST_F(PgHistory, TimescaleHypertableWhereTheExtensionExists) {
  history::TPgConn conn;
  ASSERT_TRUE(conn.Connect(db_));
  auto ext = conn.Query("SELECT 1 FROM pg_available_extensions WHERE name = 'timescaledb'");
  if (ext.Rows() == 0) GTEST_SKIP() << "timescaledb is not installed";
  bool hyper = false;
  ASSERT_TRUE(history::EnsureSchema(conn, &hyper)) << conn.Error();
  ASSERT_TRUE(hyper) << "the extension exists but the server does not preload it";
  const auto content = Written(2, 2, 100);
  SendOnce(db_, home_.file("a.rad"));
  SendOnce(db_, home_.file("a.rad"));
  EXPECT_EQ(History(), RowsOf(content));
}

}  // namespace
}  // namespace history_test
