/*
 * Shows a list of items parsed from a separator string as a single-column table whose rows can be
 * reordered, added, copied and deleted, and builds a two-column channel table on top of it. items_
 * holds the parsed texts by position, order_ holds which item each row shows, and copies_ records
 * which item was made as a copy of which. Every change rebuilds the model through RefreshRows. All
 * cells are drawn by DrawCell through the delegate, with the current row taken from cur_index_
 * rather than from Qt selection. TChannelSettTable adds names, plus colour and width fields read
 * from ';'-separated item texts, and an inline picker that writes them back.
 */
#include "widgets/GridToMoveItems.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "widgets/FieldList.h"

using platform::gui::HexColor;

GridColors DefaultGridColors() {
  // Two entries come from ThemeColors, so this reads the theme as it stands when called.
  return GridColors{HexColor(0x2C3E50), ThemeColors[8],     HexColor(0xC0C0C0),
                    HexColor(0xFFFFFF), HexColor(0x000000), HexColor(0x808080),
                    HexColor(0x000000), HexColor(0x008000), HexColor(0xFFFF00),
                    ThemeColors[10],    HexColor(0xAEF6C7)};
}

namespace {

// Hands every cell to the grid's own drawing operation.
class TGridCellDelegate : public QStyledItemDelegate {
 public:
  explicit TGridCellDelegate(TGridToMoveItems* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    Canvas canvas(painter);
    const QRect& r = option.rect;
    TGridDrawState state;
    // The highlighted row is cur_index_, not the view's selection, which the grid turns off.
    state.selected = index.row() == grid_->gCur_index();
    grid_->DrawCell(canvas, index.column(), index.row(),
                    RectOfSize(r.x(), r.y(), r.width(), r.height()), state);
    canvas.Detach();
    painter->restore();
  }

 private:
  TGridToMoveItems* grid_;
};

}  // namespace

TGridToMoveItems::TGridToMoveItems(QWidget* owner, const QString& separator,
                                   const QString& source)
    : QTableView(owner), separator_(separator.left(1)), source_(source) {
  items_ = FieldList(source, separator_);
  for (int i = 0; i < ItemCount(); ++i) order_.push_back(i);
  cur_index_ = items_.isEmpty() ? -1 : 0;
  model_.setColumnCount(1);
  setModel(&model_);
  setItemDelegate(new TGridCellDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setMinimumSectionSize(1);
  setColumnWidth(0, 200);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  // Qt selection, editing and focus are off; the current row and all drawing come from this class.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, platform::gui::ToQColor(gColors.CellColor));
  pal.setColor(QPalette::Window, platform::gui::ToQColor(gColors.CellColor));
  setPalette(pal);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(12);
  setFont(f);
  SyncModel();
}

TGridToMoveItems::~TGridToMoveItems() = default;

void TGridToMoveItems::SyncModel() {
  model_.setRowCount(RowCount());
  for (int row = 0; row < RowCount(); ++row) {
    for (int col = 0; col < model_.columnCount(); ++col) {
      // Every item is recreated on each call, so a change to order_ or items_ shows only after
      // this runs. Column 0 gets the row's text, other columns start empty, and each cell keeps
      // its item position under kItemPositionRole.
      auto* item = new QStandardItem(col == 0 ? RowItem(row) : QString());
      item->setData(ItemOfRow(row), kItemPositionRole);
      item->setEditable(false);
      model_.setItem(row, col, item);
    }
  }
  viewport()->update();
}

QString TGridToMoveItems::RowItem(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  const int item = ItemOfRow(row);
  return item >= 0 && item < ItemCount() ? items_[item] : QString();
}

void TGridToMoveItems::DrawCell(Canvas& c, int column, int row, const CanvasRect& rect,
                                TGridDrawState state) {
  c.SetFont(QStringLiteral("Tahoma"), 12, gColors.TextColor);
  PaintCellBackground(c, state.caption, rect, state);
  TTextOut text(c);
  text.Margins().SetEqualeMargin(5);
  text.set_gFontSize(12);
  c.SetBrushClear();
  // The text comes from the model, so it is whatever SyncModel or RefreshRows last stored.
  text.TextToCanvas(model_.data(model_.index(row, column)).toString(), rect, taVerticalCenter,
                    column == 1 ? taCenter : taLeftJustify);
}

void TGridToMoveItems::PaintCellBackground(Canvas& c, bool caption_cell, const CanvasRect& rect,
                                           TGridDrawState state) {
  TColor fill = gColors.CellColor, ink = gColors.TextColor;
  if (caption_cell) {
    fill = gColors.CaptionCellColor;
    ink = gColors.CaptionTextColor;
  } else if (state.selected) {
    fill = gColors.SelectedCellColor;
    ink = gColors.SelectedTextColor;
  }
  c.SetBrush(fill);
  c.FillRect(rect);
  // The grid line under each row.
  c.SetBrush(gColors.LineColor);
  c.FillRect(CanvasRect{rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom});
  // Brush and font colour are left at the cell's fill and ink for the text the caller draws next.
  c.SetBrush(fill);
  c.SetFontColor(ink);
}

void TGridToMoveItems::SetCurrent(int row) {
  // There is no range check here; −1 means no current row and skips scrolling.
  cur_index_ = row;
  if (row >= 0) scrollTo(model_.index(row, 0));
  viewport()->update();
}

void TGridToMoveItems::set_gCur_index(int row) {
  if (row < 0 || row >= RowCount()) return;
  SetCurrent(row);
}

void TGridToMoveItems::SelectCell(int, int row) { set_gCur_index(row); }

void TGridToMoveItems::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    SelectCell(index.column(), index.row());
  }
  // Every press is accepted and never reaches QTableView, so Qt's own click handling does nothing.
  // Only a left press on a cell changes the current row.
  event->accept();
}

