/*
 * Draws the cached archive rows as trend lines around a cursor placed at a percentage of the trend
 * area. Walk (via WalkChart) lays the rows out left and right of the cursor row at FStep_x
 * spacing. PrepareWalk runs that layout when the cursor or the size changes, and asks the owner
 * through onAskNewTime to rebuild the cache around the cursor time when a side runs out of rows.
 * It does this once per side until that side has rows again, then lays the rows out again.
 * PaintArch recomputes the walk without asking and draws the frame, grid, scale, pause bands,
 * hatched cache ends, time labels, lines and a value box. Clicks, shifts and key steps become
 * onSetCursor row changes followed by CursorMoved.
 */
#include "viewer/ChartPanel.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/Fonts.h"

using platform::gui::CanvasPoint;
using platform::gui::kBlack;
using platform::gui::kSilver;
using platform::gui::kWhite;
using namespace viewer;

namespace {
constexpr TColor kBlue = 0xFF0000;  // #0000FF
}  // namespace

TChartPanel::TChartPanel(QWidget* owner) : TArchView_Widget_panel(owner) {
  gColor = ThemeColors[0];
  FTLAttr.set_gFontSize(8);
  FTLAttr.set_gAutoSizeOn(false);
  FTLAttr.set_gFontColor(kSilver);
  FTLAttr.set_gFontBrush(ThemeColors[0]);
  FTLAttr.set_gLabelWidth(10);
  FTLAttr.set_gLabelHeight(30);
  // The panel takes focus on a click, so the keyboard stepping through StepCursor can follow.
  setFocusPolicy(Qt::ClickFocus);
}

void TChartPanel::SetCashPtr(const Tarch_union_cash* cash, const TRevision_data* revision,
                             TLineMap* lines, const Texec_task* task) {
  FData_ptr = cash;
  FRevision_ptr = revision;
  FColorMap_ptr = lines;
  FExecTask_ptr = task;
  // A new cache re-arms both rebuild requests and drops the old walk, whose rows indexed the
  // previous cache.
  FLeftRequest = FRightRequest = true;
  FWalk = {};
  update();
}

void TChartPanel::set_gCursorPos(int percent) {
  // The position is clamped to 0..100. This is the only place that turns trend drawing on, so
  // HasData stays false until the first call.
  FCursorPercentPos = std::clamp(percent, 0, 100);
  FTrendDrawOn = true;
  CursorMoved();
}

void TChartPanel::CursorMoved() {
  PrepareWalk();
  update();
}

void TChartPanel::set_gStep_x(int step) {
  FStep_x = std::clamp(step, 1, 5);
  // Step 1..5 selects the grid spacing from the table; for example, step 3 gives 140 px.
  static constexpr int kIntervals[] = {95, 100, 140, 180, 220};
  FTLInterval = kIntervals[FStep_x - 1];
  CursorMoved();
}

int TChartPanel::CursorX() const {
  // The percentage applies to the trend width, which is the chart width minus the scale strip.
  // With Left 5, a width of 650, a strip of 50 and 50%, x = 5 + 300 = 305.
  return FChartRect.Left +
         static_cast<int>(std::nearbyint((FChartRect.Width() - FScaleWidth) * FCursorPercentPos / 100.0));
}

bool TChartPanel::HasData() const {
  // Drawing must be enabled, both pointers set, and the cache must hold at least one row and one
  // channel.
  return FTrendDrawOn && FData_ptr != nullptr && FRevision_ptr != nullptr &&
         FData_ptr->rec_count > 0 && FData_ptr->data.channels_count > 0;
}

