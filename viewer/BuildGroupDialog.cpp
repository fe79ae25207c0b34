/*
 * Shows a grid of toggle cells built from a ";"-separated list and keeps the selection in FState
 * and FSelCount, with an optional cap. The constructor pre-selects the items whose channels
 * already appear in `out`. When `in` is given, channel numbers are mapped to items through `in`. A
 * press puts a cell into a pressed state (2 or 3). Release, reached from MouseUp or Toggle,
 * settles the cell to on or off, rewrites `out` from every "on" item, fires onChangeSelected and
 * repaints. With paging on, a strip under the grid switches between pages of 16 items.
 */
#include "viewer/BuildGroupDialog.h"

#include <algorithm>

#include "platform/gui/Fonts.h"

using platform::gui::kBlack;

TBuildGroupPanel::TBuildGroupPanel(QWidget* owner, int limit, const QString& items, Texec_task* out,
                                   const Texp_channels* in)
    : TWidget_panel(owner), FData_out(out), FData_in(in) {
  InactiveColor = ThemeColors[4];
  ActiveColor = ThemeColors[8];
  DownColor = ThemeColors[7];
  gColor = ThemeColors[4];
  content_fills_panel_ = true;
  // A limit outside 1..256 becomes 0, and Release treats FLimit == 0 as "no cap".
  FLimit = (limit >= 1 && limit <= 256) ? limit : 0;
  // SkipEmptyParts means "a;;b;" yields exactly two cells, so an empty text never becomes an item.
  for (const QString& s : items.split(QLatin1Char(';'), Qt::SkipEmptyParts)) FItems.push_back(s);
  FState.assign(FItems.size(), 0);
  if (out != nullptr) {
    for (int i = 0; i < out->channels_count && i < kMaxArchChannels; ++i) {
      // Zero-based item for the 1-based channel number; it is used only when there is no `in`
      // table.
      const int item = out->ch_index[i] - 1;
      // The request holds channel numbers: find the item of that channel.
      int found = -1;
      // With `in`, its ch_id list is searched, and only its first ItemCount entries count. A later
      // match overwrites an earlier one, so the last duplicate id wins.
      for (int k = 0; in != nullptr && k < in->channels_count && k < ItemCount(); ++k)
        if (in->ch_id[k] == out->ch_index[i]) found = k;
      // Without `in`, channel n is item n-1. For example, channel 3 selects item 2.
      if (found < 0 && item >= 0 && item < ItemCount() && in == nullptr) found = item;
      // Unknown channels and repeated ones are skipped, so FSelCount counts distinct items.
      if (found < 0 || FState[static_cast<std::size_t>(found)] == 1) continue;
      // Once the cap is reached the rest of the request is dropped. For example, with limit 2 and
      // matching channels 5, 7 and 9, only 5 and 7 are selected.
      if (FLimit > 0 && FSelCount >= FLimit) break;
      FState[static_cast<std::size_t>(found)] = 1;
      ++FSelCount;
    }
  }
}

// gColCount overrides the default of 2 columns when paged and 7 when unpaged.
int TBuildGroupPanel::Columns() const { return gColCount > 0 ? gColCount : (gDevideByPage ? 2 : 7); }
// Unpaged, every item sits on page 0. The max with 1 keeps the divisions in ItemRect and HitItem
// valid for an empty list.
int TBuildGroupPanel::PerPage() const { return gDevideByPage ? 16 : std::max(ItemCount(), 1); }
int TBuildGroupPanel::PageCount() const {
  // Ceiling division: 17 items give (17+15)/16 = 2 pages, and 0 items still give 1 page.
  return gDevideByPage ? std::max((ItemCount() + 15) / 16, 1) : 1;
}

void TBuildGroupPanel::SetPage(int page) {
  if (page < 0 || page >= PageCount()) return;
  FCurrentPage = page;
  update();
}

