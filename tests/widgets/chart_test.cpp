// Trend widget: layout, scale divisions, pen positions, marker stacking, time lines, trend
// gaps and the discrete history.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/ChartBase.h"
#include "widgets/WidgetsDC.h"

using platform::gui::HexColor;
using widget_test::PixelAt;

namespace {

using widget_test::kNaN;

TChanInf Channel(int i, double min = 0, double max = 100) {
  TChanInf ch{};
  ch.DeviceID = 1;
  ch.ChanID = i;
  ch.ColorId = i;
  ch.LineWidth = 1;
  ch.ChanSettings = DefaultChannelSettings(static_cast<uint8_t>(i));
  ch.ChanSettings.scale_min = min;
  ch.ChanSettings.scale_max = max;
  return ch;
}

// Buffers over storage of their own, as the subscription map hands them out.
struct Buffers {
  std::vector<std::unique_ptr<std::array<double, 1000>>> channel_store;
  std::vector<std::unique_ptr<std::array<uint8_t, 1000>>> discrete_store;
  std::vector<std::unique_ptr<TCycleBuff>> channels;
  std::vector<std::unique_ptr<TCycleBuff>> discretes;
  TDataSourse source;

  Buffers(int trends, int discrete) {
    for (int i = 0; i < trends; ++i) {
      channel_store.push_back(std::make_unique<std::array<double, 1000>>());
      channels.push_back(std::make_unique<TCycleBuff>(channel_store.back()->data(), I_DOUBLE, 8000));
      source.chann_src_ptr[i] = channels.back().get();
    }
    for (int i = 0; i < discrete; ++i) {
      discrete_store.push_back(std::make_unique<std::array<uint8_t, 1000>>());
      discretes.push_back(std::make_unique<TCycleBuff>(discrete_store.back()->data(), I_BYTE, 1000));
      source.di_src_ptr[i] = discretes.back().get();
    }
  }
  void Push(int trend, double v) { channels[static_cast<std::size_t>(trend)]->push_data(&v); }
  void PushByte(int pen, uint8_t b) { discretes[static_cast<std::size_t>(pen)]->push_data(&b); }
};

// A trend widget over `Buffers` with a clock the test moves.
struct ChartFixture {
  std::vector<TChanInf> channels;
  std::vector<TDigitalInf> relays;
  std::vector<TDigitalInf> inputs;
  Buffers buffers;
  int64_t now = 1796976000000;  // 2026-12-13 08:00:00 UTC
  std::unique_ptr<TChartBase> chart;

  ChartFixture(int trends, int relay_count, int input_count, int w, int h,
               TChartDCPosition pos = CH_DC_RIGHT)
      : buffers(std::min(trends, kMaxTrends), std::min(relay_count + input_count, kMaxDiscretePens)) {
    for (int i = 0; i < trends; ++i) channels.push_back(Channel(i));
    for (int i = 0; i < relay_count; ++i) relays.push_back({1, static_cast<int16_t>(i)});
    for (int i = 0; i < input_count; ++i) inputs.push_back({1, static_cast<int16_t>(i)});
    chart = std::make_unique<TChartBase>(nullptr, inputs, relays, channels, pos, CH_VERTICAL);
    chart->Clock = [this] { return now; };
    widget_test::Resize(*chart, w, h);
    chart->SetDataSource(buffers.source);
  }
};

}  // namespace

TEST(ChartLayout, CounterColumnAtTheRight) {
  const TChartLayout l = ChartLayout(1000, 600, 3, 2, CH_DC_RIGHT);
  EXPECT_EQ(l.discrete, (CanvasRect{0, 0, 40, 600}));
  EXPECT_EQ(l.counters, (CanvasRect{797, 0, 997, 600}));
  EXPECT_EQ(l.scale, (CanvasRect{40, 0, 800, 70}));
  EXPECT_EQ(l.data, (CanvasRect{40, 70, 800, 600}));
  // a = (600 − 6 − 2) / 3 = 197 is too tall for b = 196: a = round(196 × 0.65) = 127.
  ASSERT_EQ(l.counter_rects.size(), 3u);
  EXPECT_EQ(l.counter_rects[0], (CanvasRect{799, 2, 995, 129}));
  EXPECT_EQ(l.counter_rects[2].Top, 2 + 2 * 129);
}

