// Tiling of a screen by panes: layout pass, split, edge drag, undo, limits.
#include <gtest/gtest.h>

#include <vector>

#include "workspace/PaneTiling.h"

namespace {

// Every pixel of the workspace is covered by exactly one pane of the current screen.
::testing::AssertionResult Tiles(const TPaneTiling& t) {
  // Counts how many current-screen panes cover each pixel; 1000 by 600 gives 600000 counters. It
  // fails on a pane that lies outside the workspace or is empty, and on any pixel not covered
  // exactly once.
  std::vector<int> cover(static_cast<std::size_t>(t.Width() * t.Height()), 0);
  for (int s = 0; s < t.SlotCount(); ++s) {
    // Panes of other screens, including the solo pane on screen 0, are skipped.
    if (!t.HasPane(s) || t.Tile(s).screen != t.CurrentScreen()) continue;
    const CanvasRect& b = t.Tile(s).bounds;
    if (b.Left < 0 || b.Top < 0 || b.Right > t.Width() || b.Bottom > t.Height() ||
        b.Width() <= 0 || b.Height() <= 0)
      return ::testing::AssertionFailure() << "pane in slot " << s << " lies outside";
    // Bounds are half-open: Right and Bottom are the first column and row past the pane.
    for (int y = b.Top; y < b.Bottom; ++y)
      for (int x = b.Left; x < b.Right; ++x) ++cover[static_cast<std::size_t>(y * t.Width() + x)];
  }
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x)
      if (cover[static_cast<std::size_t>(y * t.Width() + x)] != 1)
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << " covered "
               << cover[static_cast<std::size_t>(y * t.Width() + x)] << " times";
  return ::testing::AssertionSuccess();
}

// A workspace-sized screen with one full pane on screen 1.
struct Screen : ::testing::Test {
  // SetUp appends screen 1's pane, makes that screen current and lays it out, so first starts
  // covering 1000 by 600.
  TPaneTiling t;
  int first = 0;
  void SetUp() override {
    t.SetSize(1000, 600);
    first = t.AppendPane(1);
    t.SetCurrentScreen(1);
    t.Layout();
  }
  CanvasRect B(int slot) const { return t.Tile(slot).bounds; }
};

TEST_F(Screen, SplitSideBySideThenWorkspaceResize) {
  // Split returns the new pane's slot, or nothing when it refuses. The old pane keeps the left
  // half, with a width share of 50.
  const auto n = t.Split(first, CUT_SIDE_BY_SIDE);
  ASSERT_TRUE(n);
  EXPECT_EQ(B(first), RectOfSize(0, 0, 500, 600));
  EXPECT_EQ(B(*n), RectOfSize(500, 0, 500, 600));
  EXPECT_EQ(t.Tile(first).pos.widthPart, 50);
  EXPECT_EQ(t.Tile(first).pos.rightIndex, t.Tile(*n).id);
  // The new pane's only neighbour is the old pane on its left; it takes a 50 % width share and the
  // full height.
  EXPECT_EQ(t.Tile(*n).pos, (TPosPanel{t.Tile(first).id, -1, -1, -1, 50, 100}));
  EXPECT_TRUE(t.Tile(first).move.sRight);
  EXPECT_TRUE(t.Tile(*n).move.sLeft);
  // Layout rescales by the stored shares: 50 % of 800 is 400.
  t.SetSize(800, 600);
  t.Layout();
  EXPECT_EQ(B(first).Width(), 400);
  EXPECT_EQ(B(*n), RectOfSize(400, 0, 400, 600));
  EXPECT_TRUE(Tiles(t));
}

