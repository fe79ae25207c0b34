/*
 * Turns the trend widget's geometry into plain numbers, with no state kept between calls.
 * ChartLayout splits the widget among the discrete strip, the counters, the scale and the data
 * field for the three counter positions, and PlaceCounters then cuts the counter area into one
 * rect per trend. PercentDivisions and PercentTicks lay out the 0 … 100 % scale. MarkerX,
 * GroupMarkers and MarkerLefts place and stack the pen markers. TrendRunRects turns a run of
 * one-per-row trend points into filled spans, and DiscreteBars turns a discrete history into bars.
 */
#include "widgets/ChartGeometry.h"

#include <algorithm>
#include <cmath>

#include "helpers/Scales.h"
#include "widgets/DiscreteState.h"

namespace {

void PlaceCounters(TChartLayout& l, int n, TChartDCPosition position) {
  const CanvasRect& c = l.counters;
  if (n <= 0) return;
  // A column of counters with 2-pixel gaps, each at most 65 % as tall as it is wide. For height
  // 600, 4 trends and width 200: a = 590 / 4 = 147 and b = 196. Since 147 / 196 is 75 %, a becomes
  // round(127.4) = 127.
  if (position == CH_DC_RIGHT) {
    int a = (c.Height() - 2 * n - 2) / n;
    const int b = c.Width() - 4;
    if (b > 0 && RoundHalfEven(static_cast<double>(a) / b * 100) > 65)
      a = RoundHalfEven(b * 65 / 100.0);
    for (int i = 0; i < n; ++i)
      l.counter_rects.push_back(RectOfSize(c.Left + 2, c.Top + 2 + i * (a + 2), b, a));
    return;
  }
  // A single row, with each counter at most 2.5 times as wide as it is tall. For width 1000,
  // height 100 and 2 trends: b = 498 and a = 92. Since 498 / 92 is about 541 %, b becomes 230.
  if (l.rows == 1) {
    int b = (c.Width() - 2 * n) / n;
    const int a = c.Height() - 8;
    if (a > 0 && RoundHalfEven(static_cast<double>(b) / a * 100) > 250)
      b = RoundHalfEven(a * 250 / 100.0);
    for (int i = 0; i < n; ++i)
      l.counter_rects.push_back(RectOfSize(c.Left + 2 + i * (b + 2), c.Top + 2, b, a));
    return;
  }
  // Two rows of four: trends 0–3 fill the top row and 4–7 the bottom one. The width is divided by
  // 4 whatever n is, so a half-full row keeps the same counter size.
  const int b = (c.Width() - 2 * n) / 4;
  const int a = (c.Height() - 6) / 2;
  for (int i = 0; i < n; ++i) {
    const int col = i % 4;
    const int top = i < 4 ? c.Top + 2 : c.Top + 4 + a;
    l.counter_rects.push_back(RectOfSize(c.Left + 2 + col * (b + 2), top, b, a));
  }
}

}  // namespace

TChartLayout ChartLayout(int w, int h, int n, int d, TChartDCPosition position) {
  TChartLayout l;
  // Callers may pass larger counts; the layout never reserves room for more than 8 trends or 12
  // pens.
  n = std::clamp(n, 0, kMaxTrends);
  d = std::clamp(d, 0, kMaxDiscretePens);
  const int strip_w = kDiscretePenWidth * d;
  const int sh = kChartScaleHeight;
  if (position != CH_DC_RIGHT && n > 0) {
    // Two counter rows are used when one row would make counters narrower than 150 pixels. For w
    // 1000 and n 8: 984 / 8 = 123, so 2 rows; for n 4: 248, so 1 row. With the right-hand column,
    // or without trends, rows stays 1.
    l.rows = RoundHalfEven(static_cast<double>(w - 2 * n) / n) < 150 ? 2 : 1;
  }
  // A pane without trends has no counters: no column and no band.
  const int band_h = n > 0 ? 100 * l.rows : 0;
  switch (position) {
    case CH_DC_RIGHT: {
      const int col_w = n > 0 ? 200 : 0;
      l.discrete = RectOfSize(0, 0, strip_w, h);
      l.counters = n > 0 ? RectOfSize(w - 203, 0, col_w, h) : RectOfSize(w, 0, 0, h);
      l.scale = RectOfSize(strip_w, 0, w - strip_w - col_w, sh);
      l.data = RectOfSize(strip_w, sh, w - strip_w - col_w, h - sh);
      break;
    }
    // Counters run across the full width at the top. The strip takes the whole height below them,
    // while the chart splits that height into the scale and the data field.
    case CH_DC_TOP:
      l.counters = RectOfSize(0, 0, w, band_h);
      l.discrete = RectOfSize(0, band_h, strip_w, h - band_h);
      l.scale = RectOfSize(strip_w, band_h, w - strip_w, sh);
      l.data = RectOfSize(strip_w, band_h + sh, w - strip_w, h - sh - band_h);
      break;
    case CH_DC_BOTTOM:
      l.counters = RectOfSize(0, h - band_h, w, band_h);
      l.discrete = RectOfSize(0, 0, strip_w, h - band_h);
      l.scale = RectOfSize(strip_w, 0, w - strip_w, sh);
      l.data = RectOfSize(strip_w, sh, w - strip_w, h - sh - band_h);
      break;
  }
  PlaceCounters(l, n, position);
  return l;
}

