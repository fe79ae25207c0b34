#pragma once
// List grids whose rows can be reordered: a one-column list (also the screen list) and its
// two-column form for analog channels with a colour and width picker. Rows are items of an
// item view; each row keeps the position of its item in an item data role, and the cells are
// drawn by the grid through a delegate.
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <memory>
#include <vector>

#include "widgets/TrendSettDlg.h"

struct GridColors {
  TColor CellColor;
  TColor SelectedCellColor;
  TColor LineColor;
  TColor TextColor;
  TColor SelectedTextColor;
  TColor CaptionCellColor;
  TColor CaptionTextColor;
  TColor SelectedCaptionCellColor;
  TColor SelectedCaptionTextColor;
  TColor CursorRowMarkColor;
  TColor GapLinesColor;
};
GridColors DefaultGridColors();

enum TMoveDirection { SHIFT_UP = 0, SHIFT_DOWN = 1 };

// A copy row: the item it shows and the item it copies (positions in the source).
struct TCopyScreenDesc {
  int screen_id = 0;
  int copy_from = 0;
};

using TPointerDinArray = std::vector<int>;

// Cell state handed to the drawing operations.
struct TGridDrawState {
  bool selected = false;
  bool caption = false;
};

class TGridToMoveItems : public QTableView {
 public:
  // Data role of every cell: the position of the row's item in gSourceStr.
  static constexpr int kItemPositionRole = Qt::UserRole + 1;
  static constexpr int kRowHeight = 24;

  TGridToMoveItems(QWidget* owner, const QString& separator, const QString& source);
  ~TGridToMoveItems() override;

  // --- operations of the grid (subclasses override) ---
  virtual void DrawCell(Canvas& canvas, int column, int row, const CanvasRect& rect,
                        TGridDrawState state);
  virtual void PaintCellBackground(Canvas& canvas, bool caption_cell, const CanvasRect& rect,
                                   TGridDrawState state);
  virtual void SelectCell(int column, int row);
  virtual void RefreshRows();
  virtual void AddItem(const QString& text, int number);
  virtual void DeleteItem(int row);
  virtual void AddCopy(const QString& text, int number, int source_row);
  virtual void MoveItem(TMoveDirection direction);

  const QString& gSourceStr() const { return source_; }
  const QString& Separator() const { return separator_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  int RowCount() const { return static_cast<int>(order_.size()); }
  // The items in row order, each followed by the separator.
  QString gOrderedSrc() const;
  // The number of rows; `order` receives each row's item position.
  int GetOrderPtr(TPointerDinArray& order) const;
  // The item a copy row copies, or -1.
  int GetIdToCopyFrom(int row) const;
  int gCur_index() const { return cur_index_; }
  // Only rows 0 … rows − 1 are taken.
  void set_gCur_index(int row);
  // The item text a row shows.
  QString RowItem(int row) const;

  GridColors gColors = DefaultGridColors();

 protected:
  // Rebuilds the model rows from the order (row i shows the item at order[i]).
  void SyncModel();
  void SetCurrent(int row);
  // Appends a field to the source and a row for it at item position number − 1.
  bool AppendItem(const QString& field, int number);
  int ItemOfRow(int row) const { return order_[static_cast<std::size_t>(row)]; }
  void mousePressEvent(QMouseEvent* event) override;

  QString separator_;
  QString source_;
  QStringList items_;
  std::vector<int> order_;
  std::vector<TCopyScreenDesc> copies_;
  int cur_index_ = -1;
  QStandardItemModel model_;
  bool whole_rows_ = false;
};

// The channel table of the pane settings dialog: the channel name and its line.
class TChannelSettTable : public TGridToMoveItems {
 public:
  // `names`: channel names each followed by "|"; `source`: analog items joined by "|".
  TChannelSettTable(QWidget* owner, const QString& names, const QString& separator,
                    const QString& source);
  ~TChannelSettTable() override;

  void DrawCell(Canvas& canvas, int column, int row, const CanvasRect& rect,
                TGridDrawState state) override;
  void PaintCellBackground(Canvas& canvas, bool caption_cell, const CanvasRect& rect,
                           TGridDrawState state) override;
  void SelectCell(int column, int row) override;
  void RefreshRows() override;
  void MoveItem(TMoveDirection direction) override;

  static constexpr int kNameColumnWidth = 200;
  static constexpr int kLineColumnWidth = 195;

  bool HasAnalog() const { return analog_; }
  // The name shown for an item.
  QString ItemName(int item) const;
  // Colour index (field 3) and line width (field 4) of an item.
  int ItemColorIndex(int item) const;
  int ItemWidth(int item) const;
  TTrendSettDlg* Picker() const { return picker_; }
  int EditedItem() const { return edited_item_; }
  void ClosePicker();

 private:
  void resizeEvent(QResizeEvent* event) override;
  // The line column keeps clear of the scroll bar.
  void FitColumns();
  void PickerChanged();
  void SetItemField(int item, int field, int value);

  QStringList names_;
  bool analog_ = false;
  TColorMap colors_;
  int edited_item_ = -1;
  TColorLineSett edited_{};
  TTrendSettDlg* picker_ = nullptr;  // a child of the table while open
};
