#pragma once
// The viewer's table: TArchDataGrid draws the cache rows around the cursor (pause rows, hatched
// ends, a caption per channel), TmyGridPanel holds it with the colour markers, the date strip
// and the group buttons.
#include <functional>
#include <memory>
#include <vector>

#include "archive_db/db_view_data.h"
#include "viewer/ViewArch_Widget_panel.h"
#include "viewer/ViewerGeometry.h"

struct TArchGridColors {
  TColor CellColor, SelectedCellColor, LineColor, TextColor, SelectedTextColor, CaptionCellColor,
      CaptionTextColor, SelectedCaptionCellColor, SelectedCaptionTextColor, CursorRowMarkColor,
      GapLinesColor;
};

enum TGroupSelector { gsButtons, gsOneButton };

class TArchDataGrid : public TWidget_panel {
 public:
  explicit TArchDataGrid(QWidget* owner);

  TArchGridColors gGridColors;
  TStrTimeFormat gTimeFormat = tf_SHORT;
  int gCursorRowId = 1;
  TLineMap* FColorMap_ptr = nullptr;

  // Column widths: 0 (marker), the time column, one per channel column.
  std::vector<int> ColWidths;
  std::vector<int> RowHeights;
  // Texts per row (row 0: captions); rows[r].kind tells how the row is drawn.
  std::vector<std::vector<QString>> Cells;
  std::vector<viewer::TGridRow> Rows;
  bool Empty = false;  // an empty cache: "нет данных"
  int ActiveColCap = -1;

  int gChanCount() const { return std::max(static_cast<int>(ColWidths.size()) - 2, 0); }
  // Cell under a point, or false.
  bool CellAt(int x, int y, int& col, int& row) const;
  int ColLeft(int col) const;
  int RowTop(int row) const;

  std::function<void(int col, int row)> onCellClick;

 protected:
  void PaintContent() override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;
  void leaveEvent(QEvent* event) override;
};

class TmyGridPanel : public TArchView_Widget_panel {
 public:
  explicit TmyGridPanel(QWidget* owner);
  ~TmyGridPanel() override;

  void SetCashPtr(const Tarch_union_cash* cash, const TRevision_data* revision, TLineMap* lines,
                  const Texec_task* task);
  void SetPanelSettings(TStrTimeFormat format, const QString& longest_word, int chan_count);
  void SetGridSize();
  void UpdateGridDataFromCash();
  void set_gShowDataOn(bool on);
  bool gShowDataOn() const { return FShowDataOn; }
  int gRowCount() const { return static_cast<int>(ArchGrid->RowHeights.size()) - 1; }
  TGroupSelector gGroupSelectorType() const { return FGroupSelectorType; }
  const viewer::TQueryDataGroup& Groups() const { return FQueryGroups; }
  TArchDataGrid& Grid() { return *ArchGrid; }
  void SelectGroup(int group);

  // The cursor row moves: the owner of the cache carries it out.
  std::function<void(int row)> onSetCursor;
  std::function<void()> onNewPos;
  std::function<void()> onChangeGroup;
  // A channel caption was clicked: the line settings of this cache column.
  std::function<void(int column, CanvasPoint at)> onCaptionClick;

 protected:
  void PaintArch() override;
  void ResizeHandler() override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  void LayoutColumns();
  void CellClicked(int col, int row);
  CanvasRect GroupButtonRect(int group) const;

  TArchDataGrid* ArchGrid = nullptr;
  bool FQueryOn = false;
  int FQueryChanCount = 0;
  int FWidthForValColumns = 0;
  QString FLongestWord = QStringLiteral("НАЗВАНИЕ КАН");
  viewer::TQueryDataGroup FQueryGroups;
  std::vector<QString> FDateList;
  TGroupSelector FGroupSelectorType = gsButtons;
  const Tarch_union_cash* FData_ptr = nullptr;
  const TRevision_data* FRevision_ptr = nullptr;
  const Texec_task* FExecTask_ptr = nullptr;
  TLineMap* FColorMap_ptr = nullptr;
  bool FShowDataOn = false;
};
