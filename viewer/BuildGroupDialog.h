#pragma once
// TBuildGroupPanel: a paged grid of toggle cells, one per item, for choosing up to a limit of
// items (the viewer's channel chooser).
#include <functional>
#include <vector>

#include "archive_db/DB_var.h"
#include "archive_db/arch_db_query_exec.h"
#include "viewer/ViewArch_Widget_panel.h"

class TBuildGroupPanel : public TWidget_panel {
 public:
  // `items`: one text per item, each followed by ";". Pre-selects the channels already in `out`.
  TBuildGroupPanel(QWidget* owner, int limit, const QString& items, Texec_task* out,
                   const Texp_channels* in);

  QString gCaption;
  bool gShowCaption = true;
  bool gShowCounter = true;
  bool gDevideByPage = true;
  int gColCount = 0;
  int gCellFontSize = 10;
  TColor InactiveColor, ActiveColor, DownColor;

  int gSelCount() const { return FSelCount; }
  int gLimit() const { return FLimit; }
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  int PageCount() const;
  int CurrentPage() const { return FCurrentPage; }
  void SetPage(int page);
  int State(int item) const { return FState[static_cast<std::size_t>(item)]; }
  void gAllOn(bool on);
  // Cell rectangle of item i on its page (empty when not on the current page).
  CanvasRect ItemRect(int item) const;
  // Presses and releases item i (as a click does).
  void Toggle(int item);

  std::function<void(TBuildGroupPanel*)> onChangeSelected;

 protected:
  void PaintContent() override;
  void MouseDown(TMouseButton button, int x, int y) override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  int Columns() const;
  int PerPage() const;
  CanvasRect GridRect() const;
  int HitItem(int x, int y, int& page) const;
  void Release(int item);

  std::vector<QString> FItems;
  std::vector<int> FState;  // 0 off, 1 on, 2 pressed while off, 3 pressed while on
  Texec_task* FData_out = nullptr;
  const Texp_channels* FData_in = nullptr;
  int FLimit = 0;
  int FSelCount = 0;
  int FCurrentPage = 0;
  int FCur_Down = -1;
};
