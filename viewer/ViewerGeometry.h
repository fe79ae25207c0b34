#pragma once
// The arithmetic of the archive viewer, apart from any painting: where the cache rows of the
// chart stand, the scale steps, the rows, columns and channel groups of the table, the frame's
// layout and the areas and rows of a printed page. The panels paint what these classes say.
#include <cstdint>
#include <string>
#include <vector>

#include "archive_db/arch_db_query_exec.h"
#include "platform/gui/Canvas.h"

namespace viewer {

using platform::gui::CanvasRect;

// A cache cell that holds no value: a line where the channel has none (-9999999), a missing
// sample (NaN) or the loggers' "no value" marker (-1000000000). Every painter asks this one test.
bool IsNoValue(double v);

// Time of cache row `row` in milliseconds.
int64_t RowMs(const Tarch_union_cash& c, int row);
// A pause lies between rows a and a + 1: more than the main period between them.
bool PauseAfter(const Tarch_union_cash& c, int a);

// --- Chart walk -------------------------------------------------------------------------------

inline constexpr int kPauseWidth = 25;  // a pause band on screen
inline constexpr int kMaxRightRows = 10000;

struct TWalkPoint {
  int row = 0;
  int x = 0;
  bool pause = false;  // a pause lies between this row and the one before it (toward the cursor)
};

// Where the cache rows around the cursor stand on the chart. Every painter of the chart (lines,
// bands, labels) and the click all read this one walk: they cannot drift apart.
struct TChartWalk {
  int cursor_row = -1;
  int cursor_x = 0;
  std::vector<TWalkPoint> left;   // from the cursor outward
  std::vector<TWalkPoint> right;  // from the cursor outward
  bool left_used_up = false;      // the cache ended before the left edge of the area
  bool right_used_up = false;
};

// Walks from the cursor row at cursor_x: `step` pixels per row, kPauseWidth across a pause;
// points stay strictly inside (lo, hi). An empty cache gives no cursor row.
TChartWalk WalkChart(const Tarch_union_cash& c, int cursor_x, int step, int lo, int hi);
// The row whose point is nearest to x (the cursor row when the walk holds no other).
int RowAtX(const TChartWalk& w, int x);
// Rows a shift moves: half (main) or a quarter (sub) of the rows drawn on that side, rounded.
int ShiftAmount(int drawn, bool main_shift);
// The cursor row after a shift of `amount` rows, kept within the cache.
int ShiftedCursor(int cursor, int rec_count, int amount, bool backward);

// --- Scale ------------------------------------------------------------------------------------

struct TScale {
  bool inverse = false;
  double new_min = 0, new_max = 100, range = 100, step = 5;
  int count = 0;
  // Value and fraction of the range of step i (0 … count).
  double Value(int i) const { return inverse ? new_min - i * step : new_min + i * step; }
  double Fraction(int i) const { return range > 0 ? i * step / range : 0; }
};
// Rounded scale ends and label step of lo..hi over `height` pixels, labels at least
// `min_label_px` apart. `print` uses the page's step for ranges of 11 to 100 (10, not 5).
TScale ComputeScale(double lo, double hi, int height, int min_label_px, bool print);

// y of a value in a channel's range within [top, top + height]: below the range at the bottom,
// above it (or an empty range) at the top.
int ValueY(double v, double lo, double hi, int top, int height);

// --- Table ------------------------------------------------------------------------------------

struct TGridRows {
  std::vector<int> heights;  // row 0 is the caption row
  int cursor_row = 1;
};
// Rows of a table `grid_height` pixels high: never fewer than two (caption and one row).
TGridRows GridRows(int grid_height);

struct TGridColumns {
  std::vector<int> widths;  // one per channel column that fits, at least one
};
TGridColumns GridColumns(int width_for_values, int column_width);

// The split of the cache's channels into groups of at most `max_per_group` columns.
class TQueryDataGroup {
 public:
  void Build(int chan_count, int max_per_group);
  int gGroupCount() const { return static_cast<int>(FDataGroup.size()); }
  int gCurGroup() const { return FcurGroup; }
  // Accepts 0 … group count - 1.
  void SetCurGroup(int group);
  int gCurGroupChanCount() const { return GetChanCountOfGroup(FcurGroup); }
  // Position (1-based) in the cache of the channel at `column` (0-based) of the current group.
  int GetAbsChanIndex(int column) const;
  const std::vector<int>& GetArrOfGroup(int group) const;
  int GetChanCountOfGroup(int group) const;
  bool IsChanalInCurGroup(int position) const;

