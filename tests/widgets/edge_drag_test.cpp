// Mouse hooks of the panel base and the design-mode edge drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

#include <vector>

#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/EdgeDrag.h"
#include "widgets/Widget_panel.h"

namespace {

using widget_test::SendMouse;

// One entry per hook call; `held` is filled only by moves, and `button` is mbNone for moves and
// context menus, whose hooks take no button.
struct Recorded {
  char what;  // 'd' down, 'm' move, 'u' up, 'c' context menu
  TMouseButton button;
  int x, y;
  bool held;
};

// Logs every hook call, so the test can check how the panel base turns Qt events into its own
// hooks.
class RecordingPanel : public TWidget_panel {
 public:
  using TWidget_panel::TWidget_panel;
  std::vector<Recorded> log;

 protected:
  void MouseDown(TMouseButton b, int x, int y) override { log.push_back({'d', b, x, y, false}); }
  void MouseMove(int x, int y, bool held) override { log.push_back({'m', mbNone, x, y, held}); }
  void MouseUp(TMouseButton b, int x, int y) override { log.push_back({'u', b, x, y, false}); }
  void ContextMenu(int x, int y) override { log.push_back({'c', mbNone, x, y, false}); }
};

// Seven events go in, and each must give exactly one hook call, in order.
TEST(PanelMouseHooks, PassTheButtonReportFreeMovesAndContextMenus) {
  RecordingPanel panel(nullptr);
  panel.resize(100, 80);
  EXPECT_TRUE(panel.hasMouseTracking());
  SendMouse(panel, QEvent::MouseMove, {10, 11}, Qt::NoButton, Qt::NoButton);
  SendMouse(panel, QEvent::MouseButtonPress, {12, 13}, Qt::RightButton, Qt::RightButton);
  SendMouse(panel, QEvent::MouseButtonRelease, {12, 13}, Qt::RightButton, Qt::NoButton);
  SendMouse(panel, QEvent::MouseButtonPress, {20, 21}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(panel, QEvent::MouseMove, {22, 23}, Qt::NoButton, Qt::LeftButton);
  SendMouse(panel, QEvent::MouseButtonRelease, {22, 23}, Qt::LeftButton, Qt::NoButton);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(30, 31), panel.mapToGlobal(QPoint(30, 31)));
  QApplication::sendEvent(&panel, &menu);

  // The right press and release log only 'd' and 'u'; the single 'c' comes from the context-menu
  // event alone.
  ASSERT_EQ(panel.log.size(), 7u);
  EXPECT_EQ(panel.log[0].what, 'm');
  EXPECT_FALSE(panel.log[0].held);
  EXPECT_EQ(panel.log[1].button, mbRight);
  EXPECT_EQ(panel.log[2].button, mbRight);
  EXPECT_EQ(panel.log[3].button, mbLeft);
  // The move at 22,23 carries LeftButton in its buttons, so it arrives as held, unlike the free
  // move at index 0.
  EXPECT_TRUE(panel.log[4].held);
  EXPECT_EQ(panel.log[5].button, mbLeft);
  EXPECT_EQ(panel.log[6].what, 'c');
  EXPECT_EQ(panel.log[6].x, 30);
  EXPECT_EQ(panel.log[6].y, 31);
}

// The bands are 30 wide on a 200 × 100 widget, so the right band starts at x = 170 (169 is
// outside) and the bottom band at y = 70. A point in both is SE_BOTH. Points off the widget, such
// as x = 200 or x = -1, hit nothing. The second flag off removes the bottom band.
TEST(EdgeBands, HitTestOfTheBands) {
  const TEdgeBands both{true, true, 30};
  const TEdgeBands right_only{true, false, 30};
  struct Case {
    TEdgeBands bands;
    int x, y;
    TSizeEdge edge;
  } cases[] = {
      {both, 10, 10, SE_NONE},       {both, 170, 10, SE_RIGHT},   {both, 169, 10, SE_NONE},
      {both, 10, 70, SE_BOTTOM},     {both, 199, 99, SE_BOTH},    {both, 200, 50, SE_NONE},
      {both, -1, 90, SE_NONE},       {right_only, 10, 90, SE_NONE}, {right_only, 190, 90, SE_RIGHT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EdgeAt(c.bands, 200, 100, c.x, c.y), c.edge) << c.x << "," << c.y;
}

// SE_RIGHT uses only dx and SE_BOTTOM only dy: 100 - 70 = 30 is raised to the minimum 50. A
// maximum of {0, 0} lets 240 stand. SE_BOTH clamps each axis: 10 goes up to 50 and 600 down to
// 250.
TEST(EdgeBands, DraggedSizeKeepsTheLimits) {
  const QSize start(200, 100);
  EXPECT_EQ(DraggedSize(SE_RIGHT, start, 40, 40, {50, 50}, {0, 0}), QSize(240, 100));
  EXPECT_EQ(DraggedSize(SE_BOTTOM, start, 40, -70, {50, 50}, {0, 0}), QSize(200, 50));
  EXPECT_EQ(DraggedSize(SE_BOTH, start, -190, 500, {50, 50}, {300, 250}), QSize(50, 250));
  EXPECT_EQ(DraggedSize(SE_NONE, start, 10, 10, {50, 50}, {0, 0}), start);
}

class DragPanel : public TWidget_panel {
 public:
  explicit DragPanel(QWidget* owner) : TWidget_panel(owner), drag(this) {}
  TEdgeDrag drag;
  int pressed_outside = 0;

 protected:
  // A left press that the drag takes is consumed; any other press counts as ordinary.
  void MouseDown(TMouseButton b, int x, int y) override {
    if (b == mbLeft && drag.Press(x, y)) return;
    ++pressed_outside;
  }
  void MouseMove(int x, int y, bool) override { drag.Move(x, y); }
  void MouseUp(TMouseButton, int x, int y) override { drag.Release(x, y); }
};

// The rubber band is in the parent's coordinates, so it starts at the panel's position 10,20. Only
// the release applies the size and reports it once.
TEST(EdgeDrag, RubberBandWhileHeldResizeAndDragEndedOnRelease) {
  QWidget parent;
  parent.resize(400, 300);
  DragPanel panel(&parent);
  panel.setGeometry(10, 20, 200, 100);
  panel.drag.bands = {true, true, 30};
  panel.drag.enabled = true;
  panel.drag.OnDragLimits = [](QSize& min, QSize& max) {
    min = {50, 50};
    max = {250, 280};
  };
  std::vector<QSize> ended;
  panel.drag.OnDragEnded = [&](QSize s) { ended.push_back(s); };

  // Hovering over the right band shows the sizing cursor.
  SendMouse(panel, QEvent::MouseMove, {190, 50}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(panel.cursor().shape(), Qt::SizeHorCursor);
  SendMouse(panel, QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(panel.cursor().shape(), Qt::ArrowCursor);

  SendMouse(panel, QEvent::MouseButtonPress, {190, 50}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(panel.drag.Dragging());
  SendMouse(panel, QEvent::MouseMove, {230, 90}, Qt::NoButton, Qt::LeftButton);
  // The press at x = 190 and the move to 230 give dx = 40, so the width is 200 + 40 = 240.
  EXPECT_EQ(panel.drag.RubberRect(), RectOfSize(10, 20, 240, 100));
  EXPECT_EQ(panel.size(), QSize(200, 100)) << "the panel keeps its size until the release";
  SendMouse(panel, QEvent::MouseMove, {400, 90}, Qt::NoButton, Qt::LeftButton);
  // Here dx = 210 asks for a width of 410, which the limit from OnDragLimits brings down to 250.
  EXPECT_EQ(panel.drag.RubberRect().Width(), 250) << "clamped to the limit of the drag";
  SendMouse(panel, QEvent::MouseButtonRelease, {400, 90}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(panel.drag.Dragging());
  EXPECT_EQ(panel.size(), QSize(250, 100));
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], QSize(250, 100));

  // Outside design mode a press in the band is an ordinary press.
  panel.drag.enabled = false;
  // At 250 wide, x = 240 is inside the right band, yet with the drag disabled the press reaches
  // the ordinary count and no drag ends.
  SendMouse(panel, QEvent::MouseButtonPress, {240, 90}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(panel, QEvent::MouseButtonRelease, {240, 90}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(panel.pressed_outside, 1);
  EXPECT_EQ(ended.size(), 1u);
}

}  // namespace
