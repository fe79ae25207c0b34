#pragma once
// TChartPanel: the viewer's cache drawn as trend lines around a cursor, with pause bands, the
// scale on the right, time labels along the bottom and the values at the cursor.
#include <functional>

#include "helpers/TimeStamps.h"
#include "viewer/ViewArch_Widget_panel.h"
#include "viewer/ViewerGeometry.h"

enum TScaleFormat { sf_PERCENT, sf_VALUE };

class TChartPanel : public TArchView_Widget_panel {
 public:
  explicit TChartPanel(QWidget* owner);

  void SetCashPtr(const Tarch_union_cash* cash, const TRevision_data* revision, TLineMap* lines,
                  const Texec_task* task);
  void set_gCursorPos(int percent);
  int gCursorPos() const { return FCursorPercentPos; }
  void set_gStep_x(int step);
  int gStep_x() const { return FStep_x; }
  int gTLInterval() const { return FTLInterval; }
  void RunShiftData(TDataDirection direction, bool main_shift);
  // One row left or right of the cursor (keyboard).
  void StepCursor(int rows);
  // The cursor row or the cache changed: lay out the rows again, rebuilding the cache when a
  // side ran out of rows, and repaint.
  void CursorMoved();

  // The cursor row moves: the owner of the cache carries it out.
  std::function<void(int row)> onSetCursor;
  std::function<void()> onNewPos;
  // The drawing ran out of cached rows: rebuild the cache around this time.
  std::function<void(const Tarch_time&)> onAskNewTime;

  const CanvasRect& ChartRect() const { return FChartRect; }
  const viewer::TScale& Scale() const { return FScale; }
  // Where the rows stood at the last paint (tests, clicks).
  const viewer::TChartWalk& LastWalk() const { return FWalk; }
  int CursorX() const;
  // Left of the scale strip: the trend area is (ChartRect.Left, TrendRight).
  int TrendRight() const { return FChartRect.Right - FScaleWidth; }
  int gLeftRecCount() const { return static_cast<int>(FWalk.left.size()); }
  int gRightRecCount() const { return static_cast<int>(FWalk.right.size()); }

  // Lays out the rows and asks for a rebuild when a side ran out of cached rows.
  void PrepareWalk();

  static constexpr TColor kPauseColor = 0xC7F5AE;  // #AEF5C7

 protected:
  void PaintArch() override;
  void ResizeHandler() override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  void ComputeScale();
  void PaintScale();
  void PaintData();
  void PaintPause(int x_outer, int x_inner, int row_before, int row_after);
  void PaintTimeLabels();
  void PaintCursorValues(int cx);
  bool HasData() const;
  // Where the rows stand for the current cursor and size (no rebuild).
  viewer::TChartWalk Walk() const;

  CanvasRect FChartRect;
  int FScaleWidth = 50;
  int FScaleH = 0;
  TScaleFormat FScaleType = sf_PERCENT;
  double FminOfScale = 0, FmaxOfScale = 100;
  viewer::TScale FScale;
  int FTLInterval = 95;
  TCustomLabelBase FTLAttr;
  int FminLHeight = 35;
  TColor FScaleColor = 0xECF0F1;  // #F1F0EC
  TColor FCursorColour = platform::gui::kWhite;
  int FCursorPercentPos = 50;
  int FStep_x = 1;
  const Tarch_union_cash* FData_ptr = nullptr;
  const TRevision_data* FRevision_ptr = nullptr;
  const Texec_task* FExecTask_ptr = nullptr;
  TLineMap* FColorMap_ptr = nullptr;
  bool FLeftRequest = true, FRightRequest = true;
  bool FTrendDrawOn = false;
  viewer::TChartWalk FWalk;
  std::vector<platform::gui::CanvasPoint> lines_;
};
