// Archive and journal downloads over the RS-485 link from a simulated logger on a
// pseudo-terminal line: bursts of eight packets held on the line, faults, cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TempHome.h"
#include "devices/PortTable.h"
#include "devices/RSThread.h"
#include "devices/protocol_codes.h"
#include "download_seen.h"
#include "tools/sim/Rs485Line.h"
#include "wait_for.h"

namespace {

using testing_support::ReadFile;

constexpr uint8_t kPort = 6;
constexpr uint8_t kBaud115200 = 7;
constexpr uint8_t kAddress = 9;

class DownloadRs485Test : public ::testing::Test {
 protected:
  void SetUp() override {
    downloads = std::make_shared<sim::LoggerDownloads>();
    sim::DownloadSetup setup;
    setup.folder = home.path();
    // 60000 bytes of archive take more than one burst of eight 512-byte packets, as the first test
    // checks.
    setup.archive_bytes = 60000;
    setup.journal_events = 1500;
    setup.burst = kRsBurstPackets;
    std::string error;
    ASSERT_TRUE(downloads->Prepare(setup, error)) << error;
    sim::LoggerOptions options;
    options.downloads = downloads;
    ASSERT_TRUE(line.AddLogger(kAddress, kBaud115200, options, {}, error)) << error;
    ASSERT_TRUE(line.Start(error)) << error;
    // Only FBurstGap is set by name; the other two times come from the brace initialiser.
    TRSLinkTimes times{2000, 2000};
    times.FBurstGap = 100;
    // The link opens the slave end of the simulated line's pseudo-terminal, like a real serial
    // port.
    link = std::make_unique<TRS_Thread>(nullptr, kBaud115200, kPort, times, line.SlavePath());
    link->SetDownloadTimes({20, 2000, 5000, kMaxDatabaseBytes, 2000});
    // The events are bound before the port opens, so nothing the link raises is missed.
    seen.Bind(*link);
    ASSERT_TRUE(link->WaitForPort(std::chrono::seconds(20))) << link->PortError();
    // A slot above zero is required; every request below names this slot.
    slot = link->AddDevice(RSsettings{kPort, kAddress, kBaud115200, 1000000, 1});
    ASSERT_GT(slot, 0);
  }
  void TearDown() override { link.reset(); }

  // A range request and then a data request, each waited for through the event recorder. It
  // returns false only when 20 s pass with neither the expected event nor an error. A failed
  // download still returns true, so callers check seen.errors themselves.
  bool Download(bool archive) {
    seen.Clear();
    link->SendRequestOfRange(archive ? cmd_ARCHIVE_TIME : cmd_JOURNAL_TIME, slot);
    if (!seen.Wait([&] { return (archive ? seen.ranges : seen.range) > 0 || !seen.errors.empty(); }))
      return false;
    // Choice reads the ranges just received, so it has to come after the first wait.
    link->SetWorkExpParams(seen.Choice(archive, tmp()));
    link->SendRequestOfData(archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START);
    return seen.Wait([&] { return seen.files > 0 || !seen.errors.empty(); });
  }
  std::string tmp() const { return home.file("temp_db_R1_1"); }

  testing_support::TempHome home;
  testing_support::DownloadSeen seen;
  std::shared_ptr<sim::LoggerDownloads> downloads;
  sim::Rs485Line line;
  std::unique_ptr<TRS_Thread> link;
  int slot = -1;
};

TEST_F(DownloadRs485Test, ArchiveAndRepeatedJournalArriveByteForByte) {
  ASSERT_TRUE(Download(true));
  ASSERT_TRUE(seen.errors.empty()) << seen.errors[0];
  const std::string built = ReadFile(downloads->LastBuiltPath());
  // 8 × 512 = 4096 bytes, one full burst; a larger file proves that a following burst was asked
  // for and written.
  ASSERT_GT(built.size(), 8u * 512);  // more than one burst
  EXPECT_EQ(ReadFile(tmp() + ".tdb"), built);
  // A second journal download starts again from packet 1.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Download(false));
    ASSERT_TRUE(seen.errors.empty()) << seen.errors[0];
    EXPECT_EQ(ReadFile(tmp() + ".tdb"), ReadFile(downloads->LastBuiltPath())) << round;
  }
}