void TGridToMoveItems::RefreshRows() { SyncModel(); }

void TGridToMoveItems::MoveItem(TMoveDirection direction) {
  const int row = cur_index_;
  if (row < 0 || row >= RowCount()) return;
  const int other = direction == SHIFT_UP ? row - 1 : row + 1;
  if (other < 0 || other >= RowCount()) return;
  // Only the order changes; item positions stay. Example: order 0,1,2 with row 1 current and
  // SHIFT_UP becomes 1,0,2, and row 0 becomes current, so the current row follows the item.
  std::swap(order_[static_cast<std::size_t>(row)], order_[static_cast<std::size_t>(other)]);
  RefreshRows();
  SetCurrent(other);
}

QString TGridToMoveItems::gOrderedSrc() const {
  QString out;
  // Every row text is followed by the separator, so the result ends with one, and an empty table
  // gives an empty string.
  for (int row = 0; row < RowCount(); ++row) out += RowItem(row) + separator_;
  return out;
}

int TGridToMoveItems::GetOrderPtr(TPointerDinArray& order) const {
  order = order_;
  return RowCount();
}

int TGridToMoveItems::GetIdToCopyFrom(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  const int item = ItemOfRow(row);
  for (const TCopyScreenDesc& c : copies_) {
    if (c.screen_id == item) return c.copy_from;
  }
  return -1;
}

bool TGridToMoveItems::AppendItem(const QString& field, int number) {
  // The item lands at position number − 1 of the source.
  const int item = number - 1;
  if (item < 0) return false;
  source_ += field + separator_;
  while (ItemCount() <= item) items_.push_back(QString());
  items_[item] = field;
  // The new item is always appended as the last row.
  order_.push_back(item);
  return true;
}

void TGridToMoveItems::AddItem(const QString& text, int number) {
  if (!AppendItem(text + QString::number(number), number)) return;
  RefreshRows();
  if (cur_index_ < 0) SetCurrent(0);
}

void TGridToMoveItems::AddCopy(const QString& text, int number, int source_row) {
  if (source_row < 0 || source_row >= RowCount()) return;
  const int from = ItemOfRow(source_row);
  const QString field =
      text + QString::number(number) + QStringLiteral(" copy of ") + QString::number(from + 1);
  if (!AppendItem(field, number)) return;
  copies_.push_back(TCopyScreenDesc{number - 1, from});
  RefreshRows();
  if (cur_index_ < 0) SetCurrent(0);
}