TEST(ChartLayout, CounterBandsAboveAndBelow) {
  // 4 trends in 500 pixels: round(492 / 4) = 123 < 150 gives two rows.
  TChartLayout l = ChartLayout(500, 600, 4, 1, CH_DC_BOTTOM);
  EXPECT_EQ(l.rows, 2);
  EXPECT_EQ(l.counters, (CanvasRect{0, 400, 500, 600}));
  EXPECT_EQ(l.discrete, (CanvasRect{0, 0, 20, 400}));
  EXPECT_EQ(l.scale, (CanvasRect{20, 0, 500, 70}));
  EXPECT_EQ(l.data, (CanvasRect{20, 70, 500, 400}));
  ASSERT_EQ(l.counter_rects.size(), 4u);
  EXPECT_EQ(l.counter_rects[3], RectOfSize(2 + 3 * 125, 402, 123, 97));

  // Eight trends in two rows: counters 4 … 7 restart at the left of the second row.
  l = ChartLayout(1000, 800, 8, 12, CH_DC_TOP);
  EXPECT_EQ(l.rows, 2);
  EXPECT_EQ(l.counter_rects[4].Left, 2);
  EXPECT_EQ(l.counter_rects[4].Top, 4 + 97);
  EXPECT_EQ(l.counter_rects[7].Left, 2 + 3 * ((1000 - 16) / 4 + 2));
  EXPECT_EQ(l.scale, (CanvasRect{240, 200, 1000, 270}));
  EXPECT_EQ(ChartLayout(1400, 800, 8, 12, CH_DC_TOP).rows, 1);  // round(1384 / 8) = 173

  // One row: b = 448 is limited to 250 % of a = 92.
  l = ChartLayout(900, 600, 2, 0, CH_DC_TOP);
  EXPECT_EQ(l.rows, 1);
  EXPECT_EQ(l.counter_rects[1], RectOfSize(2 + 232, 2, 230, 92));
}

TEST(ChartLayout, PaneWithoutTrendsHasNoCounters) {
  for (TChartDCPosition pos : {CH_DC_RIGHT, CH_DC_TOP, CH_DC_BOTTOM}) {
    const TChartLayout l = ChartLayout(600, 500, 0, 12, pos);
    EXPECT_EQ(l.counters.Height() * l.counters.Width(), 0) << pos;
    EXPECT_TRUE(l.counter_rects.empty());
    EXPECT_EQ(l.data.Height(), 500 - 70) << pos;
    EXPECT_EQ(l.scale.Width(), 600 - 240) << pos;
  }
  // And the widget paints.
  ChartFixture f(0, 8, 4, 600, 500, CH_DC_TOP);
  f.chart->UpdateValue();
  EXPECT_FALSE(widget_test::Render(*f.chart).isNull());
}

TEST(ChartBase, TrendsAndDiscretePensAreLimited) {
  ChartFixture f(10, 9, 5, 1000, 600);
  EXPECT_EQ(f.chart->TrendCount(), 8);
  EXPECT_EQ(f.chart->DiscreteCount(), 12);
  EXPECT_EQ(f.chart->DiscretePen(8).Type(), D_RELAY);
  EXPECT_EQ(f.chart->DiscretePen(9).Type(), D_DIGITAL_IN);
  EXPECT_EQ(f.chart->DiscretePen(11).Label(), QStringLiteral("3"));
}

TEST(PercentScale, DivisionStepsForWidths) {
  struct Case {
    int width;
    double step;
    int divisions;
  } cases[] = {{1000, 5, 20}, {999, 5, 20}, {989, 10, 10}, {900, 10, 10}, {495, 10, 10}, {494, 20, 5},
               {250, 20, 5},  {240, 40, 2},  {100, 40, 2},  {99, 40, 2},   {97, 80, 1}, {0, 80, 1}};
  for (const auto& c : cases) {
    const TPercentDivisions d = PercentDivisions(c.width);
    EXPECT_DOUBLE_EQ(d.step, c.step) << c.width;
    EXPECT_EQ(d.divisions, c.divisions) << c.width;
  }
}

TEST(PercentScale, TickGroupsOfTenWithLongerFifthAndTenth) {
  const TPercentDivisions d = PercentDivisions(1000);
  const std::vector<TScaleTick> ticks = PercentTicks(1000, d);
  ASSERT_GE(ticks.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ticks[static_cast<std::size_t>(i)].x, 5 * (i + 1));
  EXPECT_EQ(ticks[4].length, 10);
  EXPECT_EQ(ticks[9].length, 15);
  EXPECT_EQ(ticks[0].length, 8);
  for (const TScaleTick& t : ticks) EXPECT_LT(t.x, 1000);
  // 900 pixels, step 10 %: 90-pixel divisions of nine 9-pixel parts.
  const std::vector<TScaleTick> t900 = PercentTicks(900, PercentDivisions(900));
  EXPECT_EQ(t900[9].x, 90);
  EXPECT_EQ(t900[0].x, 9);
}

