// The whole-file overview: min and max per column from segment chunks (missing samples,
// pauses, ranges), the segment pass over real archive files, and the strip in the viewer
// window filled by its worker and clicked to move the cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TempHome.h"
#include "archive_db/arch_segment_scan.h"
#include "archive_db/fixture/archive_fixture.h"
#include "tests/shell/gui/WindowInput.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "viewer/BaseArchPanel.h"
#include "viewer/OverviewModel.h"

using viewer::TOverviewCell;
using viewer::TOverviewModel;

namespace {

constexpr int32_t kNaN = kMissingSample;

struct Chunk {
  int32_t chan;
  int64_t first_ms;
  int32_t period_ms;
  std::vector<int32_t> v;
  int32_t decimals = 0;
};

// A column of channel 0 as text: "P" pause, "-" covered without samples, "M" only missing
// samples, "lo:hi" (with "m" when missing samples fell there too).
std::string Describe(const TOverviewModel& m, int ch, int c) {
  if (m.Pause(c)) return "P";
  const TOverviewCell& cell = m.Cell(ch, c);
  if (!cell.has) return cell.missing ? "M" : "-";
  auto num = [](double x) {
    std::string s = std::to_string(x);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  };
  return num(cell.lo) + ":" + num(cell.hi) + (cell.missing ? "m" : "");
}

std::vector<std::string> Columns(const TOverviewModel& m, int ch = 0) {
  std::vector<std::string> out;
  for (int c = 0; c < m.columns(); ++c) out.push_back(Describe(m, ch, c));
  return out;
}

std::vector<int32_t> Ramp(int n, int32_t first = 0) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(first + i);
  return v;
}

struct ModelCase {
  const char* name;
  int64_t from_ms, to_ms;
  int columns;
  std::vector<Chunk> chunks;
  std::vector<std::string> expected;  // channel 1's columns
};

}  // namespace

TEST(OverviewModel, MinMaxPerColumnWithPausesAndMissingSamples) {
  const std::vector<ModelCase> cases = {
      {"two samples per column",
       0,
       9999,
       10,
       {{1, 0, 500, Ramp(20)}},
       {"0:1", "2:3", "4:5", "6:7", "8:9", "10:11", "12:13", "14:15", "16:17", "18:19"}},
      {"a pause between segments",
       0,
       9999,
       10,
       {{1, 0, 1000, Ramp(3)}, {1, 6000, 1000, Ramp(4, 6)}},
       {"0:0", "1:1", "2:2", "P", "P", "P", "6:6", "7:7", "8:8", "9:9"}},
      {"missing samples", 0, 3999, 4, {{1, 0, 1000, {1, kNaN, 3, kNaN}}}, {"1:1", "M", "3:3", "M"}},
      {"missing beside valid", 0, 3999, 2, {{1, 0, 1000, {5, kNaN, kNaN, -2}}}, {"5:5m", "-2:-2m"}},
      {"samples outside the range",
       2000,
       5999,
       4,
       {{1, 0, 1000, Ramp(10)}},
       {"2:2", "3:3", "4:4", "5:5"}},
      {"columns wider than a sample",
       0,
       9999,
       4,
       {{1, 0, 1000, {3, 1, 2, 9, 4, 0, 7, 5, 8, 6}}},
       {"1:3", "4:9", "0:7", "6:8"}},
      {"a long period covers the columns between its samples",
       0,
       7999,
       8,
       {{1, 0, 4000, {1, 2}}},
       {"1:1", "-", "-", "-", "2:2", "-", "-", "-"}},
      {"another channel covers time but gives no value",
       0,
       3999,
       4,
       {{1, 0, 1000, {4, 5}}, {2, 2000, 1000, {7, 8}}},
       {"4:4", "5:5", "-", "-"}},
      {"a channel not shown is no coverage",
       0,
       3999,
       4,
       {{9, 0, 1000, Ramp(4)}},
       {"P", "P", "P", "P"}},
      {"chunks of one column in parts",
       0,
       1999,
       2,
       {{1, 0, 250, {5, 6}}, {1, 500, 250, {1, 9}}, {1, 1000, 250, {2}}},
       {"1:9", "2:2"}},
  };
  for (const ModelCase& k : cases) {
    SCOPED_TRACE(k.name);
    TOverviewModel m(k.from_ms, k.to_ms, k.columns, {1, 2});
    for (const Chunk& c : k.chunks)
      m.Add(c.chan, c.first_ms, c.period_ms, c.decimals, c.v.data(), static_cast<int>(c.v.size()));
    EXPECT_EQ(Columns(m), k.expected);
  }
}