void TGridToMoveItems::DeleteItem(int row) {
  if (row < 0 || row >= RowCount()) return;
  const int item = ItemOfRow(row);
  auto is_removed = [&](int it) {
    if (it == item) return true;
    return std::any_of(copies_.begin(), copies_.end(), [&](const TCopyScreenDesc& c) {
      return c.screen_id == it && c.copy_from == item;
    });
  };
  // Removes from the order the deleted item and every item recorded as its copy. items_ keeps
  // their texts, so other item positions stay valid.
  std::erase_if(order_, is_removed);
  // Copy records that involve the item on either side are removed too.
  std::erase_if(copies_, [&](const TCopyScreenDesc& c) {
    return c.screen_id == item || c.copy_from == item;
  });
  RefreshRows();
  // The current row keeps its index, pulled back to the last row when it runs past the end, or
  // becomes −1 when no rows remain.
  SetCurrent(RowCount() == 0 ? -1 : std::min(cur_index_, RowCount() - 1));
}

// --- channel table ---

namespace {

QStringList ItemFields(const QString& item) { return item.split(QLatin1Char(';')); }

}  // namespace

TChannelSettTable::TChannelSettTable(QWidget* owner, const QString& names,
                                     const QString& separator, const QString& source)
    : TGridToMoveItems(owner, separator, source) {
  for (const QString& item : items_) {
    const QStringList f = ItemFields(item);
    // A second field of "0" in any item marks the table as analog.
    if (f.size() > 1 && f[1].trimmed() == QLatin1String("0")) analog_ = true;
  }
  if (!analog_) {
    // Without an analog item, the row order is emptied and no row is current.
    order_.clear();
    cur_index_ = -1;
  }
  const QStringList given = FieldList(names, QStringLiteral("|"));
  // Names given as a '|' list are used only when their count matches the items. Otherwise each
  // item gets a default name numbered from 1.
  if (given.size() == ItemCount()) {
    names_ = given;
  } else {
    for (int i = 0; i < ItemCount(); ++i) names_.push_back(QStringLiteral("Канал %1").arg(i + 1));
  }
  whole_rows_ = true;
  model_.setColumnCount(2);
  FitColumns();
  SyncModel();
}

void TChannelSettTable::FitColumns() {
  setColumnWidth(0, kNameColumnWidth);
  // Column 1 takes the rest of the viewport width, at least 1 and at most kLineColumnWidth.
  setColumnWidth(1, std::clamp(viewport()->width() - kNameColumnWidth, 1, kLineColumnWidth));
}

void TChannelSettTable::resizeEvent(QResizeEvent* event) {
  TGridToMoveItems::resizeEvent(event);
  FitColumns();
}

TChannelSettTable::~TChannelSettTable() { ClosePicker(); }

QString TChannelSettTable::ItemName(int item) const {
  return item >= 0 && item < names_.size() ? names_[item] : QString();
}

int TChannelSettTable::ItemColorIndex(int item) const {
  if (item < 0 || item >= ItemCount()) return -1;
  const QStringList f = ItemFields(items_[item]);
  bool ok = false;
  // Example: item "a;0;b;7;2" gives colour index 7 and width 2. A missing or non-numeric field
  // gives −1 for colour and 1 for width.
  const int v = f.size() > 3 ? f[3].trimmed().toInt(&ok) : -1;
  return ok ? v : -1;
}

int TChannelSettTable::ItemWidth(int item) const {
  if (item < 0 || item >= ItemCount()) return 1;
  const QStringList f = ItemFields(items_[item]);
  bool ok = false;
  const int v = f.size() > 4 ? f[4].trimmed().toInt(&ok) : 1;
  return ok ? v : 1;
}

void TChannelSettTable::RefreshRows() {
  SyncModel();
  // Column 0 shows the name of the row's item, so names travel with their items.
  for (int row = 0; row < RowCount(); ++row) {
    model_.setData(model_.index(row, 0), ItemName(ItemOfRow(row)));
  }
}

void TChannelSettTable::PaintCellBackground(Canvas& c, bool caption_cell, const CanvasRect& rect,
                                            TGridDrawState state) {
  TGridToMoveItems::PaintCellBackground(c, caption_cell, rect, state);
}