void TChartPanel::PrepareWalk() {
  // The rect is recomputed from the current size, because this may run before any resize or paint
  // has set it.
  FChartRect = {5, 5, width() - 5, height() - 30};
  if (!HasData()) {
    FWalk = {};
    return;
  }
  auto walk = [&] { FWalk = Walk(); };
  walk();
  bool need = false;
  // Ask only when the side is used up after showing rows and its flag is armed. The flag re-arms
  // only once that side is no longer used up, so one exhaustion causes one request and not a
  // rebuild on every cursor move.
  if (FWalk.left_used_up && !FWalk.left.empty() && FLeftRequest) {
    FLeftRequest = false;
    need = true;
  } else if (!FWalk.left_used_up) {
    FLeftRequest = true;
  }
  if (FWalk.right_used_up && !FWalk.right.empty() && FRightRequest) {
    FRightRequest = false;
    need = true;
  } else if (!FWalk.right_used_up) {
    FRightRequest = true;
  }
  // A cursor at the very end of the cache on one side also asks, once.
  if (FWalk.left.empty() && FWalk.left_used_up && FLeftRequest && FData_ptr->rec_count > 1) {
    FLeftRequest = false;
    need = true;
  }
  if (FWalk.right.empty() && FWalk.right_used_up && FRightRequest && FData_ptr->rec_count > 1) {
    FRightRequest = false;
    need = true;
  }
  if (need && onAskNewTime) {
    // The rebuild is centred on the cursor row's time. Its seconds are kept and the second field
    // is passed as 0.
    const Tarch_time t = FData_ptr->ch_time[static_cast<std::size_t>(FWalk.cursor_row)];
    onAskNewTime({t.sec_t, 0});  // the owner rebuilds the cache synchronously
    // The walk is redone against the rebuilt cache. Both flags stay disarmed, so this call never
    // asks twice.
    if (HasData()) walk();
    else FWalk = {};
  }
}

viewer::TChartWalk TChartPanel::Walk() const {
  if (!HasData()) return {};
  // Pure layout: the trend runs from the chart's left edge to the scale line, at the current
  // cursor x and step.
  return WalkChart(*FData_ptr, CursorX(), FStep_x, FChartRect.Left, TrendRight());
}

void TChartPanel::ResizeHandler() {
  TArchView_Widget_panel::ResizeHandler();
  FChartRect = {5, 5, width() - 5, height() - 30};
  // PaintArch compares this height with the panel's to notice a size change, so the scale is
  // recomputed only when the height changes.
  FScaleH = height() - 35;
  ComputeScale();
  PrepareWalk();
}

void TChartPanel::ComputeScale() {
  // The ticks cover FminOfScale..FmaxOfScale (0..100 unless changed) over the chart height, with
  // labels at least FminLHeight apart.
  FScale = viewer::ComputeScale(FminOfScale, FmaxOfScale, FChartRect.Height(), FminLHeight, false);
}

void TChartPanel::PaintArch() {
  Canvas& c = canvas();
  // Painting only reads the cache: rebuilds are decided where the cursor or the size changes.
  FChartRect = {5, 5, width() - 5, height() - 30};
  // Walk is called rather than PrepareWalk, so painting never triggers a cache rebuild.
  FWalk = Walk();
  if (FScaleH != height() - 35) {
    FScaleH = height() - 35;
    ComputeScale();
  }
  c.SetPen(kWhite, 1);
  c.FrameRect(FChartRect);
  // Scale line and time grid.
  c.SetPen(FScaleColor, 1);
  c.Line(TrendRight(), FChartRect.Bottom, TrendRight(), FChartRect.Top);
  c.SetPen(kSilver, 1);
  // A vertical grid line every FTLInterval px from the left edge, stopping before the scale line.
  for (int x = FChartRect.Left + FTLInterval; x < TrendRight(); x += FTLInterval)
    c.Line(x, FChartRect.Top + 1, x, FChartRect.Bottom - 1);
  PaintScale();
  if (HasData()) {
    PaintData();
  } else {
    TTextOut& t = PanelText();
    c.SetFont(platform::gui::kTahomaFamily, 14, kSilver);
    c.SetBrushClear();
    TextIn(t, QStringLiteral("нет данных"), FChartRect, taVerticalCenter, taCenter);
  }
  // Cursor.
  const int cx = CursorX();
  c.SetPen(FCursorColour, 2);
  c.Line(cx - 2, FChartRect.Top + 1, cx - 2, FChartRect.Bottom - 1);
  c.Line(cx + 2, FChartRect.Top + 1, cx + 2, FChartRect.Bottom - 1);
  if (HasData()) PaintCursorValues(cx);
}

