// The viewer's line engine: screen cache around a time, print data over a range.
#include <gtest/gtest.h>

#include <cmath>

#include "ArchiveTestUtil.h"
#include "archive_db/db_function.h"
#include "archive_db/db_view_data.h"

using namespace archive_test;

namespace {

class LineEngine : public ::testing::Test {
 protected:
  // Writes the archive (scrambled, as on a logger's drive) and opens it for channels.
  TDB_View& Open(const fixture::ArchiveContent& content, std::vector<int32_t> channels,
                 int rec_limit = 21, std::vector<int64_t> damaged_rows = {},
                 std::vector<std::string> extra_sql = {}) {
    path_ = home_.file("v.rad");
    fixture::WriteOptions options = Scrambled(true);
    options.damaged_rows = std::move(damaged_rows);
    options.extra_sql = std::move(extra_sql);
    std::string error;
    EXPECT_TRUE(fixture::WriteArchive(path_, content, options, &error)) << error;
    before_ = FileSnapshot::Take(path_);
    view_ = std::make_unique<TDB_View>(path_);
    EXPECT_TRUE(view_->Open_db()) << view_->errCode();
    view_->SetTaskChannels(channels.data(), static_cast<int>(channels.size()));
    view_->ExecuteTask().rec_limit = rec_limit;
    return *view_;
  }
  static int64_t LineMs(const Tarch_union_cash& c, int i) {
    return ArchMs(c.ch_time[static_cast<std::size_t>(i)]);
  }
  // The print data of the file's whole range, expected in one part.
  static const Tarch_union_cash& PrintWholeFile(TDB_View& v) {
    v.SetUserInterval(v.Time_Interval());
    EXPECT_TRUE(v.RequestNewCash());
    EXPECT_TRUE(v.PrintFinished());
    return v.PrintCash();
  }
  static double Value(const Tarch_union_cash& c, int col, int i) {
    return c.data.chan[col][static_cast<std::size_t>(i)];
  }

  // Building caches reads the file and never writes it.
  void TearDown() override {
    view_.reset();
    if (!path_.empty()) {
      EXPECT_TRUE(FileSnapshot::Take(path_) == before_);
    }
  }

