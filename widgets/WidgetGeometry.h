#pragma once
// Small geometry shared by the hand-drawn widgets: rounding as the widgets' layout rules ask
// (nearest, halves to even) and rectangles in logical pixels.
#include <cmath>

#include "platform/gui/Canvas.h"

using platform::gui::CanvasPoint;
using platform::gui::CanvasRect;

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4); non-finite values give 0.
inline int RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::nearbyint(v));
}

inline CanvasRect RectOfSize(int left, int top, int width, int height) {
  return CanvasRect::FromSize(left, top, width, height);
}

// `r` shrunk by the given amounts on each side (an outline's width, say).
inline CanvasRect InsetRect(const CanvasRect& r, int left, int top, int right, int bottom) {
  return {r.Left + left, r.Top + top, r.Right - right, r.Bottom - bottom};
}