void TChartPanel::PaintScale() {
  Canvas& c = canvas();
  TTextOut& t = PanelText();
  c.SetFont(platform::gui::kGostFamily, 10, kWhite);
  c.SetBrushClear();
  t.AutoFontSizeOn = false;
  // Text starts at TrendRight()+13, just right of the 12 px major ticks. For example, Right 645
  // and a strip width of 50 give 608.
  const int left = FChartRect.Right + 12 - FScaleWidth + 1;
  const int right = FChartRect.Right;
  const int top = FChartRect.Top, bottom = FChartRect.Bottom, h = FChartRect.Height();
  // The top and bottom labels get a box a third of the strip width tall.
  const int third = static_cast<int>(std::nearbyint(FScaleWidth / 3.0));
  auto num = [](double v) { return QString::number(v, 'g', 6); };
  TextIn(t, num(FScale.new_max), {left, top - 2, right, top + third}, taAlignTop, taLeftJustify);
  TextIn(t, num(FScale.new_min), {left, bottom - third, right, bottom + 2}, taAlignBottom,
                 taLeftJustify);
  if (FScale.count <= 0) return;
  const int sx = TrendRight();
  // Pixels per scale step. The 1e-12 floor keeps a zero range from dividing by zero.
  const double step_px = h * FScale.step / std::max(FScale.range, 1e-12);
  for (int i = 1; i <= FScale.count; ++i) {
    // Label i sits at its fraction of the chart height, measured up from the bottom.
    const int y = bottom - static_cast<int>(std::nearbyint(FScale.Fraction(i) * h));
    c.SetPen(FScaleColor, 1);
    // Nine minor ticks run downward from label i, the middle one (k == 5) drawn longer.
    for (int k = 1; k < 10; ++k) {
      const int ty = y + static_cast<int>(std::nearbyint(step_px * k / 10.0));
      c.Line(sx, ty, sx + (k == 5 ? 10 : 8), ty);
    }
    // The last label is the top, already printed as new_max, so it gets no major tick, grid line
    // or text.
    if (i == FScale.count) break;
    c.Line(sx, y, sx + 12, y);
    c.SetPen(kSilver, 1);
    c.Line(FChartRect.Left + 1, y, sx, y);
    TextIn(t, num(FScale.Value(i)), {left, y - 8, right, y + 8}, taVerticalCenter, taLeftJustify);
  }
}

void TChartPanel::PaintPause(int x_outer, int x_inner, int row_before, int row_after) {
  Canvas& c = canvas();
  // The band lies strictly between the two walk points (the +1 keeps it off the outer column) and
  // is clipped to the trend area.
  const int l = std::min(x_outer, x_inner) + 1, r = std::max(x_outer, x_inner);
  CanvasRect band{std::max(l, FChartRect.Left + 1), FChartRect.Top + 1, std::min(r, TrendRight()),
                  FChartRect.Bottom - 1};
  if (band.Width() <= 0) return;
  c.SetBrush(kPauseColor);
  c.FillRect(band);
  const Tarch_time& a = FData_ptr->ch_time[static_cast<std::size_t>(row_before)];
  const Tarch_time& b = FData_ptr->ch_time[static_cast<std::size_t>(row_after)];
  c.SetFont(QStringLiteral("Tachoma"), 10, kBlue);
  auto join = [&](const char* pattern) {
    // A time whose sec_t is not above 1000 prints as blank, leaving only its side of the " - ".
    return (a.sec_t > 1000 ? ArchTimeText(a, pattern) : QString()) + QStringLiteral("   -   ") +
           (b.sec_t > 1000 ? ArchTimeText(b, pattern) : QString());
  };
  // Dates too when the band is high enough for them.
  QString text = join("hh:nn:ss");
  // Dates are added only when the band is at least 300 px tall and the longer text plus 8 px fits
  // along it.
  if (band.Height() >= 300) {
    const QString longer = join("dd.mm.yy  hh:nn:ss");
    if (c.TextWidth(longer) + 8 <= band.Height()) text = longer;
  }
  // Clipping keeps the rotated text inside the band.
  c.ClipTo(band);
  c.SetFont(QStringLiteral("Tachoma"), 10, kBlue);
  c.SetBrushClear();
  TTextOut& t = PanelText();
  t.AutoFontSizeOn = false;
  t.VerticalTextToCanvas(text, {band.Left - 20, band.Top, band.Right + 20, band.Bottom},
                         taVerticalCenter, taCenter, tr90ClockWise);
  c.NoClip();
}

