#pragma once
// Geometry of the trend widget: layout of strip, counters, scale and data field; the percent
// scale's divisions and ticks; pen positions and marker stacking; the bars of the discrete
// history. Plain arithmetic that the painting code and the tests share.
#include <cstdint>
#include <span>
#include <vector>

#include "widgets/WidgetGeometry.h"

inline constexpr int kMaxTrends = 8;
inline constexpr int kMaxDiscretePens = 12;
inline constexpr int kChartScaleHeight = 70;
inline constexpr int kDiscretePenWidth = 20;
inline constexpr int kMarkerWidth = 20;
inline constexpr int kMarkerHeight = 35;

enum TChartOrientation { CH_VERTICAL = 0, CH_HORIZONTAL = 1 };
enum TChartDCPosition { CH_DC_RIGHT = 0, CH_DC_BOTTOM = 1, CH_DC_TOP = 2 };

struct TChartLayout {
  CanvasRect discrete;  // the discrete strip
  CanvasRect counters;  // the counter column or band (empty without trends)
  CanvasRect scale;
  CanvasRect data;
  int rows = 1;  // counter rows of a band
  std::vector<CanvasRect> counter_rects;
};

// Layout of a trend widget W × H with n trends and d discrete pens.
TChartLayout ChartLayout(int width, int height, int trends, int discrete_pens,
                         TChartDCPosition position);

// Position (0 … 1) of a value on a scale: (v − min) / (max − min) clamped; equal or
// non-finite ends give 0. The caller handles NaN values.
double ScalePosition(double value, double scale_min, double scale_max);

struct TPercentDivisions {
  double step = 5;    // percent per division
  int divisions = 20;
  int division_px = 0;
};
// Step doubles from 5 % while divisions stand closer than `min_px`; one division at least.
TPercentDivisions PercentDivisions(int scale_size, int min_px = 50);

struct TScaleTick {
  int x = 0;
  int length = 8;
};
// Ticks of the tick groups c = 0 … divisions + 1 that fall inside the scale.
std::vector<TScaleTick> PercentTicks(int scale_size, const TPercentDivisions& d);

// Marker x of a pen on a scale starting at `scale_left`.
int MarkerX(int scale_size, double position, int scale_left);
// Stacking levels: a pen within 8 pixels of the first pen of an earlier group joins that group
// one level higher. Pens with `stacked[i]` false get level 0 and join no group.
std::vector<int> MarkerLevels(std::span<const int> xs, const std::vector<bool>& stacked);
// Left edge of a 20-pixel marker at x, kept inside the scale.
int MarkerLeft(int x, int scale_left, int scale_right);
// Left edges of the markers: a pen that stacks on an earlier group gets its own box beside
// the group's first (toward the side with room), its pointer still aimed at its own x, so
// that every marker shows its number.
std::vector<int> MarkerLefts(std::span<const int> xs, const std::vector<bool>& stacked,
                             int scale_left, int scale_right);

// Pixel spans of one unbroken run of a trend line whose points lie on consecutive rows: each
// row covers its point and half of the horizontal step to each neighbour, so the run is a
// connected line; rows with equal spans merge into one rectangle. Appends to `out`.
void TrendRunRects(std::span<const CanvasPoint> run, int pen_width, std::vector<CanvasRect>& out);

// One bar of a discrete pen's history, in rows from the top of the history area.
struct TDiscreteBar {
  int first_row = 0;
  int rows = 0;
  int x_offset = 0;  // from the pen's left edge
  int width = 0;
  bool operator==(const TDiscreteBar&) const = default;
};
// Bars of a history given newest first (bytes read by DiscreteState), at most max_rows.
std::vector<TDiscreteBar> DiscreteBars(std::span<const uint8_t> newest_first, int max_rows);
