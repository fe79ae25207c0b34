#pragma once
// The tiling of the workspace's screens by panes, as plain records: the pane slots with their
// layout records, the layout pass that turns records into bounds, split, edge drag, undo of
// the last split. No widget involved; the pane screen mirrors the bounds onto its panes.
//
// Slot 0 is the solo pane (screen 0). Every pane keeps at least kMinPaneSize logical pixels in
// each direction: a split that would go below is refused and a drag is clamped.
#include <cstdint>
#include <optional>
#include <vector>

#include "config/PaneTypes.h"
#include "widgets/WidgetGeometry.h"

inline constexpr int kMinPaneSize = 50;

struct TTile {
  int32_t id = 0;
  int32_t screen = 0;
  TPosPanel pos;
  TMoveSide move;
  CanvasRect bounds;  // in workspace coordinates
};

enum TCutDirection : uint8_t { CUT_SIDE_BY_SIDE = 0, CUT_ONE_ABOVE_OTHER = 1 };

// One neighbour reference a split moved onto the new pane.
struct TMovedRef {
  int32_t slot;
  bool left;  // leftIndex when true, topIndex otherwise
  int32_t old_id;
};

struct TUndoCut {
  bool active = false;
  int32_t old_id = -1;  // slot of the pane that was split
  TPosPanel old_pos;
  TMoveSide old_move_side;
  int32_t old_width = 0, old_height = 0;
  int32_t new_id = -1;  // slot of the pane the split created
  std::vector<TMovedRef> moved;
};

class TPaneTiling {
 public:
  TPaneTiling();  // the solo pane in slot 0

  int SlotCount() const { return static_cast<int>(slots_.size()); }
  bool HasPane(int slot) const;
  const TTile& Tile(int slot) const { return *slots_[static_cast<std::size_t>(slot)]; }
  TTile& Tile(int slot) { return *slots_[static_cast<std::size_t>(slot)]; }
  // Slot of the pane with that id, or -1.
  int PaneIndexById(int32_t id) const;
  // Id for a pane appended now: one above the largest id held (1 for the first).
  int32_t NextId() const;

  int32_t CurrentScreen() const { return current_screen_; }
  void SetCurrentScreen(int32_t screen) { current_screen_ = screen; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height);

  // Appends a full-screen pane on `screen` (a new screen); drops the undo record.
  int AppendPane(int32_t screen);
  // Appends a pane with a stored record (from the settings file), its id as given; drops the
  // undo record.
  int AppendStored(const TTile& tile);
  // Frees the last slot when it is `slot`; drops the undo record.
  bool RemoveLast(int slot);
  // Compacts away every pane and empty slot of `screen` (removing a screen); drops the undo
  // record.
  void RemoveScreen(int32_t screen);
  // Clears `screen`: its first pane (in slot order) stays with the full-screen layout record
  // and no move flags; its other panes are removed and later slots move down. Drops the undo
  // record. Returns the removed slots (numbers before the removal, ascending).
  std::vector<int> ClearScreen(int32_t screen);
  void DropUndo() { undo_.active = false; }

  // Bounds for every pane of the current screen, placing each pane after its left and top
  // neighbours (and after a right or bottom neighbour whose position it reads).
  void Layout();
  // Splits the pane in `slot`; returns the new slot, or nullopt when refused (the solo screen,
  // no such pane, or a half below the minimum size).
  std::optional<int> Split(int slot, TCutDirection direction);
  // The user dragged an edge of `slot` to width x height: the shares follow, clamped so that
  // every pane of the screen keeps the minimum size; then layout.
  void EdgeDragged(int slot, int width, int height);
  // The largest and smallest width and height a drag of `slot` may give.
  void DragLimits(int slot, int& min_width, int& min_height, int& max_width, int& max_height);
  // Undo of the last split (design mode only); true when something was undone.
  bool UndoCut(bool design_mode);
  const TUndoCut& Undo() const { return undo_; }
  bool CanUndo() const { return undo_.active; }

  // The smallest pane of the current screen after a layout (width, height).
  int SmallestWidth() const;
  int SmallestHeight() const;

 private:
  const TTile* Neighbour(int32_t id) const;  // nullptr for -1 or an id without a pane
  std::vector<int> LayoutOrder() const;
  bool LayoutOnce(const std::vector<int>& order);
  bool AllAtLeastMinimum() const;
  // Largest (grow) or smallest share of `slot` on one axis that keeps every pane large enough.
  int32_t ClampPart(int slot, bool horizontal, int32_t wanted);

  std::vector<std::optional<TTile>> slots_;
  TUndoCut undo_;
  int32_t current_screen_ = 1;
  int width_ = 0, height_ = 0;
};
