/*
 * Sizes a panel in design mode by dragging its right or bottom edge. The panel passes its mouse
 * events to Press, Move and Release. Press hit-tests the edge bands and records the start point,
 * size and limits, and Move updates the cursor or the rubber band. Release resizes the panel to
 * DraggedSize's result and reports the size through OnDragEnded, while Cancel ends a drag with no
 * resize.
 */
#include "widgets/EdgeDrag.h"

#include <QRubberBand>
#include <QWidget>

#include <algorithm>

TSizeEdge EdgeAt(const TEdgeBands& bands, int width, int height, int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return SE_NONE;
  // Example: with width 200 and band 30, x from 170 to 199 is in the right band.
  const bool in_right = bands.right && x >= width - bands.band;
  const bool in_bottom = bands.bottom && y >= height - bands.band;
  if (in_right && in_bottom) return SE_BOTH;
  if (in_right) return SE_RIGHT;
  if (in_bottom) return SE_BOTTOM;
  return SE_NONE;
}

static int Clamp(int v, int lo, int hi) {
  // The lower bound is applied last, so it wins when min exceeds max.
  if (hi > 0) v = std::min(v, hi);
  return std::max(v, lo);
}

QSize DraggedSize(TSizeEdge edge, QSize start, int dx, int dy, QSize min, QSize max) {
  QSize s = start;
  if (edge == SE_RIGHT || edge == SE_BOTH) s.setWidth(Clamp(start.width() + dx, min.width(), max.width()));
  if (edge == SE_BOTTOM || edge == SE_BOTH)
    s.setHeight(Clamp(start.height() + dy, min.height(), max.height()));
  return s;
}

TEdgeDrag::TEdgeDrag(QWidget* panel) : panel_(panel) {}

// QPointer is null if the parent already destroyed the rubber band, and deleting null does
// nothing.
TEdgeDrag::~TEdgeDrag() { delete rubber_.data(); }

void TEdgeDrag::SetCursorFor(TSizeEdge edge) {
  // The cursor is only set when the edge changes.
  if (edge == cursor_edge_) return;
  cursor_edge_ = edge;
  switch (edge) {
    case SE_RIGHT: panel_->setCursor(Qt::SizeHorCursor); break;
    case SE_BOTTOM: panel_->setCursor(Qt::SizeVerCursor); break;
    case SE_BOTH: panel_->setCursor(Qt::SizeFDiagCursor); break;
    default: panel_->unsetCursor(); break;
  }
}

QSize TEdgeDrag::SizeAt(int x, int y) const {
  return DraggedSize(edge_, start_size_, x - start_x_, y - start_y_, drag_min_, drag_max_);
}

bool TEdgeDrag::Press(int x, int y) {
  if (!enabled) return false;
  const TSizeEdge edge = EdgeAt(bands, panel_->width(), panel_->height(), x, y);
  if (edge == SE_NONE) return false;
  edge_ = edge;
  start_x_ = x;
  start_y_ = y;
  start_size_ = panel_->size();
  drag_min_ = min_size;
  drag_max_ = max_size;
  // The limits are copied for each drag, so OnDragLimits can narrow them without changing min_size
  // or max_size.
  if (OnDragLimits) OnDragLimits(drag_min_, drag_max_);
  current_ = start_size_;
  panel_->raise();
  if (QWidget* parent = panel_->parentWidget()) {
    // The rubber band lives on the parent and is created once. A panel without a parent still
    // drags, but no band is shown.
    if (!rubber_) rubber_ = new QRubberBand(QRubberBand::Rectangle, parent);
    rubber_->setGeometry(QRect(panel_->pos(), current_));
    rubber_->show();
    rubber_->raise();
  }
  return true;
}

void TEdgeDrag::Move(int x, int y) {
  if (!Dragging()) {
    SetCursorFor(enabled ? EdgeAt(bands, panel_->width(), panel_->height(), x, y) : SE_NONE);
    return;
  }
  current_ = SizeAt(x, y);
  if (rubber_) rubber_->setGeometry(QRect(panel_->pos(), current_));
}

bool TEdgeDrag::Release(int x, int y) {
  if (!Dragging()) return false;
  current_ = SizeAt(x, y);
  // Dragging() is already false when the panel is resized and when OnDragEnded runs.
  edge_ = SE_NONE;
  if (rubber_) rubber_->hide();
  panel_->resize(current_);
  if (OnDragEnded) OnDragEnded(current_);
  return true;
}

void TEdgeDrag::Cancel() {
  edge_ = SE_NONE;
  if (rubber_) rubber_->hide();
  SetCursorFor(SE_NONE);
}

CanvasRect TEdgeDrag::RubberRect() const {
  if (!Dragging()) return CanvasRect{};
  return RectOfSize(panel_->x(), panel_->y(), current_.width(), current_.height());
}