TEST(OverviewModel, PartsMergedGiveTheWhole) {
  const std::vector<Chunk> chunks = {{1, 0, 500, {5, kNaN, 9, 2}},
                                     {2, 1000, 1000, {7, 8}},
                                     {1, 2000, 500, {4, 6}},
                                     {1, 6000, 1000, {kNaN, 3}}};
  TOverviewModel whole(0, 7999, 8, {1, 2}), a(0, 7999, 8, {1, 2}), b(0, 7999, 8, {1, 2});
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const Chunk& c = chunks[k];
    const int n = static_cast<int>(c.v.size());
    whole.Add(c.chan, c.first_ms, c.period_ms, c.decimals, c.v.data(), n);
    (k % 2 == 0 ? a : b).Add(c.chan, c.first_ms, c.period_ms, c.decimals, c.v.data(), n);
  }
  a.Merge(b);
  EXPECT_EQ(Columns(a, 0), Columns(whole, 0));
  EXPECT_EQ(Columns(a, 1), Columns(whole, 1));
  EXPECT_EQ(Columns(a, 0),
            (std::vector<std::string>{"5:5m", "2:9", "4:6", "P", "P", "P", "M", "3:3"}));
}

TEST(OverviewModel, ColumnsAndTimesAgreeAtEveryEdge) {
  for (int columns : {1, 3, 7, 640, 1000}) {
    const TOverviewModel m(1000, 1000 + 459'999, columns, {1});
    EXPECT_EQ(m.TimeOf(0), 1000);
    EXPECT_EQ(m.ColumnOf(m.to_ms()), columns - 1);
    for (int c = 1; c < columns; ++c) {
      ASSERT_EQ(m.ColumnOf(m.TimeOf(c)), c) << columns;
      ASSERT_EQ(m.ColumnOf(m.TimeOf(c) - 1), c - 1) << columns;
    }
  }
}

namespace {

fixture::Segment Seg(int32_t chan, int32_t sec, int32_t period_ms, std::vector<int32_t> samples,
                     int32_t rev = 1) {
  fixture::Segment s;
  s.chan_id = chan;
  s.rev_id = rev;
  s.create_sec = sec;
  s.period_ms = period_ms;
  s.close_sec = sec + static_cast<int32_t>(samples.size()) * period_ms / 1000;
  s.samples = std::move(samples);
  return s;
}

constexpr int32_t kT0 = 1'772'352'000;  // 2026-03-01 08:00:00

// Channel 1 (one decimal) 0..9 s and, under revision 2 (two decimals), 20..29 s; channel 2
// (no decimals) with a missing sample; a segment of period 0 that must be skipped; more
// samples than a chunk holds.
fixture::ArchiveContent ScanArchive() {
  fixture::ArchiveContent a;
  fixture::ChannelRevision r1{1, 1, 0, "A", "u", 0, 100, 0, 1};
  fixture::ChannelRevision r1b{1, 2, 0, "A", "u", 0, 100, 0, 2};
  fixture::ChannelRevision r2{2, 1, 0, "B", "u", 0, 100, 0, 0};
  a.revisions = {r1, r1b, r2};
  std::vector<int32_t> big;
  for (int i = 0; i < TSegmentScan::kChunkSamples + 100; ++i) big.push_back(i % 1000);
  a.segments = {Seg(1, kT0, 1000, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}),
                Seg(2, kT0, 1000, {7, kMissingSample, 9, -4}), Seg(1, kT0 + 15, 0, {999999}),
                Seg(1, kT0 + 20, 1000, {100, 250, 300, 400, 500, 600, 700, 800, 900, 1000}, 2),
                Seg(3, kT0 + 40, 10, big)};
  return a;
}

struct Got {
  int32_t chan;
  int64_t first_ms;
  int32_t period;
  int32_t decimals;
  std::vector<int32_t> v;
};

}  // namespace