double ScalePosition(double value, double scale_min, double scale_max) {
  // An empty or non-finite range maps everything to 0 and never divides by zero. A reversed scale
  // works: min 100, max 0 and value 25 give 0.75.
  if (!std::isfinite(scale_min) || !std::isfinite(scale_max) || scale_min == scale_max) return 0;
  const double p = (value - scale_min) / (scale_max - scale_min);
  // A NaN value reaches this point and lands at 0.
  if (std::isnan(p)) return 0;
  return std::clamp(p, 0.0, 1.0);
}

TPercentDivisions PercentDivisions(int scale_size, int min_px) {
  TPercentDivisions d;
  const int range = 100;
  // Counts in tenths of a percent: count(5) = 1000 / 50 = 20, count(10) = 10, count(20) = 5,
  // count(40) = 2, count(80) = 1.
  auto count = [&](double step) { return (10 * range) / static_cast<int>(10 * step); };
  d.divisions = count(d.step);
  // Example with a scale of 600 and a minimum of 50: 600 / 20 = 30 < 50, so the step becomes 10.
  // Then 600 / 10 = 60 ≥ 50 stops the loop, and division_px = round(10 × 600 / 100) = 60.
  while (d.divisions > 1 && RoundHalfEven(static_cast<double>(scale_size) / d.divisions) < min_px) {
    d.step *= 2;
    d.divisions = std::max(1, count(d.step));
  }
  d.division_px = RoundHalfEven(d.step * scale_size / 100);
  return d;
}

std::vector<TScaleTick> PercentTicks(int scale_size, const TPercentDivisions& d) {
  std::vector<TScaleTick> ticks;
  // parts holds the ten steps GetEqualSteps gives for one division's width. Walking them from
  // index 9 down puts up to ten ticks in each division: the tenth 15 long, the fifth 10, the rest
  // 8.
  const TEqualArr parts = GetEqualSteps(std::max(d.division_px, 0));
  // The loop runs past the last division, so a scale whose divisions end short of 100 % (step 40:
  // two divisions, 80 %) still gets ticks to its right end. The check below drops any tick at or
  // past scale_size.
  for (int c = 0; c <= d.divisions + 1; ++c) {
    int x = RoundHalfEven(scale_size * c * d.step / 100);
    // Tick groups are laid out from group 9 down to group 0; a tick ends each.
    for (int j = 9, t = 1; j >= 0; --j, ++t) {
      x += parts[static_cast<std::size_t>(j)];
      if (x >= scale_size) break;
      ticks.push_back({x, t == 10 ? 15 : (t == 5 ? 10 : 8)});
    }
  }
  return ticks;
}

int MarkerX(int scale_size, double position, int scale_left) {
  return RoundHalfEven(scale_size * position) + scale_left;
}

namespace {

struct TMarkerGroups {
  std::vector<int> level;  // per pen
  std::vector<int> group;  // per pen, -1 for pens that join no group
  std::vector<int> first_x;
  std::vector<int> size;
};

// A pen within 8 pixels of the first pen of an earlier group joins that group one level up.
TMarkerGroups GroupMarkers(std::span<const int> xs, const std::vector<bool>& stacked) {
  TMarkerGroups g;
  g.level.assign(xs.size(), 0);
  g.group.assign(xs.size(), -1);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // Pens marked false neither join nor open a group, and keep level 0 and group −1. A stacked
    // vector shorter than xs counts the pens it lacks as stacked.
    if (i < stacked.size() && !stacked[i]) continue;
    std::size_t k = 0;
    while (k < g.first_x.size() && std::abs(xs[i] - g.first_x[k]) > 8) ++k;
    if (k == g.first_x.size()) {
      g.first_x.push_back(xs[i]);
      g.size.push_back(0);
    }
    g.group[i] = static_cast<int>(k);
    g.level[i] = g.size[k]++;
  }
  return g;
}

}  // namespace

std::vector<int> MarkerLevels(std::span<const int> xs, const std::vector<bool>& stacked) {
  return GroupMarkers(xs, stacked).level;
}

