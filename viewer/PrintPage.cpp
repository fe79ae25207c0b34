/*
 * Draws printed pages in a fixed logical page space of kPageWidth by kPageHeight units: a trend
 * page with header, percent scale strip, legend and trend lines, and a legend page listing each
 * channel. DrawTrendPage reads rows from the print source's cache and places them with
 * PlacePageRows. When a cache part runs out, it asks src.next for the next part and continues on
 * the same page from row 0. It returns the row where the next page starts and the time of its last
 * row, which the caller passes back as prev_ms. SetLogicalPage maps that space onto the device
 * before drawing; fonts use a fixed DPI while drawing and are reset with 0 afterwards.
 */
#include "viewer/PrintPage.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gui/Fonts.h"
#include "helpers/TimeStamps.h"

using platform::gui::CanvasPoint;
using platform::gui::kBlack;
using platform::gui::kWhite;
using namespace viewer;

namespace {
// Print fonts are sized as on the screen the layout was made for.
constexpr int kPageFontDpi = 96;

// Last plotted point of one channel on this page; valid is false until a value is drawn and again
// after a no-value sample, so the trend line breaks across gaps.
struct TLastPoint {
  int x = 0, y = 0;
  bool valid = false;
};

// With tl_TIME_MS the integer division keeps one more digit: msec_t 870 gives ".8".
QString TimeLabel(const Tarch_time& t, TTimeLabelFormat f) {
  if (f == tl_TIME_MS)
    return ArchTimeText(t, "hh:nn:ss") + QLatin1Char('.') + QString::number(t.msec_t / 100);
  if (f == tl_DATE_TIME) return ArchTimeText(t, "dd.mm hh:nn:ss");
  return ArchTimeText(t, "hh:nn:ss");
}

// Automatic font sizing is off and the margins are zero, so the canvas font is used as set and the
// text uses the whole rect; rotated text takes the vertical text path.
void PageText(Canvas& c, const QString& text, const CanvasRect& r, TVertAlignment v, THorAlignment h,
              TRotationAngle rot = trNone) {
  TTextOut t(c);
  t.AutoFontSizeOn = false;
  t.Margins().SetEqualeMargin(0);
  if (rot == trNone) TextIn(t, text, r, v, h);
  else t.VerticalTextToCanvas(text, r, v, h, rot);
}
}  // namespace

// Drawing code then works in logical page units whatever the device's pixel size; Qt scales x and
// y separately, so a device with another aspect ratio stretches the page.
void SetLogicalPage(QPainter& p, int device_w, int device_h) {
  p.setViewport(0, 0, device_w, device_h);
  p.setWindow(0, 0, kPageWidth, kPageHeight);
}

// ln_light gives both directions the theme colour, ln_dark both black, and any other type black
// horizontals with theme-coloured verticals.
void GridLineColors(TGridLineType type, TColor& h, TColor& v) {
  h = type == ln_light ? ThemeColors[7] : kBlack;
  v = type == ln_dark ? kBlack : ThemeColors[7];
}

