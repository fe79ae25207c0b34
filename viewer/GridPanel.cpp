/*
 * Implements two panels. TArchDataGrid paints a table from caller-filled ColWidths, RowHeights,
 * Cells and Rows, highlights the hovered channel caption and reports clicks through onCellClick.
 * TmyGridPanel owns one such grid and sizes it inside its own margins. It lays out the columns for
 * the current group of FQueryGroups and fills the cells from the cache and revision. Around the
 * grid it paints colour markers, a date strip and group buttons. SetPanelSettings must run before
 * resizes relay the columns out (it sets FQueryOn). Cell clicks move the cache cursor through
 * onSetCursor and refill the grid at once.
 */
#include "viewer/GridPanel.h"

#include <algorithm>

#include "platform/gui/Fonts.h"

using platform::gui::HexColor;
using platform::gui::kBlack;
using platform::gui::kSilver;
using platform::gui::kWhite;
using namespace viewer;

namespace {
constexpr TColor kGrey = 0x808080;
}  // namespace

// --- TArchDataGrid ----------------------------------------------------------------------------

TArchDataGrid::TArchDataGrid(QWidget* owner) : TWidget_panel(owner) {
  gGridColors = {HexColor(0x2C3E50), HexColor(0x2C4150), kSilver,       kWhite,
                 kWhite,             kGrey,              kBlack,        ThemeColors[7],
                 ThemeColors[8],     ThemeColors[10],    HexColor(0xAEF5C7)};
  // The cell colour doubles as the panel background.
  gColor = gGridColors.CellColor;
  content_fills_panel_ = true;
}

namespace {
// Start of item n of consecutive sizes, and the item that holds position v (-1 none).
int Offset(const std::vector<int>& sizes, int n) {
  // The sum of the first n sizes, stopping at the end of the list. For {0,100,80} and n = 2 the
  // result is 100.
  int v = 0;
  for (int i = 0; i < n && i < static_cast<int>(sizes.size()); ++i) v += sizes[static_cast<std::size_t>(i)];
  return v;
}
int IndexAt(const std::vector<int>& sizes, int v) {
  if (v < 0) return -1;
  int end = 0;
  for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
    end += sizes[static_cast<std::size_t>(i)];
    // The first item whose end is past v; zero-size items never match. For {0,100,80}, v = 100
    // gives index 2.
    if (v < end) return i;
  }
  return -1;
}
}  // namespace

int TArchDataGrid::ColLeft(int col) const { return Offset(ColWidths, col); }
int TArchDataGrid::RowTop(int row) const { return Offset(RowHeights, row); }

bool TArchDataGrid::CellAt(int x, int y, int& col, int& row) const {
  col = IndexAt(ColWidths, x);
  row = IndexAt(RowHeights, y);
  return col >= 0 && row >= 0;
}