CanvasRect TBuildGroupPanel::GridRect() const {
  // 40 px go to the caption when it is shown. At the bottom, 30 px are kept for the 25 px page
  // strip drawn at the grid's bottom edge.
  const int top = gShowCaption ? 45 : 5;
  const int h = height() - top - (gDevideByPage ? 30 : 5);
  // The height is clamped at 0, so a tiny panel yields an empty rect rather than an inverted one.
  return {5, top, width() - 5, top + std::max(h, 0)};
}

CanvasRect TBuildGroupPanel::ItemRect(int item) const {
  // Items on other pages get an empty rect, so painting and layout only ever deal with the current
  // page.
  if (item < 0 || item >= ItemCount() || item / PerPage() != FCurrentPage) return {};
  const CanvasRect g = GridRect();
  const int k = item % PerPage();
  const int cw = g.Width() / Columns();
  // Rows are a fixed 30 px, and columns share the width in whole pixels. For example, a grid 300
  // wide with 7 columns gives cw 42, and item 9 then sits at column 2, row 1: x = 5+84, y =
  // top+30.
  return CanvasRect::FromSize(g.Left + (k % Columns()) * cw, g.Top + (k / Columns()) * 30, cw, 30);
}

int TBuildGroupPanel::HitItem(int x, int y, int& page) const {
  page = -1;
  const CanvasRect g = GridRect();
  // Points left of the 5 px margin, right of the grid or above it hit nothing.
  if (x < 5 || x >= g.Right || y < g.Top) return -1;
  if (gDevideByPage && y >= g.Bottom && y < g.Bottom + 25) {
    // The page is proportional to x across the strip. With width 200 and 3 pages, x = 105 gives
    // 100*3/200 = page 1.
    page = (x - 5) * PageCount() / std::max(g.Width(), 1);
    return -1;
  }
  // The max with 1 avoids a division by zero when the grid is narrower than its column count.
  const int cw = std::max(g.Width() / Columns(), 1);
  const int col = (x - 5) / cw, row = (y - g.Top) / 30;
  // This catches the leftover pixels to the right of the last full-width column.
  if (col >= Columns()) return -1;
  const int item = FCurrentPage * PerPage() + row * Columns() + col;
  // The slot must lie inside the page, and the item must exist, because the last page may be
  // partly filled.
  if (row * Columns() + col >= PerPage() || item >= ItemCount()) return -1;
  return item;
}

void TBuildGroupPanel::gAllOn(bool on) {
  std::fill(FState.begin(), FState.end(), on ? 1 : 0);
  update();
}

void TBuildGroupPanel::MouseDown(TMouseButton button, int x, int y) {
  // Only the left button acts.
  if (button != mbLeft) return;
  int page = -1;
  const int item = HitItem(x, y, page);
  // A click in the page strip only switches the page; no item changes.
  if (page >= 0) {
    SetPage(page);
    return;
  }
  if (item < 0) return;
  int& s = FState[static_cast<std::size_t>(item)];
  // Pressing an on cell frees its place in the count at once. Pressing an off cell changes the
  // count only on release. A cell already in state 2 or 3 is left as it is.
  if (s == 1) {
    s = 3;
    --FSelCount;
  } else if (s == 0) {
    s = 2;
  }
  // The pressed item is remembered so that MouseUp settles it wherever the pointer is released.
  FCur_Down = item;
  update();
}

void TBuildGroupPanel::MouseUp(TMouseButton button, int x, int y) {
  // A release with no tracked press is ignored.
  if (button != mbLeft || FCur_Down < 0) return;
  const int item = FCur_Down;
  FCur_Down = -1;
  Release(item);
}

void TBuildGroupPanel::Toggle(int item) {
  if (item < 0 || item >= ItemCount()) return;
  int& s = FState[static_cast<std::size_t>(item)];
  if (s == 1) {
    s = 3;
    --FSelCount;
  } else {
    s = 2;
  }
  Release(item);
}

