#pragma once
// The pane's tool strip: six picture buttons (three views, "only one", settings, sources) on a
// strip that hides itself when the mouse has left it alone for 5 to 10 seconds.
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "widgets/Buttons.h"
#include "widgets/ChildPanelLayout.h"
#include "config/PaneTypes.h"

class TActiveToolPanel : public TWidget_panel {
 public:
  explicit TActiveToolPanel(QWidget* owner);

  // Set by every mouse movement over the strip; -1 after construction.
  int gActivity = -1;
  std::function<void(TActiveToolPanel*)> onNeedToHide;
  void set_gStopTimerHide(bool stop);
  bool HideTimerRunning() const { return timer_.isActive(); }
  // One tick of the hide timer: clears the activity flag, or, with no activity since the last
  // tick, stops the timer and asks to be hidden.
  void HideTick();

 protected:
  void MouseMove(int x, int y, bool held) override;
  void showEvent(QShowEvent* event) override;

 private:
  QTimer timer_;
};

enum TToolAct { T_VIEW_A = 0, T_VIEW_B = 1, T_VIEW_C = 2, T_ONLY_ONE = 3, T_SETTINGS = 4, T_SOURCE = 5 };

class TChildPanelTool : public TActiveToolPanel {
 public:
  // Pictures in pairs from `first_image`: (on, off) for view A, B, C, only one, settings,
  // sources.
  TChildPanelTool(QWidget* owner, int first_image, const TImageList& images);

  TToolView gToolView() const { return view_; }
  std::function<void(TChildPanelTool*, TToolAct)> onToolAction;

  // Renews the arrangement and the place in a pane of width x height.
  void Arrange(int pane_width, int pane_height);
  // Puts the view buttons in line with the pane's view.
  void SetView(TWidgetType type);
  TIcon_btn& Button(int i) { return *buttons_[static_cast<std::size_t>(i)]; }

 private:
  void Pressed(int i);

  std::array<std::unique_ptr<TIcon_btn>, 6> buttons_;
  TToolView view_ = V_HORIZONTAL_LINE;
};

// The pictures of the pane tool strip, 32 x 32 logical pixels drawn at 200 %, as pairs (on,
// off) in the order of TToolAct.
TImageList MakePaneToolImages();