  testing_support::TempHome home_;
  std::string path_;
  FileSnapshot before_;
  std::unique_ptr<TDB_View> view_;
};

constexpr int64_t kT0ms = int64_t{kT0} * 1000;

TEST_F(LineEngine, StartTimeIsClampedToTheFileRange) {
  auto& v = Open(SmallArchive(), {1});
  v.SetgStart_time({kT0 - 100, 500});
  EXPECT_EQ(v.gStart_time().sec_t, kT0);
  EXPECT_EQ(v.gStart_time().msec_t, 0);
  v.SetgStart_time({kT0 + 1000, 500});
  EXPECT_EQ(v.gStart_time().sec_t, kT0 + 20);  // the segments close at 20 s
  EXPECT_EQ(v.gStart_time().msec_t, 0);
}

TEST_F(LineEngine, SlowChannelIsInterpolatedOnTheFastChannelsLines) {
  // Channel 1: 1000 ms, one decimal; channel 2: 500 ms, two decimals.
  auto& v = Open(SmallArchive(), {1, 2});
  v.SetgStart_time({kT0, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  EXPECT_EQ(c.main_chan_inf.chan_id, 2);
  EXPECT_EQ(c.main_chan_inf.period, 500);
  EXPECT_EQ(v.TimeFormat(), tf_LONG);
  EXPECT_EQ(c.cursor_id, 0);
  ASSERT_EQ(c.rec_count, 21);
  for (int i = 0; i < c.rec_count; ++i) {
    EXPECT_EQ(LineMs(c, i), kT0ms + 500 * i);
    EXPECT_DOUBLE_EQ(Value(c, 1, i), 0.05 * i);
    // Samples 10, 11, 12, ... (value / 10): odd lines hold the mean of their neighbours.
    EXPECT_NEAR(Value(c, 0, i), (100 + 10 * (i / 2)) / 10.0 + (i % 2 ? 0.5 : 0.0), 1e-9) << i;
  }
  EXPECT_EQ(v.ChGroup().channels_count, 2);
  EXPECT_TRUE(v.ChGroup().need_reset);
  EXPECT_STREQ(std::string(v.RevisionArr().rev_ch_sett[0].name, 2).c_str(), "T1");
}

TEST_F(LineEngine, InterpolationAcrossSegmentsTakesThePeriodOfTheLaterSample) {
  // Channel 2 records at 500 ms to 4.5 s, switches to 1000 ms from 5.5 s to 8.5 s, and goes
  // back to 500 ms at 9.5 s. Between two segments a line is interpolated only when the two
  // samples lie exactly one period of the later segment apart.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "M", 0), Rev(2, 1, "S", 0)};
  content.segments = {Seg(1, kT0, 500, Ramp(30, 0, 1)), SegMs(2, 0, 500, Ramp(10, 0, 10)),
                      SegMs(2, 5500, 1000, Ramp(4, 200, 10)),
                      SegMs(2, 9500, 500, Ramp(4, 400, 10))};
  auto& v = Open(content, {1, 2});
  v.SetgStart_time({kT0, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_GE(c.rec_count, 21);
  struct Case {
    int64_t ms;  // line time after kT0
    double value;
  } cases[] = {
      {4500, 90.0},   // last sample at 500 ms
      {5000, 145.0},  // 4.5 s -> 5.5 s is one period of the 1000 ms segment
      {5500, 200.0},        {6000, 205.0},  {8500, 230.0},
      {9000, kNoLineValue},  // 8.5 s -> 9.5 s is two periods of the 500 ms segment: a gap
      {9500, 400.0},        {10000, 410.0},
  };
  for (const auto& k : cases) {
    int line = static_cast<int>(k.ms / 500);
    ASSERT_EQ(LineMs(c, line), kT0ms + k.ms);
    EXPECT_DOUBLE_EQ(Value(c, 1, line), k.value) << k.ms;
  }
}

TEST_F(LineEngine, FirstLineIsInterpolatedFromThePreviousSegment) {
  // Channel 2's second segment begins at 10.5 s, within the second the print starts at
  // (10.0 s): the first line still takes the 9.5 s sample of the first segment into account.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  auto late = Seg(2, kT0 + 10, 1000, Ramp(10, 110, 1));
  late.create_msec = 500;
  auto early = Seg(2, kT0, 1000, Ramp(10, 100, 1));
  early.create_msec = 500;
  content.segments = {Seg(1, kT0, 500, Ramp(60, 0, 1)), early, late};
  auto& v = Open(content, {1, 2}, 5);
  v.SetUserInterval({kT0 + 10, kT0 + 11});
  ASSERT_TRUE(v.RequestNewCash());
  const auto& c = v.PrintCash();
  ASSERT_GE(c.rec_count, 3);
  EXPECT_EQ(LineMs(c, 0), kT0ms + 10000);
  EXPECT_DOUBLE_EQ(Value(c, 1, 0), 109.5);
  EXPECT_DOUBLE_EQ(Value(c, 1, 1), 110.0);
}

TEST_F(LineEngine, ASegmentCreatedLaterInTheStartSecondDoesNotHideTheEarlierOnesSamples) {
  // Channel 1 records at 100 ms until 0.7 s and goes on at 200 ms from 0.8 s: the second
  // segment is created in the same second, after the time asked for.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0)};
  auto later = Seg(1, kT0, 200, Ramp(20, 1000, 1));
  later.create_msec = 800;
  content.segments = {Seg(1, kT0 - 5, 100, Ramp(58, 0, 1)), later};
  auto& v = Open(content, {1}, 5);
  const int64_t want[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 1000, 1200};
  const double values[] = {50, 51, 52, 53, 54, 55, 56, 57, 1000, 1001, 1002};

  v.SetUserInterval({kT0, kT0 + 1});
  ASSERT_TRUE(v.RequestNewCash());
  std::vector<int64_t> times;
  std::vector<double> printed;
  for (int part = 0; part < 10; ++part) {
    const auto& c = v.PrintCash();
    for (int i = 0; i < c.rec_count; ++i) {
      times.push_back(LineMs(c, i) - kT0ms);
      printed.push_back(Value(c, 0, i));
    }
    if (v.PrintFinished()) break;
    ASSERT_TRUE(v.UpdatePrintCash());
  }
  ASSERT_EQ(times.size(), 14u);  // to 1.8 s, the last sample by 1.999 s
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(times[i], want[i]) << i;
    EXPECT_EQ(printed[i], values[i]) << i;
  }

  // The screen at 0.3 s steps back two lines to 0.1 s and builds forwards from there.
  v.SetgStart_time({kT0, 300});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 5);
  EXPECT_EQ(c.cursor_id, 2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LineMs(c, i), kT0ms + want[i + 1]) << i;
    EXPECT_EQ(Value(c, 0, i), values[i + 1]) << i;
  }
}

TEST_F(LineEngine, MissingSamplesAndEndedChannels) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  auto a = Ramp(10, 0, 1);
  a[3] = kMissingSample;
  content.segments = {Seg(1, kT0, 1000, a), Seg(2, kT0, 1000, Ramp(5, 100, 1))};
  auto& v = Open(content, {1, 2});
  v.SetgStart_time({kT0, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 10);
  EXPECT_EQ(v.TimeFormat(), tf_SHORT);
  EXPECT_TRUE(std::isnan(Value(c, 0, 3)));
  EXPECT_EQ(Value(c, 0, 4), 4.0);
  EXPECT_EQ(Value(c, 1, 4), 104.0);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(Value(c, 1, i), kNoLineValue) << i;
}

TEST_F(LineEngine, FromTheEndTheCursorSitsOnTheLatestSample) {
  // Channel 2 ends later (19.5 s) than channel 1 (19 s): the file ends at channel 2's sample.
  auto& v = Open(SmallArchive(), {1, 2}, 11);
  EXPECT_EQ(v.LastSampleMs(), kT0ms + 19500);
  v.SetgStart_time({-1, -1});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 6);  // half a cache before the end, then the end
  EXPECT_EQ(c.cursor_id, 5);
  EXPECT_EQ(LineMs(c, 5), kT0ms + 19500);
  EXPECT_EQ(LineMs(c, 0), kT0ms + 17000);
  EXPECT_DOUBLE_EQ(Value(c, 1, 5), 1.95);
}

TEST_F(LineEngine, FromTheEndASlowChannelsOpenSegmentFarBackCounts) {
  // Channel 1 (1 min) has one open segment at the start; 60 closed ten-second segments of
  // channel 2 follow it. The file ends with channel 1's last sample at 99 min.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "slow", 0), Rev(2, 1, "fast", 0)};
  content.segments = {Seg(1, kT0, 60000, Ramp(100, 0, 1), 0)};
  for (int k = 0; k < 60; ++k)
    content.segments.push_back(Seg(2, kT0 + 10 * k, 1000, Ramp(10, 10 * k, 1)));
  auto& v = Open(content, {1, 2}, 3);
  EXPECT_EQ(v.LastSampleMs(), kT0ms + 99 * 60000);
  EXPECT_EQ(v.Time_Interval().time_from, kT0);
  EXPECT_EQ(v.Time_Interval().time_to, kT0 + 99 * 60);
  v.SetgStart_time({-1, -1});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 2);
  EXPECT_EQ(c.cursor_id, 1);
  EXPECT_EQ(LineMs(c, 1), kT0ms + 99 * 60000);
  EXPECT_EQ(Value(c, 0, 1), 99.0);
}