TEST(ScalePen, PositionIsClampedAndSafeForOddScales) {
  struct Case {
    double min, max, value, position;
  } cases[] = {{0, 100, 25, 0.25},  {0, 100, 150, 1},   {0, 100, -5, 0},
               {100, 0, 25, 0.75},  {100, 0, 150, 0},   {5, 5, 5, 0},
               {0, kNaN, 3, 0},     {-50, 50, 0, 0.5},  {0, 100, INFINITY, 1}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ScalePosition(c.value, c.min, c.max), c.position)
        << c.min << ".." << c.max << " @" << c.value;
  }
  TScalePen pen(1, 100, 0, 1, 0);
  pen.SetValue(40);
  pen.SetValue(kNaN);
  EXPECT_FALSE(pen.HasValue());
  EXPECT_DOUBLE_EQ(pen.LastPosition(), 0.4);
  EXPECT_DOUBLE_EQ(pen.GetPenPointPosition(kNaN), 0.4);
  EXPECT_DOUBLE_EQ(pen.GetPenPointPosition(70), 0.7);
  EXPECT_DOUBLE_EQ(pen.LastPosition(), 0.4);
}

TEST(Markers, ClosePensStackOneLevelHigher) {
  // 50.0 % and 50.5 % of 700 pixels: x 350 and 354.
  const int x1 = MarkerX(700, 0.5, 0);
  const int x2 = MarkerX(700, 0.505, 0);
  EXPECT_EQ(x2 - x1, 4);
  const std::vector<int> xs = {x1, x2, 500, 358, 359, 340};
  const std::vector<bool> with_value = {true, true, true, true, true, false};
  EXPECT_EQ(MarkerLevels(xs, with_value), (std::vector<int>{0, 1, 0, 2, 0, 0}));
  EXPECT_EQ(MarkerLeft(350, 0, 700), 340);
  EXPECT_EQ(MarkerLeft(695, 0, 700), 680);
  EXPECT_EQ(MarkerLeft(5, 0, 700), 0);
}

TEST(Markers, StackedMarkerStandsBesideTheFirstAndShowsItsNumber) {
  ChartFixture f(2, 0, 0, 900, 400);  // chart 700 wide: 900 − 200
  ASSERT_EQ(f.chart->Chart().gScaleRect().Width(), 700);
  f.buffers.Push(0, 50.0);
  f.buffers.Push(1, 50.5);
  f.chart->UpdateValue();
  EXPECT_EQ(f.chart->Chart().Levels(), (std::vector<int>{0, 1}));
  EXPECT_EQ(f.chart->Chart().MarkerLefts(), (std::vector<int>{340, 360}));
  const QImage img = widget_test::Render(f.chart->Chart());
  const TColorMap colors;
  // Both colour strips at the same height (35 + 1 … 35 + 7), side by side.
  EXPECT_EQ(PixelAt(img, 346, 38), colors.GetColorByIndex(0));
  EXPECT_EQ(PixelAt(img, 370, 38), colors.GetColorByIndex(1));
  // Each box shows its pen's number in white.
  for (int left : {340, 360}) {
    const QRect number = widget_test::InkBox(img, ThemeColors[0], QRect(left + 2, 44, 16, 16));
    EXPECT_FALSE(number.isNull()) << left;
  }
  // A pen without a value parks in the same band: it takes its place in the group too.
  f.buffers.Push(1, kNaN);
  f.chart->UpdateValue();
  EXPECT_EQ(f.chart->Chart().MarkerLefts(), (std::vector<int>{340, 360}));
}

TEST(Markers, StacksNearTheRightEdgeOpenTowardTheLeft) {
  const std::vector<int> xs = {695, 692, 690};
  EXPECT_EQ(MarkerLefts(xs, {true, true, true}, 0, 700), (std::vector<int>{680, 660, 640}));
  // A pen without a value is parked at its own place and joins no group.
  EXPECT_EQ(MarkerLefts(std::vector<int>{300, 304, 306}, {true, false, true}, 0, 700),
            (std::vector<int>{290, 294, 310}));
}

