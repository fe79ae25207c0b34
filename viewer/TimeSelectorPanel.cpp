/*
 * Keeps three int16 values, hours, minutes and seconds, and steps them by clicks. The grid has
 * three columns 40 px wide from x = 5 and three bands 30 px high. Band 0 holds the up arrow, band
 * 1 the value and band 2 the down arrow. ClickAt and HoverAt map a point to a column and band with
 * the same arithmetic, and PaintContent draws the values and the lit cell from that state. gTime
 * joins the values into seconds since midnight.
 */
#include "viewer/TimeSelectorPanel.h"

#include <QString>

#include "platform/DateTime.h"
#include "widgets/SmallControls.h"

TTimeSelector::TTimeSelector(QWidget* owner, const Tarch_time& start) : TFocus_panel(owner) {
  FCMap = {ThemeColors[4],  ThemeColors[10],       platform::gui::kBlack, ThemeColors[7],
           ThemeColors[10], platform::gui::kBlack, ThemeColors[6]};
  gColor = FCMap.common_color;
  resize(kWidth, kHeight);
  SetSecondOfDay(start.sec_t);
}

TTimeSelector::TTimeSelector(QWidget* owner, double date_time)
    : TTimeSelector(owner, Tarch_time{0, 0}) {
  // The delegated constructor starts at zero; this then takes the second of day of the converted
  // date.
  SetSecondOfDay(SecondsOfDateTime(date_time));
}

void TTimeSelector::SetSecondOfDay(int64_t second) {
  // Example: 45296 gives 12 h, 34 min and 56 s.
  const int64_t s = platform::SecondOfDay(second);
  FHours = static_cast<int16_t>(s / 3600);
  FMinutes = static_cast<int16_t>(s / 60 % 60);
  FSec = static_cast<int16_t>(s % 60);
}

int16_t& TTimeSelector::Value(int column) {
  // Any column other than 0 or 1 selects the seconds.
  return column == 0 ? FHours : column == 1 ? FMinutes : FSec;
}

CanvasRect TTimeSelector::ValueCell(int column) {
  return CanvasRect::FromSize(5 + 40 * column, 30, 40, 30);
}

void TTimeSelector::ClickAt(int x, int y) {
  // Example: x = 90, y = 70 gives column 2, band 2, so the seconds step down. Points with x ≥ 125
  // or y ≥ 90 fall in column or band 3 and are ignored.
  if (x < 5 || y < 0) return;
  const int column = (x - 5) / 40;
  const int band = y / 30;
  if (column > 2 || band > 2) return;
  int16_t& v = Value(column);
  const int16_t top = FCycleSize[static_cast<std::size_t>(column)];
  // Values wrap: the top value plus one gives 0, and 0 minus one gives the top (23 for hours, 59
  // otherwise). The middle band sets a nonzero value to 0, and sets 0 to 12 for hours or 30 for
  // the others.
  if (band == 0)
    v = v >= top ? 0 : static_cast<int16_t>(v + 1);
  else if (band == 2)
    v = v <= 0 ? top : static_cast<int16_t>(v - 1);
  else
    v = v != 0 ? 0 : static_cast<int16_t>(column == 0 ? 12 : 30);
  update();
}

void TTimeSelector::HoverAt(int x, int y) {
  int column = x < 5 ? -1 : (x - 5) / 40;
  int band = y < 0 ? -1 : y / 30;
  // Any point outside the grid clears both indexes to -1. The repaint below happens only when the
  // lit cell changes.
  if (column > 2 || band > 2 || column < 0 || band < 0) column = band = -1;
  if (column == Active_part_H && band == Active_part_V) return;
  Active_part_H = column;
  Active_part_V = band;
  update();
}

void TTimeSelector::MouseDown(TMouseButton button, int x, int y) {
  if (button == mbLeft) ClickAt(x, y);
}

void TTimeSelector::MouseMove(int x, int y, bool) { HoverAt(x, y); }

void TTimeSelector::leaveEvent(QEvent* event) {
  // Clears the highlight so that the next paint shows nothing lit.
  Active_part_H = Active_part_V = -1;
  TFocus_panel::leaveEvent(event);
}

void TTimeSelector::PaintContent() {
  Canvas& c = canvas();
  // The corners outside the rounded outline show the parent's colour.
  const auto* parent = dynamic_cast<const TWidget_panel*>(parentWidget());
  // Falls back to the wheel's own colour when the parent is not a TWidget_panel.
  c.SetBrush(parent != nullptr ? parent->gColor : FCMap.common_color);
  c.FillRect(CanvasRect::FromSize(0, 0, width(), height()));
  c.SetBrush(gColor);
  c.SetPen(FCMap.main_lines);
  c.RoundRect(CanvasRect::FromSize(0, 0, width(), height()), 30);
  c.SetPen(FCMap.main_lines, 2);
  c.Line(5, 30, 125, 30);
  c.Line(5, 60, 125, 60);
  TTextOut text(c, 14);
  for (int i = 0; i < 3; ++i) {
    const CanvasRect cell = ValueCell(i);
    if (i == Active_part_H) {
      c.SetBrush(FCMap.active_value);
      // The fill is inset by one pixel so the separator lines at y 30 and 60 stay visible.
      c.FillRect({cell.Left, cell.Top + 1, cell.Right, cell.Bottom - 1});
    }
    // Two digits with zero padding: 5 is shown as "05".
    text.TextToCanvas(QStringLiteral("%1").arg(Value(i), 2, 10, QLatin1Char('0')), cell);
    for (int band : {0, 2}) {
      // An arrow is lit only when both its column and its band are the hovered ones.
      const bool lit = i == Active_part_H && band == Active_part_V;
      c.SetPen(lit ? FCMap.active_lines : FCMap.controls_line);
      c.SetBrush(lit ? FCMap.active_control : FCMap.controls_color);
      const int x = 5 + 40 * i;
      if (band == 0) {
        const CanvasPoint up[] = {{x, 25}, {x + 20, 5}, {x + 40, 25}};
        c.Polygon(up);
      } else {
        const CanvasPoint down[] = {{x, 65}, {x + 20, 85}, {x + 40, 65}};
        c.Polygon(down);
      }
    }
  }
}