TEST_F(LineEngine, CacheIsCentredOnTheTimeInsideALongSegment) {
  // One segment far longer than the cache, and a second channel off the main grid.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  fixture::Segment b = Seg(2, kT0, 1500, Ramp(700, 0, 3));
  b.create_msec = 100;
  content.segments = {Seg(1, kT0, 1000, Ramp(1000, 0, 1)), b};
  auto& v = Open(content, {1, 2});
  v.SetgStart_time({kT0 + 500, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 21);
  EXPECT_EQ(c.main_chan_inf.chan_id, 1);
  EXPECT_EQ(c.cursor_id, 10);
  for (int i = 0; i < c.rec_count; ++i) {
    EXPECT_EQ(LineMs(c, i), kT0ms + (490 + i) * 1000) << i;
    EXPECT_EQ(Value(c, 0, i), 490.0 + i);
    // B's sample k lies at 100 + 1500 k ms with value 3 k: on the line, 3 (t - 100) / 1500.
    EXPECT_NEAR(Value(c, 1, i), ((490.0 + i) * 1000 - 100) / 500.0, 1e-9) << i;
  }
}

TEST_F(LineEngine, CacheIsCentredOnTheMainChannelsSampleAtTheTime) {
  // Channel 1 (500 ms, the main channel) stops at 9.5 s; channel 2 (1000 ms) has a sample
  // at the requested 10 s. The main channel's 9.5 s sample is the centre, two lines are
  // stepped back from it, and the cursor is the first line at or after 10 s.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  content.segments = {Seg(1, kT0, 500, Ramp(20, 0, 1)), Seg(2, kT0, 1000, Ramp(20, 100, 1))};
  auto& v = Open(content, {1, 2}, 5);
  v.SetgStart_time({kT0 + 10, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  EXPECT_EQ(c.main_chan_inf.chan_id, 1);
  ASSERT_EQ(c.rec_count, 5);
  const int64_t want[] = {8500, 9000, 9500, 10000, 11000};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LineMs(c, i), kT0ms + want[i]) << i;
  EXPECT_EQ(c.cursor_id, 3);
  EXPECT_EQ(Value(c, 1, 3), 110.0);
}

TEST_F(LineEngine, FromTheStartTheFastestChannelIsMainEvenIfItStartsLater) {
  // Channel 2 (300 ms) starts 170 ms after channel 1 (500 ms). Asked for the start second,
  // the cache reads from the first segments, the faster channel sets the lines and channel
  // 1's first sample falls onto its grid.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  auto b = Seg(2, kT0, 300, Ramp(20, 0, 1));
  b.create_msec = 170;
  content.segments = {Seg(1, kT0, 500, Ramp(12, 100, 1)), b};
  auto& v = Open(content, {1, 2}, 5);
  v.SetgStart_time({kT0 - 100, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  EXPECT_EQ(c.main_chan_inf.chan_id, 2);
  EXPECT_EQ(c.main_chan_inf.period, 300);
  ASSERT_EQ(c.rec_count, 5);
  const int64_t want[] = {170, 470, 770, 1070, 1370};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LineMs(c, i), kT0ms + want[i]) << i;
  EXPECT_EQ(c.cursor_id, 0);
  EXPECT_DOUBLE_EQ(Value(c, 0, 0), 100.0 + 170.0 / 500.0);
  EXPECT_DOUBLE_EQ(Value(c, 1, 0), 0.0);
}

TEST_F(LineEngine, AtTheStartOfTheFileTheLinesLieOnTheMainChannelsGrid) {
  // Channel 2 (300 ms) begins 400 ms after channel 1 (500 ms), more than its period after
  // the first sample. Whether asked for the start or for a time the backward pass runs off
  // the start from, the lines follow channel 2 on its grid (..., 100, 400, 700 ms).
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  auto b = Seg(2, kT0, 300, Ramp(20, 0, 1));
  b.create_msec = 400;
  content.segments = {Seg(1, kT0, 500, Ramp(12, 100, 1)), b};
  auto& v = Open(content, {1, 2}, 21);
  const struct {
    Tarch_time at;
    int cursor;
  } cases[] = {{{kT0, 0}, 0}, {{kT0 + 1, 0}, 3}, {{kT0 + 2, 500}, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.at.sec_t - kT0);
    v.SetgStart_time(k.at);
    ASSERT_TRUE(v.UpdateViewCash());
    const auto& c = v.ViewCash();
    EXPECT_EQ(c.main_chan_inf.chan_id, 2);
    ASSERT_EQ(c.rec_count, 21);  // 100 ms to the last sample at 6.1 s
    for (int i = 0; i < c.rec_count; ++i) EXPECT_EQ(LineMs(c, i), kT0ms + 100 + 300 * i) << i;
    EXPECT_EQ(c.cursor_id, k.cursor);
    EXPECT_DOUBLE_EQ(Value(c, 0, 0), 100.2);
    EXPECT_EQ(Value(c, 1, 0), kNoLineValue);
    EXPECT_DOUBLE_EQ(Value(c, 1, 1), 0.0);
  }
}

TEST_F(LineEngine, RunningOffTheStartKeepsTheMainChannelChosenAtTheTime) {
  // Half a cache back from t runs off the start of the data. The main channel is the one
  // chosen at t, never one chosen again from the first segments.
  struct Case {
    const char* what;
    std::vector<fixture::Segment> segments;
    int32_t at_msec;  // t after kT0
    int32_t main, period;
    std::vector<int64_t> head;  // the first lines (ms after kT0); then one period apart
    double cursor_value;        // the main channel's sample at t
  };
  const Case cases[] = {
      // A 300 ms channel with a sample at t that starts 1.5 s after a 500 ms channel: the
      // first segments would give the 500 ms channel and no 300 ms sample a line.
      {"300 ms channel starting late",
       {Seg(1, kT0, 500, Ramp(40, 100, 1)), SegMs(2, 1500, 300, Ramp(80, 0, 1))},
       3000,
       2,
       300,
       {0, 600, 1500},
       5.0},
      // A 200 ms channel in a pause at t: the 500 ms channel is main at t, and the cache
      // keeps its lines instead of the 200 ms grid from the first segments.
      {"200 ms channel in a pause",
       {Seg(1, kT0, 500, Ramp(80, 100, 1)), SegMs(2, 0, 200, Ramp(10, 0, 1)),
        SegMs(2, 15000, 200, Ramp(20, 0, 1))},
       4000,
       1,
       500,
       {0},
       108.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fixture::ArchiveContent content;
    content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
    content.segments = k.segments;
    auto& v = Open(content, {1, 2}, 41);
    v.SetgStart_time({kT0 + k.at_msec / 1000, k.at_msec % 1000});
    ASSERT_TRUE(v.UpdateViewCash());
    const auto& c = v.ViewCash();
    EXPECT_EQ(c.main_chan_inf.chan_id, k.main);
    EXPECT_EQ(c.main_chan_inf.period, k.period);
    ASSERT_EQ(c.rec_count, 41);
    const int n = static_cast<int>(k.head.size());
    for (int i = 0; i < c.rec_count; ++i) {
      const int64_t want = i < n ? k.head[i] : k.head.back() + int64_t{k.period} * (i - n + 1);
      EXPECT_EQ(LineMs(c, i), kT0ms + want) << i;
    }
    EXPECT_EQ(LineMs(c, c.cursor_id), kT0ms + k.at_msec);
    EXPECT_EQ(Value(c, k.main - 1, c.cursor_id), k.cursor_value);
  }
}

TEST_F(LineEngine, TheFirstForwardLineLiesOnTheMainChannelsGrid) {
  // Channel 1 (100 ms, main) records at 50, 150, ... ms; channel 2 (1 s) at whole seconds.
  // A printout from 1 s, and a screen cache whose backward pass stops in a pause of channel
  // 1, start on channel 1's grid, not at channel 2's earlier sample 50 ms before it.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  content.segments = {SegMs(1, 50, 100, Ramp(20, 0, 1)), Seg(2, kT0, 1000, Ramp(10, 500, 100)),
                      SegMs(1, 3050, 100, Ramp(20, 100, 1))};
  auto& v = Open(content, {1, 2}, 11);
  v.SetUserInterval({kT0 + 1, kT0 + 4});
  ASSERT_TRUE(v.RequestNewCash());
  const auto& p = v.PrintCash();
  ASSERT_GE(p.rec_count, 2);
  EXPECT_EQ(LineMs(p, 0), kT0ms + 1050);
  EXPECT_EQ(LineMs(p, 1), kT0ms + 1150);
  EXPECT_DOUBLE_EQ(Value(p, 0, 0), 10.0);
  EXPECT_DOUBLE_EQ(Value(p, 1, 0), 605.0);

  // Back from 3.55 s: 3.45 ... 3.05 s, then channel 2's 3 s onto the grid at 2.95 s.
  v.SetgStart_time({kT0 + 3, 550});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  EXPECT_EQ(c.main_chan_inf.chan_id, 1);
  ASSERT_GE(c.rec_count, 1);
  EXPECT_EQ(LineMs(c, 0), kT0ms + 3050);
  for (int i = 1; i < c.rec_count; ++i) EXPECT_EQ(LineMs(c, i), kT0ms + 3050 + 100 * i) << i;
}

TEST_F(LineEngine, ALoggerClockSetBackHidesNoRecordedRow) {
  // Two segments of 10 samples per channel; the later rows hold times 100000 s before the
  // earlier ones. The cache from the file's start and the printout of its whole range show
  // both time spans in recording order, as the CSV export writes them.
  constexpr int32_t kBack = 100000;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    fixture::ArchiveContent content;
    content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
    for (int ch = 1; ch <= channels; ++ch)
      content.segments.push_back(Seg(ch, kT0, 1000, Ramp(10, 0, 1)));
    for (int ch = 1; ch <= channels; ++ch)
      content.segments.push_back(Seg(ch, kT0 - kBack, 1000, Ramp(10, 100, 1)));
    std::vector<int32_t> chans = {1, 2};
    chans.resize(static_cast<std::size_t>(channels));
    auto& v = Open(content, chans, 100);
    ASSERT_EQ(+v.Time_Interval().time_from, kT0 - kBack);
    auto check = [&](const Tarch_union_cash& c) {
      ASSERT_EQ(c.rec_count, 20);
      for (int i = 0; i < 20; ++i) {
        const int64_t want = i < 10 ? kT0ms + 1000 * i : kT0ms - kBack * 1000LL + 1000 * (i - 10);
        EXPECT_EQ(LineMs(c, i), want) << i;
        for (int ch = 0; ch < channels; ++ch)
          EXPECT_EQ(Value(c, ch, i), i < 10 ? i : 100 + i - 10) << i;
      }
    };
    v.SetgStart_time({kT0 - kBack, 0});
    ASSERT_TRUE(v.UpdateViewCash());
    check(v.ViewCash());
    check(PrintWholeFile(v));
  }
}

TEST_F(LineEngine, AChannelAlreadyInTheNextTimeSpanWaitsForIt) {
  // Channel 1 records 5 samples before the clock is set back, channel 2 records 10: channel
  // 1's later samples wait for the second span and are not taken for catching up.
  constexpr int32_t kBack = 100000;
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  content.segments = {Seg(1, kT0, 1000, Ramp(5, 0, 1)), Seg(2, kT0, 1000, Ramp(10, 0, 1)),
                      Seg(1, kT0 - kBack, 1000, Ramp(10, 100, 1)),
                      Seg(2, kT0 - kBack, 1000, Ramp(10, 100, 1))};
  auto& v = Open(content, {1, 2}, 100);
  v.SetgStart_time({kT0 - kBack, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Value(c, 0, i), i < 5 ? i : i < 10 ? kNoLineValue : 100 + i - 10) << i;
    EXPECT_EQ(Value(c, 1, i), i < 10 ? i : 100 + i - 10) << i;
  }
}

TEST_F(LineEngine, LinesStopAtTheLastSecondATimeCanHold) {
  // A damaged file: a segment 20 s before the last second a logger time can hold, with 100
  // samples. The samples beyond that second are no lines; the screen and the printout end
  // at it, their times rising, in every direction the cache is built from.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0)};
  auto s = Seg(1, INT32_MAX - 20, 1000, Ramp(100, 0, 1), INT32_MAX);
  content.segments = {s};
  auto& v = Open(content, {1}, 100);
  auto check = [&](const Tarch_union_cash& c) {
    ASSERT_EQ(c.rec_count, 21);
    for (int i = 0; i < c.rec_count; ++i) {
      EXPECT_EQ(c.ch_time[static_cast<std::size_t>(i)].sec_t, INT32_MAX - 20 + i) << i;
      EXPECT_EQ(Value(c, 0, i), i) << i;
    }
  };
  for (Tarch_time at :
       {Tarch_time{INT32_MAX - 20, 0}, Tarch_time{INT32_MAX, 0}, Tarch_time{-1, -1}}) {
    SCOPED_TRACE(at.sec_t);
    v.SetgStart_time(at);
    ASSERT_TRUE(v.UpdateViewCash());
    check(v.ViewCash());
  }
  check(PrintWholeFile(v));
}

TEST_F(LineEngine, AFiveMinuteChannelNearTheTimeNeverSetsTheLines) {
  // At 80 s channel 1 (1 s) is in a pause; channel 2 (5 min) has a sample 80 s earlier, close
  // by its own period. A channel of the longest main period is never chosen for being close:
  // the lines stay one second apart around the pause.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  content.segments = {Seg(2, kT0, 300000, Ramp(3, 500, 1)), Seg(1, kT0, 1000, Ramp(60, 0, 1)),
                      Seg(1, kT0 + 100, 1000, Ramp(100, 1000, 1))};
  auto& v = Open(content, {2, 1});
  v.SetgStart_time({kT0 + 80, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  EXPECT_EQ(c.main_chan_inf.chan_id, 1);
  EXPECT_EQ(c.main_chan_inf.period, 1000);
  ASSERT_EQ(c.rec_count, 21);
  ASSERT_GE(c.cursor_id, 1);
  EXPECT_EQ(LineMs(c, c.cursor_id), kT0ms + 100000);
  EXPECT_EQ(Value(c, 1, c.cursor_id), 1000.0);
  EXPECT_EQ(LineMs(c, c.cursor_id - 1), kT0ms + 59000);
  for (int i = 1; i < c.rec_count; ++i) {
    if (i == c.cursor_id) continue;
    EXPECT_EQ(LineMs(c, i) - LineMs(c, i - 1), 1000) << i;
  }
}

TEST_F(LineEngine, TimeInAPauseKeepsAChannelWithDataAsMain) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  content.segments = {Seg(2, kT0, 1000, Ramp(10, 0, 1)), Seg(1, kT0, 500, Ramp(10, 0, 1)),
                      Seg(2, kT0 + 100, 1000, Ramp(10, 50, 1))};
  auto& v = Open(content, {1, 2});
  v.SetgStart_time({kT0 + 50, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  EXPECT_GT(c.main_chan_inf.period, 0);
  ASSERT_GE(c.cursor_id, 0);
  EXPECT_EQ(LineMs(c, c.cursor_id), kT0ms + 100000);
  EXPECT_EQ(Value(c, 1, c.cursor_id), 50.0);
  // About half a cache before the pause (500 ms lines while channel 1 records, then channel
  // 2's seconds), the rest after it; no line is lost.
  EXPECT_EQ(c.main_chan_inf.chan_id, 1);
  EXPECT_GE(c.cursor_id, 10);
  EXPECT_EQ(c.rec_count, 21);
  EXPECT_EQ(LineMs(c, c.cursor_id - 1), kT0ms + 9000);
  EXPECT_EQ(Value(c, 0, 0), (LineMs(c, 0) - kT0ms) / 500.0);
  EXPECT_EQ(Value(c, 1, c.rec_count - 1), 50.0 + (c.rec_count - 1 - c.cursor_id));
  EXPECT_EQ(Value(c, 1, c.cursor_id - 1), 9.0);
}

TEST_F(LineEngine, BadSegmentsGiveNoReadsAndCountsAreBoundedByTheBlob) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0)};
  fixture::Segment too_long = Seg(1, kT0, 1000, Ramp(5, 0, 1));
  too_long.count = 500;  // the blob holds only 5
  fixture::Segment empty = Seg(1, kT0 + 5, 1000, {});
  empty.count = 7;
  fixture::Segment zero_period = Seg(1, kT0 + 5, 1000, Ramp(3, 900, 1));
  zero_period.period_ms = 0;
  content.segments = {too_long, empty, zero_period, Seg(1, kT0 + 5, 1000, Ramp(5, 5, 1))};
  auto& v = Open(content, {1});
  v.SetgStart_time({kT0, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(LineMs(c, i), kT0ms + 1000 * i);
    EXPECT_EQ(Value(c, 0, i), i);
  }
}

// Times and periods are 32-bit fields; a damaged file may hold any integer there. Such a
// segment gives a wrong time or no reads, never an overflow, and the others read as before.
TEST_F(LineEngine, FieldsBeyondThirtyTwoBitsNeitherOverflowNorHideTheOtherSegments) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0)};
  content.segments = {Seg(1, kT0, 1000, Ramp(5, 0, 1)), Seg(1, kT0 + 1, 1000, Ramp(3, 900, 1)),
                      Seg(1, kT0 + 2, 1000, Ramp(3, 800, 1)),
                      Seg(1, kT0 + 5, 1000, Ramp(5, 5, 1))};
  auto& v = Open(content, {1}, 21, {},
                 {"UPDATE a1 SET Period = 1099511627776 WHERE Id = 2;",
                  "UPDATE a1 SET Create_Sec_time = 9223372036854775807, "
                  "Create_MSec_time = 9223372036854775807 WHERE Id = 3;"});
  v.SetgStart_time({kT0, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  // The segment whose creation second reads as -1 shows in its place in recording order,
  // at its (wrong) time, as after a clock set back; the segment with the huge period gives
  // no reads; every sample of the good segments is there at its time.
  std::vector<double> good, damaged;
  for (int i = 0; i < c.rec_count; ++i) {
    if (LineMs(c, i) >= kT0ms) {
      EXPECT_EQ(LineMs(c, i), kT0ms + 1000 * static_cast<int64_t>(good.size()));
      good.push_back(Value(c, 0, i));
    } else {
      damaged.push_back(Value(c, 0, i));
    }
  }
  EXPECT_EQ(good, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(damaged, (std::vector<double>{800, 801, 802}));
  const auto& p = PrintWholeFile(v);
  EXPECT_GE(p.rec_count, 10);
}

TEST_F(LineEngine, PrintDataCoversTheWholeRangeInParts) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0), Rev(2, 1, "B", 0)};
  // Channel 2's only segment began long before the range and is still open (close 0).
  content.segments = {Seg(2, kT0 - 1000, 1000, Ramp(1030, 0, 1), 0),
                      Seg(1, kT0, 1000, Ramp(30, 0, 1))};
  auto& v = Open(content, {1, 2}, 8);
  v.SetUserInterval({kT0, kT0 + 29});
  ASSERT_TRUE(v.RequestNewCash());
  std::vector<int64_t> times;
  std::vector<double> b;
  for (int part = 0; part < 10; ++part) {
    const auto& c = v.PrintCash();
    for (int i = 0; i < c.rec_count; ++i) {
      times.push_back(LineMs(c, i));
      b.push_back(Value(c, 1, i));
    }
    if (v.PrintFinished()) break;
    ASSERT_TRUE(v.UpdatePrintCash());
  }
  ASSERT_EQ(times.size(), 30u);  // the first line is kept
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(times[i], kT0ms + 1000 * static_cast<int64_t>(i));
    EXPECT_EQ(b[i], 1000.0 + i);
  }
}