void TBuildGroupPanel::Release(int item) {
  int& s = FState[static_cast<std::size_t>(item)];
  if (s == 2) {
    // A pressed-off cell turns on only while there is room under the cap. Otherwise it falls back
    // to off: with limit 3 and three cells selected, a fourth click leaves that cell off.
    if (FLimit == 0 || FSelCount < FLimit) {
      s = 1;
      ++FSelCount;
    } else {
      s = 0;
    }
  } else if (s == 3) {
    // A pressed-on cell ends off; its count was already taken away when it was pressed.
    s = 0;
  }
  if (FData_out != nullptr) {
    // The request is rebuilt from scratch in item order, stopping at kMaxArchChannels entries.
    FData_out->channels_count = 0;
    for (int i = 0; i < ItemCount() && FData_out->channels_count < kMaxArchChannels; ++i) {
      if (FState[static_cast<std::size_t>(i)] != 1) continue;
      // This is the reverse of the constructor's mapping: in->ch_id when `in` covers the item,
      // otherwise the item number plus 1.
      const int ch = FData_in != nullptr && i < FData_in->channels_count ? FData_in->ch_id[i] : i + 1;
      FData_out->ch_index[FData_out->channels_count++] = ch;
    }
  }
  // The callback fires on every release, even when the cap left the cell unchanged.
  if (onChangeSelected) onChangeSelected(this);
  update();
}

void TBuildGroupPanel::PaintContent() {
  Canvas& c = canvas();
  TTextOut& t = PanelText();
  c.SetBrush(gColor);
  c.FillRect({0, 0, width(), height()});
  c.SetBrushClear();
  t.AutoFontSizeOn = false;
  if (gShowCaption) {
    const CanvasRect cap = CanvasRect::FromSize(5, 5, width() - 10, 40);
    c.SetFont(platform::gui::kTahomaFamily, 12, kBlack);
    TextIn(t, gCaption, cap, taVerticalCenter, taLeftJustify);
    if (gShowCounter) {
      // Shows "count из limit" when a cap is set, otherwise the bare count.
      const QString n = FLimit > 0 ? QString::number(FSelCount) + QStringLiteral(" из ") + QString::number(FLimit)
                                   : QString::number(FSelCount);
      TextIn(t, n, cap, taVerticalCenter, taRightJustify);
    }
  }
  c.SetFont(platform::gui::kTahomaFamily, gCellFontSize, kBlack);
  for (int i = FCurrentPage * PerPage(); i < std::min(ItemCount(), (FCurrentPage + 1) * PerPage()); ++i) {
    const CanvasRect r = ItemRect(i);
    const int s = FState[static_cast<std::size_t>(i)];
    // Both pressed states (2 and 3) are painted with DownColor.
    c.SetBrush(s == 0 ? InactiveColor : s == 1 ? ActiveColor : DownColor);
    c.SetPen(kBlack, 3);
    c.Rectangle(r);
    c.SetBrushClear();
    c.SetFontColor(s == 1 ? platform::gui::kWhite : kBlack);
    TextIn(t, FItems[static_cast<std::size_t>(i)], r, taVerticalCenter, taCenter);
  }
  if (gDevideByPage) {
    const CanvasRect g = GridRect();
    const int pages = PageCount();
    // The page strip is split equally among the pages.
    const int pw = g.Width() / pages;
    c.SetFont(platform::gui::kTahomaFamily, 10, kBlack);
    for (int p = 0; p < pages; ++p) {
      const CanvasRect r = CanvasRect::FromSize(5 + p * pw, g.Bottom, pw, 25);
      c.SetBrush(InactiveColor);
      c.SetPen(kBlack, 1);
      c.Rectangle(r);
      c.SetBrushClear();
      // Each page is labelled with a range of 16 items, e.g. page 1 reads "17..32". The last page
      // shows its full range even when it holds fewer items.
      TextIn(t, QString::number(16 * p + 1) + QStringLiteral("..") + QString::number(16 * p + 16), r,
                     taVerticalCenter, taCenter);
      // The current page is underlined.
      if (p == FCurrentPage) {
        c.SetPen(0x00FF00, 3);
        c.Line(r.Left + 5, r.Bottom - 5, r.Right - 5, r.Bottom - 5);
      }
    }
  }
}