void TArchDataGrid::PaintContent() {
  Canvas& c = canvas();
  TTextOut& t = PanelText();
  const TArchGridColors& gc = gGridColors;
  c.SetBrush(gc.CellColor);
  c.FillRect({0, 0, width(), height()});
  const int ncol = static_cast<int>(ColWidths.size());
  const int nrow = static_cast<int>(RowHeights.size());
  int y = 0;
  for (int r = 0; r < nrow; ++r) {
    const int rh = RowHeights[static_cast<std::size_t>(r)];
    // Rows beyond the Rows list are painted as empty rows.
    const TGridRowKind kind = r < static_cast<int>(Rows.size()) ? Rows[static_cast<std::size_t>(r)].kind : gr_EMPTY;
    int x = 0;
    for (int col = 0; col < ncol; ++col) {
      const int cw = ColWidths[static_cast<std::size_t>(col)];
      // Zero-width columns, such as column 0 set by LayoutColumns, are not drawn at all.
      if (cw <= 0) continue;
      const CanvasRect cell{x, y, x + cw, y + rh};
      const QString text = r < static_cast<int>(Cells.size()) && col < static_cast<int>(Cells[static_cast<std::size_t>(r)].size())
                               ? Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)]
                               : QString();
      // Each cell is clipped so its text cannot spill into its neighbours; NoClip below lifts it.
      c.ClipTo(cell);
      if (r == 0) {
        // Only channel columns (2 and up) take the hover highlight.
        const bool sel = col >= 2 && col == ActiveColCap;
        c.SetBrush(sel ? gc.SelectedCaptionCellColor : gc.CaptionCellColor);
        c.FillRect(cell);
        c.SetPen(gc.LineColor, 1);
        c.Line(cell.Left, cell.Top, cell.Left, cell.Bottom);
        c.Line(cell.Left, cell.Bottom - 1, cell.Right, cell.Bottom - 1);
        if (col == ncol - 1) c.Line(cell.Right - 1, cell.Top, cell.Right - 1, cell.Bottom);
        c.SetFont(platform::gui::kTahomaFamily, 10, sel ? gc.SelectedCaptionTextColor : gc.CaptionTextColor);
        c.SetBrushClear();
        t.Margins().SetEqualeMargin(5);
        t.AutoFontSizeOn = true;
        // The caption splits at the first ';' into two lines, the name and the unit as
        // UpdateGridDataFromCash joins them.
        const int semi = text.indexOf(QLatin1Char(';'));
        if (semi >= 0)
          t.TwoLinesTextToCanvas(text.left(semi), text.mid(semi + 1), taVerticalCenter, taCenter, cell);
        else
          TextIn(t, text, cell, taVerticalCenter, taCenter);
        t.AutoFontSizeOn = false;
      } else if (kind == gr_PAUSE) {
        c.SetBrush(gc.GapLinesColor);
        c.FillRect(cell);
      } else if (kind == gr_END) {
        c.SetBrush(gc.CellColor);
        c.FillRect(cell);
        c.HatchRect(cell, gc.LineColor);
      } else {
        c.SetBrush(gc.CellColor);
        c.FillRect(cell);
        c.SetPen(gc.LineColor, 1);
        c.Line(cell.Left, cell.Bottom - 1, cell.Right, cell.Bottom - 1);
        c.Line(cell.Right - 1, cell.Top, cell.Right - 1, cell.Bottom);
        // The cursor row is framed by two lines, but only when it holds data.
        if (r == gCursorRowId && kind == gr_DATA) {
          c.SetPen(gc.CursorRowMarkColor, 2);
          c.Line(cell.Left, cell.Top + 2, cell.Right, cell.Top + 2);
          c.Line(cell.Left, cell.Bottom - 3, cell.Right, cell.Bottom - 3);
        }
        c.SetFont(platform::gui::kTahomaFamily, 12, gc.TextColor);
        c.SetBrushClear();
        t.Margins().SetEqualeMargin(5);
        t.AutoFontSizeOn = false;
        // The time column is centred and values are right-aligned.
        TextIn(t, text, cell, taVerticalCenter, col == 1 ? taCenter : taRightJustify);
      }
      c.NoClip();
      x += cw;
    }
    y += rh;
  }
  if (Empty) {
    c.SetFont(platform::gui::kTahomaFamily, 14, gc.TextColor);
    c.SetBrushClear();
    const int top = nrow > 0 ? RowHeights[0] : 0;
    // The message goes below the caption row, so the captions stay visible.
    TextIn(t, QStringLiteral("нет данных"), {0, top, width(), height()}, taVerticalCenter, taCenter);
  }
}

void TArchDataGrid::MouseMove(int x, int y, bool held) {
  int col = -1, row = -1;
  // A hovered channel caption becomes ActiveColCap; anything else resets it to -1, and a repaint
  // happens only on a change.
  const int active = CellAt(x, y, col, row) && row == 0 && col >= 2 ? col : -1;
  if (active != ActiveColCap) {
    ActiveColCap = active;
    update();
  }
}

void TArchDataGrid::leaveEvent(QEvent* event) {
  // The highlight is cleared when the pointer leaves the grid.
  if (ActiveColCap != -1) {
    ActiveColCap = -1;
    update();
  }
  TWidget_panel::leaveEvent(event);
}

void TArchDataGrid::MouseUp(TMouseButton button, int x, int y) {
  int col = -1, row = -1;
  // Left clicks on any cell except column 0 go to onCellClick.
  if (button != mbLeft || !CellAt(x, y, col, row) || col == 0) return;
  if (onCellClick) onCellClick(col, row);
}

