/*
 * Edits a caller-owned TColorLineSett in place through a reference. It has two views: the base
 * view with a colour button, minus/plus width buttons and an optional visibility box, and a 4×6
 * colour grid. A left press changes the width or visibility at once; the release switches views,
 * picks a colour and reports through onNeedRepaint. Arrange places the buttons and switches to a
 * compact layout when the panel is under 200 pixels high.
 */
#include "widgets/TrendSettDlg.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

// Grid cell i paints and picks colour index i of this map.
TColorMap kColors;

void StyleWidthButton(TPaintButton& b, const QString& caption) {
  b.Style = psRaised;
  b.Color = ThemeColors[4];
  b.Font_size = 10;
  b.Caption = caption;
}

}  // namespace

TTrendSettDlg::TTrendSettDlg(QWidget* owner, TColorLineSett& settings, CanvasPoint position)
    : TTrendSettDlg(owner, true, settings, position) {}

TTrendSettDlg::TTrendSettDlg(QWidget* owner, bool with_box, TColorLineSett& settings,
                             CanvasPoint position)
    : TFocus_panel(owner), sett_(settings), with_box_(with_box) {
  gColor = ThemeColors[0];
  gBorder = QStringLiteral("1111");
  gBorderColor = platform::gui::kWhite;
  // The width is forced into 1..5 on entry, and the result is written back into the caller's
  // settings.
  sett_.width = std::clamp(sett_.width, kMinWidth, kMaxWidth);
  color_btn_.Style = psLowered;
  StyleWidthButton(down_btn_, QStringLiteral("-"));
  StyleWidthButton(up_btn_, QStringLiteral("+"));
  box_btn_.Style = psLowered;
  box_btn_.Color = ThemeColors[0];
  box_btn_.ChekStyle = true;
  box_btn_.CheckColor = platform::gui::kWhite;
  // The panel is 240×200 at `position`. Arrange is called directly so the buttons have bounds
  // right after construction.
  set_gPanelRect(RectOfSize(position.X, position.Y, 240, 200));
  Arrange();
}

void TTrendSettDlg::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  Arrange();
}

void TTrendSettDlg::Arrange() {
  color_btn_.SetBounds(5, 5, 25, 25);
  down_btn_.SetBounds(30, 100, 25, 25);
  up_btn_.SetBounds(185, 100, 25, 25);
  box_btn_.SetBounds(5, 170, 50, 25);
  // In the compact layout the box sits below the colour button (y 35) and both width buttons sit
  // on the top row. At width 240 the plus button lands at x 210.
  if (height() < 200) {
    box_btn_.SetBounds(5, color_btn_.Rect().Bottom + 5, 50, 25);
    down_btn_.SetBounds(150, 5, 25, 25);
    up_btn_.SetBounds(width() - 30, 5, 25, 25);
  }
}

int TTrendSettDlg::ColorIndexAt(int x, int y) const {
  // Cells fill the area inside a 5-pixel margin. At 240×200 a cell is 57×31, so point (120, 40)
  // gives column 2, row 1 and index 6.
  const int cell_w = (width() - 10) / kColorColumns;
  const int cell_h = (height() - 10) / kColorRows;
  if (cell_w <= 0 || cell_h <= 0) return -1;
  // Points left of or above the grid would divide to 0 and pick the first cell.
  if (x < 5 || y < 5) return -1;
  const int col = (x - 5) / cell_w;
  const int row = (y - 5) / cell_h;
  // The leftover strip from integer division, right of or below the grid, maps past the last
  // column or row and returns -1.
  if (col >= kColorColumns || row >= kColorRows) return -1;
  return row * kColorColumns + col;
}

void TTrendSettDlg::Changed() {
  if (onNeedRepaint) onNeedRepaint(this);
}

void TTrendSettDlg::LeftDown(int x, int y) {
  // Presses in the colour view do nothing; the pick happens on release.
  if (view_ != tsBASE) return;
  // The box is tested first. Visibility flips at the press, but it is reported only by a release
  // on the box.
  if (with_box_ && box_btn_.Hit(x, y)) {
    sett_.visible = !sett_.visible;
  } else if (up_btn_.Hit(x, y)) {
    up_btn_.Style = psLowered;
    // The width changes at the press; Changed follows in LeftUp.
    sett_.width = std::min(sett_.width + 1, kMaxWidth);
    width_pressed_ = true;
  } else if (down_btn_.Hit(x, y)) {
    down_btn_.Style = psLowered;
    sett_.width = std::max(sett_.width - 1, kMinWidth);
    width_pressed_ = true;
  }
  update();
}

