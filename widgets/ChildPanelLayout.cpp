/*
 * Computes pane geometry from sizes and counts alone. LampLayout places lamps from the bottom edge
 * upward and reports their height in part. DigitGrid and BarGrid fill the height above the lamps,
 * which they take as a, below a caption band of c. ToolArrangement and ToolPlacement size the tool
 * strip and put it in the pane. A std::nullopt result means the count does not fit, while an empty
 * result means there is nothing to place.
 */
#include "widgets/ChildPanelLayout.h"

#include <algorithm>

namespace {

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// Largest row count r <= n with unit * r + 5 * (r + 1) <= space (the gap is `gap`).
int RowLimit(int n, int unit, int gap, int space) {
  int limit = 0;
  for (int r = 1; r <= n; ++r)
    if (unit * r + gap * (r + 1) <= space) limit = r;
  return limit;
}

// No view, or one view within the margin below the caption.
std::optional<std::vector<CanvasRect>> SingleCell(int width, int a, int c, int n, int m) {
  std::vector<CanvasRect> cells;
  // A count of zero or less gives an empty vector rather than nullopt, so a caller can tell
  // nothing to place from no room.
  if (n <= 0) return cells;
  if (width - 2 * m <= 0 || a - 2 * m <= 0) return std::nullopt;
  cells.push_back(RectOfSize(m, c + m, width - 2 * m, a - 2 * m));
  return cells;
}

}  // namespace

std::optional<TLampLayout> LampLayout(int width, int height, int c, int n) {
  TLampLayout l;
  if (n <= 0) return l;
  if (n == 1) {
    l.rows = 1;
    l.per_row = 1;
    l.width = width - 10;
  } else {
    // Row counts are tried from one upward, and the fewest rows that leave 50 pixels per lamp plus
    // 4 win; for example 7 lamps in width 300: one row needs 354, two rows of 4 need 204, so rows
    // is 2, per_row 4 and width (300 - 10) / 4 = 72.
    const int limit = RowLimit(n, kLampHeight, 2, height - c);
    int rows = 0;
    for (int r = 1; r <= limit && rows == 0; ++r)
      if (width >= 50 * CeilDiv(n, r) + 4) rows = r;
    if (rows == 0) return std::nullopt;
    l.rows = rows;
    l.per_row = CeilDiv(n, rows);
    l.width = (width - 10) / l.per_row;
  }
  l.width = std::min(l.width, 120);
  if (l.rows * 55 + 2 > height || l.width <= 0) return std::nullopt;
  for (int i = 0; i < n; ++i) {
    const int row = i / l.per_row;
    const int k = i % l.per_row;
    l.lamps.push_back(
        RectOfSize(5 + k * l.width, height - l.rows * 55 + row * kLampHeight, l.width, kLampHeight));
  }
  l.part = l.rows * 55 + 2;
  return l;
}

std::optional<std::vector<CanvasRect>> DigitGrid(int width, int a, int c, int n, int m) {
  if (n <= 1) return SingleCell(width, a, c, n, m);
  std::vector<CanvasRect> cells;
  const int limit = RowLimit(n, 40, 5, a);
  if (limit == 0) return std::nullopt;
  int best_rows = 0, best_cols = 0, best_w = 0, best_h = 0;
  long best_area = -1;
  // Row counts are tried from one upward, and the loop stops at the first drop in usable area; a
  // tie still moves on to more rows. For example width 400, a 200, 4 views: 1 row gives 93 x 62
  // (area 5766), 2 rows give 192 x 92 (area 184 x 92 = 16928), and 3 rows give an area of 7200, so
  // the result is a 2 x 2 grid of 192 x 92 cells.
  for (int rows = 1; rows <= limit; ++rows) {
    const int cols = CeilDiv(n, rows);
    const int cw = (width - 5 * (cols + 1)) / cols;
    int ch = (a - 5 * (rows + 1)) / rows;
    if (ch * 3 > cw * 2) ch = RoundHalfEven(cw * 2.0 / 3.0);
    // Width counts only up to twice the height, so a cell wider than 2:1 gains nothing from the
    // extra width.
    const long area = static_cast<long>(std::min(cw, 2 * ch)) * ch;
    if (area < best_area) break;
    best_area = area;
    best_rows = rows;
    best_cols = cols;
    best_w = cw;
    best_h = ch;
  }
  if (best_rows == 0 || best_w <= 0 || best_h <= 0) return std::nullopt;
  for (int k = 0; k < n; ++k) {
    const int col = k % best_cols;
    const int row = k / best_cols;
    cells.push_back(RectOfSize(5 + col * (best_w + 5), c + 5 + row * (best_h + 5), best_w, best_h));
  }
  return cells;
}

std::optional<std::vector<CanvasRect>> BarGrid(int width, int a, int c, int n, int m) {
  if (n <= 1) return SingleCell(width, a, c, n, m);
  std::vector<CanvasRect> cells;
  const int limit = RowLimit(n, 100, 5, a);
  if (limit == 0) return std::nullopt;
  int rows = limit;
  // The fewest rows that give each column at least 100 pixels are taken, else the row limit. For
  // example width 250, 5 bars, a 400: the limit is 3, one and two rows give 48 and 80, three rows
  // give 2 columns of 120, and the height is (400 - 10) / 3 - 3 - 5 = 122.
  for (int r = 1; r <= limit; ++r) {
    if ((width - 10) / CeilDiv(n, r) >= 100) {
      rows = r;
      break;
    }
  }
  const int cols = CeilDiv(n, rows);
  const int w = (width - 10) / cols;
  const int h = (a - 10) / rows - rows - 5;
  if (w <= 0 || h <= 0) return std::nullopt;
  for (int k = 0; k < n; ++k) {
    const int col = k % cols;
    const int row = k / cols;
    cells.push_back(RectOfSize(5 + col * w, c + 5 + row * (h + 5), w, h));
  }
  return cells;
}

TToolArrangement ToolArrangement(int width, int height) {
  const int steps[] = {5, 45, 85, 135, 175, 215};
  TToolArrangement a{V_IMPOSIBLE, 0, 0, {}};
  // The horizontal line wins when both lines fit. A pane too small for the 125 x 85 square keeps
  // V_IMPOSIBLE with zero sizes and no buttons.
  if (width > 255 && height > 45) {
    a = {V_HORIZONTAL_LINE, 255, 45, {}};
    for (int s : steps) a.buttons.push_back({s, 5});
  } else if (width > 45 && height > 255) {
    a = {V_VERTICAL_LINE, 45, 255, {}};
    for (int s : steps) a.buttons.push_back({5, s});
  } else if (width < 126 || height < 86) {
    a.view = V_IMPOSIBLE;
  } else {
    a = {V_SQUARE, 125, 85, {{5, 5}, {45, 5}, {85, 5}, {5, 45}, {45, 45}, {85, 45}}};
  }
  return a;
}

CanvasPoint ToolPlacement(TToolView view, int strip_width, int strip_height, int width,
                          int height, CanvasPoint current) {
  // The horizontal strip is centred 50 pixels above the bottom, the vertical strip is centred on
  // the left edge, and the square sits in the bottom-left corner; V_IMPOSIBLE returns current, so
  // the strip stays where it is.
  switch (view) {
    case V_HORIZONTAL_LINE: return {width / 2 - strip_width / 2, height - 50};
    case V_VERTICAL_LINE: return {0, height / 2 - strip_height / 2};
    case V_SQUARE: return {0, height - strip_height};
    default: return current;
  }
}
