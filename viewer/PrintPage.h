#pragma once
// Drawing of printed archive pages on one fixed logical page (A4 landscape at 600 dpi): the
// printer, a PDF file and the preview all draw through these routines, each with its painter's
// window set to the logical page, so sizes hold at any resolution.
#include <QPainter>
#include <QString>

#include <functional>
#include <string>

#include "viewer/ViewArch_Widget_panel.h"
#include "viewer/ViewerGeometry.h"

// The print data as the page draws it: the current part and a way to the next part.
struct TPrintSource {
  std::function<const Tarch_union_cash*()> cash;
  // Loads the next part of the print data into the cache; false when no rows are left.
  std::function<bool()> next;
};

struct TPrintContext {
  viewer::TModelSett sett;
  const TRevision_data* revision = nullptr;
  const TLineMap* lines = nullptr;
  QString serial;
  TColor grid_h = 0, grid_v = 0;
};

struct TPageResult {
  int next_row = -1;  // first row of the next page in the current part, -1 when the data ended
  int rows = 0;       // rows drawn
  int64_t last_ms = -1;  // time of the last row drawn, -1 when none
  QString first_time, last_time;
};

// Sets the painter's window to the logical page over the whole of `device_w` × `device_h`.
void SetLogicalPage(QPainter& p, int device_w, int device_h);
// Draws one trend page from `first_row` of the source's current part. `prev_ms` is the time of
// the last row of the page before (-1 for none): a pause from there starts this page with its band.
TPageResult DrawTrendPage(Canvas& c, const TPrintContext& ctx, TPrintSource& src, int first_row,
                          int64_t prev_ms = -1);
// Draws the separate legend page: one block per channel with number, name, unit, scale and line.
void DrawLegendPage(Canvas& c, const TPrintContext& ctx);
// Grid line colours of a grid line type (horizontal, vertical).
void GridLineColors(viewer::TGridLineType type, TColor& h, TColor& v);
