/*
 * Computes the viewer's layout from the cache's row times and the panel sizes, without any
 * painting. Each function takes a Tarch_union_cash or pixel sizes and returns the positions, rows
 * or rectangles that painters and click handlers read. PauseAfter is the one gap test shared by
 * the chart walk and the table rows; the printed page runs its own period check through
 * TPageCursor. TQueryDataGroup keeps the channel split and the current group between calls, and
 * until Build runs every group query sees no groups. TFrameLayout keeps the bar's position and its
 * percentage across layouts, so the bar keeps its share of the height on a resize.
 */
#include "viewer/ViewerGeometry.h"

#include <algorithm>
#include <cmath>

#include "archive_db/DB_var.h"
#include "helpers/Scales.h"
#include "helpers/ValueFormat.h"

namespace viewer {

bool IsNoValue(double v) {
  return std::isnan(v) || v == kNoLineValue || v == kNanMarkerValue;
}

int64_t RowMs(const Tarch_union_cash& c, int row) {
  return ArchMs(c.ch_time[static_cast<std::size_t>(row)]);
}

bool PauseAfter(const Tarch_union_cash& c, int a) {
  // A row with no successor, or a negative row, never has a pause after it, so callers can ask
  // about the last row.
  if (a < 0 || a + 1 >= c.rec_count) return false;
  return RowMs(c, a + 1) - RowMs(c, a) > c.main_chan_inf.period;
}

// --- Chart walk -------------------------------------------------------------------------------

TChartWalk WalkChart(const Tarch_union_cash& c, int cursor_x, int step, int lo, int hi) {
  TChartWalk w;
  w.cursor_x = cursor_x;
  // The walk goes only over rows that have both a count and a time, so a short ch_time cannot be
  // overrun.
  const int n = std::min<int>(c.rec_count, static_cast<int>(c.ch_time.size()));
  if (n <= 0) return w;
  step = std::clamp(step, 1, 5);
  w.cursor_row = std::clamp(c.cursor_id, 0, n - 1);
  int x = cursor_x;
  int d = w.cursor_row - 1;
  for (; d >= 0; --d) {
    const bool pause = PauseAfter(c, d);
    // The gap counted here lies between d and d + 1, the side toward the cursor. Example: cursor_x
    // 100 and step 2 put row cursor-1 at 98 and cursor-2 at 96; with lo 95, cursor-3 would land at
    // 94 and stops the walk. A pause costs 25 pixels instead of the step.
    const int nx = x - (pause ? kPauseWidth : step);
    if (nx <= lo) break;
    x = nx;
    w.left.push_back({d, x, pause});
  }
  // This is true only when the rows ran out. A stop at the area's edge leaves it false.
  w.left_used_up = d < 0;
  x = cursor_x;
  d = w.cursor_row + 1;
  for (; d < n && static_cast<int>(w.right.size()) < kMaxRightRows; ++d) {
    const bool pause = PauseAfter(c, d - 1);
    const int nx = x + (pause ? kPauseWidth : step);
    if (nx >= hi) break;
    x = nx;
    w.right.push_back({d, x, pause});
  }
  // A stop at kMaxRightRows leaves d below n, so the right side is not counted as used up.
  w.right_used_up = d >= n;
  return w;
}

int RowAtX(const TChartWalk& w, int x) {
  int best = w.cursor_row;
  int dist = std::abs(x - w.cursor_x);
  for (const auto* side : {&w.left, &w.right}) {
    for (const TWalkPoint& p : *side) {
      // The strict comparison settles ties in favour of the cursor, then the left side, then the
      // right.
      if (std::abs(x - p.x) < dist) {
        dist = std::abs(x - p.x);
        best = p.row;
      }
    }
  }
  return best;
}

int ShiftAmount(int drawn, bool main_shift) {
  // nearbyint rounds with the current rounding mode, which by default sends halves to even. For
  // example, 5 drawn rows give a main shift of 2 and 6 drawn rows a sub shift of 2.
  return static_cast<int>(std::nearbyint(drawn * (main_shift ? 0.5 : 0.25)));
}

int ShiftedCursor(int cursor, int rec_count, int amount, bool backward) {
  // An empty cache gives -1, which means no cursor.
  if (rec_count <= 0) return -1;
  const int to = backward ? cursor - amount : cursor + amount;
  return std::clamp(to, 0, rec_count - 1);
}

// --- Scale ------------------------------------------------------------------------------------

TScale ComputeScale(double lo, double hi, int height, int min_label_px, bool print) {
  TScale s;
  // Equal ends also set inverse, but they return at once with count 0.
  s.inverse = lo >= hi;
  const double r = std::fabs(hi - lo);
  if (r == 0) {
    s.new_min = lo;
    s.new_max = hi;
    s.range = 0;
    s.count = 0;
    return s;
  }
  const long ri = std::lround(r);
  // The step is chosen on the rounded range. Example: 0..73 gives 73, so 5 on screen and 10 in
  // print; 1000.4 rounds to 1000 and gives 50.
  double step = 5;
  if (ri <= 10) step = 0.5;
  else if (ri <= 100) step = print ? 10 : 5;
  else if (ri <= 200) step = 10;
  else if (ri <= 1000) step = 50;
  else step = 500;  // wider ranges: doubled below until the labels fit
  // Tries the step, then a tenth of it, up to 12 times. The first rounded end lying within 10
  // percent of the range from the true end is kept; otherwise the end stays unrounded. k is a
  // local copy, so s.step keeps the chosen step.
  auto rounded = [&](bool is_min) {
    double k = step;
    const double end = is_min ? lo : hi;
    for (int i = 0; i < 12; ++i) {
      const double v = is_min ? GetMinPoint(s.inverse, static_cast<float>(k), static_cast<float>(end))
                              : GetMaxPoint(s.inverse, static_cast<float>(k), static_cast<float>(end));
      if (std::lround(std::fabs(v - end) * 100 / r) <= 10) return v;
      k /= 10;
    }
    return end;
  };
  s.new_min = rounded(true);
  s.new_max = rounded(false);
  s.range = std::fabs(s.new_max - s.new_min);
  s.step = step;
  s.count = RealDiv(static_cast<float>(step), static_cast<float>(s.range));
  // Each round doubles the label step until the labels stand at least min_label_px apart over
  // height, or count becomes 0.
  while (s.count != 0 && std::lround(static_cast<double>(height) / s.count) < min_label_px) {
    s.step *= 2;
    s.count = RealDiv(static_cast<float>(s.step), static_cast<float>(s.range));
  }
  return s;
}

int ValueY(double v, double lo, double hi, int top, int height) {
  double f = 1;
  if (hi != lo) {
    f = (v - lo) / (hi - lo);
    // The negated test also sends a NaN fraction to 0, the bottom. Example: v 25 in 0..100 with
    // top 10 and height 200 gives f 0.25 and y 160.
    if (!(f > 0)) f = 0;
    if (f > 1) f = 1;
  }
  return top + height - static_cast<int>(std::nearbyint(height * f));
}

// --- Table ------------------------------------------------------------------------------------

TGridRows GridRows(int grid_height) {
  TGridRows g;
  // Row 0 takes 30 pixels and every other row 20 plus a 1-pixel line. The 31 and 21 here come from
  // those sizes.
  const int a = std::max(grid_height - 31, 0);
  const int r = std::max(a / 21 + 1, 2);
  g.heights.assign(static_cast<std::size_t>(r), 20);
  g.heights[0] = 30;
  // The leftover pixels beyond 3 are dealt one at a time over rows 1 … r-1, cycling. Example:
  // height 130 gives a 99 and r 5. 99 % 21 = 15, so 12 pixels go out, 3 to each data row: 30
  // followed by four rows of 23.
  for (int k = a % 21 - 3; k >= 1; --k) ++g.heights[static_cast<std::size_t>(1 + k % (r - 1))];
  // The cursor sits in the middle of the data rows, rounded down: row 2 of 5 in the example above.
  // A grid with three rows or fewer puts it on row 1.
  g.cursor_row = r > 3 ? (r - 1) / 2 + (r - 1) % 2 : 1;
  return g;
}

TGridColumns GridColumns(int width_for_values, int column_width) {
  TGridColumns c;
  const int total = std::max(width_for_values, 0);
  const int w = std::max(column_width, 1);
  // Each column counts 2 pixels of spacing when fitting. Example: 500 pixels at width 80 gives 6
  // columns, rest 20, widths 83 with the first two at 84, which sums to 500.
  const int n = std::max(total / (w + 2), 1);
  const int rest = total % w;
  c.widths.assign(static_cast<std::size_t>(n), w + rest / n);
  for (int i = 0; i < rest % n; ++i) ++c.widths[static_cast<std::size_t>(i)];
  return c;
}

void TQueryDataGroup::Build(int chan_count, int max_per_group) {
  FChanCount = std::max(chan_count, 0);
  FmaxChaninGroup = std::max(max_per_group, 1);
  FDataGroup.clear();
  for (int p = 1; p <= FChanCount; ++p) {
    // Positions are 1-based. Example: 7 channels at 3 per group give {1,2,3}, {4,5,6}, {7}. Zero
    // channels give no groups.
    if ((p - 1) % FmaxChaninGroup == 0) FDataGroup.emplace_back();
    FDataGroup.back().push_back(p);
  }
  // When a rebuild has fewer groups, the current group moves to the last one that remains, or to 0
  // when none do.
  if (FcurGroup >= gGroupCount()) FcurGroup = std::max(gGroupCount() - 1, 0);
}

void TQueryDataGroup::SetCurGroup(int group) {
  if (group >= 0 && group < gGroupCount()) FcurGroup = group;
}

int TQueryDataGroup::GetAbsChanIndex(int column) const {
  const std::vector<int>& g = GetArrOfGroup(FcurGroup);
  if (column < 0 || column >= static_cast<int>(g.size())) return -1;
  return g[static_cast<std::size_t>(column)];
}

const std::vector<int>& TQueryDataGroup::GetArrOfGroup(int group) const {
  // The static empty vector lets a bad group number still return a reference that stays valid.
  static const std::vector<int> kNone;
  if (group < 0 || group >= gGroupCount()) return kNone;
  return FDataGroup[static_cast<std::size_t>(group)];
}

int TQueryDataGroup::GetChanCountOfGroup(int group) const {
  return static_cast<int>(GetArrOfGroup(group).size());
}

bool TQueryDataGroup::IsChanalInCurGroup(int position) const {
  const std::vector<int>& g = GetArrOfGroup(FcurGroup);
  return std::find(g.begin(), g.end(), position) != g.end();
}

std::vector<TGridRow> FillGridRows(const Tarch_union_cash& c, int row_count, int cursor_grid_row) {
  std::vector<TGridRow> rows(static_cast<std::size_t>(std::max(row_count, 0)));
  if (rows.empty()) return rows;
  rows[0].kind = gr_CAPTION;
  const int n = std::min<int>(c.rec_count, static_cast<int>(c.ch_time.size()));
  if (row_count < 2 || n <= 0) return rows;
  const int cursor = std::clamp(c.cursor_id, 0, n - 1);
  // With exactly two rows the cursor can only take row 1. Rows the loops below do not reach keep
  // gr_EMPTY when the cache is empty.
  const int cg = row_count == 2 ? 1 : std::clamp(cursor_grid_row, 1, row_count - 1);
  rows[static_cast<std::size_t>(cg)] = {gr_DATA, cursor};
  // Upward: earlier rows.
  int d = cursor;
  for (int g = cg - 1; g >= 1; --g) {
    if (d <= 0) {
      rows[static_cast<std::size_t>(g)] = {gr_END, -1};
    } else if (PauseAfter(c, d - 1) && rows[static_cast<std::size_t>(g + 1)].kind != gr_PAUSE) {
      rows[static_cast<std::size_t>(g)] = {gr_PAUSE, d - 1};
    } else {
      --d;
      rows[static_cast<std::size_t>(g)] = {gr_DATA, d};
    }
  }
  // Downward: later rows.
  d = cursor;
  for (int g = cg + 1; g < row_count; ++g) {
    if (d >= n - 1) {
      rows[static_cast<std::size_t>(g)] = {gr_END, -1};
    } else if (PauseAfter(c, d) && rows[static_cast<std::size_t>(g - 1)].kind != gr_PAUSE) {
      rows[static_cast<std::size_t>(g)] = {gr_PAUSE, d + 1};
    } else {
      ++d;
      rows[static_cast<std::size_t>(g)] = {gr_DATA, d};
    }
  }
  return rows;
}

int ClickedCacheRow(const std::vector<TGridRow>& rows, int grid_row, int cursor_grid_row) {
  if (grid_row <= 0 || grid_row >= static_cast<int>(rows.size()) || grid_row == cursor_grid_row)
    return -1;
  const TGridRow& r = rows[static_cast<std::size_t>(grid_row)];
  if (r.kind == gr_DATA) return r.cache_row;
  if (r.kind != gr_PAUSE) return -1;
  // A pause row stands for the row beyond it.
  const int g = grid_row < cursor_grid_row ? grid_row - 1 : grid_row + 1;
  if (g <= 0 || g >= static_cast<int>(rows.size())) return -1;
  const TGridRow& n = rows[static_cast<std::size_t>(g)];
  return n.kind == gr_DATA ? n.cache_row : -1;
}

// --- Frame ------------------------------------------------------------------------------------

TFrameRects TFrameLayout::Apply(int width, int height, bool side_shown) {
  TFrameRects r;
  const int s = side_shown ? kSideWidth : 0;
  const int max_top = std::max(height - kMidHeight - kMinTableHeight, 0);
  // An unset position is centred and its share recorded. Example: height 600 gives 280 and a share
  // of 47 percent; a later height of 800 places the bar at 376. A position clamped to 0 counts as
  // unset on the next call and is centred again.
  if (PositionOfMid <= 0) {
    PositionOfMid = height / 2 - kMidHeight / 2;
    StorePart(height);
  } else if (last_height_ > 0 && height != last_height_) {
    PositionOfMid = static_cast<int>(std::nearbyint(height * PartOfMid / 100.0));
  }
  // The clamp leaves room for the bar and at least 120 pixels of table below it.
  PositionOfMid = std::clamp(PositionOfMid, 0, max_top);
  last_height_ = height;
  r.side = CanvasRect::FromSize(0, 0, s, height);
  r.mid = CanvasRect::FromSize(s, PositionOfMid, width - s, kMidHeight);
  // The grid is given by its edges and runs from the bar's bottom to the frame's bottom. max keeps
  // its height from going negative.
  r.grid = {s, r.mid.Bottom, width, std::max(height, r.mid.Bottom)};
  r.chart = CanvasRect::FromSize(s, 0, width - s, PositionOfMid);
  r.print = CanvasRect::FromSize(s, 0, width - s, height);
  return r;
}

bool TFrameLayout::MoveBar(int new_top, int height) {
  const int a = PositionOfMid + new_top;
  // A drag whose new top falls outside the frame is refused, and the stored share is left
  // unchanged.
  if (a < 0 || a > height) return false;
  PositionOfMid = std::max(std::min(a, height - kMidHeight - kMinTableHeight), 0);
  StorePart(height);
  return true;
}

void TFrameLayout::StorePart(int height) {
  // A zero height would divide by zero, so it leaves the share as it was.
  if (height > 0) PartOfMid = static_cast<int>(std::nearbyint(PositionOfMid * 100.0 / height));
}

// --- Printed page -----------------------------------------------------------------------------

TPageAreas PageAreas(int pw, int ph, TLegendType legend, TTimeLabelFormat tf) {
  TPageAreas a;
  // The page keeps a 100-dot margin. A bottom legend is a strip above the lower margin; a left
  // legend is a 400-dot column that pushes the chart right to 500.
  if (legend == lg_Bottom) a.legend = {100, ph - 500, pw - 100, ph - 100};
  if (legend == lg_Left) a.legend = {100, 100, 500, ph - 100};
  a.chart = {legend == lg_Left ? 500 : 100, 100, pw - 100, ph - 100};
  // The time-label strip is taller for the longer formats: 350 for times, 400 with milliseconds,
  // 500 with the date.
  const int t = tf == tl_TIME ? 350 : tf == tl_TIME_MS ? 400 : 500;
  if (legend == lg_Bottom) {
    const int lh = a.legend.Height();
    a.time = {a.chart.Left, ph - lh - t - 100, pw - 100, ph - lh - 100};
  } else {
    a.time = {a.chart.Left, ph - t - 100, pw - 100, ph - 100};
  }
  // The trend area runs from y 250 down to the time strip. Example: a 4961-dot page with no legend
  // and tl_TIME puts the time strip's top at 4511.
  a.trends = {a.chart.Left, 250, pw - 100, a.time.Top};
  a.scale_h = a.trends.Height();
  return a;
}

int RowsPerPage(int pw, int scale, TLegendType legend) {
  const int width = pw - (legend == lg_Left ? 1000 : 600);
  int rows = 0;
  // Positive scales divide the width and negative ones multiply it. A zero scale gives 0, which
  // the max raises to one. Example: width 7016 with no left legend gives 6416 dots, so 1604 rows
  // at scale 4 and 19248 at scale -3.
  if (scale > 0) rows = width / scale;
  else if (scale < 0) rows = width * -scale;
  return std::max(rows, 1);
}

std::vector<TPagePoint> PlacePageRows(const Tarch_union_cash& c, int first_row, TPageCursor& pc,
                                      int right, int scale) {
  std::vector<TPagePoint> out;
  const int n = std::min<int>(c.rec_count, static_cast<int>(c.ch_time.size()));
  if (scale == 0) scale = 1;
  for (int row = std::max(first_row, 0); row < n; ++row) {
    const int64_t t = RowMs(c, row);
    // A pause needs a known period. A period of 0 never yields one.
    const bool pause = pc.prev_ms >= 0 && t - pc.prev_ms > pc.period && pc.period > 0;
    int x = pc.x;
    // When prev_ms is -1, the row is placed at pc.x with no advance and no edge check.
    if (pc.prev_ms >= 0) {
      if (pause) {
        x += kPagePauseWidth;
        pc.counter = 0;
      } else if (scale > 0) {
        x += scale;
      } else if (++pc.counter >= -scale) {
        x += 1;
        pc.counter = 0;
      }
      // The row that would cross right is not placed and pc keeps the last placed row, but full
      // tells the caller to start the next page from this row.
      if (x > right) {
        pc.full = true;
        return out;
      }
    }
    pc.x = x;
    pc.prev_ms = t;
    out.push_back({row, x, pause});
  }
  return out;
}

std::vector<TLegendBlock> LegendPageBlocks(int channels, int ph) {
  std::vector<TLegendBlock> out;
  const int half = (ph - 200) / 2;
  for (int k = 0; k < channels; ++k) {
    const int col = k / 2;
    const int left = 100 + 1000 * col;
    // Even channels take the lower half and odd ones the upper half, in columns 1000 dots wide.
    // Channel 3, for example, goes to x 1100 in the upper half.
    const int top = k % 2 == 0 ? 100 + half : 100;
    out.push_back({CanvasRect::FromSize(left, top, 1000, half), k});
  }
  return out;
}

}  // namespace viewer