void TChartPanel::PaintData() {
  Canvas& c = canvas();
  const Tarch_union_cash& d = *FData_ptr;
  const int cx = FWalk.cursor_x;
  // Pause bands first: lines and labels go over them.
  int inner = cx;
  int inner_row = FWalk.cursor_row;
  for (const TWalkPoint& p : FWalk.left) {
    // On the left side the outer point is the earlier row. The rows are passed as (outer, inner)
    // so row_before is always the earlier one; the right side swaps them.
    if (p.pause) PaintPause(p.x, inner, p.row, inner_row);
    inner = p.x;
    inner_row = p.row;
  }
  inner = cx;
  inner_row = FWalk.cursor_row;
  for (const TWalkPoint& p : FWalk.right) {
    if (p.pause) PaintPause(p.x, inner, inner_row, p.row);
    inner = p.x;
    inner_row = p.row;
  }
  // Ends of the cache: hatched.
  const int lx = FWalk.left.empty() ? cx : FWalk.left.back().x;
  const int rx = FWalk.right.empty() ? cx : FWalk.right.back().x;
  if (FWalk.left_used_up && lx - 1 > FChartRect.Left + 1)
    c.HatchRect({FChartRect.Left + 1, FChartRect.Top + 1, lx - 1, FChartRect.Bottom - 1}, ThemeColors[7]);
  if (FWalk.right_used_up && rx + 2 < TrendRight())
    c.HatchRect({rx + 2, FChartRect.Top + 1, TrendRight(), FChartRect.Bottom - 1}, ThemeColors[7]);
  PaintTimeLabels();
  // Trend lines: left to right through the walk; no line across a pause or to or from a row
  // without value.
  std::vector<TWalkPoint> pts;
  pts.reserve(FWalk.left.size() + FWalk.right.size() + 1);
  // The left points run outward from the cursor, so they are reversed to give one left-to-right
  // list with the cursor point in the middle.
  for (auto it = FWalk.left.rbegin(); it != FWalk.left.rend(); ++it) pts.push_back(*it);
  pts.push_back({FWalk.cursor_row, cx, false});
  for (const TWalkPoint& p : FWalk.right) pts.push_back(p);
  const int top = FChartRect.Top, h = FChartRect.Height();
  // The channel count is bounded by the cache, the revision and kMaxViewChannels.
  const int channels = std::min({d.data.channels_count, FRevision_ptr->channels_count, kMaxViewChannels});
  c.ClipTo({FChartRect.Left + 1, FChartRect.Top, TrendRight(), FChartRect.Bottom + 1});
  for (int ch = 0; ch < channels; ++ch) {
    // Without a colour map, every channel is drawn white, width 1 and visible.
    const TColorLineSett ls = FColorMap_ptr ? FColorMap_ptr->map[ch] : TColorLineSett{kWhite, 1, true};
    if (!ls.visible) continue;
    const std::vector<double>& vals = d.data.chan[static_cast<std::size_t>(ch)];
    const TArch_chan_sett& s = FRevision_ptr->rev_ch_sett[ch];
    lines_.clear();
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const TWalkPoint& a = pts[i - 1];
      const TWalkPoint& b = pts[i];
      // No segment is drawn from a row when PauseAfter reports a pause after it.
      if (PauseAfter(d, a.row)) continue;
      const double va = vals[static_cast<std::size_t>(a.row)], vb = vals[static_cast<std::size_t>(b.row)];
      if (IsNoValue(va) || IsNoValue(vb)) continue;
      // lines_ holds the two endpoints of each segment, so one Lines call draws them all.
      lines_.push_back({a.x, ValueY(va, s.scale_min, s.scale_max, top, h)});
      lines_.push_back({b.x, ValueY(vb, s.scale_min, s.scale_max, top, h)});
    }
    c.SetPen(ls.color, std::max(ls.width, 1));
    if (!lines_.empty()) c.Lines(lines_);
    // A lone value (no neighbour with a value) still shows as a dot.
    const double vc = vals[static_cast<std::size_t>(FWalk.cursor_row)];
    if (!IsNoValue(vc)) c.Dot(cx, ValueY(vc, s.scale_min, s.scale_max, top, h));
  }
  c.NoClip();
  // Dates of the outermost rows.
  TTextOut& t = PanelText();
  c.SetFont(platform::gui::kTahomaFamily, 9, kBlack);
  c.SetBrush(ThemeColors[11]);
  const int by = height() - 30;
  // The outermost row on each side, or the cursor row when that side has none; its date goes in a
  // 100 px box at that end.
  const int lrow = FWalk.left.empty() ? FWalk.cursor_row : FWalk.left.back().row;
  const int rrow = FWalk.right.empty() ? FWalk.cursor_row : FWalk.right.back().row;
  CanvasRect lbox = CanvasRect::FromSize(FChartRect.Left, by + 3, 100, 25);
  CanvasRect rbox = CanvasRect::FromSize(FChartRect.Right - 100, by + 3, 100, 25);
  c.FillRect(lbox);
  c.FillRect(rbox);
  c.SetBrushClear();
  TextIn(t, ArchTimeText(d.ch_time[static_cast<std::size_t>(lrow)], "dd.mm.yy"), lbox,
                 taVerticalCenter, taLeftJustify);
  TextIn(t, ArchTimeText(d.ch_time[static_cast<std::size_t>(rrow)], "dd.mm.yy"), rbox,
                 taVerticalCenter, taRightJustify);
}