void TTrendSettDlg::LeftUp(int x, int y) {
  // A release outside every cell leaves the grid open.
  if (view_ == tsCOLOR) {
    const int index = ColorIndexAt(x, y);
    if (index < 0) return;  // released outside the cells
    sett_.color = kColors.GetColorByIndex(index);
    view_ = tsBASE;
    update();
    Changed();
    return;
  }
  if (width_pressed_) {
    // The width changed at the press; it is reported wherever the button is released.
    width_pressed_ = false;
    up_btn_.Style = psRaised;
    down_btn_.Style = psRaised;
    update();
    Changed();
    return;
  }
  // If the press toggled the box and the release lands elsewhere, the toggle stays but is not
  // reported.
  if (with_box_ && box_btn_.Hit(x, y)) {
    update();
    Changed();
  } else if (color_btn_.Hit(x, y)) {
    view_ = tsCOLOR;
    update();
  }
}

void TTrendSettDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    LeftDown(p.x(), p.y());
  }
  // The base handler still runs, so its press bookkeeping and MouseDown are kept.
  TFocus_panel::mousePressEvent(event);
}

void TTrendSettDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    LeftUp(p.x(), p.y());
  }
  TFocus_panel::mouseReleaseEvent(event);
}

void TTrendSettDlg::PaintContent() {
  if (view_ == tsCOLOR) {
    PaintColors();
  } else {
    PaintSettings();
  }
}

void TTrendSettDlg::PaintSettings() {
  Canvas& c = canvas();
  // A copy is painted in the current colour, so the stored button keeps its own colour.
  TPaintButton color = color_btn_;
  color.Color = sett_.color;
  color.Paint(c);
  down_btn_.Paint(c);
  up_btn_.Paint(c);

  TTextOut text(c);
  text.Margins().SetEqualeMargin(0);
  c.SetFont(QStringLiteral("Tahoma"), 10, platform::gui::kWhite);
  c.SetBrushClear();
  const CanvasRect& cr = color.Rect();
  text.TextToCanvas(QStringLiteral("Цвет линии"),
                    CanvasRect{cr.Right + 5, cr.Top, width() - 5, cr.Top + 25}, taVerticalCenter,
                    taLeftJustify);
  const CanvasRect& dr = down_btn_.Rect();
  const CanvasRect& ur = up_btn_.Rect();
  // The title needs 30 pixels above the width buttons, so it is left out in the compact layout,
  // where they sit at y 5.
  if (dr.Top >= 30) {
    text.TextToCanvas(QStringLiteral("Толщина линии"),
                      CanvasRect{dr.Left, dr.Top - 30, ur.Right, dr.Top - 5}, taVerticalCenter,
                      taCenter);
  }
  // The sample line, as thick as the chosen width, between the two width buttons.
  const int mid = (dr.Top + dr.Bottom) / 2;
  c.SetBrush(sett_.color);
  // With dr 100..125, mid is 112; width 5 gives rows 110..115, and width 1 gives rows 112..113.
  c.FillRect(CanvasRect{dr.Right + 5, mid - sett_.width / 2, ur.Left - 5,
                        mid - sett_.width / 2 + sett_.width});
  if (with_box_) {
    TPaintButton box = box_btn_;
    // The copy's check mark follows the visibility setting.
    box.Cheked = sett_.visible;
    box.Paint(c);
    c.SetFont(QStringLiteral("Tahoma"), 10, platform::gui::kWhite);
    c.SetBrushClear();
    const CanvasRect& br = box.Rect();
    text.TextToCanvas(QStringLiteral(" - Скрыть / показать"),
                      CanvasRect{br.Right + 5, br.Top, width() - 5, br.Bottom}, taVerticalCenter,
                      taLeftJustify);
  }
  // The brush goes back to the panel colour after drawing.
  c.SetBrush(gColor);
}

void TTrendSettDlg::PaintColors() {
  Canvas& c = canvas();
  const int cell_w = (width() - 10) / kColorColumns;
  const int cell_h = (height() - 10) / kColorRows;
  for (int i = 0; i < kColorColumns * kColorRows; ++i) {
    const int left = 5 + (i % kColorColumns) * cell_w;
    const int top = 5 + (i / kColorColumns) * cell_h;
    // A 3-pixel gap in the background colour between neighbouring cells.
    c.SetBrush(kColors.GetColorByIndex(i));
    // Leaves 2 pixels at the left/top and 1 at the right/bottom of each cell.
    c.FillRect(CanvasRect{left + 2, top + 2, left + cell_w - 1, top + cell_h - 1});
  }
  c.SetBrush(gColor);
}