TEST(PercentScale, FreshChartShowsEveryLabelOnOneBaselineInsideTheScale) {
  // Pens stand at 10, 20 and 30 % before the first values: their markers must leave the
  // labels 10, 20 and 30 readable.
  ChartFixture f(3, 0, 0, 900, 400);
  TChartView& chart = f.chart->Chart();
  const TColor label = HexColor(0xFFFF00);
  chart.gScaleColor = label;
  const QImage img = widget_test::Render(chart);
  const CanvasRect s = chart.gScaleRect();
  const int tick_top = s.Bottom - 16;  // ticks are drawn in the scale colour as well
  auto ink = [&](int from_x, int to_x) {
    int left = INT32_MAX, right = -1, bottom = -1, count = 0;
    for (int y = s.Top; y < tick_top; ++y) {
      for (int x = std::max(from_x, 0); x < std::min(to_x, img.width()); ++x) {
        // The label's yellow, also where the glyph edges blend into the background.
        const QColor px = img.pixelColor(x, y);
        if (px.red() < 150 || px.green() < 150 || px.blue() > 60) continue;
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
    return std::array<int, 4>{count, left, right, bottom};
  };
  // 700 pixels: divisions of 10 %, every 70 pixels.
  std::vector<int> bottoms;
  for (int k = 1; k <= 9; ++k) {
    const auto [count, left, right, bottom] = ink(70 * k - 17, 70 * k + 18);
    EXPECT_GE(count, 4) << 10 * k << " at " << left;
    bottoms.push_back(bottom);
  }
  const auto zero = ink(0, 40);
  const auto end = ink(s.Right - 80, s.Right);
  EXPECT_GE(zero[0], 4);
  EXPECT_GE(end[0], 8);
  bottoms.push_back(zero[3]);
  bottoms.push_back(end[3]);
  for (int b : bottoms) EXPECT_EQ(b, bottoms.front());
  // "100 %" keeps clear of the counter column that begins at the scale's right edge.
  EXPECT_LE(end[2], s.Right - 3);
}

TEST(TimeLines, MoveBySamplesGainedAndCarryArrivalTimes) {
  TChartTimeLine t;
  t.Start(0);
  // 250 samples, one every 100 ms.
  const int64_t t0 = 1796976000000;
  for (int n = 1; n <= 250; ++n) t.Update(static_cast<uint64_t>(n), t0 + 100 * n);
  std::vector<TChartTimeLine::Line> lines = t.Lines(1000);
  ASSERT_EQ(lines.size(), 3u);
  // Newest sample 249: lines on samples 200, 100 and 0 at rows 49, 149, 249.
  EXPECT_EQ(lines[0].row, 49);
  EXPECT_EQ(lines[1].row, 149);
  EXPECT_TRUE(lines[0].labelled);
  EXPECT_EQ(lines[0].time_ms, t0 + 100 * 201);
  EXPECT_EQ(lines[1].time_ms, t0 + 100 * 101);

  // An update without new samples (another logger of the pane replied) moves nothing.
  t.Update(250, t0 + 999999);
  EXPECT_EQ(t.Lines(1000)[0].row, 49);
  EXPECT_EQ(t.Lines(1000)[0].time_ms, t0 + 100 * 201);
  // Three samples at once move the lines by three rows.
  t.Update(253, t0 + 30000);
  EXPECT_EQ(t.Lines(1000)[0].row, 52);
}

TEST(TimeLines, OlderSamplesAndLinesBeyondTenStayUnlabelled) {
  TChartTimeLine t;
  t.Start(150);  // 150 samples were there before the chart watched
  t.Update(1350, 5000);
  const std::vector<TChartTimeLine::Line> lines = t.Lines(1400);
  ASSERT_EQ(lines.size(), 14u);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const uint64_t seq = 1349 - static_cast<uint64_t>(lines[k].row);
    const bool timed = seq >= 350;  // only the newest 1000 samples keep their times
    EXPECT_EQ(lines[k].labelled, k < 10 && timed) << k;
  }
  // A cleared buffer starts over without labels.
  t.Update(3, 6000);
  for (const auto& line : t.Lines(1000)) EXPECT_FALSE(line.labelled);
}

TEST(TimeLines, ChartLabelsShowTheArrivalTimeOfTheLinesSample) {
  ChartFixture f(1, 0, 0, 800, 500);
  const int64_t start = f.now;
  for (int n = 0; n < 150; ++n) {
    f.buffers.Push(0, 40);
    f.now += 60000;  // a slow logger: one sample a minute
    f.chart->UpdateValue();
  }
  const auto lines = f.chart->Chart().TimeLine().Lines(1000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].row, 49);
  EXPECT_EQ(lines[0].time_ms, start + 101 * 60000);
  EXPECT_EQ(TChartView::TimeLabel(lines[0].time_ms),
            QDateTime::fromMSecsSinceEpoch(start + 101 * 60000).toString("hh:mm:ss"));
}