void TChartPanel::PaintTimeLabels() {
  Canvas& c = canvas();
  const Tarch_union_cash& d = *FData_ptr;
  TTextOut& t = PanelText();
  t.AutoFontSizeOn = false;
  c.SetFont(platform::gui::kTahomaFamily, 10, kSilver);
  c.SetBrushClear();
  FTLAttr.set_gLabelTop(FChartRect.Bottom - 70);
  const int period = d.main_chan_inf.period;
  // A label wherever the walk crosses a grid line: the time of the row there, interpolated
  // between rows for wide steps and long periods.
  auto label = [&](const TWalkPoint& inner, const TWalkPoint& outer) {
    // Grid lines beyond the inner point up to and including the outer one: each line once.
    const bool leftward = outer.x < inner.x;
    // Only grid lines after the inner point, up to and including the outer one, are labelled.
    // Consecutive segments therefore never label the same line twice.
    for (int g = FChartRect.Left + FTLInterval; g < TrendRight(); g += FTLInterval) {
      if (leftward ? (g < outer.x || g >= inner.x) : (g <= inner.x || g > outer.x)) continue;
      // The label takes the time of the nearer point, and a tie goes to the outer one.
      const TWalkPoint& at = std::abs(g - outer.x) <= std::abs(g - inner.x) ? outer : inner;
      int64_t ms = RowMs(d, at.row);
      if (!outer.pause && period > 2000 && FStep_x > 2 && g != at.x)
        ms += static_cast<int64_t>(std::nearbyint(double(g - at.x) / FStep_x * period));
      const QString text = ArchTimeText(ArchTimeFromMs(ms), "hh:nn:ss");
      // A 16 px box just left of the grid line, with the text rotated along it.
      const CanvasRect box{g - 5 - 16, FChartRect.Top + 1, g - 5, FChartRect.Bottom - 2};
      t.VerticalTextToCanvas(text, box, taAlignBottom, taLeftJustify, tr90ClockWise);
    }
  };
  // Both sides are walked outward starting from the cursor point.
  TWalkPoint prev{FWalk.cursor_row, FWalk.cursor_x, false};
  for (const TWalkPoint& p : FWalk.left) {
    label(prev, p);
    prev = p;
  }
  prev = {FWalk.cursor_row, FWalk.cursor_x, false};
  for (const TWalkPoint& p : FWalk.right) {
    label(prev, p);
    prev = p;
  }
}