// --- TmyGridPanel -----------------------------------------------------------------------------

TmyGridPanel::TmyGridPanel(QWidget* owner) : TArchView_Widget_panel(owner) {
  gColor = ThemeColors[0];
  ArchGrid = new TArchDataGrid(this);
  // Grid clicks are routed to CellClicked, which turns them into caption or cursor events.
  ArchGrid->onCellClick = [this](int col, int row) { CellClicked(col, row); };
  setFocusPolicy(Qt::ClickFocus);
}

TmyGridPanel::~TmyGridPanel() = default;

void TmyGridPanel::SetCashPtr(const Tarch_union_cash* cash, const TRevision_data* revision,
                              TLineMap* lines, const Texec_task* task) {
  FData_ptr = cash;
  FRevision_ptr = revision;
  FColorMap_ptr = lines;
  FExecTask_ptr = task;
  // The grid is given the colour map as well.
  ArchGrid->FColorMap_ptr = lines;
}

void TmyGridPanel::set_gShowDataOn(bool on) {
  // Ignored until a cache pointer has been set.
  if (FData_ptr == nullptr) return;
  FShowDataOn = on;
  update();
}

void TmyGridPanel::SetPanelSettings(TStrTimeFormat format, const QString& longest_word, int chan_count) {
  FQueryOn = true;
  ArchGrid->gTimeFormat = format;
  FLongestWord = longest_word;
  // The channel count is clamped to 0..kMaxViewChannels.
  FQueryChanCount = std::clamp(chan_count, 0, kMaxViewChannels);
  LayoutColumns();
}

void TmyGridPanel::ResizeHandler() {
  TArchView_Widget_panel::ResizeHandler();
  SetGridSize();
  if (FShowDataOn) UpdateGridDataFromCash();
}

void TmyGridPanel::SetGridSize() {
  // The grid is inset 40 px on the left for the date strip and 20 px at the top for the colour
  // markers. It stops 5 px from the right and 30 px from the bottom, where the group buttons go.
  const int gw = std::max(width() - 45, 0), gh = std::max(height() - 50, 0);
  ArchGrid->setGeometry(40, 20, gw, gh);
  ArchGrid->RowHeights = GridRows(gh).heights;
  ArchGrid->gCursorRowId = GridRows(gh).cursor_row;
  // Column widths depend on the grid width, so they are laid out again on a resize once settings
  // exist.
  if (FQueryOn) LayoutColumns();
}

void TmyGridPanel::LayoutColumns() {
  // 140 px for the long time format, which adds milliseconds, and 100 px otherwise.
  const int time_w = ArchGrid->gTimeFormat == tf_LONG ? 140 : 100;
  FWidthForValColumns = ArchGrid->width() - time_w;
  Canvas& c = ArchGrid->canvas();
  c.SetFont(platform::gui::kTahomaFamily, 10, kBlack);
  // GridColumns fits value columns into the remaining width, each at least the longest word plus
  // 20 px. The number of columns it returns becomes the group size for FQueryGroups.
  const TGridColumns cols = GridColumns(FWidthForValColumns, c.TextWidth(FLongestWord) + 20);
  FQueryGroups.Build(FQueryChanCount, static_cast<int>(cols.widths.size()));
  const int in_group = FQueryGroups.gCurGroupChanCount();
  // Column 0 has width 0, so it holds the date text but never shows. Column 1 is the time,
  // followed by one column per channel of the current group.
  ArchGrid->ColWidths.assign(1, 0);
  ArchGrid->ColWidths.push_back(time_w);
  for (int i = 0; i < in_group; ++i) ArchGrid->ColWidths.push_back(cols.widths[static_cast<std::size_t>(i)]);
  // Separate buttons are used when all groups fit at 120 px each (100 wide plus a 20 px gap). A
  // width of 500 fits 4 groups (460 px), but 5 need 580 px and get a single button.
  FGroupSelectorType = FQueryGroups.gGroupCount() * 120 - 20 <= ArchGrid->width() ? gsButtons : gsOneButton;
  update();
}