TEST(TrendLines, NaNLeavesAOneRowGapAndTheLineRestarts) {
  ChartFixture f(1, 0, 0, 700, 400);
  // 45 % keeps the line off the grid lines (every 10 % at this width).
  // A lone valid sample between two gaps (index 20) still shows as a dot.
  for (int n = 0; n < 60; ++n) f.buffers.Push(0, (n == 29 || n == 21 || n == 19) ? kNaN : 45.0);
  f.chart->UpdateValue();
  const QImage img = widget_test::Render(f.chart->Chart());
  const TChartView& chart = f.chart->Chart();
  const CanvasRect d = chart.gChartDataRect();
  const int x = MarkerX(d.Width(), 0.45, d.Left);
  const TColor pen = TColorMap().GetColorByIndex(0);
  // Newest sample (index 59) on row 0; the NaN (index 29) on row 30.
  EXPECT_EQ(PixelAt(img, x, d.Top + 29), pen);
  EXPECT_NE(PixelAt(img, x, d.Top + 30), pen);
  EXPECT_EQ(PixelAt(img, x, d.Top + 31), pen);
  // The oldest sample is not drawn, nothing below it.
  EXPECT_EQ(PixelAt(img, x, d.Top + 58), pen);
  EXPECT_NE(PixelAt(img, x, d.Top + 38), pen);
  EXPECT_EQ(PixelAt(img, x, d.Top + 39), pen);
  EXPECT_NE(PixelAt(img, x, d.Top + 40), pen);
  EXPECT_NE(PixelAt(img, x, d.Top + 61), pen);
}

TEST(TrendLines, RunsBecomeConnectedSpansRowByRow) {
  std::vector<CanvasRect> rects;
  const CanvasPoint run[] = {{10, 0}, {10, 1}, {16, 2}, {16, 3}};
  TrendRunRects(run, 1, rects);
  // The step of 6 pixels is shared by rows 1 and 2: 10 … 13 and 14 … 16.
  EXPECT_EQ(rects, (std::vector<CanvasRect>{{10, 0, 11, 1}, {10, 1, 14, 2}, {14, 2, 17, 3},
                                            {16, 3, 17, 4}}));
  rects.clear();
  const CanvasPoint falling[] = {{20, 5}, {14, 6}};
  TrendRunRects(falling, 1, rects);
  EXPECT_EQ(rects, (std::vector<CanvasRect>{{17, 5, 21, 6}, {14, 6, 17, 7}}));
  // A steady value is one tall rectangle; a wide pen widens it.
  rects.clear();
  const CanvasPoint steady[] = {{5, 0}, {5, 1}, {5, 2}};
  TrendRunRects(steady, 3, rects);
  EXPECT_EQ(rects, (std::vector<CanvasRect>{{4, 0, 7, 3}}));
}

TEST(TrendLines, AWidePenKeepsItsWidthWhereTheLineRunsAlmostLevel) {
  // A width-2 trend climbing from 10 to 90 % by 8 % a sample: each row is a long level span.
  ChartFixture f(1, 0, 0, 900, 400);
  f.channels[0].LineWidth = 2;
  f.chart = std::make_unique<TChartBase>(nullptr, f.inputs, f.relays, f.channels, CH_DC_RIGHT,
                                         CH_VERTICAL);
  f.chart->Clock = [&f] { return f.now; };
  widget_test::Resize(*f.chart, 900, 400);
  f.chart->SetDataSource(f.buffers.source);
  for (int n = 0; n < 60; ++n) f.buffers.Push(0, std::clamp(10.0 + 8 * (n - 20), 10.0, 90.0));
  f.chart->UpdateValue();
  const QImage img = widget_test::Render(f.chart->Chart());
  const CanvasRect d = f.chart->Chart().gChartDataRect();
  const TColor pen = TColorMap().GetColorByIndex(0);
  // Every column the line crosses between the swings shows it at least 2 rows thick.
  int columns = 0;
  for (int x = d.Left + d.Width() * 3 / 10; x < d.Left + d.Width() * 7 / 10; ++x) {
    int run = 0;
    for (int y = d.Top + 5; y < d.Top + 50; ++y) {
      if (PixelAt(img, x, y) == pen) {
        ++run;
        continue;
      }
      if (run > 0) {
        EXPECT_GE(run, 2) << x << "," << y;
        ++columns;
      }
      run = 0;
    }
  }
  EXPECT_GT(columns, 200);
  // A steady line keeps its length: no extra rows at the ends of a run.
  std::vector<CanvasRect> rects;
  const CanvasPoint steady[] = {{5, 0}, {5, 1}, {5, 2}};
  TrendRunRects(steady, 2, rects);
  EXPECT_EQ(rects, (std::vector<CanvasRect>{{5, 0, 7, 3}}));
}

