// The viewer's arithmetic: chart walk, scale, table rows/columns/groups, frame layout, page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "viewer/ViewerGeometry.h"

using namespace viewer;

namespace {

// A cache of `n` rows one period apart from t0, with pauses after the listed rows.
Tarch_union_cash MakeCash(int n, int period_ms, std::vector<int> pauses_after = {}, int cursor = 0) {
  Tarch_union_cash c;
  c.Reset(n);
  c.rec_count = n;
  c.cursor_id = cursor;
  c.main_chan_inf = {1, period_ms};
  int64_t ms = int64_t{1'600'000'000} * 1000;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      ms += period_ms;
      for (int p : pauses_after)
        if (p == i - 1) ms += 10 * int64_t{period_ms};
    }
    c.ch_time[static_cast<std::size_t>(i)] = ArchTimeFromMs(ms);
  }
  c.data.channels_count = 1;
  for (int i = 0; i < n; ++i) c.data.chan[0][static_cast<std::size_t>(i)] = i;
  return c;
}

}  // namespace

TEST(ViewerValues, EveryNoValueMarkIsOneTest) {
  EXPECT_TRUE(IsNoValue(kNoLineValue));
  EXPECT_TRUE(IsNoValue(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(IsNoValue(-1000000000.0));
  EXPECT_FALSE(IsNoValue(0.0));
  EXPECT_FALSE(IsNoValue(-9999998.0));
}

TEST(ChartWalk, CursorOnRowZeroAndFullCacheStayInsideTheCache) {
  for (int cursor : {0, 99}) {
    Tarch_union_cash c = MakeCash(100, 1000, {}, cursor);
    TChartWalk w = WalkChart(c, 300, 1, 5, 600);
    EXPECT_EQ(w.cursor_row, cursor);
    for (const auto* side : {&w.left, &w.right})
      for (const TWalkPoint& p : *side) {
        EXPECT_GE(p.row, 0);
        EXPECT_LT(p.row, 100);
      }
    if (cursor == 0) {
      EXPECT_TRUE(w.left.empty());
      EXPECT_TRUE(w.left_used_up);
      EXPECT_EQ(w.right.size(), 99u);
    } else {
      EXPECT_TRUE(w.right.empty());
      EXPECT_TRUE(w.right_used_up);
      EXPECT_EQ(w.left.size(), 99u);
    }
  }
}

TEST(ChartWalk, OneStepForPausesOnBothSidesAndClicksLandOnTheRowUnderTheMouse) {
  // Pauses on the left: each pause is kPauseWidth, every row `step`.
  Tarch_union_cash c = MakeCash(400, 1000, {100, 150, 180, 190}, 200);
  TChartWalk w = WalkChart(c, 500, 2, 5, 1000);
  int expected = 500;
  for (const TWalkPoint& p : w.left) {
    expected -= PauseAfter(c, p.row) ? kPauseWidth : 2;
    ASSERT_EQ(p.x, expected) << "row " << p.row;
  }
  // A click on any drawn point picks exactly that row.
  for (const TWalkPoint& p : w.left) ASSERT_EQ(RowAtX(w, p.x), p.row);
  for (const TWalkPoint& p : w.right) ASSERT_EQ(RowAtX(w, p.x), p.row);
  EXPECT_EQ(RowAtX(w, 500), 200);
}

TEST(ChartWalk, OneRowDrawsOnlyTheCursorAndEmptyCacheNothing) {
  Tarch_union_cash one = MakeCash(1, 1000);
  TChartWalk w = WalkChart(one, 100, 1, 5, 200);
  EXPECT_EQ(w.cursor_row, 0);
  EXPECT_TRUE(w.left.empty() && w.right.empty());
  EXPECT_TRUE(w.left_used_up && w.right_used_up);
  Tarch_union_cash none;
  EXPECT_EQ(WalkChart(none, 100, 1, 5, 200).cursor_row, -1);
}

TEST(ChartWalk, Shifts) {
  EXPECT_EQ(ShiftAmount(200, true), 100);
  EXPECT_EQ(ShiftAmount(200, false), 50);
  EXPECT_EQ(ShiftedCursor(50, 400, 100, true), 0);
  EXPECT_EQ(ShiftedCursor(350, 400, 100, false), 399);
  EXPECT_EQ(ShiftedCursor(0, 0, 1, false), -1);
}

TEST(Scale, StepsAndRounding) {
  struct Case {
    double lo, hi;
    int height, min_px;
    bool print;
    double step;
    int count;
  } cases[] = {
      {0, 100, 300, 35, false, 20, 5},    // a 335 px chart
      {0, 100, 2000, 100, true, 10, 10},  // page: step 10 for 11..100
      {-110, 120, 300, 35, false, 50, 4},
      {0, 5, 300, 35, false, 1, 5},  // 0.5 doubled once
  };
  for (const Case& k : cases) {
    TScale s = ComputeScale(k.lo, k.hi, k.height, k.min_px, k.print);
    EXPECT_DOUBLE_EQ(s.step, k.step) << k.lo << ".." << k.hi;
    EXPECT_EQ(s.count, k.count) << k.lo << ".." << k.hi;
    EXPECT_LE(s.new_min, k.lo);
    EXPECT_GE(s.new_max, k.hi);
  }
  EXPECT_EQ(ComputeScale(5, 5, 300, 35, false).count, 0);
  EXPECT_TRUE(ComputeScale(100, 0, 300, 35, false).inverse);
}

TEST(Scale, ValueYStaysInTheArea) {
  EXPECT_EQ(ValueY(0, 0, 100, 5, 200), 205);
  EXPECT_EQ(ValueY(100, 0, 100, 5, 200), 5);
  EXPECT_EQ(ValueY(50, 0, 100, 5, 200), 105);
  EXPECT_EQ(ValueY(-50, 0, 100, 5, 200), 205);
  EXPECT_EQ(ValueY(500, 0, 100, 5, 200), 5);
  EXPECT_EQ(ValueY(3, 3, 3, 5, 200), 5);
}

TEST(GridRows, HeightsCursorAndNeverFewerThanTwoRows) {
  TGridRows g = GridRows(269);
  ASSERT_EQ(g.heights.size(), 12u);
  EXPECT_EQ(g.heights[0], 30);
  for (int r = 1; r < 12; ++r) EXPECT_EQ(g.heights[r], (r >= 2 && r <= 5) ? 21 : 20) << r;
  EXPECT_EQ(g.cursor_row, 6);
  for (int h : {0, 10, 40, 51}) {
    TGridRows small = GridRows(h);
    EXPECT_GE(small.heights.size(), 2u) << h;
    EXPECT_EQ(small.cursor_row, 1);
  }
}

TEST(GridColumns, AtLeastOneColumnAndWidthsFillTheSpace) {
  for (int width : {-40, 0, 50, 100, 260, 777, 1900}) {
    TGridColumns c = GridColumns(width, 80);
    ASSERT_GE(c.widths.size(), 1u) << width;
    if (width >= 82) {
      int sum = 0;
      for (int w : c.widths) sum += w;
      EXPECT_LE(sum, width);
      EXPECT_GE(sum, width - 82);
    }
  }
}

TEST(QueryDataGroup, EightChannelsInFiveColumns) {
  TQueryDataGroup g;
  g.Build(8, 5);
  ASSERT_EQ(g.gGroupCount(), 2);
  EXPECT_EQ(g.GetChanCountOfGroup(0), 5);
  EXPECT_EQ(g.GetChanCountOfGroup(1), 3);
  g.SetCurGroup(1);
  EXPECT_EQ(g.GetAbsChanIndex(2), 8);  // third column of group 2: channel 8
  EXPECT_TRUE(g.IsChanalInCurGroup(7));
  g.SetCurGroup(5);  // not a group: kept
  EXPECT_EQ(g.gCurGroup(), 1);
  g.Build(8, 8);  // the current group no longer exists: the last one
  EXPECT_EQ(g.gCurGroup(), 0);
  g.Build(3, 0);  // no room: one column per group still
  EXPECT_EQ(g.gGroupCount(), 3);
}

TEST(GridFill, PausesEndsAndClicks) {
  // Cursor on cache row 10; a pause between cache rows 7 and 8 (the second and third above).
  Tarch_union_cash c = MakeCash(20, 1000, {7}, 10);
  std::vector<TGridRow> rows = FillGridRows(c, 12, 6);
  EXPECT_EQ(rows[6].cache_row, 10);
  EXPECT_EQ(rows[5].cache_row, 9);
  EXPECT_EQ(rows[4].cache_row, 8);
  EXPECT_EQ(rows[3].kind, gr_PAUSE);
  EXPECT_EQ(rows[2].cache_row, 7);
  EXPECT_EQ(rows[1].cache_row, 6);
  // Three data rows above the cursor: three cache rows back; a pause row means the row beyond.
  EXPECT_EQ(ClickedCacheRow(rows, 2, 6), 7);
  EXPECT_EQ(ClickedCacheRow(rows, 3, 6), 7);
  EXPECT_EQ(ClickedCacheRow(rows, 6, 6), -1);
  EXPECT_EQ(ClickedCacheRow(rows, 0, 6), -1);

  Tarch_union_cash at0 = MakeCash(20, 1000, {}, 0);
  rows = FillGridRows(at0, 12, 6);
  for (int g = 1; g < 6; ++g) EXPECT_EQ(rows[g].kind, gr_END) << g;
  EXPECT_EQ(ClickedCacheRow(rows, 2, 6), -1);
  EXPECT_EQ(rows[7].cache_row, 1);

  Tarch_union_cash empty;
  rows = FillGridRows(empty, 12, 6);
  for (int g = 1; g < 12; ++g) EXPECT_EQ(rows[g].kind, gr_EMPTY);
  rows = FillGridRows(c, 2, 1);
  EXPECT_EQ(rows[1].cache_row, 10);
}

TEST(FrameLayout, BarCentredDraggedAndKeptAsAShareOfTheHeight) {
  TFrameLayout l;
  TFrameRects r = l.Apply(1000, 600, true);
  EXPECT_EQ(r.mid.Top, 280);
  EXPECT_EQ(r.chart, CanvasRect::FromSize(250, 0, 750, 280));
  EXPECT_EQ(r.grid, (CanvasRect{250, 320, 1000, 600}));
  r = l.Apply(1000, 900, true);
  EXPECT_EQ(r.mid.Top, 423);
  EXPECT_TRUE(l.MoveBar(900 - 30 - 423, 900));
  r = l.Apply(1000, 900, true);
  EXPECT_EQ(r.mid.Top, 900 - 40 - 120);
  EXPECT_FALSE(l.MoveBar(-1000, 900));
  // Restore to a small window: the table keeps its 120 px; hidden side: full width.
  r = l.Apply(800, 300, false);
  EXPECT_LE(r.mid.Bottom, 300 - 120);
  EXPECT_EQ(r.chart.Left, 0);
  EXPECT_EQ(r.grid.Width(), 800);
  r = l.Apply(800, 100, false);  // smaller than bar and table: the bar at the top, not below
  EXPECT_EQ(r.mid.Top, 0);
}

TEST(PrintPage, AreasRowsAndLegendBlocks) {
  EXPECT_EQ(RowsPerPage(4000, 1, lg_None), 3400);
  EXPECT_EQ(RowsPerPage(4000, -10, lg_None), 34000);
  EXPECT_EQ(RowsPerPage(1000, 10, lg_Left), 1);  // never no row
  TPageAreas a = PageAreas(kPageWidth, kPageHeight, lg_Bottom, tl_TIME);
  EXPECT_EQ(a.legend, (CanvasRect{100, kPageHeight - 500, kPageWidth - 100, kPageHeight - 100}));
  EXPECT_EQ(a.time.Bottom, kPageHeight - 400 - 100);
  EXPECT_EQ(a.time.Height(), 350);
  EXPECT_EQ(a.trends.Top, 250);
  EXPECT_EQ(PageAreas(kPageWidth, kPageHeight, lg_Left, tl_DATE_TIME).chart.Left, 500);

  std::vector<TLegendBlock> b = LegendPageBlocks(5, kPageHeight);
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[4].rect.Left, 2100);  // third column
  EXPECT_GT(b[4].rect.Top, b[1].rect.Top);  // lower half
}

TEST(PrintPage, RowsPlacedAcrossPartsAndEveryPageHoldsARow) {
  Tarch_union_cash c = MakeCash(100, 1000, {49});
  // 10 % scale: one pixel every ten rows; the pause costs kPagePauseWidth.
  TPageCursor pc;
  pc.x = 100;
  pc.period = 1000;
  std::vector<TPagePoint> p = PlacePageRows(c, 0, pc, 100000, -10);
  ASSERT_EQ(p.size(), 100u);
  EXPECT_EQ(p[9].x, 100);
  EXPECT_EQ(p[10].x, 101);
  EXPECT_TRUE(p[50].pause);
  EXPECT_EQ(p[50].x, p[49].x + kPagePauseWidth);
  EXPECT_FALSE(pc.full);
  // The next part continues from the last point.
  std::vector<TPagePoint> q = PlacePageRows(c, 0, pc, 100000, -10);
  EXPECT_GE(q[0].x, p.back().x);
  // A page narrower than one step still takes its first row.
  TPageCursor narrow;
  narrow.x = 100;
  narrow.period = 1000;
  p = PlacePageRows(c, 0, narrow, 100, 1000);
  EXPECT_EQ(p.size(), 1u);
  EXPECT_TRUE(narrow.full);
}
