#pragma once
// Plain records a pane carries for the tiling of its screen and for the settings file.
#include <cstdint>

enum TWidgetType : uint8_t { V_DIGITAL = 0, V_BAR = 1, V_CHART = 2 };
enum TViewColorRegim : uint8_t { R_PAIR_COLOR = 0, R_MULTI_COLOR = 1 };

// Both records have no padding of their own; the settings record places them unaligned.
// Which edges of a pane the user may drag in design mode (the pane uses sBottom and sRight).
struct TMoveSide {
  bool sLeft = false;
  bool sTop = false;
  bool sBottom = false;
  bool sRight = false;
  bool operator==(const TMoveSide&) const = default;
};

// Neighbours (pane ids, -1 = the workspace edge) and size shares (percent of the workspace).
struct TPosPanel {
  int32_t leftIndex = -1;
  int32_t topIndex = -1;
  int32_t bottomIndex = -1;
  int32_t rightIndex = -1;
  int32_t widthPart = 100;
  int32_t heightPart = 100;
  bool operator==(const TPosPanel&) const = default;
};
static_assert(sizeof(TMoveSide) == 4);
static_assert(sizeof(TPosPanel) == 24);