TEST_F(Screen, SplittingTheLeftPaneMovesTheRightPanesNeighbour) {
  const int right = *t.Split(first, CUT_SIDE_BY_SIDE);
  // Splitting first again puts the middle pane into first's right half (250 pixels) and moves the
  // right pane's left reference onto it.
  const int middle = *t.Split(first, CUT_SIDE_BY_SIDE);
  EXPECT_EQ(t.Tile(right).pos.leftIndex, t.Tile(middle).id);
  // The right pane's left neighbour lies in a later slot: it is still placed after it.
  EXPECT_EQ(B(first), RectOfSize(0, 0, 250, 600));
  EXPECT_EQ(B(middle), RectOfSize(250, 0, 250, 600));
  EXPECT_EQ(B(right), RectOfSize(500, 0, 500, 600));
  EXPECT_TRUE(Tiles(t));
  // One pass in slot order would read the middle pane's old right edge (500) here.
  t.SetSize(800, 600);
  t.Layout();
  // At 800 pixels: first is 200, middle 200 and right 400. This holds because the middle pane is
  // placed before the right pane.
  EXPECT_EQ(B(middle), RectOfSize(200, 0, 200, 600));
  EXPECT_EQ(B(right), RectOfSize(400, 0, 400, 600));
  EXPECT_TRUE(Tiles(t));
}

TEST_F(Screen, UndoRestoresTheSplitPaneAndTheReferencesItMoved) {
  const int right = *t.Split(first, CUT_SIDE_BY_SIDE);
  const int below = *t.Split(right, CUT_ONE_ABOVE_OTHER);
  const int before = t.SlotCount();
  const CanvasRect first_before = B(first);
  // Splitting the left pane moves the left references of both right panes onto the new pane.
  ASSERT_TRUE(t.Split(first, CUT_SIDE_BY_SIDE));
  // The undo record lists both references the split moved, so undo can point them back at first.
  EXPECT_EQ(t.Undo().moved.size(), 2u);
  EXPECT_TRUE(t.UndoCut(true));
  EXPECT_EQ(t.SlotCount(), before);
  EXPECT_EQ(t.Tile(right).pos.leftIndex, t.Tile(first).id);
  EXPECT_EQ(t.Tile(below).pos.leftIndex, t.Tile(first).id);
  EXPECT_EQ(B(first), first_before);
  EXPECT_EQ(B(right), RectOfSize(500, 0, 500, 300));
  EXPECT_EQ(B(below), RectOfSize(500, 300, 500, 300));
  EXPECT_TRUE(Tiles(t));
  // The undo record is dropped once used.
  EXPECT_FALSE(t.UndoCut(true)) << "a second undo does nothing";
  EXPECT_EQ(t.SlotCount(), before);
}

TEST_F(Screen, UndoOutsideDesignModeOrAfterOtherChangesDoesNothing) {
  ASSERT_TRUE(t.Split(first, CUT_SIDE_BY_SIDE));
  // Undo outside design mode is refused and also drops the record.
  EXPECT_FALSE(t.UndoCut(false));
  EXPECT_FALSE(t.CanUndo());
  EXPECT_EQ(t.SlotCount(), 3);

  ASSERT_TRUE(t.Split(first, CUT_ONE_ABOVE_OTHER));
  // Adding a pane for another screen drops the undo record, so the earlier split can no longer be
  // undone.
  t.AppendPane(2);  // a new screen
  EXPECT_FALSE(t.CanUndo());
  EXPECT_FALSE(t.UndoCut(true));
  EXPECT_EQ(t.SlotCount(), 5);

  ASSERT_TRUE(t.Split(first, CUT_ONE_ABOVE_OTHER));
  // Removing a screen likewise leaves nothing to undo, and the current screen still tiles.
  t.RemoveScreen(2);  // the screen dialog removed a screen
  EXPECT_FALSE(t.UndoCut(true));
  EXPECT_TRUE(Tiles(t));
}

