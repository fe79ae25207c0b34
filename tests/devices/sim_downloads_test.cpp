// The simulated logger's answers to the time range requests: each fetch is answered with its
// own reply code and range, the way the links' download tells them apart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempHome.h"
#include "devices/protocol_codes.h"
#include "tools/sim/LoggerDownloads.h"

namespace {

int32_t I32(const std::vector<uint8_t>& p, std::size_t at) {
  int32_t v = 0;
  std::memcpy(&v, p.data() + at, 4);
  return v;
}

TEST(SimDownloads, TimeRangeFetchesAnswerWithTheirOwnCode) {
  testing_support::TempHome home;
  sim::DownloadSetup setup;
  setup.folder = home.path();
  setup.archive_bytes = 20000;
  setup.journal_events = 50;
  sim::LoggerDownloads logger;
  std::string error;
  ASSERT_TRUE(logger.Prepare(setup, error)) << error;
  struct Case {
    uint8_t request, reply;
    int32_t from, to;
  } cases[] = {
      {devices::kReqJournalTimeFetch, 143, logger.JournalFrom(), logger.JournalTo()},
      {devices::kReqArchiveTimeFetch, 213, logger.ArchiveFrom(), logger.ArchiveTo()},
  };
  for (const Case& c : cases) {
    bool handled = false;
    const uint8_t request[] = {c.request};
    const auto replies = logger.Reply(request, handled);
    ASSERT_TRUE(handled);
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_GE(replies[0].size(), 12u);
    EXPECT_EQ(replies[0][0], c.reply);
    EXPECT_EQ(I32(replies[0], 4), c.from);
    EXPECT_EQ(I32(replies[0], 8), c.to);
  }
}

}  // namespace
