/*
 * Keeps the pane slots of every screen as plain tile records and turns them into bounds. Each tile
 * names its left, top, right and bottom neighbours by pane id and holds its width and height as
 * percents of the workspace. Layout orders the current screen's tiles so that each reads only
 * settled neighbours, then derives bounds from those references. Split, EdgeDragged and DragLimits
 * change the records, call Layout and test the result against kMinPaneSize. Split fills the single
 * undo record that UndoCut replays, and every other call that adds or removes slots drops that
 * record, since it names slots by number.
 */
#include "workspace/PaneTiling.h"

#include <algorithm>

// Slot 0 stays for the tiling's whole life: RemoveLast refuses it and RemoveScreen and ClearScreen
// keep it, so the solo pane keeps id 0 and screen 0.
TPaneTiling::TPaneTiling() {
  TTile solo;
  solo.id = 0;
  solo.screen = 0;
  slots_.emplace_back(solo);
}

bool TPaneTiling::HasPane(int slot) const {
  return slot >= 0 && slot < SlotCount() && slots_[static_cast<std::size_t>(slot)].has_value();
}

int TPaneTiling::PaneIndexById(int32_t id) const {
  for (int s = 0; s < SlotCount(); ++s)
    if (HasPane(s) && Tile(s).id == id) return s;
  return -1;
}

int32_t TPaneTiling::NextId() const {
  // Panes are appended with rising ids, so the pane of the last slot holds the largest; the
  // largest of all is taken so that ids stay unique whatever was loaded.
  int32_t id = 0;
  for (int s = 0; s < SlotCount(); ++s)
    if (HasPane(s)) id = std::max(id, Tile(s).id);
  return id + 1;
}

void TPaneTiling::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

int TPaneTiling::AppendPane(int32_t screen) {
  TTile tile;
  tile.id = NextId();
  tile.screen = screen;
  return AppendStored(tile);
}

int TPaneTiling::AppendStored(const TTile& tile) {
  // Appending moves the last slot, and UndoCut pops only a split's new slot that is still last, so
  // a kept record would restore the split pane while its new pane stayed.
  undo_.active = false;
  slots_.emplace_back(tile);
  return SlotCount() - 1;
}

bool TPaneTiling::RemoveLast(int slot) {
  if (slot != SlotCount() - 1 || slot == 0) return false;
  undo_.active = false;
  slots_.pop_back();
  return true;
}

void TPaneTiling::RemoveScreen(int32_t screen) {
  if (screen == 0) return;
  undo_.active = false;
  std::vector<std::optional<TTile>> kept;
  for (std::size_t s = 0; s < slots_.size(); ++s)
    if (s == 0 || (slots_[s] && slots_[s]->screen != screen)) kept.push_back(slots_[s]);
  slots_ = std::move(kept);
}

std::vector<int> TPaneTiling::ClearScreen(int32_t screen) {
  std::vector<int> removed;
  if (screen == 0) return removed;
  undo_.active = false;
  std::vector<std::optional<TTile>> kept;
  bool first = true;
  // Example: slots 0 solo, 1, 3 and 4 on screen 1, 2 on screen 2; ClearScreen(1) keeps 0, 1
  // (reset) and 2 and returns {3, 4}. Unlike RemoveScreen, empty slots are kept.
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    std::optional<TTile>& slot = slots_[s];
    if (s == 0 || !slot || slot->screen != screen) {
      kept.push_back(std::move(slot));
    } else if (first) {
      first = false;
      slot->pos = TPosPanel{};
      slot->move = TMoveSide{};
      kept.push_back(std::move(slot));
    } else {
      removed.push_back(static_cast<int>(s));
    }
  }
  slots_ = std::move(kept);
  return removed;
}

const TTile* TPaneTiling::Neighbour(int32_t id) const {
  if (id < 0) return nullptr;
  const int s = PaneIndexById(id);
  // A reference to a pane of another screen counts as no neighbour, so layout treats that edge as
  // the workspace border.
  if (s < 0 || Tile(s).screen != current_screen_) return nullptr;
  return &Tile(s);
}

