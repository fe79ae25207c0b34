#pragma once
// The bar graph's scale: ends rounded outward to a step that suits the numbers, marks at least
// a minimum spacing apart, bar heights and label texts. Plain arithmetic, no drawing.
#include <QString>

#include <vector>

struct TDiagramScale {
  bool inverted = false;  // scale_min >= scale_max
  double step = 0.5;      // step between marks
  double rounded_min = 0;
  double rounded_max = 100;
  double range = 100;  // |rounded_max - rounded_min|
  int marks = 1;
};

// The step for the size of the numbers: 0.5, 5, 50, … by the larger magnitude of the ends.
double MagnitudeStep(double scale_min, double scale_max);
// x rounded down / up to a multiple of k.
double RoundDownToStep(double k, double x);
double RoundUpToStep(double k, double x);

// Scale for the given ends and scale height in pixels. Never fewer than one mark.
TDiagramScale ComputeDiagramScale(double scale_min, double scale_max, int scale_height,
                                  int min_mark_spacing = 30);

struct TDiagramMark {
  int height = 0;  // pixels above the scale bottom
  double value = 0;
};
std::vector<TDiagramMark> DiagramMarks(const TDiagramScale& s, int scale_height);

// The value limited to the rounded scale.
double LimitToScale(const TDiagramScale& s, double value);
// Bar height in pixels for a value already limited to the scale (0 for a zero range).
int DiagramBarHeight(const TDiagramScale& s, double limited, int scale_height);

// Decimal places of a step or label value (0 … 6).
int ScaleDecimals(double v);
// A scale label: at least the step's decimal places, system decimal separator.
QString ScaleLabel(double v, double step);
