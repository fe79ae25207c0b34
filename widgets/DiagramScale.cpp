/*
 * Turns the requested scale ends into a TDiagramScale. Ends are sanitised, a step is picked from
 * their magnitude, and each end is rounded outward to that step or a finer one. The step is then
 * doubled until the marks stand far enough apart. DiagramMarks, DiagramBarHeight and LimitToScale
 * read that scale to place marks and bars as percentages of the scale height, and ScaleLabel
 * formats the mark values.
 */
#include "widgets/DiagramScale.h"

#include <algorithm>
#include <cmath>

#include "platform/SystemSettings.h"
#include "widgets/WidgetGeometry.h"

namespace {

// Ends beyond this are treated as this: the scale arithmetic stays finite.
constexpr double kLargestEnd = 1e15;

double Sane(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kLargestEnd, kLargestEnd);
}

double Remainder(double k, double x) {
  const double r = x - k * std::trunc(x / k);
  // A remainder smaller than a billionth of the step counts as zero, so x is kept as it is.
  return std::fabs(r) < 1e-9 * k ? 0.0 : r;
}

// Rounds with `k`, dividing the step by ten while the result lies more than 10 % of the
// range away from x.
double RoundEnd(double k, double x, double range, bool down) {
  const double base = range == 0 ? 1.0 : range;
  double rounded = x;
  for (int i = 0; i < 12; ++i, k /= 10) {
    rounded = down ? RoundDownToStep(k, x) : RoundUpToStep(k, x);
    // Example: lo 3, range 247, step 50. Rounding down gives 0, which is off by 1.2 % of the
    // range, so the first step is kept.
    if (std::trunc(std::fabs(rounded - x) / base * 100) <= 10) break;
  }
  return rounded;
}

int MarkCount(double range, double k) {
  const double whole_steps = std::trunc(10 * range);
  const double step_tenths = std::trunc(10 * k);
  if (step_tenths <= 0) return 1;
  // Tenths are compared, so steps below 0.1 give one mark. For example, range 250 and step 50 give
  // 2500 / 500 = 5 marks.
  return static_cast<int>(std::min(whole_steps / step_tenths, 1e6));
}

int Percent(const TDiagramScale& s, double v) {
  if (s.range == 0) return 0;
  return RoundHalfEven((s.inverted ? s.rounded_min - v : v - s.rounded_min) / s.range * 100);
}

}  // namespace

double MagnitudeStep(double scale_min, double scale_max) {
  const double c = std::nearbyint(std::max(std::fabs(Sane(scale_min)), std::fabs(Sane(scale_max))));
  double k = 0.5;
  // Example: ends 3 and 250 give c = 250, which is past 10 and past 100, so k = 0.5 × 100 = 50.
  for (double limit = 10; c > limit && limit < 1e9; limit *= 10) k *= 10;
  return k;
}

double RoundDownToStep(double k, double x) {
  const double r = Remainder(k, x);
  if (r == 0) return x;
  // At or below zero, r is negative or zero, so x − k − r moves away from zero. With k 5 and x −7,
  // r is −2 and the result is −10.
  return x > 0 ? x - r : x - k - r;
}

double RoundUpToStep(double k, double x) {
  const double r = Remainder(k, x);
  if (r == 0) return x;
  return x > 0 ? x + k - r : x - r;
}

TDiagramScale ComputeDiagramScale(double scale_min, double scale_max, int scale_height,
                                  int min_mark_spacing) {
  TDiagramScale s;
  const double lo = Sane(scale_min);
  const double hi = Sane(scale_max);
  s.inverted = lo >= hi;
  const double k = MagnitudeStep(lo, hi);
  const double range = std::fabs(hi - lo);
  // An inverted scale rounds its minimum up and its maximum down.
  s.rounded_min = RoundEnd(k, lo, range, !s.inverted);
  s.rounded_max = RoundEnd(k, hi, range, s.inverted);
  s.range = std::fabs(s.rounded_max - s.rounded_min);
  s.step = k;
  s.marks = std::max(1, MarkCount(s.range, s.step));
  // Fewer marks while they stand closer than the minimum spacing; one mark at the least.
  while (s.marks > 1 && RoundHalfEven(static_cast<double>(scale_height) / s.marks) < min_mark_spacing) {
    s.step *= 2;
    s.marks = std::max(1, MarkCount(s.range, s.step));
  }
  return s;
}

std::vector<TDiagramMark> DiagramMarks(const TDiagramScale& s, int scale_height) {
  std::vector<TDiagramMark> marks;
  const double m = RoundDownToStep(s.step, s.rounded_min);
  // Counting starts one step beyond the rounded-down minimum. Marks whose percent falls outside 0
  // … 100 are dropped.
  for (int c = 1; c <= s.marks; ++c) {
    const double v = s.inverted ? m - c * s.step : m + c * s.step;
    const int p = Percent(s, v);
    if (p < 0 || p > 100) continue;
    marks.push_back({RoundHalfEven(scale_height * p / 100.0), v});
  }
  return marks;
}

double LimitToScale(const TDiagramScale& s, double value) {
  const double lo = std::min(s.rounded_min, s.rounded_max);
  const double hi = std::max(s.rounded_min, s.rounded_max);
  return std::clamp(value, lo, hi);
}

int DiagramBarHeight(const TDiagramScale& s, double limited, int scale_height) {
  return RoundHalfEven(Percent(s, limited) * scale_height / 100.0);
}

int ScaleDecimals(double v) {
  v = std::fabs(v);
  for (int d = 0; d < 6; ++d) {
    const double scaled = v * std::pow(10.0, d);
    // Example: 0.25 needs d = 2, where 25 is whole within the tolerance.
    if (std::fabs(scaled - std::nearbyint(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
  }
  return 6;
}

QString ScaleLabel(double v, double step) {
  const int decimals = std::max(ScaleDecimals(step), ScaleDecimals(v));
  QString text = QString::number(v, 'f', decimals);
  // Drops the sign from a label such as -0.00 that reads as zero.
  if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0) text.remove(0, 1);
  return text.replace(QLatin1Char('.'), QLatin1Char(platform::DecimalSeparator()));
}