void TmyGridPanel::UpdateGridDataFromCash() {
  TArchDataGrid& g = *ArchGrid;
  FDateList.clear();
  const int rows = static_cast<int>(g.RowHeights.size());
  const int cols = static_cast<int>(g.ColWidths.size());
  // Every refill resets all cells and row kinds to the current row and column counts.
  g.Cells.assign(static_cast<std::size_t>(rows), std::vector<QString>(static_cast<std::size_t>(cols)));
  g.Rows.assign(static_cast<std::size_t>(rows), {});
  g.Empty = FData_ptr == nullptr || FData_ptr->rec_count <= 0;
  // Without a cache or revision, with fewer than 2 rows or with no group, the grid stays blank.
  if (FData_ptr == nullptr || FRevision_ptr == nullptr || rows < 2 || FQueryGroups.gGroupCount() == 0) {
    g.update();
    update();
    return;
  }
  const Tarch_union_cash& d = *FData_ptr;
  g.Cells[0][0] = QStringLiteral("$$$C");
  g.Cells[0][1] = QStringLiteral("Время");
  for (int col = 2; col < cols; ++col) {
    // GetAbsChanIndex gives the 1-based channel of a column within the group; subtracting 1 gives
    // the revision index.
    const int pos = FQueryGroups.GetAbsChanIndex(col - 2) - 1;
    if (pos < 0 || pos >= FRevision_ptr->channels_count) continue;
    const TArch_chan_sett& s = FRevision_ptr->rev_ch_sett[pos];
    g.Cells[0][static_cast<std::size_t>(col)] = ChannelField(s.name) + QLatin1Char(';') + ChannelField(s.unit);
  }
  // FillGridRows decides which cache row, pause or end mark each grid row shows around the cursor
  // row.
  g.Rows = FillGridRows(d, rows, g.gCursorRowId);
  g.Empty = d.rec_count <= 0;
  const char* time_pattern = g.gTimeFormat == tf_LONG ? "hh:nn:ss.zzz" : "hh:nn:ss";
  for (int r = 1; r < rows; ++r) {
    const TGridRow& row = g.Rows[static_cast<std::size_t>(r)];
    if (row.kind != gr_DATA) continue;
    const std::size_t i = static_cast<std::size_t>(row.cache_row);
    auto& cells = g.Cells[static_cast<std::size_t>(r)];
    cells[0] = ArchTimeText(d.ch_time[i], "dd.mm.yy");
    cells[1] = ArchTimeText(d.ch_time[i], time_pattern);
    // Distinct dates are collected in order; the date strip shows one only when exactly one is
    // present.
    if (std::find(FDateList.begin(), FDateList.end(), cells[0]) == FDateList.end()) FDateList.push_back(cells[0]);
    for (int col = 2; col < cols; ++col) {
      const int pos = FQueryGroups.GetAbsChanIndex(col - 2) - 1;
      if (pos < 0 || pos >= d.data.channels_count || pos >= FRevision_ptr->channels_count) continue;
      const TArch_chan_sett& s = FRevision_ptr->rev_ch_sett[pos];
      const auto& pp = d.data.point_pos[static_cast<std::size_t>(pos)];
      // Decimals come from the row's own point_pos when present, otherwise from the revision's
      // default.
      const int dec = pp.size() > i ? pp[i] : s.point_pos;
      cells[static_cast<std::size_t>(col)] = ValueText(d.data.chan[static_cast<std::size_t>(pos)][i], dec, s.carried);
    }
  }
  g.update();
  update();
}

void TmyGridPanel::CellClicked(int col, int row) {
  if (row == 0) {
    if (col < 2) return;
    const int pos = FQueryGroups.GetAbsChanIndex(col - 2) - 1;
    // Reports the channel and the top-left corner of the clicked column in this panel's
    // coordinates.
    if (pos >= 0 && onCaptionClick)
      onCaptionClick(pos, {ArchGrid->x() + ArchGrid->ColLeft(col), ArchGrid->y()});
    return;
  }
  if (FData_ptr == nullptr) return;
  // ClickedCacheRow maps the grid row to a cache row and returns a negative value when there is
  // none to move to.
  const int to = ClickedCacheRow(ArchGrid->Rows, row, ArchGrid->gCursorRowId);
  if (to < 0) return;
  if (onSetCursor) onSetCursor(to);
  // The grid is refilled at once so the new cursor shows before onNewPos runs.
  UpdateGridDataFromCash();
  if (onNewPos) onNewPos();
}

