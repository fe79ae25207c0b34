// The recorder on its own: what a recording holds, read back with korvalis-cli as a user
// reads it; gaps, revisions, rotation at local midnight and at the size limit, files it must
// not write into, and a write failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RecorderTestUtil.h"
#include "TempHome.h"
#include "recorder/LiveTap.h"

using namespace recorder_test;

namespace {

class RecorderTest : public ::testing::Test {
 protected:
  recorder::TRecorderOptions Options(int64_t offset_ms = 0) {
    recorder::TRecorderOptions o;
    o.folder = home.file("records");
    o.utc_offset_ms = [offset_ms](int64_t) { return offset_ms; };
    return o;
  }
  // Pushes polls [first, last) 100 ms apart from `start_ms` and waits for their commit.
  static void PushAndCommit(recorder::TRecorder& r, int id, int64_t start_ms, int first, int last) {
    const uint64_t before = r.CommittedSegments();
    for (int i = first; i < last; ++i) PushPoll(r, id, start_ms + (i - first) * 100, i);
    ASSERT_TRUE(WaitFor([&] { return r.CommittedSegments() > before || r.Failed(); }));
  }
  // A started recorder with logger "1234567" (id `id`) polled every 100 ms.
  std::unique_ptr<recorder::TRecorder> Begin(
      const recorder::TRecorderOptions& options,
      const recorder::TLoggerDescription& d = TwoChannels()) {
    auto r = std::make_unique<recorder::TRecorder>(options);
    EXPECT_TRUE(r->Start());
    id = r->AddLogger("1234567", 100);
    r->Describe(id, d);
    return r;
  }
  static recorder::TLoggerDescription AllChannels() {
    auto all = TwoChannels();
    for (auto& c : all.channels) c.switch_on = 1;
    return all;
  }
  int id = 0;
  std::string Dir(const std::string& serial = "1234567") { return home.file("records/" + serial); }
  testing_support::TempHome home;
};

TEST_F(RecorderTest, EveryPolledValueComesBackAtItsTimeAcrossCommits) {
  auto options = Options();
  options.commit_interval_ms = 10;
  auto rec = Begin(options);
  auto& r = *rec;
  PushAndCommit(r, id, kT0Ms, 0, 12);
  PushAndCommit(r, id, kT0Ms + 1200, 12, 25);
  r.Stop();
  const auto files = RecordFiles(home.file("records"));
  ASSERT_EQ(files, std::vector<std::string>{Dir() + "/rec_20200101_1234567_01.rad"});
  EXPECT_EQ(RunCli("info '" + files[0] + "'").code, 0);
  // More than one segment row per channel: the commits really were separate.
  EXPECT_EQ(Query(files[0], "SELECT COUNT(*) FROM a1 WHERE Chan_id = 1;"),
            std::vector<std::string>{"2"});
  const auto lines = Table(files[0], "1,2");
  const auto discrete = Table(RecordFiles(home.file("records"), true).at(0), "1,44");
  ASSERT_EQ(lines.size(), 25u);
  ASSERT_EQ(discrete.size(), 25u);
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    char time[32];
    std::snprintf(time, sizeof time, "2020-01-01 00:00:%02d.%03d", i / 10, i % 10 * 100);
    EXPECT_EQ(lines[i].time, time);
    EXPECT_EQ(discrete[i].time, time);
    ASSERT_EQ(lines[i].values.size(), 2u);
    EXPECT_NEAR(lines[i].values[0].value_or(-1e9), i / 10.0, 1e-9);
    EXPECT_NEAR(lines[i].values[1].value_or(-1e9), -i / 100.0, 1e-9);
    ASSERT_EQ(discrete[i].values.size(), 2u);
    EXPECT_EQ(discrete[i].values[0], i % 2 == 1 ? 1.0 : 0.0);  // relay 1
    EXPECT_EQ(discrete[i].values[1], 1.0);                     // input 12
  }
}

