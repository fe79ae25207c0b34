// Archive and journal downloads over the Ethernet link from the simulated logger on
// loopback: whole files byte for byte, the logger's faults, cancel and lost connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "TempHome.h"
#include "devices/TCPThread.h"
#include "devices/protocol_codes.h"
#include "download_seen.h"
#include "tools/sim/TcpLoggerServer.h"
#include "wait_for.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempHome;

class DownloadTcpTest : public ::testing::Test {
 protected:
  // Builds everything in order: prepares 120000 archive bytes and 3000 journal events in the
  // temporary home, sets the faults, and starts the server on port 0 so the system picks a free
  // port. It then creates the link with short timings so that retries and reconnects happen within
  // test time, and binds seen before Start so that no early event is missed. An ASSERT here leaves
  // Start only, not the calling test.
  void Start(const sim::DownloadFaults& faults = {}) {
    downloads = std::make_shared<sim::LoggerDownloads>();
    sim::DownloadSetup setup;
    setup.folder = home.path();
    setup.archive_bytes = 120000;
    setup.journal_events = 3000;
    std::string error;
    ASSERT_TRUE(downloads->Prepare(setup, error)) << error;
    downloads->SetFaults(faults);
    sim::LoggerOptions logger;
    logger.downloads = downloads;
    server = std::make_unique<sim::TcpLoggerServer>(logger);
    ASSERT_TRUE(server->Start(0, error)) << error;
    TTcpLinkTimings t;
    t.read_timeout_ms = 2000;
    t.reconnect_delay_ms = 20;
    t.retry_wait_ms = 20;
    t.terminate_delay_ms = 20;
    t.burst_quiet_ms = 50;
    link = std::make_unique<TTCPThread>(nullptr, server->Port(), "127.0.0.1", t);
    // ranges_ms is read only here, so a test that changes it must do so before calling Start.
    link->SetDownloadTimes({20, 2000, 3000, kMaxDatabaseBytes, ranges_ms});
    seen.Bind(*link);
    link->Start();
    ASSERT_TRUE(testing_support::WaitFor([&] { return link->ConnectionTF(); }));
  }

  // Asks for the ranges and a file of the whole of the first; true when an event ended it.
  bool Download(bool archive) {
    link->SendRequestOfRange(archive ? cmd_ARCHIVE_TIME : cmd_JOURNAL_TIME);
    // Archive requests are counted in seen.ranges and journal requests in seen.range. The wait
    // also ends on an error; false means only that neither came before seen.Wait gave up.
    if (!seen.Wait([&] { return (archive ? seen.ranges : seen.range) > 0 || !seen.errors.empty(); }))
      return false;
    // An error before any data was asked for counts as an ended download, and no data request is
    // sent.
    if (!seen.errors.empty()) return true;
    // The choice built from the received ranges, with the temporary path, must be in place before
    // the data request that uses it.
    link->SetWorkExpParams(seen.Choice(archive, tmp()));
    link->SendRequestOfData(archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START);
    return seen.Wait([&] { return seen.files > 0 || !seen.errors.empty(); });
  }
  // The download writes into this path, and the finished file is this path plus ".tdb", which the
  // tests compare against the file the simulator built.
  std::string tmp() const { return home.file("temp_db_1000001_1"); }

  uint32_t ranges_ms = 3000;
  TempHome home;
  testing_support::DownloadSeen seen;
  std::shared_ptr<sim::LoggerDownloads> downloads;
  std::unique_ptr<sim::TcpLoggerServer> server;
  std::unique_ptr<TTCPThread> link;
};