std::vector<int> TPaneTiling::LayoutOrder() const {
  // A pane reads its left and top neighbours, and a right or bottom neighbour whose own left
  // or top is not this pane: those come first. Slot order decides among the rest; a cycle
  // (never made by split and drag) falls back to slot order.
  std::vector<int> pending;
  for (int s = 0; s < SlotCount(); ++s)
    if (HasPane(s) && Tile(s).screen == current_screen_) pending.push_back(s);
  std::vector<int> order;
  std::vector<bool> placed(static_cast<std::size_t>(SlotCount()), false);
  auto ready = [&](int s) {
    const TTile& t = Tile(s);
    auto done = [&](const TTile* n) {
      return n == nullptr || n == &t || placed[static_cast<std::size_t>(PaneIndexById(n->id))];
    };
    // A right neighbour whose left is this pane is not read, because this pane uses its own share
    // there, so it need not come first; the same holds below.
    const TTile* r = Neighbour(t.pos.rightIndex);
    const TTile* b = Neighbour(t.pos.bottomIndex);
    return done(Neighbour(t.pos.leftIndex)) && done(Neighbour(t.pos.topIndex)) &&
           (r == nullptr || r->pos.leftIndex == t.id || done(r)) &&
           (b == nullptr || b->pos.topIndex == t.id || done(b));
  };
  while (!pending.empty()) {
    auto it = std::find_if(pending.begin(), pending.end(), ready);
    if (it == pending.end()) it = pending.begin();
    placed[static_cast<std::size_t>(*it)] = true;
    order.push_back(*it);
    pending.erase(it);
  }
  return order;
}

bool TPaneTiling::LayoutOnce(const std::vector<int>& order) {
  bool changed = false;
  for (int s : order) {
    TTile& t = Tile(s);
    const TTile* l = Neighbour(t.pos.leftIndex);
    const TTile* tp = Neighbour(t.pos.topIndex);
    const TTile* r = Neighbour(t.pos.rightIndex);
    const TTile* b = Neighbour(t.pos.bottomIndex);
    const int left = l ? l->bounds.Right : 0;
    const int top = tp ? tp->bounds.Bottom : 0;
    int width, height;
    // The share is used only when the right neighbour hangs off this pane: widthPart 25 of a
    // 1000-wide workspace gives 250. Otherwise the pane reaches to where its right neighbour
    // starts, or to the workspace edge when there is none.
    if (!r)
      width = width_ - left;
    else if (r->pos.leftIndex == t.id)
      width = RoundHalfEven(t.pos.widthPart * static_cast<double>(width_) / 100.0);
    else
      width = r->bounds.Left - left;
    if (!b)
      height = height_ - top;
    else if (b->pos.topIndex == t.id)
      height = RoundHalfEven(t.pos.heightPart * static_cast<double>(height_) / 100.0);
    else
      height = b->bounds.Top - top;
    const CanvasRect bounds = RectOfSize(left, top, width, height);
    if (!(bounds == t.bounds)) {
      t.bounds = bounds;
      changed = true;
    }
  }
  return changed;
}

void TPaneTiling::Layout() {
  // With just the solo slot and one more, the slot numbered like the current screen gets the whole
  // area and no neighbour record is read.
  if (SlotCount() == 2) {
    if (HasPane(current_screen_) && (current_screen_ == 0 || current_screen_ == 1))
      Tile(current_screen_).bounds = RectOfSize(0, 0, width_, height_);
    return;
  }
  const std::vector<int> order = LayoutOrder();
  // The order puts every neighbour first, so one pass settles; a second pass only runs for a
  // record set with a cycle, and stops when nothing moves.
  for (int pass = 0; pass <= static_cast<int>(order.size()); ++pass)
    if (!LayoutOnce(order)) break;
}

bool TPaneTiling::AllAtLeastMinimum() const {
  for (int s = 0; s < SlotCount(); ++s) {
    if (!HasPane(s) || Tile(s).screen != current_screen_) continue;
    if (Tile(s).bounds.Width() < kMinPaneSize || Tile(s).bounds.Height() < kMinPaneSize)
      return false;
  }
  return true;
}