TEST_F(Screen, SplitsStopBeforeAPaneGoesBelowTheMinimum) {
  // 600 / 2^3 = 75 and then 37: the fourth split of the same column is refused.
  int slot = first;
  int done = 0;
  for (int i = 0; i < 6; ++i) {
    const auto n = t.Split(slot, CUT_ONE_ABOVE_OTHER);
    if (!n) break;
    ++done;
    slot = *n;
  }
  // 600 becomes 300, 150 and then 75; a fourth split would give 37, below the 50-pixel minimum.
  EXPECT_EQ(done, 3);
  EXPECT_GE(t.SmallestHeight(), kMinPaneSize);
  EXPECT_TRUE(Tiles(t));
  const int slot_count = t.SlotCount();
  EXPECT_FALSE(t.Split(slot, CUT_ONE_ABOVE_OTHER));
  EXPECT_EQ(t.SlotCount(), slot_count) << "a refused split appends nothing";
  EXPECT_TRUE(t.CanUndo()) << "a refused split keeps the undo record of the last split";
}

TEST_F(Screen, SplitOnTheSoloScreenIsIgnored) {
  // Slot 0 belongs to the solo screen, so the split is refused and the count stays at 2: the solo
  // pane and first.
  EXPECT_FALSE(t.Split(0, CUT_SIDE_BY_SIDE));
  EXPECT_EQ(t.SlotCount(), 2);
}

TEST_F(Screen, EdgeDragSetsSharesAndIsClampedToTheMinimum) {
  const int right = *t.Split(first, CUT_SIDE_BY_SIDE);
  // EdgeDragged takes the pane's new width and height: 700 of 1000 pixels gives a width share of
  // 70.
  t.EdgeDragged(first, 700, 600);
  EXPECT_EQ(t.Tile(first).pos.widthPart, 70);
  EXPECT_EQ(B(right), RectOfSize(700, 0, 300, 600));
  t.EdgeDragged(first, 990, 600);
  EXPECT_EQ(B(right).Width(), 50) << "the neighbour keeps 50 pixels";
  // A width of 3 is raised to the 50-pixel minimum.
  t.EdgeDragged(first, 3, 600);
  EXPECT_EQ(B(first).Width(), 50);
  EXPECT_TRUE(Tiles(t));
  int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
  // The width may range from 50 to 1000 - 50; the height is fixed at 600 because there is no pane
  // below to give way.
  t.DragLimits(first, min_w, min_h, max_w, max_h);
  EXPECT_EQ(min_w, 50);
  EXPECT_EQ(max_w, 950);
  EXPECT_EQ(min_h, 600) << "no bottom neighbour: the height does not follow a drag";
  EXPECT_EQ(max_h, 600);
}

TEST_F(Screen, SixPanesSplitResizedAndUndone) {
  const int b = *t.Split(first, CUT_SIDE_BY_SIDE);
  const int c = *t.Split(first, CUT_ONE_ABOVE_OTHER);
  const int d = *t.Split(b, CUT_ONE_ABOVE_OTHER);
  const int e = *t.Split(d, CUT_SIDE_BY_SIDE);
  const int f = *t.Split(c, CUT_SIDE_BY_SIDE);
  EXPECT_EQ(t.SlotCount(), 7);
  EXPECT_TRUE(Tiles(t));
  // Drags inside a grid of six panes must still tile the screen and keep every pane at least 50 by
  // 50.
  t.EdgeDragged(first, 600, 200);
  EXPECT_TRUE(Tiles(t));
  t.EdgeDragged(d, 300, 450);
  EXPECT_TRUE(Tiles(t));
  EXPECT_GE(t.SmallestWidth(), kMinPaneSize);
  EXPECT_GE(t.SmallestHeight(), kMinPaneSize);
  // Only the last split is undone, so pane f goes and the slot count drops from 7 to 6.
  EXPECT_TRUE(t.UndoCut(true));  // undoes the split of c
  EXPECT_FALSE(t.HasPane(f));
  EXPECT_EQ(t.SlotCount(), 6);
  EXPECT_TRUE(Tiles(t));
  // After rescaling to 1920 by 1080, the panes still cover every pixel exactly once.
  t.SetSize(1920, 1080);
  t.Layout();
  EXPECT_TRUE(Tiles(t));
  (void)e;
}

}  // namespace