TEST_F(RecorderTest, ALostLoggerAndAMissedPollShowAsNoValueNeverRepeated) {
  auto rec = Begin(Options());
  auto& r = *rec;
  for (int i = 0; i < 10; ++i)
    if (i != 5) PushPoll(r, id, kT0Ms + i * 100, i);  // poll 5 never came
  r.MarkLost(id);
  for (int i = 10; i < 15; ++i) PushPoll(r, id, kT0Ms + 5000 + (i - 10) * 100, i);
  r.Stop();
  const auto lines = Table(RecordFiles(home.file("records")).at(0), "1");
  ASSERT_FALSE(lines.empty());
  int with_value = 0;
  for (const auto& l : lines) {
    SCOPED_TRACE(l.time);
    // Nothing for the missed poll, nor between the loss and the logger's return at 5 s.
    const bool missed = l.time == "2020-01-01 00:00:00.500";
    const bool lost = l.time > "2020-01-01 00:00:00.900" && l.time < "2020-01-01 00:00:05.000";
    EXPECT_TRUE(!(missed || lost) || !l.values[0]);
    with_value += l.values[0].has_value();
  }
  EXPECT_EQ(with_value, 14);
  EXPECT_EQ(Query(RecordFiles(home.file("records")).at(0),
                  "SELECT Create_Sec_time - 1577836800 FROM a1 WHERE Chan_id = 1 ORDER BY Id;"),
            (std::vector<std::string>{"0", "5"}));
}