TEST(SegmentScan, ReadsEverySegmentScaledInChunksAndSkipsEmptyOnes) {
  testing_support::TempHome home;
  const std::string path = home.file("scan.rad");
  ASSERT_TRUE(fixture::WriteArchive(path, ScanArchive(), {}));
  std::vector<Got> got;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> bytes{0};
  TSegmentScan scan(path);
  ASSERT_TRUE(scan.Run(
      [&](int32_t ch, int64_t t, int32_t p, int32_t d, const int32_t* v, int n) {
        got.push_back({ch, t, p, d, std::vector<int32_t>(v, v + n)});
      },
      stop, &bytes));
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].chan, 1);
  EXPECT_EQ(got[0].first_ms, int64_t{kT0} * 1000);
  EXPECT_EQ(got[0].decimals, 1);
  EXPECT_EQ(got[0].v.front(), 10);
  EXPECT_EQ(got[0].v.back(), 100);
  EXPECT_EQ(got[1].chan, 2);
  EXPECT_EQ(got[1].decimals, 0);
  EXPECT_EQ(got[1].v, (std::vector<int32_t>{7, kMissingSample, 9, -4}));
  // Revision 2 of channel 1 has two decimals.
  EXPECT_EQ(got[2].first_ms, int64_t{kT0 + 20} * 1000);
  EXPECT_EQ(got[2].decimals, 2);
  EXPECT_EQ(got[2].v[1], 250);
  // The long segment comes in two chunks, the second starting where the first ended.
  EXPECT_EQ(got[3].v.size(), static_cast<std::size_t>(TSegmentScan::kChunkSamples));
  EXPECT_EQ(got[4].v.size(), 100u);
  EXPECT_EQ(got[4].first_ms, int64_t{kT0 + 40} * 1000 + int64_t{TSegmentScan::kChunkSamples} * 10);
  EXPECT_EQ(got[4].v[0], TSegmentScan::kChunkSamples % 1000);
  EXPECT_EQ(bytes.load(), int64_t{4} * (10 + 4 + 10 + TSegmentScan::kChunkSamples + 100));
}

TEST(SegmentScan, StopsWhenAskedAndReportsADamagedFile) {
  testing_support::TempHome home;
  const std::string path = home.file("scan.rad");
  ASSERT_TRUE(fixture::WriteArchive(path, ScanArchive(), {}));
  std::atomic<bool> stop{false};
  int calls = 0;
  TSegmentScan scan(path);
  EXPECT_FALSE(scan.Run(
      [&](int32_t, int64_t, int32_t, int32_t, const int32_t*, int) { stop = ++calls == 2; }, stop));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(scan.error().empty());

  // Many segments so that the damaged page holds rows of the main table only.
  fixture::ArchiveContent a = ScanArchive();
  for (int i = 0; i < 400; ++i) a.segments.push_back(Seg(1, kT0 + 100 + i * 10, 1000, {1, 2, 3}));
  fixture::WriteOptions o;
  o.damaged_rows = {300};
  const std::string bad = home.file("bad.rad");
  ASSERT_TRUE(fixture::WriteArchive(bad, a, o));
  stop = false;
  TSegmentScan damaged(bad);
  EXPECT_FALSE(damaged.Run([](int32_t, int64_t, int32_t, int32_t, const int32_t*, int) {}, stop));
  EXPECT_FALSE(damaged.error().empty());

  TSegmentScan missing(home.file("none.rad"));
  EXPECT_FALSE(missing.Run([](int32_t, int64_t, int32_t, int32_t, const int32_t*, int) {}, stop));
  EXPECT_FALSE(missing.error().empty());
}