// prev_ms is the time in ms of the last row on the previous page, or negative when there is none;
// a gap of more than one period after it is drawn as a pause at the page start.
TPageResult DrawTrendPage(Canvas& c, const TPrintContext& ctx, TPrintSource& src, int first_row,
                          int64_t prev_ms) {
  TPageResult res;
  c.SetFontDpi(kPageFontDpi);
  const int pw = kPageWidth, ph = kPageHeight;
  const TModelSett& s = ctx.sett;
  const TPageAreas a = PageAreas(pw, ph, s.legent, s.time_format);
  c.SetBrush(kWhite);
  c.FillRect({0, 0, pw, ph});
  c.SetBrushClear();
  c.SetPen(kBlack, 10);
  c.Rectangle(a.chart);
  // Scale strip.
  const int sl = a.chart.Right - kPageScaleWidth;
  // The strip starts 150 units below the top, under the header band.
  const CanvasRect strip = CanvasRect::FromSize(sl, a.chart.Top + 150, kPageScaleWidth, a.scale_h);
  c.SetBrush(ThemeColors[7]);
  c.Rectangle(strip);
  c.SetBrushClear();
  c.Line(a.chart.Left, a.chart.Top + 150, a.chart.Right, a.chart.Top + 150);
  c.Line(a.chart.Left, a.time.Top, a.chart.Right, a.time.Top);
  // The scale is always 0 to 100 percent; each channel is mapped onto the trend area by its own
  // scale_min and scale_max in ValueY.
  const TScale sc = ComputeScale(0, 100, a.scale_h, 100, true);
  c.SetFont(platform::gui::kGostFamily, 70, kBlack);
  auto num = [](double v) { return QString::number(v, 'g', 6); };
  PageText(c, num(sc.new_max), {sl + 130, a.chart.Top + 170, a.chart.Right, a.chart.Top + 133 + 170},
           taAlignTop, taLeftJustify);
  PageText(c, num(sc.new_min), {sl + 130, a.time.Top - 133, a.chart.Right, a.time.Top - 10}, taAlignBottom,
           taLeftJustify);
  const int bottom = a.time.Top;
  // Pixels per scale step; a zero range gives 0, so the minor ticks all fall on the major line.
  const double step_px = sc.range > 0 ? a.scale_h * sc.step / sc.range : 0;
  // Each division gets nine minor ticks below its line, the middle one longer. The last division
  // stops after its ticks because its top is already labelled with new_max.
  for (int i = 1; i <= sc.count; ++i) {
    const int y = bottom - static_cast<int>(std::nearbyint(sc.Fraction(i) * a.scale_h));
    c.SetPen(kBlack, 5);
    for (int k = 1; k < 10; ++k) {
      const int ty = y + static_cast<int>(std::nearbyint(step_px * k / 10.0));
      c.Line(sl, ty, sl + (k == 5 ? 100 : 80), ty);
    }
    if (i == sc.count) break;
    c.Line(sl, y, sl + 120, y);
    c.SetPen(ctx.grid_h, 3);
    c.Line(a.chart.Left, y, sl, y);
    PageText(c, num(sc.Value(i)), {sl + 130, y - 130, a.chart.Right, y + 130}, taVerticalCenter, taLeftJustify);
  }
  PageText(c, QStringLiteral("%"), {sl, a.chart.Top, a.chart.Right, a.chart.Top + 150}, taVerticalCenter,
           taCenter);
  c.SetPen(kBlack, 10);
  c.Line(sl, a.chart.Top, sl, a.chart.Top + 150);

  const TRevision_data* rev = ctx.revision;
  // Capped at kMaxViewChannels; with no revision there are no legend entries and no trends.
  const int channels = rev ? std::min(rev->channels_count, kMaxViewChannels) : 0;
  // Legend at the bottom or on the left.
  c.SetFont(platform::gui::kTahomaFamily, 80, kBlack);
  // Width of a sample name, used as the offset where each colour line starts after the channel
  // name.
  const int longest = c.TextWidth(QStringLiteral("LONGEST_CHAN"));
  if (s.legent == lg_Bottom) {
    const CanvasRect& l = a.legend;
    for (int k = 0; k < channels; ++k) {
      // Four columns of two rows: k = 5 lands in column 1, row 1.
      const int col = k % 4, row = k / 4;
      const CanvasRect box = CanvasRect::FromSize(l.Left + (l.Width() / 4) * col + 100, l.Top + row * (l.Height() / 2),
                                                  l.Width() / 8, l.Height() / 2);
      c.SetFontColor(kBlack);
      PageText(c, ChannelField(rev->rev_ch_sett[k].name), box, taVerticalCenter, taLeftJustify);
      const TColorLineSett ls = ctx.lines ? ctx.lines->map[k] : TColorLineSett{kBlack, 1, true};
      c.SetPen(ls.color, std::max(ls.width, 1) * 10);
      const int my = box.Top + box.Height() / 2;
      c.Line(box.Left + longest + 100, my, box.Right + l.Width() / 8 - 100, my);
    }
  } else if (s.legent == lg_Left) {
    const CanvasRect& l = a.legend;
    c.SetPen(kBlack, 10);
    c.Rectangle(l);
    for (int k = 0; k < channels; ++k) {
      // Columns fill from the right with four rows each, so k = 5 is the second column from the
      // right, row 1.
      const int col = k / 4 + 1, row = k % 4;
      const CanvasRect box = CanvasRect::FromSize(l.Right - (l.Width() / 2) * col, l.Top + (l.Height() / 4) * row + 100,
                                                  l.Width() / 2, l.Height() / 8);
      PageText(c, ChannelField(rev->rev_ch_sett[k].name), box, taAlignTop, taCenter, tr90ClockWise);
      const TColorLineSett ls = ctx.lines ? ctx.lines->map[k] : TColorLineSett{kBlack, 1, true};
      c.SetPen(ls.color, std::max(ls.width, 1) * 10);
      const int mx = box.Left + box.Width() / 2;
      c.Line(mx, box.Top + longest + 100, mx, box.Bottom + l.Height() / 8 - 100);
    }
  }

  // Rows: time labels, pauses and trend lines.
  std::array<TLastPoint, kMaxViewChannels> last{};
  TPageCursor pc;
  pc.x = a.chart.Left;
  int label_counter = 0;
  int row = first_row;
  // Without a cache the row loop is skipped and the page has only its frame, scale, legend and
  // header.
  const Tarch_union_cash* cash = src.cash ? src.cash() : nullptr;
  bool have_first = false;
  Tarch_time last_t{0, 0};
  // A pause that fell on the page break is drawn at the start of this page.
  if (cash != nullptr && prev_ms >= 0 && first_row >= 0 && first_row < cash->rec_count &&
      cash->main_chan_inf.period > 0 && RowMs(*cash, first_row) - prev_ms > cash->main_chan_inf.period) {
    pc.prev_ms = prev_ms;
    last_t = ArchTimeFromMs(prev_ms);
  }
  // Clipped left of the scale strip so trend lines never cross it.
  c.ClipTo({a.chart.Left, a.chart.Top, sl, a.chart.Bottom});
  while (cash != nullptr && rev != nullptr) {
    pc.period = cash->main_chan_inf.period;
    const int prev_x = pc.x;
    std::vector<TPagePoint> pts = PlacePageRows(*cash, row, pc, a.RowsRight(), s.scale);
    // px starts where the previous part ended, so label spacing carries across cache parts.
    int px = prev_x;
    for (const TPagePoint& p : pts) {
      const Tarch_time& t = cash->ch_time[static_cast<std::size_t>(p.row)];
      if (!have_first) {
        res.first_time = ArchTimeText(t, "dd.mm.yy hh:nn:ss");
        have_first = true;
      }
      if (p.pause) {
        // The band sits in the 100 px the pause takes, with the times on both sides.
        const CanvasRect band{p.x - kPagePauseWidth, a.chart.Top + 150, p.x, a.time.Bottom - 5};
        c.SetBrush(ThemeColors[7]);
        c.FillRect(band);
        c.SetBrushClear();
        c.SetFont(platform::gui::kTahomaFamily, 70, kBlack);
        // The time text is drawn only when the whole band lies left of the scale strip.
        if (band.Right < sl)
          PageText(c, ArchTimeText(last_t, "dd.mm.yy hh:nn:ss") + QStringLiteral(" - ") + ArchTimeText(t, "dd.mm.yy hh:nn:ss"),
                   {band.Left - 40, band.Top, band.Right + 40, band.Bottom}, taVerticalCenter, taCenter, tr90ClockWise);
        label_counter = 0;
      } else {
        // A time label and vertical grid line appear once the x advance since the last label or
        // pause reaches kPageTimeWidth.
        label_counter += p.x - px;
        if (label_counter >= kPageTimeWidth) {
          c.SetPen(ctx.grid_v, 7);
          c.Line(p.x, a.trends.Top, p.x, a.time.Bottom - 10);
          c.SetFont(platform::gui::kGostFamily, 50, kBlack);
          PageText(c, TimeLabel(t, s.time_format), {p.x - 100, a.time.Top + 5, p.x - 5, a.time.Bottom}, taAlignTop,
                   taRightJustify, tr90ClockWise);
          label_counter = 0;
        }
      }
      // Limited by both the revision's and the cache's channel counts.
      for (int ch = 0; ch < std::min(channels, cash->data.channels_count); ++ch) {
        const TColorLineSett ls = ctx.lines ? ctx.lines->map[ch] : TColorLineSett{kBlack, 1, true};
        if (!ls.visible) continue;
        const double v = cash->data.chan[static_cast<std::size_t>(ch)][static_cast<std::size_t>(p.row)];
        TLastPoint& lp = last[static_cast<std::size_t>(ch)];
        if (IsNoValue(v)) {
          lp.valid = false;
          continue;
        }
        const TArch_chan_sett& cs = rev->rev_ch_sett[ch];
        const int y = ValueY(v, cs.scale_min, cs.scale_max, a.trends.Top, a.trends.Height());
        // No segment is drawn into a pause point, but the point still starts the next segment.
        if (lp.valid && !p.pause) {
          c.SetPen(ls.color, std::max(ls.width, 1) * 5);
          c.Line(lp.x, lp.y, p.x, y);
        }
        lp = {p.x, y, true};
      }
      px = p.x;
      last_t = t;
      ++res.rows;
    }
    if (!pts.empty()) {
      res.last_time = ArchTimeText(last_t, "dd.mm.yy hh:nn:ss");
      res.last_ms = ArchMs(last_t);
    }
    // The next page starts after the last placed row, or at the same row if nothing was placed.
    if (pc.full) {
      res.next_row = pts.empty() ? row : pts.back().row + 1;
      break;
    }
    // The part is used up: on with the next one.
    if (!src.next || !src.next()) {
      // -1 marks that the print data is used up.
      res.next_row = -1;
      break;
    }
    // The new part starts at its row 0, while pc keeps its x so the page continues.
    cash = src.cash();
    row = 0;
  }
  c.NoClip();
  // Header.
  c.SetPen(kBlack, 10);
  // Pause bands are filled from this line downwards, so the line is drawn again on top of them.
  c.Line(a.chart.Left, a.chart.Top + 150, a.chart.Right, a.chart.Top + 150);
  c.SetFont(platform::gui::kTahomaFamily, 70, kBlack);
  // Built after the rows so the first and last times are known; they stay empty when no row was
  // drawn.
  QString head = QStringLiteral("Прибор Ф5310 номер: ") + ctx.serial + QStringLiteral(" с ") + res.first_time +
                 QStringLiteral(" по ") + res.last_time;
  if (!s.caption.empty()) head = QString::fromStdString(s.caption) + QStringLiteral("   ") + head;
  PageText(c, head, {a.chart.Left, a.chart.Top, a.chart.Right - kPageScaleWidth, a.chart.Top + 150}, taVerticalCenter,
           taCenter);
  c.SetPen(kBlack, 10);
  if (s.legent == lg_Bottom) c.Line(a.legend.Left, a.legend.Top, a.legend.Right, a.legend.Top);
  c.SetFontDpi(0);
  return res;
}