TEST_F(DownloadRs485Test, FaultsTheLineGetsOver) {
  sim::DownloadFaults skip, dup, not_ready, empty;
  skip.skip_packet = 3;
  dup.duplicate_packet = 10;
  not_ready.not_ready = 2;
  empty.empty_ranges = 2;
  // All four faults run one after another on the same link and logger, so each download must also
  // leave the link ready for the next.
  for (const auto& [name, faults] :
       {std::pair{"skipped packet", skip}, std::pair{"duplicated packet", dup},
        std::pair{"not ready", not_ready}, std::pair{"empty range list", empty}}) {
    SCOPED_TRACE(name);
    downloads->SetFaults(faults);
    ASSERT_TRUE(Download(true));
    ASSERT_TRUE(seen.errors.empty()) << seen.errors[0];
    EXPECT_EQ(ReadFile(tmp() + ".tdb"), ReadFile(downloads->LastBuiltPath()));
  }
}

TEST_F(DownloadRs485Test, RefusedOrBrokenFilesLeaveNothing) {
  sim::DownloadFaults refuse, corrupt;
  refuse.refuse_build = true;
  corrupt.corrupt_stream = true;
  for (const auto& [name, faults] :
       {std::pair{"refused build", refuse}, std::pair{"corrupt stream", corrupt}}) {
    SCOPED_TRACE(name);
    downloads->SetFaults(faults);
    // Download returns true here because an error ends the wait. The checks below tell failure
    // apart: no file event and exactly one error.
    ASSERT_TRUE(Download(false));
    EXPECT_EQ(seen.files, 0);
    EXPECT_EQ(seen.errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(tmp()));
    EXPECT_FALSE(std::filesystem::exists(tmp() + ".tdb"));
  }
}

TEST_F(DownloadRs485Test, CancelDeletesTheTemporaryFile) {
  sim::DownloadFaults slow;
  // A not-ready count this large keeps the logger building for the whole test, so the cancel
  // always lands mid-download.
  slow.not_ready = 1000000;
  downloads->SetFaults(slow);
  link->SendRequestOfRange(cmd_ARCHIVE_TIME, slot);
  ASSERT_TRUE(seen.Wait([&] { return seen.ranges > 0; }));
  link->SetWorkExpParams(seen.Choice(true, tmp()));
  link->SendRequestOfData(cmd_ARCHIVE_DATA_START);
  // Waiting until the logger has started one build ensures the cancel follows an accepted request.
  ASSERT_TRUE(testing_support::WaitFor([&] { return downloads->Builds() == 1; }));
  link->SendCancelState(cmd_ARCHIVE_CANCEL);
  // The temporary file is gone as soon as SendCancelState returns, before the logger has even seen
  // the cancel.
  EXPECT_FALSE(std::filesystem::exists(tmp()));
  ASSERT_TRUE(testing_support::WaitFor([&] { return downloads->Cancels() == 1; }));
  EXPECT_FALSE(link->DownloadRunning());
  EXPECT_TRUE(seen.errors.empty());
}

// A logger that stays silent, one that never has its ranges ready and a line that is hung up:
// the range request ends with the reason instead of waiting for ever.
TEST_F(DownloadRs485Test, RangeRequestsThatGetNowhereEndWithTheReason) {
  sim::DownloadFaults endless;
  endless.empty_ranges = 1000000;
  downloads->SetFaults(endless);
  link->SendRequestOfRange(cmd_JOURNAL_TIME, slot);
  ASSERT_TRUE(seen.Wait([&] { return !seen.errors.empty(); }));
  EXPECT_NE(seen.errors[0].find("не готово"), std::string::npos) << seen.errors[0];

  seen.Clear();
  // The logger now ignores range asks, so this request must end on its own, with the reason for
  // silence.
  line.IgnoreRequests(kAddress, devices::kReqArchiveRangesAsk, 1000000);
  link->SendRequestOfRange(cmd_ARCHIVE_TIME, slot);
  ASSERT_TRUE(seen.Wait([&] { return !seen.errors.empty(); }));
  EXPECT_NE(seen.errors[0].find("не ответил"), std::string::npos) << seen.errors[0];

  seen.Clear();
  line.HangUp();
  link->SendRequestOfRange(cmd_JOURNAL_TIME, slot);
  ASSERT_TRUE(seen.Wait([&] { return !seen.errors.empty(); }));
  EXPECT_NE(seen.errors[0].find("не ответил"), std::string::npos) << seen.errors[0];
  // The counters were cleared before the hang-up, so this covers the third phase only: no range of
  // either kind came from a hung-up line.
  EXPECT_EQ(seen.range + seen.ranges, 0);
}

}  // namespace