void TChartPanel::PaintCursorValues(int cx) {
  Canvas& c = canvas();
  const Tarch_union_cash& d = *FData_ptr;
  const int row = FWalk.cursor_row;
  const int channels = std::min({d.data.channels_count, FRevision_ptr->channels_count, kMaxViewChannels});
  c.SetFont(platform::gui::kTahomaFamily, 9, kWhite);
  std::vector<QString> texts;
  std::vector<TColor> colors;
  // The first line is the cursor row's date and time. w tracks the widest line for the box width.
  int w = c.TextWidth(ArchTimeText(d.ch_time[static_cast<std::size_t>(row)], "dd.mm.yy hh:nn:ss"));
  texts.push_back(ArchTimeText(d.ch_time[static_cast<std::size_t>(row)], "dd.mm.yy hh:nn:ss"));
  colors.push_back(kWhite);
  for (int ch = 0; ch < channels; ++ch) {
    if (FColorMap_ptr && !FColorMap_ptr->map[ch].visible) continue;
    const TArch_chan_sett& s = FRevision_ptr->rev_ch_sett[ch];
    const auto& pp = d.data.point_pos[static_cast<std::size_t>(ch)];
    // Decimals come from the row's own point_pos when the channel has one for this row, otherwise
    // from the revision's default.
    const int dec = pp.size() > static_cast<std::size_t>(row) ? pp[static_cast<std::size_t>(row)] : s.point_pos;
    const QString text = ChannelField(s.name) + QStringLiteral(": ") +
                         ValueText(d.data.chan[static_cast<std::size_t>(ch)][static_cast<std::size_t>(row)], dec, 0) +
                         QLatin1Char(' ') + ChannelField(s.unit);
    w = std::max(w, c.TextWidth(text));
    texts.push_back(text);
    colors.push_back(FColorMap_ptr ? FColorMap_ptr->map[ch].color : kWhite);
  }
  const int lh = c.TextHeight(QStringLiteral("0")) + 1;
  // The box is placed right of the cursor, one line per text plus 6 px.
  CanvasRect box = CanvasRect::FromSize(cx + 8, FChartRect.Top + 4, w + 20, lh * static_cast<int>(texts.size()) + 6);
  // It moves left of the cursor if it would reach the scale strip, and is skipped if it then
  // passes the chart's left edge.
  if (box.Right > TrendRight() - 2) box = CanvasRect::FromSize(cx - 8 - box.Width(), box.Top, box.Width(), box.Height());
  if (box.Left < FChartRect.Left + 2) return;  // no room beside the cursor
  c.SetBrush(ThemeColors[0]);
  c.SetPen(kSilver, 1);
  c.Rectangle(box);
  c.SetBrushClear();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    c.SetBrush(colors[i]);
    // Only channel lines get a colour swatch; the time line (i == 0) has none.
    if (i > 0) c.FillRect(CanvasRect::FromSize(box.Left + 4, box.Top + 3 + lh * int(i) + lh / 2 - 2, 8, 4));
    c.SetBrushClear();
    c.SetFontColor(i == 0 ? kSilver : kWhite);
    c.TextOut(box.Left + 16, box.Top + 3 + lh * static_cast<int>(i), texts[i]);
  }
}

void TChartPanel::MouseUp(TMouseButton button, int x, int y) {
  // Only left clicks inside the trend area count.
  if (button != mbLeft || x < FChartRect.Left || x > TrendRight()) return;
  if (!HasData() || FWalk.cursor_row < 0) return;
  // RowAtX reads the row under x from the last walk, and the owner moves the cursor there.
  const int row = RowAtX(FWalk, x);
  if (onSetCursor) onSetCursor(row);
  const int area = FChartRect.Width() - FScaleWidth;
  // The cursor percentage follows the click, so the chosen row stays where it was clicked. With an
  // area of 600 and x 150 px from the left, it becomes 25.
  if (area > 0) FCursorPercentPos = static_cast<int>(std::nearbyint((x - FChartRect.Left) * 100.0 / area));
  CursorMoved();
  if (onNewPos) onNewPos();
}

void TChartPanel::RunShiftData(TDataDirection direction, bool main_shift) {
  if (!HasData()) return;
  // The walk is built if missing, so that the drawn counts below reflect the current layout.
  if (FWalk.cursor_row < 0) PrepareWalk();
  const bool back = direction == BACKWARD;
  // The amount comes from how many rows are drawn on that side, passed through ShiftAmount. A side
  // with nothing drawn does not move.
  const int drawn = back ? gLeftRecCount() : gRightRecCount();
  if (drawn == 0) return;
  const int to = ShiftedCursor(FData_ptr->cursor_id, FData_ptr->rec_count, ShiftAmount(drawn, main_shift), back);
  if (onSetCursor) onSetCursor(to);
  CursorMoved();
}

void TChartPanel::StepCursor(int rows) {
  if (!HasData()) return;
  // A negative value steps backward by its absolute number of rows.
  const int to = ShiftedCursor(FData_ptr->cursor_id, FData_ptr->rec_count, std::abs(rows), rows < 0);
  if (onSetCursor) onSetCursor(to);
  CursorMoved();
  if (onNewPos) onNewPos();
}