TEST_F(LineEngine, PrintFromTheLastRowStillPrints) {
  auto& v = Open(SmallArchive(), {1, 2});
  v.SetUserInterval({kT0 + 19, kT0 + 19});
  ASSERT_TRUE(v.RequestNewCash());
  const auto& c = v.PrintCash();
  ASSERT_EQ(c.rec_count, 2);
  EXPECT_EQ(LineMs(c, 0), kT0ms + 19000);
  EXPECT_EQ(LineMs(c, 1), kT0ms + 19500);
  EXPECT_TRUE(v.PrintFinished());
}

TEST_F(LineEngine, ADamagedPageIsAnErrorNotTheEndOfTheData) {
  // Ten segments of 1000 one-second samples, one segment row to a page; the page of the
  // fifth row is damaged. The file still opens (its range is read at both ends), but no
  // table that needs the fifth row is built short: the build fails with SQLite's message.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0)};
  for (int k = 0; k < 10; ++k)
    content.segments.push_back(Seg(1, kT0 + 1000 * k, 1000, Ramp(1000, 0, 1)));
  auto& v = Open(content, {1}, 2000, {5});
  EXPECT_EQ(v.Time_Interval().time_to, kT0 + 10000);

  v.SetUserInterval({kT0, kT0 + 9999});
  bool ok = v.RequestNewCash();
  int64_t printed = 0;
  for (int part = 0; ok && part < 10; ++part) {
    printed += v.PrintCash().rec_count;
    if (v.PrintFinished()) break;
    ok = v.UpdatePrintCash();
  }
  EXPECT_FALSE(ok) << printed << " lines printed as if the archive ended there";
  EXPECT_FALSE(v.PrintFinished());
  EXPECT_NE(v.ReadError().find("malformed"), std::string::npos) << v.ReadError();

  // The screen at 5 010 s steps back into the fifth segment.
  v.ExecuteTask().rec_limit = 41;
  v.SetgStart_time({kT0 + 5010, 0});
  EXPECT_FALSE(v.UpdateViewCash());
  EXPECT_NE(v.ReadError().find("malformed"), std::string::npos) << v.ReadError();
  // Away from the damage the tables still build.
  v.SetgStart_time({kT0 + 8000, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  EXPECT_EQ(v.ViewCash().rec_count, 41);
  EXPECT_TRUE(v.ReadError().empty());
}

TEST_F(LineEngine, ADamagedPageAtAnEndOfTheRowsFailsTheOpen) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A", 0)};
  for (int k = 0; k < 4; ++k)
    content.segments.push_back(Seg(1, kT0 + 1000 * k, 1000, Ramp(1000, 0, 1)));
  for (int64_t row : {1, 4}) {
    SCOPED_TRACE(row);
    fixture::WriteOptions options = Scrambled(true);
    options.damaged_rows = {row};
    std::string path = home_.file("end" + std::to_string(row) + ".rad");
    ASSERT_TRUE(fixture::WriteArchive(path, content, options));
    TDB_View v(path);
    EXPECT_FALSE(v.Open_db());
    EXPECT_EQ(v.errCode(), DB_ERR_CODE::kTimeRange);
  }
}

TEST_F(LineEngine, RequestsWithoutChannelsOrOutsideTheFileFail) {
  auto& v = Open(SmallArchive(), {1});
  v.ExecuteTask().channels_count = 0;
  EXPECT_FALSE(v.UpdateViewCash());
  v.SetTaskChannels(std::vector<int32_t>{9}.data(), 1);  // a channel with no segments
  EXPECT_FALSE(v.UpdateViewCash());
  v.SetTaskChannels(std::vector<int32_t>{1}.data(), 1);
  v.SetUserInterval({kT0 + 100, kT0 + 200});
  EXPECT_FALSE(v.RequestNewCash());
}

TEST_F(LineEngine, ArchiveWithoutChannelDescriptionsDoesNotOpen) {
  auto content = SmallArchive();
  content.revisions.clear();
  path_ = home_.file("norev.rad");
  ASSERT_TRUE(fixture::WriteArchive(path_, content, Scrambled(true)));
  before_ = FileSnapshot::Take(path_);
  view_ = std::make_unique<TDB_View>(path_);
  EXPECT_FALSE(view_->Open_db());
  EXPECT_FALSE(view_->isDB_open());
}

TEST_F(LineEngine, JournalGivenToTheViewerIsRefused) {
  std::string path = home_.file("j.rjd");
  ASSERT_TRUE(fixture::GenerateJournal(path, 10, kT0, Scrambled(true)));
  TDB_View v(path);
  EXPECT_FALSE(v.Open_db());
  EXPECT_EQ(v.errCode(), DB_ERR_CODE::kOtherKind);
}

}  // namespace

