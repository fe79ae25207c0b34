#pragma once
// Integer rectangles of the painted panels.

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
void RectFromSize(TRect& rect, int left, int top, int width, int height);
// True strictly inside: the border is outside.
bool PointInRect(const TRect& rect, int x, int y);