void TChannelSettTable::DrawCell(Canvas& c, int column, int row, const CanvasRect& rect,
                                 TGridDrawState state) {
  if (column == 0) {
    c.SetFont(QStringLiteral("Tahoma"), 12, gColors.TextColor);
    PaintCellBackground(c, false, rect, state);
    // The text keeps the plain text colour even on the current row, whose fill still changes.
    c.SetFontColor(gColors.TextColor);
    TTextOut text(c);
    text.Margins().SetEqualeMargin(5);
    text.set_gFontSize(12);
    // Long names are cut at the cell's edge.
    QString name = ItemName(ItemOfRow(row));
    const int room = rect.Width() - 10;
    if (c.TextWidth(name) > room) {
      while (!name.isEmpty() && c.TextWidth(name + QStringLiteral("…")) > room) name.chop(1);
      name += QStringLiteral("…");
    }
    c.SetBrushClear();
    text.TextToCanvas(name, rect, taVerticalCenter, taLeftJustify);
    return;
  }
  TGridDrawState plain = state;
  plain.selected = false;
  // The line column never shows the current-row highlight.
  PaintCellBackground(c, false, rect, plain);
  const int item = ItemOfRow(row);
  // An unset colour index of −1 draws the table's first colour.
  const TColor color = colors_.GetColorByIndex(ItemColorIndex(item));
  const int third = rect.Width() / 3;
  c.SetBrush(color);
  c.FillRect(CanvasRect{rect.Left + 5, rect.Top + 5, rect.Left + third - 5, rect.Bottom - 6});
  const int w = std::clamp(ItemWidth(item), 1, 5);
  const int mid = (rect.Top + rect.Bottom - 1) / 2;
  // The line is 1 to 5 pixels thick and centred. A cell from 0 to 30 has mid 14, so width 3 spans
  // 13 to 16.
  c.FillRect(CanvasRect{rect.Left + third + 5, mid - w / 2, rect.Right - 5, mid - w / 2 + w});
}

void TChannelSettTable::SelectCell(int column, int row) {
  if (row < 0 || row >= RowCount()) return;
  TGridToMoveItems::SelectCell(column, row);
  // Any column moves the current row, but only the line column opens the picker, after closing any
  // open one.
  if (column != 1) return;
  ClosePicker();
  edited_item_ = ItemOfRow(row);
  const int index = ItemColorIndex(edited_item_);
  edited_ = TColorLineSett{colors_.GetColorByIndex(index), std::clamp(ItemWidth(edited_item_), 1, 5),
                           true};
  picker_ = new TTrendSettDlg(this, false, edited_, CanvasPoint{100, 30});
  // Each change the picker reports is written into the item at once, and moving the mouse out of
  // the picker closes it.
  picker_->onNeedRepaint = [this](TTrendSettDlg*) { PickerChanged(); };
  picker_->OnMouseLeave = [this](TFocus_panel*) { ClosePicker(); };
  picker_->show();
  picker_->raise();
}

void TChannelSettTable::ClosePicker() {
  if (picker_ == nullptr) return;
  TTrendSettDlg* p = picker_;
  // picker_ is cleared and the handlers are detached first. A handler that fires while the picker
  // hides then finds no picker, and a second call returns at once.
  picker_ = nullptr;
  p->onNeedRepaint = nullptr;
  p->OnMouseLeave = nullptr;
  p->hide();
  // The picker may be inside one of its own handlers: it goes at the next event loop turn.
  p->deleteLater();
  edited_item_ = -1;
}

void TChannelSettTable::SetItemField(int item, int field, int value) {
  QStringList f = ItemFields(items_[item]);
  while (f.size() <= field) f.push_back(QStringLiteral("-1"));
  f[field] = QString::number(value);
  items_[item] = f.join(QLatin1Char(';'));
}

void TChannelSettTable::PickerChanged() {
  if (edited_item_ < 0 || edited_item_ >= ItemCount()) return;
  // A colour outside the trend table is stored as index 0.
  SetItemField(edited_item_, 3, colors_.GetIndexByColor(edited_.color));
  SetItemField(edited_item_, 4, edited_.width);
  // The source is rebuilt in item order, not row order, and ends with a separator.
  source_ = items_.join(separator_) + separator_;
  RefreshRows();
}

void TChannelSettTable::MoveItem(TMoveDirection direction) {
  if (!analog_) return;
  // Moves are ignored for non-analog tables, and the picker is closed before any rows move.
  ClosePicker();
  TGridToMoveItems::MoveItem(direction);
}
