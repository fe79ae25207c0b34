#pragma once
// The trend colour table offered for trend lines and counters, and the twelve colours of the
// user interface theme.
#include <array>

#include "platform/gui/Canvas.h"

using platform::gui::TColor;

// Theme colours, filled once by the main window at start-up (FillThemeColors) before any
// screen is built; panels read them when they are created or painted.
inline constexpr int kThemeColorCount = 12;
extern std::array<TColor, kThemeColorCount> ThemeColors;
// The standard theme (entries 0 … 11).
std::array<TColor, kThemeColorCount> DefaultThemeColors();
void FillThemeColors();

class TColorMap {
 public:
  static constexpr int gCollectionSize = 48;

  TColor GetColorByIndex(int index) const;
  // The first index whose colour equals `color`, or 0.
  int GetIndexByColor(TColor color) const;
  // The grey at index mod 7 (0 for a negative index).
  TColor GetBWbyIndex(int index) const;
};
