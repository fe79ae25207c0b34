/*
 * Builds rectangles from a size and tests points against them, the border counting as outside.
 */
#include "helpers/Rect.h"

void RectFromSize(TRect& rect, int left, int top, int width, int height) {
  rect.Left = left;
  rect.Top = top;
  rect.Right = left + width;
  rect.Bottom = top + height;
}

bool PointInRect(const TRect& rect, int x, int y) {
  return rect.Left < x && x < rect.Right && rect.Top < y && y < rect.Bottom;
}