TEST_F(RecorderTest, AChangedConfigurationStartsANewRevisionAnUnchangedOneDoesNot) {
  auto rec = Begin(Options());
  auto& r = *rec;
  for (int i = 0; i < 5; ++i) PushPoll(r, id, kT0Ms + i * 100, i);
  r.Describe(id, TwoChannels());  // the same again: no new revision
  auto changed = TwoChannels("T1 новый");
  changed.channels[0].point_pos = 3;
  r.Describe(id, changed);
  for (int i = 5; i < 10; ++i) PushPoll(r, id, kT0Ms + i * 100, i);
  r.Stop();
  const std::string file = RecordFiles(home.file("records")).at(0);
  EXPECT_EQ(Query(file,
                  "SELECT Rev_id || ':' || Name || ':' || Point_pos FROM chan_rev WHERE "
                  "Chan_id = 1 ORDER BY Rev_id;"),
            (std::vector<std::string>{"1:T1:1", "2:T1 новый:3"}));
  const CliRun info = RunCli("info '" + file + "'");
  EXPECT_NE(info.out.find("rev 2: name \"T1 новый\""), std::string::npos) << info.out;
  const auto lines = Table(file, "1");
  ASSERT_EQ(lines.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(lines[i].values[0].value_or(-1e9), i / 10.0, 1e-9);
}

TEST_F(RecorderTest, ANewFileAtLocalMidnight) {
  // Local time is UTC + 3 h: 20:59:59 UTC is 23:59:59 local.
  auto rec = Begin(Options(3 * 3600 * 1000));
  auto& r = *rec;
  const int64_t start = kT0Ms + (20 * 3600 + 59 * 60 + 59) * 1000LL;
  for (int i = 0; i < 20; ++i) PushPoll(r, id, start + i * 100, i);
  r.Stop();
  const auto files = RecordFiles(home.file("records"));
  ASSERT_EQ(files, (std::vector<std::string>{Dir() + "/rec_20200101_1234567_01.rad",
                                             Dir() + "/rec_20200102_1234567_01.rad"}));
  const auto before = Table(files[0], "1");
  const auto after = Table(files[1], "1");
  ASSERT_EQ(before.size(), 10u);
  ASSERT_EQ(after.size(), 10u);
  EXPECT_EQ(before.back().time, "2020-01-01 23:59:59.900");
  EXPECT_EQ(after.front().time, "2020-01-02 00:00:00.000");
  EXPECT_EQ(after.front().values[0], 1.0);
}

TEST_F(RecorderTest, ANewFileAtTheSizeLimitWithEverySampleKept) {
  auto options = Options();
  options.commit_interval_ms = 10;
  options.size_limit_bytes = 48 * 1024;
  auto rec = Begin(options, AllChannels());
  auto& r = *rec;
  constexpr int kBatches = 12, kPerBatch = 50;
  for (int b = 0; b < kBatches; ++b)
    PushAndCommit(r, id, kT0Ms + b * kPerBatch * 100, b * kPerBatch, (b + 1) * kPerBatch);
  r.Stop();
  const auto files = RecordFiles(home.file("records"));
  ASSERT_GE(files.size(), 2u);
  int64_t samples = 0;
  for (const auto& f : files) {
    EXPECT_EQ(RunCli("info '" + f + "'").code, 0) << f;
    EXPECT_FALSE(Table(f, "1").empty()) << f;
    samples += std::stoll(Query(f, "SELECT TOTAL(Count) FROM a1 WHERE Chan_id = 1;").at(0));
  }
  EXPECT_EQ(samples, kBatches * kPerBatch);
  // Each file but the last stopped at the first commit past the limit.
  for (std::size_t i = 0; i + 1 < files.size(); ++i)
    EXPECT_LT(std::filesystem::file_size(files[i]), 2u * 48 * 1024) << files[i];
}

TEST_F(RecorderTest, NeverWritesIntoAFileThatExistsOrThatTheUserOpened) {
  std::filesystem::create_directories(Dir());
  const std::string left = Dir() + "/rec_20200101_1234567_01.rad";
  testing_support::WriteFile(left, "left from before");
  auto options = Options();
  options.commit_interval_ms = 10;
  auto rec = Begin(options);
  auto& r = *rec;
  PushAndCommit(r, id, kT0Ms, 0, 5);
  const std::string second = Dir() + "/rec_20200101_1234567_02.rad";
  auto is_open = [&r](const std::string& path) {
    const auto open = r.OpenFiles();
    return std::find(open.begin(), open.end(), path) != open.end();
  };
  EXPECT_TRUE(is_open(second));
  r.AvoidFile(second);  // the user opened it in the viewer
  ASSERT_TRUE(WaitFor([&] { return !is_open(second); }));
  const std::string opened = testing_support::ReadFile(second);
  PushAndCommit(r, id, kT0Ms + 500, 5, 10);
  r.Stop();
  EXPECT_EQ(testing_support::ReadFile(left), "left from before");
  EXPECT_EQ(testing_support::ReadFile(second), opened);
  const auto third = Table(Dir() + "/rec_20200101_1234567_03.rad", "1");
  ASSERT_EQ(third.size(), 5u);
  EXPECT_EQ(third.front().time, "2020-01-01 00:00:00.500");
}

TEST_F(RecorderTest, AFullHandOverDropsValuesWithoutWaiting) {
  auto options = Options();
  options.queue_capacity = 16;
  recorder::TRecorder r(options);  // not started: nobody empties the ring
  const int id = r.AddLogger("1234567", 100);
  for (int i = 0; i < 16; ++i) PushPoll(r, id, kT0Ms + i * 100, i);
  const Poll p = PollNo(16);
  EXPECT_FALSE(r.Push(id, kT0Ms + 1600, p.channels, p.relays, p.inputs));
  EXPECT_EQ(r.Dropped(), 1u);
}

// A write that fails (here: the file size limit of the process, as a full disk does) stops the
// recording with a message; what was committed before stays readable.
TEST_F(RecorderTest, AWriteFailureStopsTheRecordingAndKeepsWhatWasCommitted) {
  const std::string folder = home.file("records");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      64 * 1024, 64 * 1024
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto options = Options();
    options.commit_interval_ms = 10;
    options.size_limit_bytes = int64_t{1} << 30;
    auto rec = Begin(options, AllChannels());
    auto& r = *rec;
    for (int b = 0; b < 100 && !r.Failed(); ++b) {
      const uint64_t before = r.CommittedSegments();
      for (int i = 0; i < 50; ++i) PushPoll(r, id, kT0Ms + (b * 50 + i) * 100, b * 50 + i);
      WaitFor([&] { return r.CommittedSegments() > before || r.Failed(); });
    }
    const bool said = r.FailureText().find("Запись остановлена") != std::string::npos;
    r.Stop();
    ::_exit(r.Failed() && said && r.OpenFiles().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto files = RecordFiles(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(RunCli("info '" + files[0] + "'").code, 0);
  const auto lines = Table(files[0], "1", 100);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().time, "2020-01-01 00:00:00.000");
  EXPECT_EQ(lines.front().values[0], 0.0);
}

}  // namespace

namespace {

// The readers take sample periods from 100 ms: a logger polled faster is recorded every 100 ms,
// each sample a value it sent at that time, over a long run without breaking it.
TEST_F(RecorderTest, ALoggerPolledFasterThanTheShortestPeriodIsRecordedEvery100Ms) {
  auto r = std::make_unique<recorder::TRecorder>(Options());
  ASSERT_TRUE(r->Start());
  const int fast = r->AddLogger("1234567", 50);
  r->Describe(fast, TwoChannels());
  for (int i = 0; i < 200; ++i) PushPoll(*r, fast, kT0Ms + i * 50 + (i % 3) * 7, i);
  r->Stop();
  const std::string file = RecordFiles(home.file("records")).at(0);
  EXPECT_EQ(Query(file, "SELECT Period || ':' || Count FROM a1 WHERE Chan_id = 1;"),
            std::vector<std::string>{"100:100"});
  const auto lines = Table(file, "1");
  ASSERT_EQ(lines.size(), 100u);
  for (int k = 0; k < 100; ++k) EXPECT_NEAR(lines[k].values[0].value_or(-1), 2 * k / 10.0, 1e-9);
}

}  // namespace

namespace {

// The window's links hand values over through the tap: a logger is described when first
// seen and again only when its settings change; without a recorder nothing is kept.
TEST_F(RecorderTest, TheLiveTapDescribesOnChangeAndStopsWithItsRecorder) {
  auto rec = std::make_unique<recorder::TRecorder>(Options());
  ASSERT_TRUE(rec->Start());
  recorder::TLiveTap tap;
  EXPECT_FALSE(tap.Active());
  auto settings = TwoChannels().channels;
  Poll p = PollNo(1);
  TCommonPtrToVal values{&p.channels, &p.relays, &p.inputs};
  tap.Values("42", 100, settings, 2, values);  // no recorder yet: dropped
  tap.SetRecorder(rec.get());
  EXPECT_TRUE(tap.Active());
  for (int i = 0; i < 3; ++i) tap.Values("42", 100, settings, 2, values);
  settings[0].name_of_channel.assign_utf8("T1 новый");
  for (int i = 0; i < 3; ++i) tap.Values("42", 100, settings, 2, values);
  tap.SetRecorder(nullptr);
  tap.Values("42", 100, settings, 2, values);
  rec->Stop();
  const std::string file = RecordFiles(home.file("records")).at(0);
  EXPECT_EQ(Query(file, "SELECT Name FROM chan_rev WHERE Chan_id = 1 ORDER BY Rev_id;"),
            (std::vector<std::string>{"T1", "T1 новый"}));
  EXPECT_EQ(Query(file, "SELECT TOTAL(Count) FROM a1 WHERE Chan_id = 1;"),
            std::vector<std::string>{"6.0"});
}

}  // namespace

namespace {

// A logger silent for longer than a couple of seconds, even before its link gives it up, ends
// its segment: the silence is a gap, not a run of missing samples.
TEST_F(RecorderTest, ALongSilenceEndsTheSegment) {
  auto rec = Begin(Options());
  for (int i = 0; i < 5; ++i) PushPoll(*rec, id, kT0Ms + i * 100, i);
  for (int i = 5; i < 10; ++i) PushPoll(*rec, id, kT0Ms + 3000 + i * 100, i);
  rec->Stop();
  const std::string file = RecordFiles(home.file("records")).at(0);
  EXPECT_EQ(Query(file,
                  "SELECT (Create_Sec_time - 1577836800) || ':' || Count FROM a1 WHERE "
                  "Chan_id = 1 ORDER BY Id;"),
            (std::vector<std::string>{"0:5", "3:5"}));
}

}  // namespace

namespace {

// Another program reading a recording the ordinary way holds a shared lock while it reads:
// the recorder's commit waits for it instead of stopping the recording.
TEST_F(RecorderTest, AReaderHoldingTheFileDelaysACommitButDoesNotStopTheRecording) {
  auto options = Options();
  options.commit_interval_ms = 10;
  auto rec = Begin(options);
  PushAndCommit(*rec, id, kT0Ms, 0, 5);
  const std::string file = RecordFiles(home.file("records")).at(0);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM a1;", nullptr, nullptr, nullptr);
  for (int i = 5; i < 10; ++i) PushPoll(*rec, id, kT0Ms + i * 100, i);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the writer meets the lock
  sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  rec->Stop();
  EXPECT_FALSE(rec->Failed()) << rec->FailureText();
  EXPECT_EQ(Query(file, "SELECT TOTAL(Count) FROM a1 WHERE Chan_id = 1;"),
            std::vector<std::string>{"10.0"});
}

}  // namespace