TEST(TimeLines, ChartOfRelaysAndInputsAloneHasTimeLines) {
  ChartFixture f(0, 2, 1, 600, 500);
  for (int n = 0; n < 250; ++n) {
    for (int p = 0; p < 3; ++p) f.buffers.PushByte(p, static_cast<uint8_t>((n / 30 + p) % 2));
    f.now += 1000;
    f.chart->UpdateValue();
  }
  const TChartView& chart = f.chart->Chart();
  const CanvasRect d = chart.gChartDataRect();
  ASSERT_GT(d.Height(), 300);
  const QImage img = widget_test::Render(f.chart->Chart());
  // Grid-coloured rows across the middle of the data field, away from the division lines.
  const int x = d.Left + d.Width() / 2 + 7;
  std::vector<int> rows;
  for (int y = d.Top; y < d.Bottom; ++y) {
    if (PixelAt(img, x, y) == chart.gGridColor) rows.push_back(y - d.Top);
  }
  EXPECT_EQ(rows, (std::vector<int>{49, 149, 249}));
}

TEST(HiDpi, WidgetsKeepTheirLayoutAtTwiceThePixelRatio) {
  // Sizes are logical pixels: at 200 % every feature lands on twice its coordinates.
  ChartFixture f(2, 1, 0, 900, 400);
  f.buffers.Push(0, 50.0);
  f.buffers.Push(1, 50.5);
  f.buffers.PushByte(0, 1);
  f.chart->UpdateValue();
  QImage img(f.chart->size() * 2, QImage::Format_RGB32);
  img.setDevicePixelRatio(2);
  f.chart->render(&img);
  const TColorMap colors;
  const int left = f.chart->Layout().scale.Left;
  EXPECT_EQ(PixelAt(img, 2 * (left + 360), 2 * 38), colors.GetColorByIndex(1));
  EXPECT_EQ(PixelAt(img, 2 * (left + 346), 2 * 38), colors.GetColorByIndex(0));
  EXPECT_EQ(PixelAt(img, 2 * 9, 2 * 18), HexColor(0x99FF77));  // relay state box

  TWidgetDigital lamp(nullptr, D_RELAY);
  lamp.SetState(true, 0);
  QImage lamp_img(lamp.size() * 2, QImage::Format_RGB32);
  lamp_img.setDevicePixelRatio(2);
  lamp.render(&lamp_img);
  EXPECT_EQ(PixelAt(lamp_img, 50, 78), ThemeColors[0]);    // ring inside
  EXPECT_EQ(PixelAt(lamp_img, 6, 78), HexColor(0x99FF77));  // ring
}

TEST(DiscreteHistory, BarsByStateChangeGapAndEnd) {
  const uint8_t history[] = {1, 1, 0, 0, 3, 1, 0, 7};
  const std::vector<TDiscreteBar> bars = DiscreteBars(history, 100);
  const std::vector<TDiscreteBar> expected = {
      {0, 2, 2, 14},  // on, ends at a change of state
      {2, 2, 0, 5},   // off, ends at a stretch without value
      {4, 1, 0, 2},   // no value
      {5, 1, 2, 14},  // on, ends at a change
      {6, 1, 0, 5},   // off, ends at no value (7 counts as no value)
      {7, 1, 0, 2},
  };
  EXPECT_EQ(bars, expected);
  // A 2 is read as on, as the lamps read it: one bar with the 1 beside it.
  const uint8_t two[] = {2, 1, 0};
  EXPECT_EQ(DiscreteBars(two, 100), (std::vector<TDiscreteBar>{{0, 2, 2, 14}, {2, 1, 0, 5}}));
  // Cut at the strip's bottom: the last bar ends there as at the end of the history.
  EXPECT_EQ(DiscreteBars(history, 1), (std::vector<TDiscreteBar>{{0, 1, 0, 18}}));
}

