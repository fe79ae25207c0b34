// A recorded segment is closed as soon as it is written, the second after its last sample:
// the readers take the sample count of closed segments only.
#include <gtest/gtest.h>

#include <vector>

#include "recorder/RecordFile.h"

namespace {

TEST(RecordFile, ASegmentClosesTheSecondAfterItsLastSample) {
  struct Case {
    int64_t first_ms;
    int32_t period_ms;
    int samples;
    int32_t create_sec, create_msec, close_sec;
  };
  const Case cases[] = {
      {1000500, 1000, 3, 1000, 500, 1003},  // last sample at 1002.5 s
      {1000000, 1000, 1, 1000, 0, 1001},    // last sample on a whole second
      {1000900, 100, 2, 1000, 900, 1002},   // last sample at 1001.0 s
      {1000000, 1000, 0, 1000, 0, 0},       // nothing written: still open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_ms);
    const std::vector<int32_t> samples(static_cast<std::size_t>(c.samples), 7);
    const recorder::TSegmentRow row =
        recorder::ClosedSegment(4, 2, c.first_ms, c.period_ms, samples);
    EXPECT_EQ(row.chan_id, 4);
    EXPECT_EQ(row.rev_id, 2);
    EXPECT_EQ(row.create_sec, c.create_sec);
    EXPECT_EQ(row.create_msec, c.create_msec);
    EXPECT_EQ(row.close_sec, c.close_sec);
    EXPECT_EQ(row.period_ms, c.period_ms);
    EXPECT_EQ(row.samples.size(), samples.size());
  }
}

}  // namespace