std::vector<int> MarkerLefts(std::span<const int> xs, const std::vector<bool>& stacked,
                             int scale_left, int scale_right) {
  const TMarkerGroups g = GroupMarkers(xs, stacked);
  std::vector<int> lefts(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    lefts[i] = MarkerLeft(xs[i], scale_left, scale_right);
    if (g.level[i] == 0) continue;
    const std::size_t k = static_cast<std::size_t>(g.group[i]);
    const int base = MarkerLeft(g.first_x[k], scale_left, scale_right);
    const int shift = kMarkerWidth * g.level[i];
    // Beside the group's first marker, toward the side with room for the whole group.
    if (base + kMarkerWidth * g.size[k] <= scale_right) {
      lefts[i] = base + shift;
    } else {
      lefts[i] = std::max(scale_left, base - shift);
    }
  }
  return lefts;
}

int MarkerLeft(int x, int scale_left, int scale_right) {
  // Otherwise the 20-pixel marker is centred on x by starting at x − 10. For right 500, x 495
  // gives 480.
  if (x + 10 > scale_right) return scale_right - kMarkerWidth;
  if (x < 11) return scale_left;
  return x - 10;
}

void TrendRunRects(std::span<const CanvasPoint> run, int pen_width, std::vector<CanvasRect>& out) {
  // left_pad centres the pen on the point: width 3 gives pad 1, so the span starts one pixel left
  // of x.
  const int w = std::clamp(pen_width, 1, 10);
  const int left_pad = (w - 1) / 2;
  const std::size_t n = run.size();
  const std::size_t first = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int x = run[i].X;
    int lo = x, hi = x;
    // Half of the step toward the previous point (rounded toward this one) …
    if (i > 0) {
      const int dx = run[i - 1].X - x;
      // dx − dx/2 is the larger half of the step back, and subtracting its sign stops one pixel
      // short. For points at x 0 and 10: the first reaches 5, the second back to 6, so together
      // they cover 0 … 10 without overlap. For x 0 and 7: 3, then 4.
      const int reach = dx - dx / 2 - (dx > 0 ? 1 : (dx < 0 ? -1 : 0));
      lo = std::min(lo, x + reach);
      hi = std::max(hi, x + reach);
    }
    // … and the other half toward the next one.
    if (i + 1 < n) {
      const int dx = run[i + 1].X - x;
      lo = std::min(lo, x + dx / 2);
      hi = std::max(hi, x + dx / 2);
    }
    // The pen's width across the line in both directions: a span is as many rows tall as the
    // pen is wide (kept within the run's rows), so a line running almost level is as thick as
    // one running straight down.
    const int top = std::max(run[i].Y - left_pad, run.front().Y);
    const int bottom = std::min(run[i].Y - left_pad + w, run.back().Y + 1);
    const CanvasRect r{lo - left_pad, top, hi - left_pad + w, std::max(bottom, top + 1)};
    // A span merges only with a span appended in this same call that has equal left and right
    // edges and touches or overlaps it. Rectangles already in out from earlier runs are never
    // extended.
    if (out.size() > first && out.back().Left == r.Left && out.back().Right == r.Right &&
        out.back().Bottom >= r.Top) {
      out.back().Bottom = std::max(out.back().Bottom, r.Bottom);  // one taller rectangle
    } else {
      out.push_back(r);
    }
  }
}

std::vector<TDiscreteBar> DiscreteBars(std::span<const uint8_t> newest_first, int max_rows) {
  std::vector<TDiscreteBar> bars;
  const int rows = std::min(static_cast<int>(newest_first.size()), std::max(max_rows, 0));
  // Off and On map to 0 and 1, and every other DiscreteState result maps to 3. Unknown bytes of
  // different values therefore merge into one bar.
  auto state = [&](int r) -> int {
    switch (DiscreteState(true, newest_first[static_cast<std::size_t>(r)])) {
      case TDiscreteState::Off: return 0;
      case TDiscreteState::On: return 1;
      default: return 3;
    }
  };
  int r = 0;
  while (r < rows) {
    const int s = state(r);
    int end = r + 1;
    while (end < rows && state(end) == s) ++end;
    TDiscreteBar bar{r, end - r, 0, 0};
    // State-3 bars are 2 wide at offset 0. An On or Off run whose next older run is the other
    // state is narrowed and shifted by 2 (On 14, Off 3); otherwise it keeps the full width (On 18,
    // Off 5). For 1,1,0,0, newest first: rows 0–1 are offset 2 with width 14, and rows 2–3 are
    // offset 0 with width 5.
    if (s == 3) {
      bar.width = 2;
    } else {
      const bool at_change = end < rows && state(end) != 3;
      if (at_change) {
        bar.x_offset = 2;
        bar.width = s == 1 ? 14 : 3;
      } else {
        bar.width = s == 1 ? 18 : 5;
      }
    }
    bars.push_back(bar);
    r = end;
  }
  return bars;
}