namespace {

// Channel 1 for 200 s, a pause of 60 s, 200 s more (values 0.0 .. 19.9 rising); channel 2 flat.
fixture::ArchiveContent WindowArchive() {
  fixture::ArchiveContent a;
  a.revisions = {{1, 1, 0, "Давление", "МПа", 0, 400, 0, 1}, {2, 1, 0, "Темп", "°C", 0, 100, 0, 1}};
  std::vector<int32_t> ramp;
  for (int i = 0; i < 200; ++i) ramp.push_back(i);
  a.segments = {Seg(1, kT0, 1000, ramp), Seg(2, kT0, 1000, std::vector<int32_t>(200, 50)),
                Seg(1, kT0 + 260, 1000, ramp),
                Seg(2, kT0 + 260, 1000, std::vector<int32_t>(200, 50))};
  return a;
}

bool WaitComplete(TOverviewPanel& o) {
  // The worker's hand-overs arrive through the event loop; the bound only keeps a broken
  // worker from hanging the test.
  for (int i = 0; i < 6000 && !o.Complete(); ++i) QTest::qWait(5);
  return o.Complete();
}

}  // namespace

TEST(OverviewWindow, FillsInPaintsPausesAndAClickMovesTheCursor) {
  testing_support::TempHome home;
  const std::string path = home.file("window.rad");
  fixture::WriteOptions scrambled;
  scrambled.scrambled = true;
  ASSERT_TRUE(fixture::WriteArchive(path, WindowArchive(), scrambled));
  const std::string stored = testing_support::ReadFile(path);

  auto f = std::make_unique<TBaseArchPanel>(nullptr);
  f->onMessage = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
  f->resize(1200, 700);
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  ASSERT_TRUE(f->OpenFile(QString::fromStdString(path)));
  ASSERT_TRUE(f->ChooseChannels({1, 2}));
  ASSERT_TRUE(f->RunQuery());
  TOverviewPanel& o = f->Overview();
  ASSERT_TRUE(o.isVisible());
  // Beside the chart: directly above it, as wide.
  EXPECT_EQ(o.geometry().bottom() + 1, f->Chart().geometry().top());
  EXPECT_EQ(o.width(), f->Chart().width());
  // What the strip holds when it first says it is complete is the whole file (every worker's
  // part), not what later hand-overs would add.
  std::vector<std::string> at_complete;
  o.onProgress = [&] {
    if (o.Complete() && at_complete.empty())
      for (int ch = 0; ch < 2; ++ch)
        for (const std::string& c : Columns(o.Model(), ch)) at_complete.push_back(c);
  };
  ASSERT_TRUE(WaitComplete(o));
  EXPECT_FALSE(o.Failed()) << o.Error();
  QTest::qWait(50);  // a worker still under way (a fault) hands over its part now
  std::vector<std::string> now;
  for (int ch = 0; ch < 2; ++ch)
    for (const std::string& c : Columns(o.Model(), ch)) now.push_back(c);
  EXPECT_EQ(at_complete, now);

  const TOverviewModel& m = o.Model();
  ASSERT_EQ(m.columns(), o.width());
  EXPECT_EQ(m.from_ms(), int64_t{kT0} * 1000);
  const int pause_col = m.ColumnOf(int64_t{kT0 + 230} * 1000);
  const int data_col = m.ColumnOf(int64_t{kT0 + 100} * 1000);
  EXPECT_TRUE(m.Pause(pause_col));
  EXPECT_FALSE(m.Pause(data_col));
  // Every segment was read, whichever worker had it: both channels in both stretches.
  for (int32_t sec : {kT0 + 10, kT0 + 190, kT0 + 270, kT0 + 450})
    for (int ch = 0; ch < 2; ++ch)
      EXPECT_TRUE(m.Cell(ch, m.ColumnOf(int64_t{sec} * 1000)).has) << sec << " " << ch;
  double lo = 0, hi = 0;
  ASSERT_TRUE(m.Range(0, lo, hi));
  EXPECT_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(hi, 19.9);

  // Painted: channel 1's colour in the data columns, the pause hatched with no channel colour.
  const QImage img = widget_test::Render(o);
  const QColor c1 = platform::gui::ToQColor(f->LineColors().map[0].color);
  auto column_has = [&](int x, const QColor& c) {
    for (int y = 0; y < img.height(); ++y)
      if (img.pixelColor(x, y) == c) return true;
    return false;
  };
  EXPECT_TRUE(column_has(data_col, c1));
  EXPECT_FALSE(column_has(pause_col, c1));
  bool hatched = false;
  for (int y = 0; y < img.height(); ++y)
    hatched = hatched || img.pixelColor(pause_col, y) != Qt::black;
  EXPECT_TRUE(hatched);

  // A click on the overview's second stretch moves the cursor there.
  const int x = m.ColumnOf(int64_t{kT0 + 400} * 1000);
  window_input::Click(&o, QPoint(x, o.height() / 2));
  const Tarch_time cur = f->DB()->GetgCurTime();
  EXPECT_NEAR(cur.sec_t, kT0 + 400, 1);
  // The strip marks the new cursor place in white.
  const QImage after = widget_test::Render(o);
  EXPECT_EQ(after.pixelColor(m.ColumnOf(int64_t{cur.sec_t} * 1000 + cur.msec_t), 0), Qt::white);

  // A wider frame: the overview is computed again, one column per pixel of its new width.
  f->resize(1400, 700);
  QApplication::processEvents();
  ASSERT_EQ(o.width(), f->Chart().width());
  ASSERT_TRUE(WaitComplete(o));
  EXPECT_EQ(o.Model().columns(), o.width());
  EXPECT_TRUE(o.Model().Pause(o.Model().ColumnOf(int64_t{kT0 + 230} * 1000)));

  // Releasing the file stops the pass first and leaves the file in its stored form.
  f.reset();
  EXPECT_EQ(testing_support::ReadFile(path), stored);
}

