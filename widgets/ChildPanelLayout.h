#pragma once
// Where a pane puts its widgets: lamps along the bottom, then a grid of digit views or bar
// graphs above them, or one trend widget; and where its tool strip goes. Plain geometry.
#include <optional>
#include <vector>

#include "widgets/WidgetGeometry.h"

inline constexpr int kPaneCaptionHeight = 30;
inline constexpr int kLampHeight = 53;

struct TLampLayout {
  int rows = 0;
  int per_row = 0;
  int width = 0;
  int part = 0;  // height taken by the lamps (rows x 55 + 2), 0 without lamps
  std::vector<CanvasRect> lamps;
};

// n lamps in a width x height pane with a caption band of c. nullopt when no row count fits.
std::optional<TLampLayout> LampLayout(int width, int height, int c, int n);
// n digit views over the area above the lamps (a rows high), m the single view's margin.
std::optional<std::vector<CanvasRect>> DigitGrid(int width, int a, int c, int n, int m);
// n bar graphs over the same area.
std::optional<std::vector<CanvasRect>> BarGrid(int width, int a, int c, int n, int m);

enum TToolView { V_HORIZONTAL_LINE = 0, V_SQUARE = 1, V_VERTICAL_LINE = 2, V_IMPOSIBLE = 3 };

struct TToolArrangement {
  TToolView view;
  int width, height;                  // of the strip (for V_IMPOSIBLE: unchanged)
  std::vector<CanvasPoint> buttons;  // six button positions inside the strip
};
// The strip's arrangement for a pane of width x height.
TToolArrangement ToolArrangement(int width, int height);
// Top-left corner of a strip of that arrangement in the pane; `current` is where it is now.
CanvasPoint ToolPlacement(TToolView view, int strip_width, int strip_height, int width,
                          int height, CanvasPoint current);