TEST(DiscreteStrip, StateBoxesAndEmptyBuffers) {
  ChartFixture f(1, 2, 1, 800, 400);
  // Relay 1: on, relay 2: off; the input's buffer stays empty; the trend's too.
  for (int n = 0; n < 20; ++n) {
    f.buffers.PushByte(0, 1);
    f.buffers.PushByte(1, 0);
  }
  f.chart->UpdateValue();
  EXPECT_TRUE(f.chart->DiscretePen(0).HasValue());
  EXPECT_FALSE(f.chart->DiscretePen(2).HasValue());
  EXPECT_EQ(f.chart->Counter(0).gValue(), QStringLiteral("----"));
  const QImage img = widget_test::Render(*f.chart);
  const TColor relay = HexColor(0x99FF77);
  const TColor input = HexColor(0xFF9900);
  const TColor back = ThemeColors[0];
  EXPECT_EQ(PixelAt(img, 9, 18), relay);        // full box
  EXPECT_EQ(PixelAt(img, 29, 18), back);        // ring: inner refilled
  EXPECT_EQ(PixelAt(img, 21, 18), relay);       // ring edge
  EXPECT_EQ(PixelAt(img, 49, 18), back);        // unknown: outline only
  EXPECT_EQ(PixelAt(img, 40, 18), input);       // its outline
  // History: relay 1 on ends at the end of its history: 18 wide from x.
  EXPECT_EQ(PixelAt(img, 17, 75), relay);
  EXPECT_EQ(PixelAt(img, 3 + 20, 75), relay);   // relay 2 off: 5 wide
  EXPECT_EQ(PixelAt(img, 6 + 20, 75), back);
}

// The chart keeps its picture between paints and only scrolls it and paints the changed rows
// when new samples arrive. Every frame of a long feed must come out exactly as a full paint of
// the same state, at 100 % and 200 %, through gaps, wide pens, NaN stretches, the buffers
// filling up, lines losing their labels, uneven arrivals and changes of size and colour.
namespace {

struct KeptPictureCase {
  int ratio;
  int width, height;
};

class KeptPicture : public ::testing::TestWithParam<KeptPictureCase> {};

QImage PaintOf(TChartView& view, int ratio, bool kept) {
  QImage img(view.size() * ratio, QImage::Format_RGB32);
  img.setDevicePixelRatio(ratio);
  img.fill(Qt::magenta);
  if (kept) {
    view.render(&img);  // through the widget's own paint event, as on the screen
  } else {
    QPainter p(&img);
    view.PaintTo(p);
  }
  return img;
}

}  // namespace

TEST_P(KeptPicture, MatchesAFullPaintAfterEveryFrame) {
  const KeptPictureCase tc = GetParam();
  std::vector<TChanInf> channels;
  const int widths[] = {1, 2, 3, 4, 5, 7, 10, 1};
  for (int i = 0; i < kMaxTrends; ++i) {
    channels.push_back(Channel(i, i == 3 ? -50 : 0, i == 5 ? 10 : 100));
    channels.back().LineWidth = static_cast<uint8_t>(widths[i]);
  }
  Buffers buffers(kMaxTrends, 3);
  std::vector<TDigitalInf> relays = {{1, 0}, {1, 1}};
  std::vector<TDigitalInf> inputs = {{1, 0}};
  int64_t now = 1796976000000;
  TChartBase chart(nullptr, inputs, relays, channels, CH_DC_RIGHT, CH_VERTICAL);
  chart.Clock = [&] { return now; };
  widget_test::Resize(chart, tc.width, tc.height);
  chart.SetDataSource(buffers.source);
  TChartView& view = chart.Chart();

  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000;
  };
  std::array<double, kMaxTrends> level{};
  for (int i = 0; i < kMaxTrends; ++i) level[static_cast<std::size_t>(i)] = 10.0 * (i + 1);
  auto push_all = [&](int frame) {
    for (int i = 0; i < kMaxTrends; ++i) {
      double& v = level[static_cast<std::size_t>(i)];
      const uint32_t r = next();
      // Small steps, now and then a jump across the scale or out of it, stretches of NaN.
      v += (static_cast<double>(r % 21) - 10.0) * 0.4;
      if (r % 97 == 0) v = static_cast<double>(r % 160) - 30.0;
      const bool gap = (frame / 7 + i) % 23 == 0;
      buffers.Push(i, gap ? kNaN : v);
    }
    for (int k = 0; k < 3; ++k) buffers.PushByte(k, static_cast<uint8_t>((frame / (5 + k)) % 4));
  };

  int frame = 0;
  int kept_paints = 0;
  auto check = [&](const char* what) {
    chart.UpdateValue();
    const QImage kept = PaintOf(view, tc.ratio, true);
    if (!view.LastPaintWasFull()) ++kept_paints;
    const QImage full = PaintOf(view, tc.ratio, false);
    ASSERT_EQ(kept, full) << what << " at frame " << frame;
  };

  // From empty buffers: the first paint is full, then the trends grow row by row.
  check("empty");
  for (; frame < 30; ++frame) {
    push_all(frame);
    now += 1000;
    check("growing");
  }
  // A jump of many samples (a gap in the updates), then the buffers fill up and wrap.
  for (int k = 0; k < 930; ++k) push_all(frame++);
  now += 930000;
  check("after a jump");
  for (int end = frame + 90; frame < end; ++frame) {
    // Now and then two or three samples between paints, and a paint with none.
    const int samples = frame % 11 == 0 ? 3 : (frame % 7 == 0 ? 2 : (frame % 13 == 0 ? 0 : 1));
    for (int k = 0; k < samples; ++k) push_all(frame);
    now += 1000;
    check("filled");
  }
  // One trend gains a sample the others did not (a pane fed by two loggers).
  buffers.Push(2, 33.0);
  check("uneven");
  push_all(frame++);
  check("after uneven");
  // Changes of size and colour paint everything anew, and scrolling goes on from there.
  widget_test::Resize(chart, tc.width + 40, tc.height - 30);
  check("resized");
  view.gGridColor = HexColor(0x808080);
  check("colour");
  for (int end = frame + 20; frame < end; ++frame) {
    push_all(frame);
    now += 1000;
    check("after changes");
  }
  // The picture is really kept: most frames are painted in part.
  EXPECT_GT(kept_paints, 90);
}