namespace {

// Across a segment boundary of a generated multi-hour archive, every line holds the values the
// generator wrote (or their interpolation between whole seconds).
TEST(GeneratedArchive, LinesAcrossASegmentBoundaryMatchTheWrittenSamples) {
  testing_support::TempHome home;
  std::string path = home.file("gen.rad");
  fixture::WriteOptions options;
  options.scrambled = true;
  fixture::GeneratedArchive info;
  ASSERT_TRUE(fixture::GenerateArchive(path, 600 << 10, 4, kT0, options, &info));
  ASSERT_GE(info.last_sec, kT0 + 2 * 3600 - 1);
  TDB_View v(path);
  ASSERT_TRUE(v.Open_db());
  EXPECT_EQ(v.Time_Interval().time_from, kT0);
  EXPECT_EQ(v.Time_Interval().time_to, info.last_sec);
  int32_t channels[] = {1, 3};
  v.SetTaskChannels(channels, 2);
  v.ExecuteTask().rec_limit = 101;
  v.SetgStart_time({kT0 + 3600, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 101);
  EXPECT_EQ(c.main_chan_inf.period, 200);
  EXPECT_EQ(ArchMs(c.ch_time[static_cast<std::size_t>(c.cursor_id)]), (int64_t{kT0} + 3600) * 1000);
  auto ch1 = [](int64_t ms) {  // channel 1: 1000 ms, one decimal
    return fixture::GeneratedSample(1, ms / 3600000, (ms % 3600000) / 1000) / 10.0;
  };
  for (int i = 0; i < c.rec_count; ++i) {
    int64_t ms = ArchMs(c.ch_time[static_cast<std::size_t>(i)]) - int64_t{kT0} * 1000;
    ASSERT_EQ(ms % 200, 0);
    EXPECT_EQ(c.data.chan[1][static_cast<std::size_t>(i)],
              fixture::GeneratedSample(3, ms / 3600000, (ms % 3600000) / 200))
        << ms;
    int64_t whole = ms - ms % 1000;
    double expected =
        ch1(whole) + (ch1(whole + 1000) - ch1(whole)) * static_cast<double>(ms % 1000) / 1000.0;
    EXPECT_NEAR(c.data.chan[0][static_cast<std::size_t>(i)], expected, 1e-9) << ms;
  }
}

}  // namespace

namespace {

TEST(StartRow, LargestRowAtOrBeforeTheTimeDespiteHolesInTheIds) {
  testing_support::TempHome home;
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "A")};
  const int64_t ids[] = {1, 5, 6, 20, 21};
  for (int k = 0; k < 5; ++k) {
    auto s = Seg(1, kT0 + 10 * k, 1000, Ramp(10, 0, 1));
    s.id = ids[k];
    content.segments.push_back(s);
  }
  ASSERT_TRUE(fixture::WriteArchive(home.file("ids.rad"), content, Scrambled(false)));
  sqlite3* db = nullptr;
  ASSERT_TRUE(db_open(home.file("ids.rad"), db));
  const std::pair<int32_t, int64_t> cases[] = {{kT0 - 5, 1},  {kT0, 1},       {kT0 + 15, 5},
                                               {kT0 + 20, 6}, {kT0 + 35, 20}, {kT0 + 100, 21}};
  for (auto [t, want] : cases) {
    int64_t row = -1;
    EXPECT_TRUE(find_row_at_time(db, t, row));
    EXPECT_EQ(row, want) << t - kT0;
  }
  db_close(db);
}

}  // namespace