TEST(OverviewWindow, DrawnAsItFillsIn) {
  testing_support::TempHome home;
  const std::string path = home.file("window.rad");
  ASSERT_TRUE(fixture::WriteArchive(path, WindowArchive(), {}));
  auto f = std::make_unique<TBaseArchPanel>(nullptr);
  f->resize(1200, 700);
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  TOverviewPanel& o = f->Overview();
  o.SetHandOverBytes(800);  // a copy after every segment of 200 samples
  auto covered = [&o] {
    int n = 0;
    for (int c = 0; c < o.Model().columns(); ++c) n += o.Model().Pause(c) ? 0 : 1;
    return n;
  };
  std::vector<int> partial;
  int hatched_while_filling = 0;
  o.onProgress = [&] {
    if (o.Complete()) return;
    partial.push_back(covered());
    // Columns not read yet are no pauses: nothing is hatched before the whole file is read.
    const QImage img = o.grab().toImage();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        hatched_while_filling += img.pixelColor(x, y) == QColor(90, 90, 90) ? 1 : 0;
  };
  ASSERT_TRUE(f->OpenFile(QString::fromStdString(path)));
  ASSERT_TRUE(f->ChooseChannels({1, 2}));
  ASSERT_TRUE(f->RunQuery());
  ASSERT_TRUE(WaitComplete(o));
  // Segments come in recording order: the first copies hold the first stretch only.
  ASSERT_GE(partial.size(), 2u);
  EXPECT_GT(partial.front(), 0);
  EXPECT_LT(partial.front(), covered());
  EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end()));
  EXPECT_EQ(hatched_while_filling, 0);
}