int TPaneTiling::SmallestWidth() const {
  int w = width_;
  for (int s = 0; s < SlotCount(); ++s)
    if (HasPane(s) && Tile(s).screen == current_screen_) w = std::min(w, Tile(s).bounds.Width());
  return w;
}

int TPaneTiling::SmallestHeight() const {
  int h = height_;
  for (int s = 0; s < SlotCount(); ++s)
    if (HasPane(s) && Tile(s).screen == current_screen_) h = std::min(h, Tile(s).bounds.Height());
  return h;
}

std::optional<int> TPaneTiling::Split(int slot, TCutDirection direction) {
  if (!HasPane(slot) || Tile(slot).screen == 0) return std::nullopt;
  {
    const TTile& p = Tile(slot);
    const bool side = direction == CUT_SIDE_BY_SIDE;
    // Both halves are tested before anything changes: a 90-pixel-wide pane gives 45, below 50, and
    // is refused, as is a share of 1, whose half is 0.
    const int half = (side ? p.bounds.Width() : p.bounds.Height()) / 2;
    const int32_t part = (side ? p.pos.widthPart : p.pos.heightPart) / 2;
    if (half < kMinPaneSize || part < 1) return std::nullopt;
  }
  // Kept so that a split refused after layout can put the earlier undo record back.
  const TUndoCut previous = undo_;
  const int32_t new_id = NextId();
  slots_.emplace_back(TTile{});
  const int n_slot = SlotCount() - 1;
  // The references are taken only after emplace_back, which may reallocate slots_ and move every
  // tile.
  TTile& p = Tile(slot);
  TTile& n = Tile(n_slot);
  undo_ = TUndoCut{true,          slot, p.pos, p.move, p.bounds.Width(), p.bounds.Height(),
                   n_slot,        {}};
  n.id = new_id;
  n.screen = p.screen;
  n.move.sLeft = true;
  const TPosPanel old = p.pos;
  const CanvasRect pb = p.bounds;
  const TTile* b = nullptr;
  if (direction == CUT_SIDE_BY_SIDE) {
    // Example: a 301-wide pane becomes two 150-wide panes at Left and Left+150; the odd pixel
    // stays uncovered until a layout recomputes from the shares.
    const int w = pb.Width() / 2;
    p.bounds = RectOfSize(pb.Left, pb.Top, w, pb.Height());
    p.move.sRight = true;
    if ((b = Neighbour(old.bottomIndex))) p.move.sBottom = w >= b->bounds.Width();
    p.pos.rightIndex = n.id;
    // Both panes take half the old share: 50 gives 25 and 25, and 51 also gives 25 and 25.
    p.pos.widthPart = old.widthPart / 2;
    n.pos = TPosPanel{p.id, old.topIndex, old.bottomIndex, old.rightIndex, p.pos.widthPart,
                      old.heightPart};
    n.bounds = RectOfSize(pb.Left + w, pb.Top, w, pb.Height());
  } else {
    const int h = pb.Height() / 2;
    p.bounds = RectOfSize(pb.Left, pb.Top, pb.Width(), h);
    p.move.sBottom = true;
    const TTile* r = Neighbour(old.rightIndex);
    if (r) p.move.sRight = h >= r->bounds.Height();
    p.pos.bottomIndex = n.id;
    p.pos.heightPart = old.heightPart / 2;
    n.pos = TPosPanel{old.leftIndex, p.id, old.bottomIndex, old.rightIndex, old.widthPart,
                      p.pos.heightPart};
    n.move.sTop = true;
    n.bounds = RectOfSize(pb.Left, pb.Top + h, pb.Width(), h);
  }
  // Panes that had the split pane as their left (or top) neighbour now have the new pane.
  for (int s = 0; s < SlotCount(); ++s) {
    if (s == n_slot || s == slot || !HasPane(s) || Tile(s).screen != n.screen) continue;
    TPosPanel& pos = Tile(s).pos;
    int32_t& ref = direction == CUT_SIDE_BY_SIDE ? pos.leftIndex : pos.topIndex;
    if (ref != p.id) continue;
    // Each rewired reference is stored with its old id, so UndoCut can point it back at the split
    // pane.
    undo_.moved.push_back({s, direction == CUT_SIDE_BY_SIDE, ref});
    ref = n.id;
  }
  // A pane split on another screen is neither laid out nor size-checked here; its halves keep the
  // bounds set above.
  if (n.screen == current_screen_) {
    Layout();
    const TTile& lp = Tile(slot);
    const TTile& ln = Tile(n_slot);
    if (std::min({lp.bounds.Width(), lp.bounds.Height(), ln.bounds.Width(), ln.bounds.Height()}) <
        kMinPaneSize) {
      UndoCut(true);
      undo_ = previous;
      return std::nullopt;
    }
  }
  return n_slot;
}