namespace {

// Columns the file layer reads by position may carry any name another writer gave them.
TEST(OtherWriters, UnnamedColumnsAreReadByPosition) {
  testing_support::TempHome home;
  auto options = Scrambled(true);
  options.extra_sql = {"ALTER TABLE a1 RENAME COLUMN Count TO \"n of \"\"samples\"\"\";",
                       "ALTER TABLE a1 RENAME COLUMN Create_MSec_time TO ms;"};
  auto content = SmallArchive();
  content.segments[1].create_msec = 250;
  ASSERT_TRUE(fixture::WriteArchive(home.file("o.rad"), content, options));
  TDB_View v(home.file("o.rad"));
  ASSERT_TRUE(v.Open_db());
  EXPECT_EQ(v.LastSampleMs(), int64_t{kT0} * 1000 + 19750);
  int32_t channels[] = {2};
  v.SetTaskChannels(channels, 1);
  v.SetgStart_time({kT0, 0});
  ASSERT_TRUE(v.UpdateViewCash());
  EXPECT_EQ(v.ViewCash().rec_count, 40);
  EXPECT_EQ(ArchMs(v.ViewCash().ch_time[0]), int64_t{kT0} * 1000 + 250);
}

}  // namespace

namespace {

TEST(LineGrid, AlignsTheSameWayInBothDirectionsAndForNegativeDistances) {
  struct Case {
    int64_t t, line, period;
    TDataDirection dir;
    int64_t want;
  } cases[] = {
      {1200, 1000, 500, DFORWARD, 1500}, {1500, 1000, 500, DFORWARD, 1500},
      {900, 1000, 500, DFORWARD, 1000},  // behind the line: the grid point at or after t
      {-250, 0, 500, DFORWARD, 0},       {700, 1000, 500, BACKWARD, 500},
      {500, 1000, 500, BACKWARD, 500},   {1100, 1000, 500, BACKWARD, 1000},
      {1234, 1000, 0, DFORWARD, 1234},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AlignToLineGrid(c.t, c.line, c.period, c.dir), c.want) << c.t << " " << c.dir;
}

}  // namespace