CanvasRect TmyGridPanel::GroupButtonRect(int group) const {
  const int gy = ArchGrid->y() + ArchGrid->height() + 5;
  // Buttons are 100×20, one every 120 px, starting 5 px below the grid.
  return CanvasRect::FromSize(ArchGrid->x() + 120 * group, gy, 100, 20);
}

void TmyGridPanel::SelectGroup(int group) {
  // Choosing the current group or an index out of range does nothing.
  if (group == FQueryGroups.gCurGroup() || group < 0 || group >= FQueryGroups.gGroupCount()) return;
  FQueryGroups.SetCurGroup(group);
  // Columns are laid out again because the new group may hold a different number of channels.
  LayoutColumns();
  UpdateGridDataFromCash();
  if (onChangeGroup) onChangeGroup();
}

void TmyGridPanel::MouseUp(TMouseButton button, int x, int y) {
  // Clicks matter only when separate buttons are shown.
  if (button != mbLeft || FGroupSelectorType != gsButtons) return;
  for (int g = 0; g < FQueryGroups.gGroupCount(); ++g) {
    const CanvasRect r = GroupButtonRect(g);
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      SelectGroup(g);
      return;
    }
  }
}

void TmyGridPanel::PaintArch() {
  // The markers, date strip and buttons are all hidden until showing data is switched on.
  if (!FShowDataOn) return;
  Canvas& c = canvas();
  TTextOut& t = PanelText();
  const TArchDataGrid& g = *ArchGrid;
  const int gx = g.x(), gy = g.y();
  // Colour markers above the channel columns.
  for (int col = 2; col < static_cast<int>(g.ColWidths.size()); ++col) {
    const int pos = FQueryGroups.GetAbsChanIndex(col - 2) - 1;
    if (pos < 0 || FColorMap_ptr == nullptr) continue;
    const int l = gx + g.ColLeft(col), r = l + g.ColWidths[static_cast<std::size_t>(col)];
    const CanvasRect box{l + 2, gy - 17, r - 3, gy - 2};
    c.SetPen(kWhite, 1);
    c.SetBrushClear();
    c.Rectangle(box);
    const TColorLineSett& ls = FColorMap_ptr->map[pos];
    c.SetBrush(ls.color);
    // A visible channel's bar spans the box; a hidden one gets a short 20 px bar.
    c.FillRect({box.Left + 10, box.Top + 2, ls.visible ? box.Right - 10 : box.Left + 30, box.Bottom - 5 + 3});
  }
  // Date strip.
  const int first = g.RowHeights.empty() ? 0 : g.RowHeights[0];
  const CanvasRect strip{gx - 25, gy + first, gx + 1, gy + g.height()};
  c.SetPen(kWhite, 1);
  c.SetBrushClear();
  c.Rectangle(strip);
  if (FDateList.size() == 1) {
    // Black caption text is swapped for white here.
    c.SetFont(platform::gui::kTahomaFamily, 10, g.gGridColors.CaptionTextColor == kBlack ? kWhite : g.gGridColors.CaptionTextColor);
    t.AutoFontSizeOn = true;
    // The single date is written rotated anticlockwise along the strip.
    t.VerticalTextToCanvas(FDateList[0], strip, taVerticalCenter, taCenter, tr90AntiClockWise);
    t.AutoFontSizeOn = false;
  }
  // Group buttons.
  if (FGroupSelectorType == gsButtons && FQueryGroups.gGroupCount() > 1) {
    for (int i = 0; i < FQueryGroups.gGroupCount(); ++i) {
      const CanvasRect r = GroupButtonRect(i);
      c.SetPen(kWhite, 1);
      c.SetBrushClear();
      c.Rectangle(r);
      const bool cur = i == FQueryGroups.gCurGroup();
      if (cur) {
        c.SetBrush(HexColor(0xE6E6FA));
        c.FillRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
      }
      c.SetFont(platform::gui::kTahomaFamily, 9, cur ? kBlack : kWhite);
      c.SetBrushClear();
      TextIn(t, QStringLiteral("Группа ") + QString::number(i + 1), r, taVerticalCenter, taCenter);
    }
  }
}