void DrawLegendPage(Canvas& c, const TPrintContext& ctx) {
  c.SetFontDpi(kPageFontDpi);
  c.SetBrush(kWhite);
  c.FillRect({0, 0, kPageWidth, kPageHeight});
  c.SetBrushClear();
  const TRevision_data* rev = ctx.revision;
  const int n = rev ? std::min(rev->channels_count, kMaxViewChannels) : 0;
  c.SetPen(kBlack, 10);
  // The frame is 1000 units wide per pair of channels: n = 5 gives 3 pairs, 3000 units.
  c.Rectangle({100, 100, 100 + 1000 * ((n + 1) / 2), kPageHeight - 100});
  c.SetFont(platform::gui::kTahomaFamily, 70, kBlack);
  for (const TLegendBlock& b : LegendPageBlocks(n, kPageHeight)) {
    const TArch_chan_sett& s = rev->rev_ch_sett[b.channel];
    c.SetPen(kBlack, 10);
    c.Rectangle(b.rect);
    const QString texts[4] = {
        QStringLiteral("№ ") + QString::number(b.channel + 1),
        QStringLiteral("Имя канала: ") + ChannelField(s.name),
        QStringLiteral("Ед.изм: ") + ChannelField(s.unit),
        QStringLiteral("Шкала: ") + ValueText(s.scale_min, s.point_pos, s.carried) + QStringLiteral(" .. ") +
            ValueText(s.scale_max, s.point_pos, s.carried),
    };
    for (int col = 0; col < 4; ++col) {
      // Four rotated text columns, each 200 units wide.
      const CanvasRect r = CanvasRect::FromSize(b.rect.Left + 200 * col, b.rect.Top + 50, 200, b.rect.Height() - 100);
      PageText(c, texts[col], r, taAlignBottom, taCenter, tr90AntiClockWise);
    }
    const TColorLineSett ls = ctx.lines ? ctx.lines->map[b.channel] : TColorLineSett{kBlack, 1, true};
    c.SetPen(ls.color, std::max(ls.width, 1) * 10);
    // The colour line sits at 900, past the four text columns that end at 800.
    const int x = b.rect.Left + 900;
    c.Line(x, b.rect.Top + 100, x, b.rect.Bottom - 100);
  }
  c.SetFontDpi(0);
}
