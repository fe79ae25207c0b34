/*
 * Holds the fixed 24-entry trend colour table and the theme colours, with lookups from index to
 * colour, colour to index and index to grey. ThemeColors starts with the default theme at static
 * initialisation, and FillThemeColors resets it to those same defaults.
 */
#include "widgets/ColorCollections.h"

using platform::gui::HexColor;

namespace {

constexpr std::array<TColor, 24> kTrendColors = {
    HexColor(0xE74C3C), HexColor(0x99FF77), HexColor(0x2980B9), HexColor(0xD200FF),
    HexColor(0xFF9900), HexColor(0x00BFFF), HexColor(0x9370DB), HexColor(0xCCFF33),
    HexColor(0x90EE90), HexColor(0x00F0F0), HexColor(0xEE7AE9), HexColor(0xEEC900),
    HexColor(0x458B00), HexColor(0xBCD2EE), HexColor(0xF4A460), HexColor(0xE6E6FA),
    HexColor(0x6B8E23), HexColor(0x6495ED), HexColor(0xCD5C5C), HexColor(0xB5B5B5),
    HexColor(0xCC3333), HexColor(0x66CC00), HexColor(0xFF6600), HexColor(0xFFFFFF)};

}  // namespace

std::array<TColor, kThemeColorCount> DefaultThemeColors() {
  return {HexColor(0x2C3E50), HexColor(0xFFFFFF), HexColor(0xFFFFFF), HexColor(0x000000),
          HexColor(0xBDC3C7), HexColor(0x95A5A6), HexColor(0xE74C3C), HexColor(0xE1E1E1),
          HexColor(0x2980B9), HexColor(0xFFFFFF), HexColor(0x2980B9), HexColor(0xFFFFFF)};
}

// Panels created before the main window fills the theme still get sensible colours.
std::array<TColor, kThemeColorCount> ThemeColors = DefaultThemeColors();

void FillThemeColors() { ThemeColors = DefaultThemeColors(); }

TColor TColorMap::GetColorByIndex(int index) const {
  if (index < 0 || index >= gCollectionSize) return kTrendColors[0];
  // Indices 24 to 47 repeat the table, so index 30 gives entry 6.
  return kTrendColors[static_cast<std::size_t>(index % 24)];
}

int TColorMap::GetIndexByColor(TColor color) const {
  for (int i = 0; i < gCollectionSize; ++i) {
    // Because indices from 24 up repeat earlier colours, a found index is always below 24.
    if (GetColorByIndex(i) == color) return i;
  }
  return 0;
}

TColor TColorMap::GetBWbyIndex(int index) const {
  // Greys step by 30 from 0 to 180. Index 9 gives 9 mod 7 = 2, so the level is 60.
  const int level = index < 0 ? 0 : 30 * (index % 7);
  return platform::gui::RGBColor(level, level, level);
}