 private:
  std::vector<std::vector<int>> FDataGroup;
  int FChanCount = 0;
  int FmaxChaninGroup = 1;
  int FcurGroup = 0;
};

enum TGridRowKind { gr_CAPTION, gr_DATA, gr_PAUSE, gr_END, gr_EMPTY };
struct TGridRow {
  TGridRowKind kind = gr_EMPTY;
  int cache_row = -1;
};
// What each table row shows: the cursor row at `cursor_grid_row`, earlier rows above and later
// rows below, pause rows between rows a pause separates, end rows where the cache is used up.
// An empty cache gives empty rows.
std::vector<TGridRow> FillGridRows(const Tarch_union_cash& c, int row_count, int cursor_grid_row);
// The cache row a click on table row `grid_row` moves the cursor to, or -1 (caption, cursor,
// end rows; a pause row stands for its neighbour farther from the cursor).
int ClickedCacheRow(const std::vector<TGridRow>& rows, int grid_row, int cursor_grid_row);

// --- Frame ------------------------------------------------------------------------------------

inline constexpr int kMidHeight = 40;
inline constexpr int kMinTableHeight = 120;
inline constexpr int kSideWidth = 250;

struct TFrameRects {
  CanvasRect side, chart, mid, grid, print;
};
// The navigation bar's place: a position and its share of the height, kept on every layout.
class TFrameLayout {
 public:
  int PositionOfMid = -100;  // <= 0: centre it
  int PartOfMid = 50;        // per cent of the frame height
  TFrameRects Apply(int width, int height, bool side_shown);
  // A drag of the bar ended `new_top` pixels below its top.
  bool MoveBar(int new_top, int height);
  void StorePart(int height);

 private:
  int last_height_ = -1;
};

// --- Printed page -----------------------------------------------------------------------------

enum TTimeLabelFormat { tl_TIME, tl_TIME_MS, tl_DATE_TIME };
enum TGridLineType { ln_light, ln_mid, ln_dark };
enum TLegendType { lg_None, lg_Bottom, lg_Left, lg_Page };

struct TModelSett {
  int32_t scale = 1;  // pixels per row when positive, rows per pixel when negative
  TTimeLabelFormat time_format = tl_TIME;
  TGridLineType grid_line = ln_mid;
  TLegendType legent = lg_None;
  std::string caption;
};

// One logical page: A4 landscape at 600 dots per inch, whatever the printer's resolution.
inline constexpr int kPageWidth = 7016;
inline constexpr int kPageHeight = 4961;
inline constexpr int kPageScaleWidth = 400;
inline constexpr int kPagePauseWidth = 100;
inline constexpr int kPageTimeWidth = 150;

struct TPageAreas {
  CanvasRect chart, trends, time, legend;
  int scale_h = 0;
  int RowsRight() const { return trends.Right - kPageScaleWidth - 10; }
};
TPageAreas PageAreas(int pw, int ph, TLegendType legend, TTimeLabelFormat tf);
// Rows a page holds at `scale` (never fewer than one).
int RowsPerPage(int pw, int scale, TLegendType legend);

struct TPagePoint {
  int row = 0;
  int x = 0;
  bool pause = false;  // a pause lies before this row
};
// Where the rows of a page have got to, carried from one part of the print data to the next.
struct TPageCursor {
  int x = 0;             // x of the last row placed
  int counter = 0;       // rows since the last pixel step (negative scales)
  int64_t prev_ms = -1;  // time of the last row placed, -1 before the first
  int64_t period = 0;    // main period of the data (ms)
  bool full = false;     // the page is full: the next row starts the next page
};
// Places print rows from `first_row` on: the first row of a page at the cursor's x, then `scale`
// pixels per row (one pixel every |scale| rows when negative) and kPagePauseWidth across a pause,
// until x passes `right`. A page always holds its first row, so printing every page ends.
std::vector<TPagePoint> PlacePageRows(const Tarch_union_cash& c, int first_row, TPageCursor& pc,
                                      int right, int scale);

struct TLegendBlock {
  CanvasRect rect;
  int channel = 0;
};
// Blocks of the separate legend page: two per column, lower half first.
std::vector<TLegendBlock> LegendPageBlocks(int channels, int ph);

}  // namespace viewer
