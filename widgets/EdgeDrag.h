#pragma once
// Design-mode sizing of a panel by its right and bottom edges: the hit test of the edge bands,
// the sizing cursor, a rubber band on the parent while the mouse is held, and "drag ended"
// with the new size on release. The panel feeds it from its mouse hooks.
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

#include "widgets/WidgetGeometry.h"

class QRubberBand;
class QWidget;

enum TSizeEdge : int { SE_NONE = 0, SE_RIGHT = 1, SE_BOTTOM = 2, SE_BOTH = 3 };

struct TEdgeBands {
  bool right = false;
  bool bottom = false;
  int band = 30;  // depth of a band in logical pixels
};

// Which edge a point of a width x height panel grabs; the corner where both bands meet grabs
// both edges.
TSizeEdge EdgeAt(const TEdgeBands& bands, int width, int height, int x, int y);

// The size a drag gives: the start size moved by (dx, dy) on the grabbed edges, kept within
// [min, max] (a max of 0 or less means no upper bound).
QSize DraggedSize(TSizeEdge edge, QSize start, int dx, int dy, QSize min, QSize max);

class TEdgeDrag {
 public:
  explicit TEdgeDrag(QWidget* panel);
  ~TEdgeDrag();
  TEdgeDrag(const TEdgeDrag&) = delete;
  TEdgeDrag& operator=(const TEdgeDrag&) = delete;

  TEdgeBands bands;
  bool enabled = false;  // design mode
  QSize min_size{50, 50};
  QSize max_size{0, 0};
  // Asked at the start of a drag for the limits of this drag (the tiling knows the neighbours).
  std::function<void(QSize& min, QSize& max)> OnDragLimits;
  // The drag ended; the panel has been resized to `size`.
  std::function<void(QSize size)> OnDragEnded;

  // A left press: true when it starts a drag (the caller then ignores the press).
  bool Press(int x, int y);
  // Any move: sets the sizing cursor over a band; while dragging moves the rubber band.
  void Move(int x, int y);
  // A release: true when it ended a drag.
  bool Release(int x, int y);
  void Cancel();

  bool Dragging() const { return edge_ != SE_NONE; }
  TSizeEdge Edge() const { return edge_; }
  // The rubber band in the parent's coordinates (empty when not dragging).
  CanvasRect RubberRect() const;

 private:
  QSize SizeAt(int x, int y) const;
  void SetCursorFor(TSizeEdge edge);

  QWidget* panel_;
  QPointer<QRubberBand> rubber_;
  TSizeEdge edge_ = SE_NONE;
  TSizeEdge cursor_edge_ = SE_NONE;
  int start_x_ = 0, start_y_ = 0;
  QSize start_size_;
  QSize drag_min_, drag_max_;
  QSize current_;
};
