#pragma once
// TMidPanel: the viewer's navigation bar under the chart (zoom, shifts, start and end, the
// cursor, the time choice and the print command) and its dragging of the chart's border.
#include <functional>
#include <memory>

#include "archive_db/arch_db_query_exec.h"
#include "viewer/ViewArch_Widget_panel.h"
#include "widgets/PaintBtn.h"

enum TShiftType { SHIFT_MAIN, SHIFT_SUB };

class TMidPanel : public TArchView_Widget_panel {
 public:
  explicit TMidPanel(QWidget* owner);

  enum Btn {
    btnStepDown,
    btnStepUp,
    btnToStart,
    btnShiftLMain,
    btnShiftLSub,
    btnShiftRSub,
    btnShiftRMain,
    btnToFinish,
    btnCenterPos,
    btnSelectTime,
    btnToPrint,
    kBtnCount
  };
  TDT_btn& Button(int i) { return *FBtn[static_cast<std::size_t>(i)]; }
  int gStep_x() const { return FStep_for_x; }
  int gTimeLeft() const { return FBtn[btnSelectTime]->gRect.Left; }
  void Press(int i);

  std::function<void(int new_top)> onSendNewTop;
  std::function<void(int step_x)> onSendStepSize;
  std::function<void(TDataDirection, TShiftType)> onSendShift;
  std::function<void()> onCenterPos, onAskForStart, onAskForFinish, onAskNewTime, onSendToPrint;

 protected:
  void PaintArch() override;
  void MouseDown(TMouseButton button, int x, int y) override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  std::unique_ptr<TDT_btn> FBtn[kBtnCount];
  int FStep_for_x = 1;
  bool mFlag = false;  // dragging the bar
  int Ys = 0;
};