// Both downloads run over the same connection; seen.Clear between them makes the second download's
// counts and progress start from nothing.
TEST_F(DownloadTcpTest, ArchiveAndJournalArriveByteForByte) {
  Start();
  ASSERT_TRUE(Download(true));
  ASSERT_TRUE(seen.errors.empty()) << seen.errors[0];
  EXPECT_EQ(seen.last.range_count, 2);
  const std::string built = ReadFile(downloads->LastBuiltPath());
  ASSERT_GT(built.size(), 8000u);  // more than one burst
  // The file is compared byte for byte with the one the simulator produced for this download.
  EXPECT_EQ(ReadFile(tmp() + ".tdb"), built);
  EXPECT_EQ(seen.progress.back(), kArchiveProgressDone);
  EXPECT_FALSE(link->DownloadRunning());

  seen.Clear();
  ASSERT_TRUE(Download(false));
  ASSERT_TRUE(seen.errors.empty()) << seen.errors[0];
  // The journal interval reported by the link must start where the simulator's journal starts.
  EXPECT_EQ(seen.interval.time_from, downloads->JournalFrom());
  EXPECT_EQ(ReadFile(tmp() + ".tdb"), ReadFile(downloads->LastBuiltPath()));
  EXPECT_EQ(seen.progress.back(), kJournalProgressDone);
}

// Faults the download gets over: the file still arrives whole, with the link polling values
// all the while (a poll never takes the place of a packet request).
TEST_F(DownloadTcpTest, LoggerFaultsStillGiveTheWholeFile) {
  struct Case {
    const char* name;
    sim::DownloadFaults faults;
  };
  sim::DownloadFaults skip, dup, not_ready, empty;
  skip.skip_packet = 3;
  dup.duplicate_packet = 2;
  not_ready.not_ready = 3;
  empty.empty_ranges = 2;
  // Only the first case calls Start, with its own faults. Later cases swap the faults on the
  // running simulator, so one link and one server carry all four cases.
  for (const Case& c : {Case{"skipped packet", skip}, Case{"duplicated packet", dup},
                        Case{"not ready", not_ready}, Case{"empty range list", empty}}) {
    SCOPED_TRACE(c.name);
    seen.Clear();
    if (!link) {
      Start(c.faults);
      // Value polling starts alongside the downloads; PollsServed at the end shows that polls
      // really went out between packet requests.
      link->StartReading(5);
    } else {
      downloads->SetFaults(c.faults);
    }
    ASSERT_TRUE(Download(true));
    ASSERT_TRUE(seen.errors.empty()) << seen.errors[0];
    EXPECT_EQ(ReadFile(tmp() + ".tdb"), ReadFile(downloads->LastBuiltPath()));
  }
  // Counts polls over all four cases together, not per case.
  EXPECT_GT(server->PollsServed(), 0u);
}

// Faults that end the download: an error, no temporary file, no database.
TEST_F(DownloadTcpTest, FailedDownloadsLeaveNoFiles) {
  struct Case {
    const char* name;
    sim::DownloadFaults faults;
  };
  sim::DownloadFaults refuse, corrupt, cut, drop;
  refuse.refuse_build = true;
  corrupt.corrupt_stream = true;
  cut.truncate_stream = true;
  drop.drop_at_packet = 20;
  for (const Case& c : {Case{"refused build", refuse}, Case{"corrupt stream", corrupt},
                        Case{"cut stream", cut}, Case{"dropped connection", drop}}) {
    SCOPED_TRACE(c.name);
    seen.Clear();
    if (!link) {
      // As in the test above, the first case starts the link and later cases only change the
      // simulator's faults.
      Start(c.faults);
    } else {
      downloads->SetFaults(c.faults);
    }
    // A case such as the dropped connection can leave the link disconnected, so each case waits
    // for the reconnect, which comes after reconnect_delay_ms.
    ASSERT_TRUE(testing_support::WaitFor([&] { return link->ConnectionTF(); }));
    ASSERT_TRUE(Download(true));
    EXPECT_EQ(seen.files, 0);
    // Exactly one error per failed download, with no finished file reported.
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(tmp()));
    EXPECT_FALSE(std::filesystem::exists(tmp() + ".tdb"));
    EXPECT_FALSE(link->DownloadRunning());
  }
}

