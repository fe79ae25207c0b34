/*
 * The grid keeps one on/off flag per ";"-separated item text, paints the items in rows of seven
 * cells and toggles one on a left click. The surrounding panel pairs it with an "all" check box,
 * and each updates the other. Every change rewrites the caller's channel list, in item order,
 * through the output pointer given to SetItems. TSelectChannelsPanel adds the caption and builds
 * the item strings from channel numbers and names.
 */
#include "export/gui/Multi_select_panel.h"

#include <algorithm>

TMulti_select_grid::TMulti_select_grid(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[4];
  gCellColorOn = ThemeColors[10];
  gCellColorOff = ThemeColors[4];
}

void TMulti_select_grid::SetSource(const QString& source) {
  // Empty parts are skipped, so "a;;b;" gives two items; each starts on.
  FSource = source.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  FItem_count = static_cast<int>(FSource.size());
  FCheckedArr.assign(static_cast<std::size_t>(FItem_count), true);
  update();
}

bool TMulti_select_grid::GetItemStatus(int index) const {
  // An index out of range reads as off.
  return index >= 0 && index < FItem_count && FCheckedArr[static_cast<std::size_t>(index)];
}

void TMulti_select_grid::set_gAllItems(bool on) {
  std::fill(FCheckedArr.begin(), FCheckedArr.end(), on);
  update();
}

void TMulti_select_grid::SetItemStatus(int index, bool on) {
  if (index < 0 || index >= FItem_count) return;
  FCheckedArr[static_cast<std::size_t>(index)] = on;
  update();
}

bool TMulti_select_grid::AllOn() const {
  // An empty grid counts as all on.
  return std::all_of(FCheckedArr.begin(), FCheckedArr.end(), [](bool b) { return b; });
}

// Seven columns with a 1 px gap between them: a width of 500 gives (500 - 6) / 7 = 70 px per
// column.
int TMulti_select_grid::ColumnWidth() const { return (width() - kColumns + 1) / kColumns; }

CanvasRect TMulti_select_grid::CellRect(int index) const {
  const int w = ColumnWidth();
  const int col = index % kColumns;
  const int row = index / kColumns;
  // Index 9 with 70 px columns is column 2, row 1: x 142, y 21, 70 by 20.
  return CanvasRect::FromSize(col * (w + 1), row * (kRowHeight + 1), w, kRowHeight);
}

int TMulti_select_grid::ItemAt(int x, int y) const {
  const int w = ColumnWidth();
  if (x < 0 || y < 0 || w <= 0) return -1;
  // A point in a 1 px gap falls to the cell on its left or above it.
  const int col = x / (w + 1);
  const int row = y / (kRowHeight + 1);
  if (col >= kColumns) return -1;
  const int index = row * kColumns + col;
  // Points right of the last column or past the last item give -1.
  return index < FItem_count ? index : -1;
}

void TMulti_select_grid::ClickAt(int x, int y) {
  const int i = ItemAt(x, y);
  if (i < 0) return;
  FCheckedArr[static_cast<std::size_t>(i)] = !FCheckedArr[static_cast<std::size_t>(i)];
  update();
  // The listener learns whether all items are now on, which drives the "all" box.
  if (gChangeSelect) gChangeSelect(this, AllOn());
}

void TMulti_select_grid::MouseUp(TMouseButton button, int x, int y) {
  if (button == mbLeft) ClickAt(x, y);
}

void TMulti_select_grid::PaintContent() {
  Canvas& c = canvas();
  // Grid lines show through the gaps between the cells.
  c.SetBrush(TColor{0x808080});
  c.FillRect(CanvasRect::FromSize(0, 0, width(), height()));
  TTextOut text(c, 8);
  // A partly visible last row counts too: a height of 150 gives (150 + 20) / 21 = 8 rows. Cells
  // past the last item are painted off and left empty.
  const int rows = std::max(1, (height() + kRowHeight) / (kRowHeight + 1));
  for (int i = 0; i < rows * kColumns; ++i) {
    const CanvasRect r = CellRect(i);
    const bool item = i < FItem_count;
    c.SetBrush(item && FCheckedArr[static_cast<std::size_t>(i)] ? gCellColorOn : gCellColorOff);
    c.FillRect(r);
    if (!item) continue;
    // A long name is cut with "…" so that the channel number in front stays readable.
    QString s = FSource[i];
    if (!text.TextFits(s, r, orHorisontal)) {
      while (s.size() > 1 && !text.TextFits(s + QStringLiteral("…"), r, orHorisontal)) s.chop(1);
      s += QStringLiteral("…");
    }
    text.TextToCanvas(s, r);
  }
}

// --- TMulti_select_panel ---