bool TPaneTiling::UndoCut(bool design_mode) {
  // Outside design mode the record is dropped, so a split can no longer be undone after design
  // mode was left.
  if (!design_mode || !undo_.active) {
    undo_.active = false;
    return false;
  }
  if (undo_.new_id == SlotCount() - 1 && undo_.new_id > 0) slots_.pop_back();
  bool done = false;
  if (HasPane(undo_.old_id)) {
    TTile& p = Tile(undo_.old_id);
    p.pos = undo_.old_pos;
    p.move = undo_.old_move_side;
    // The split pane keeps its top-left corner and gets its old size back; Layout then recomputes
    // from the restored shares.
    p.bounds = RectOfSize(p.bounds.Left, p.bounds.Top, undo_.old_width, undo_.old_height);
    for (const TMovedRef& m : undo_.moved) {
      if (!HasPane(m.slot)) continue;
      (m.left ? Tile(m.slot).pos.leftIndex : Tile(m.slot).pos.topIndex) = m.old_id;
    }
    done = true;
  }
  undo_.active = false;
  if (done) Layout();
  return done;
}

int32_t TPaneTiling::ClampPart(int slot, bool horizontal, int32_t wanted) {
  int32_t& part = horizontal ? Tile(slot).pos.widthPart : Tile(slot).pos.heightPart;
  const int32_t old = part;
  wanted = std::clamp(wanted, 1, 100);
  // Walks from the wanted share back toward the current one and takes the first that keeps every
  // pane of the screen at kMinPaneSize or more; if none does, the share stays. Example: share 50,
  // wanted 80, panes fit up to 70: tries 80, 79 and on, stopping at 70.
  const int step = wanted > old ? -1 : 1;
  int32_t chosen = old;
  for (int32_t p = wanted; p != old; p += step) {
    part = p;
    Layout();
    if (AllAtLeastMinimum()) {
      chosen = p;
      break;
    }
  }
  part = chosen;
  Layout();
  return chosen;
}

void TPaneTiling::EdgeDragged(int slot, int width, int height) {
  if (!HasPane(slot) || width_ <= 0 || height_ <= 0) return;
  // Pixels become a percent of the workspace: a 300-wide drag on a 1000-wide workspace asks for
  // share 30, which ClampPart then limits.
  ClampPart(slot, true, RoundHalfEven(width * 100.0 / width_));
  ClampPart(slot, false, RoundHalfEven(height * 100.0 / height_));
}

void TPaneTiling::DragLimits(int slot, int& min_width, int& min_height, int& max_width,
                             int& max_height) {
  if (!HasPane(slot) || Tile(slot).screen != current_screen_) return;
  Layout();
  const CanvasRect start = Tile(slot).bounds;
  // Tries every share from 1 to 100 and widens the range by the pane's size for each share that
  // keeps every pane large enough; starting from the current size keeps it inside the range, and
  // the share and layout are restored afterwards.
  auto scan = [&](bool horizontal, int& lo, int& hi) {
    int32_t& part = horizontal ? Tile(slot).pos.widthPart : Tile(slot).pos.heightPart;
    const int32_t old = part;
    lo = hi = horizontal ? start.Width() : start.Height();
    for (int32_t p = 1; p <= 100; ++p) {
      part = p;
      Layout();
      if (!AllAtLeastMinimum()) continue;
      const int size = horizontal ? Tile(slot).bounds.Width() : Tile(slot).bounds.Height();
      lo = std::min(lo, size);
      hi = std::max(hi, size);
    }
    part = old;
    Layout();
  };
  scan(true, min_width, max_width);
  scan(false, min_height, max_height);
}