INSTANTIATE_TEST_SUITE_P(Ratios, KeptPicture,
                         ::testing::Values(KeptPictureCase{1, 640, 480}, KeptPictureCase{2, 640, 480},
                                           // a data field taller than the buffer and ten lines
                                           KeptPictureCase{1, 560, 1240}),
                         [](const auto& info) {
                           const KeptPictureCase& c = info.param;
                           return "x" + std::to_string(c.ratio) + "_" + std::to_string(c.width) +
                                  "x" + std::to_string(c.height);
                         });

TEST(KeptPicture, ShownWidgetRepaintsOnlyWhatChangedAndShowsAFullPaint) {
  // On the screen only the dirty parts are painted: the chart from its kept picture, the
  // counters whose text changed and the discrete strip. What the window holds must equal a
  // full paint of the whole widget.
  ChartFixture f(8, 4, 2, 700, 520);
  f.chart->show();
  QApplication::processEvents();
  for (int frame = 0; frame < 40; ++frame) {
    for (int i = 0; i < 8; ++i) f.buffers.Push(i, 50.0 + 30.0 * std::sin(0.1 * frame + i));
    for (int k = 0; k < 6; ++k) f.buffers.PushByte(k, static_cast<uint8_t>((frame / (k + 2)) % 2));
    f.now += 1000;
    f.chart->UpdateValue();
    QApplication::processEvents();
    const QImage shown = f.chart->screen()->grabWindow(f.chart->winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
    f.chart->Chart().InvalidatePicture();  // the reference is painted whole
    const QImage full = widget_test::Render(*f.chart);
    ASSERT_EQ(shown.size(), full.size());
    ASSERT_EQ(shown, full) << "frame " << frame;
  }
}

TEST(KeptPicture, ValuesPushedDuringPaintsLeaveNoTrace) {
  // The link threads push while the chart paints: every paint must keep with its picture the
  // push counts of exactly the samples it drew, or the next scroll would misplace the rows.
  ChartFixture f(4, 0, 0, 600, 400);
  for (int n = 0; n < 1000; ++n) {
    for (int i = 0; i < 4; ++i) f.buffers.Push(i, 50.0 + 40.0 * std::sin(0.05 * n + i));
  }
  f.chart->UpdateValue();
  TChartView& view = f.chart->Chart();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 1000; !stop.load(); ++n) {
      for (int i = 0; i < 4; ++i) f.buffers.Push(i, 50.0 + 40.0 * std::sin(0.05 * n + i));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  for (int frame = 0; frame < 150; ++frame) {
    f.now += 1000;
    f.chart->UpdateValue();
    PaintOf(view, 1, true);
  }
  stop = true;
  writer.join();
  f.chart->UpdateValue();
  ASSERT_EQ(PaintOf(view, 1, true), PaintOf(view, 1, false));
}