TMulti_select_panel::TMulti_select_panel(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[4];
  FAll_onoff = std::make_unique<TCheck_panel>(this);
  FAll_onoff->gColor = ThemeColors[7];
  FAll_onoff->move(5, 5);
  FAll_onoff->set_gSize(30);
  FAll_onoff->set_gValue(true);
  FGrid = std::make_unique<TMulti_select_grid>(this);
  // set_gValue raises no onChange, so the grid's report back to the box cannot loop.
  FAll_onoff->onChange = [this](TCheck_panel* box) {
    FGrid->set_gAllItems(box->gValue());
    WriteOutput();
  };
  FGrid->gChangeSelect = [this](TMulti_select_grid*, bool all) {
    FAll_onoff->set_gValue(all);
    WriteOutput();
  };
}

TMulti_select_panel::~TMulti_select_panel() = default;

void TMulti_select_panel::set_gCaption(const QString& caption) {
  gCaption = caption;
  update();
}

void TMulti_select_panel::SetItems(const QString& source, const Texp_channels& in,
                                   Texp_channels* out) {
  // `in` is copied, but `out` is written on every later change and must stay valid while the panel
  // can change.
  FSrc_pointer_in = in;
  FSrc_pointer_out = out;
  FGrid->SetSource(source);
  LayoutGrid();
  FAll_onoff->set_gValue(true);
  WriteOutput();
}

void TMulti_select_panel::Select(const Texp_channels& chosen) {
  // An item is on only when its channel number occurs in `chosen`. SetItemStatus raises no
  // gChangeSelect, so the box is set after the loop.
  for (int i = 0; i < FGrid->ItemCount() && i < FSrc_pointer_in.channels_count; ++i) {
    bool on = false;
    for (int k = 0; k < chosen.channels_count; ++k)
      on = on || chosen.ch_id[k] == FSrc_pointer_in.ch_id[i];
    FGrid->SetItemStatus(i, on);
  }
  FAll_onoff->set_gValue(FGrid->AllOn());
  WriteOutput();
}

void TMulti_select_panel::WriteOutput() {
  if (FSrc_pointer_out == nullptr) return;
  Texp_channels chosen{};
  // Example: with input channels 1 to 48 and items 3 and 5 on, `out` becomes {4, 6} with a count
  // of 2; at most kMaxArchChannels entries are taken.
  const int count = std::min<int>(FGrid->ItemCount(), kMaxArchChannels);
  for (int i = 0; i < count && i < FSrc_pointer_in.channels_count; ++i) {
    if (FGrid->GetItemStatus(i)) chosen.ch_id[chosen.channels_count++] = FSrc_pointer_in.ch_id[i];
  }
  *FSrc_pointer_out = chosen;
}

void TMulti_select_panel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  LayoutGrid();
}

void TMulti_select_panel::LayoutGrid() {
  // The grid has 5 px margins and starts at y 40, under the 30 px check box line at y 5; its sizes
  // never go negative.
  FGrid->setGeometry(5, 40, std::max(0, width() - 10), std::max(0, height() - 42));
}

void TMulti_select_panel::PaintContent() {
  TTextOut text(canvas(), 12);
  // "Все" sits right of the 30 px box at x 5.
  text.TextToCanvas(FAll_text, CanvasRect::FromSize(40, 5, 60, 30), taVerticalCenter,
                    taLeftJustify);
  // Centred in the line, clear of the check box and its "Все".
  text.TextToCanvas(gCaption, CanvasRect::FromSize(100, 5, std::max(0, width() - 200), 30),
                    taVerticalCenter, taCenter);
}

TSelectChannelsPanel::TSelectChannelsPanel(QWidget* owner) : TMulti_select_panel(owner) {
  set_gCaption(QStringLiteral("Выбор каналов:"));
}

QString TSelectChannelsPanel::ChannelItems(const Texp_channels& channels,
                                           const std::vector<std::string>& names) {
  QString s;
  for (int i = 0; i < channels.channels_count && i < kMaxArchChannels; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    // Names are matched by position; a missing or blank name becomes "Канал N".
    QString name = k < names.size() ? QString::fromStdString(names[k]).simplified() : QString();
    if (name.isEmpty()) name = QStringLiteral("Канал %1").arg(channels.ch_id[i]);
    // ";" separates the items.
    name.replace(QLatin1Char(';'), QLatin1Char(','));
    // Example: channel 3 named "U;  phase" gives "3: U, phase;".
    s += QString::number(channels.ch_id[i]) + QStringLiteral(": ") + name + QLatin1Char(';');
  }
  return s;
}

QString TSelectChannelsPanel::ChannelItems(int count) {
  QString s;
  // A count of 0 or less gives an empty string.
  for (int i = 1; i <= count; ++i) s += QStringLiteral("Канал %1;").arg(i);
  return s;
}
