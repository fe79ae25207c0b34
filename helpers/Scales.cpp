#include "helpers/Scales.h"

#include <climits>
#include <cmath>

// Computed in double precision, as the original's floating-point unit did with singles.

float RealMod(float k, float x) {
  if (k == 0) return 0.0f;
  double dk = k, dx = x;
  return static_cast<float>(dx - dk * std::trunc(dx / dk));
}

int RealDiv(float k, float x) {
  auto clamp_int = [](double v) {
    if (!(v == v)) return 0.0;
    return std::fmax(std::fmin(v, static_cast<double>(INT_MAX)), static_cast<double>(INT_MIN));
  };
  auto a = static_cast<int64_t>(clamp_int(std::trunc(10.0 * static_cast<double>(x))));
  auto b = static_cast<int64_t>(clamp_int(std::trunc(10.0 * static_cast<double>(k))));
  if (b == 0) return 0;
  return static_cast<int>(a / b);
}

float GetMinPoint(bool inverted, float k, float x) {
  float r = RealMod(k, x);
  if (r == 0 || k == 0) return x;
  double dk = k, dx = x, dr = r;
  double v;
  if (!inverted)
    v = x > 0 ? dx - dr : dx - dk - dr;
  else
    v = x > 0 ? dk + dx - dr : dx - dr;
  return static_cast<float>(v);
}

float GetMaxPoint(bool inverted, float k, float x) {
  float r = RealMod(k, x);
  if (r == 0 || k == 0) return x;
  double dk = k, dx = x, dr = r;
  double v;
  // Not inverted, x <= 0: x - r rounds up (x - k - r would round down: -3 with step 5 must
  // give 0, not -5, or a bar graph of -47 .. -3 loses its top).
  if (!inverted)
    v = x > 0 ? dx + dk - dr : dx - dr;
  else
    v = x > 0 ? dx - dr : dx - dk - dr;
  return static_cast<float>(v);
}

TEqualArr GetEqualSteps(int n) {
  TEqualArr steps{};
  if (n < 0) n = 0;
  int base = n / 10;
  int m = n % 10;
  steps.fill(static_cast<uint16_t>(base));
  static constexpr int kOrder[10] = {0, 9, 2, 7, 4, 5, 6, 3, 8, 1};
  for (int i = 0; i < m; ++i) steps[kOrder[i]] = static_cast<uint16_t>(steps[kOrder[i]] + 1);
  return steps;
}