TEST_F(DownloadTcpTest, CancelEndsTheTransferAndDeletesTheFile) {
  sim::DownloadFaults slow;
  slow.not_ready = 1000000;  // the logger keeps building
  Start(slow);
  link->SendRequestOfRange(cmd_ARCHIVE_TIME);
  ASSERT_TRUE(seen.Wait([&] { return seen.ranges > 0; }));
  link->SetWorkExpParams(seen.Choice(true, tmp()));
  link->SendRequestOfData(cmd_ARCHIVE_DATA_START);
  // Waiting for the first build means the cancel arrives while the logger is still building and
  // the temporary file already exists.
  ASSERT_TRUE(testing_support::WaitFor([&] { return downloads->Builds() == 1; }));
  EXPECT_TRUE(std::filesystem::exists(tmp()));
  link->SendCancelState(cmd_ARCHIVE_CANCEL);
  // Checked with no wait: the test expects the temporary file to be gone as soon as
  // SendCancelState returns.
  EXPECT_FALSE(std::filesystem::exists(tmp()));
  // The simulator must record the cancel request too, not only the link.
  ASSERT_TRUE(testing_support::WaitFor([&] { return downloads->Cancels() == 1; }));
  EXPECT_FALSE(link->DownloadRunning());
  EXPECT_FALSE(std::filesystem::exists(tmp() + ".tdb"));
  // A cancel ends the download without reporting an error.
  EXPECT_TRUE(seen.errors.empty());
}

// Asking for the ranges of a logger that never has them, never answers or drops the connection
// ends with an error that says which; nothing waits for ever.
TEST_F(DownloadTcpTest, RangeRequestsThatGetNowhereEndWithTheReason) {
  // Set before Start so that the never-ready cases give up after 1.5 s instead of 3 s.
  ranges_ms = 1500;
  sim::DownloadFaults endless;
  // Every range request is answered with an empty list, for the whole test.
  endless.empty_ranges = 1000000;
  Start(endless);
  struct Case {
    const char* name;
    TRequest_cmd request;
    bool silent;  // the logger hears the range request and says nothing
    bool drop;    // then the connection drops
    const char* reason;
  } cases[] = {
      {"archive never ready", cmd_ARCHIVE_TIME, false, false, "не готово"},
      {"journal never ready", cmd_JOURNAL_TIME, false, false, "не готово"},
      {"no answer", cmd_ARCHIVE_TIME, true, false, "не ответил"},
      {"connection lost", cmd_JOURNAL_TIME, true, true, "связь с прибором потеряна"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.Clear();
    sim::FaultOptions server_faults;
    // The ignored ask code matches the request. An ignore_count of 0 makes a case answer normally,
    // so it ends on the never-ready path instead.
    server_faults.ignore_code =
        c.request == cmd_ARCHIVE_TIME ? devices::kReqArchiveRangesAsk : devices::kReqJournalTimeAsk;
    server_faults.ignore_count = c.silent ? 1000000 : 0;
    server->SetFaults(server_faults);
    ASSERT_TRUE(testing_support::WaitFor([&] { return link->ConnectionTF(); }));
    link->SendRequestOfRange(c.request);
    if (c.drop) {
      // Waits until the server's request log holds the value 140 before dropping, so that the drop
      // comes after the request was heard.
      ASSERT_TRUE(testing_support::WaitFor([&] {
        const auto log = server->RequestLog();
        return std::count(log.begin(), log.end(), 140) > 0;
      }));
      server->DropConnection();
    }
    ASSERT_TRUE(seen.Wait([&] { return !seen.errors.empty(); }));
    // Taken before reading errors and counts, because the link thread may still be writing them.
    std::lock_guard l(seen.m);
    EXPECT_NE(seen.errors[0].find(c.reason), std::string::npos) << seen.errors[0];
    // No range list may be reported in any of these cases.
    EXPECT_EQ(seen.ranges + seen.range, 0);
  }
}

}  // namespace
