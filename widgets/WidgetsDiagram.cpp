/*
 * Lays out and paints the bar graph of one analog channel, with an embedded TWidgetDC showing the
 * same channel's digits above the bar. ResizeDiagram copies the channel fields into the digit
 * view, splits the widget with DiagramLayout using the digit view's least height, and recomputes
 * the scale. UpdateBar turns value_ into a bar height and digit text using the scale and layout
 * left by the last ResizeDiagram. PaintExtra then draws the background, the scale lines, the
 * labels and the bar from that stored state.
 */
#include "widgets/WidgetsDiagram.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gui/Fonts.h"

using platform::gui::HexColor;

TDiagramLayout DiagramLayout(int w, int h, int dc_part, int margin_top, int margin_bottom,
                             int min_dc) {
  TDiagramLayout l;
  // The digit view gets its share of the height plus one pixel, or the height its texts need if
  // that is more, capped at half the widget. Example: h = 550, dc_part = 20, min_dc = 150 gives a
  // share of 111 and a need of min(150, 275) = 150, so d = 150.
  const int d = std::max(RoundHalfEven(dc_part * h / 100.0) + 1, std::min(min_dc, h / 2));
  l.dc_rect = RectOfSize(1, 1, w - 2, d);
  // The scale strip takes 30% of the width starting at 35%, leaving margin_top above and
  // margin_bottom below for the end labels. Example: w = 120, h = 550, d = 111 and margins 15 and
  // 18 give x 42, y 127, width 36 and height 405.
  l.scale_rect = RectOfSize(RoundHalfEven(w * 0.35), d + margin_top + 1, RoundHalfEven(w * 0.30),
                            h - d - margin_top - margin_bottom - 1);
  l.graph_rect = RectOfSize(1, d + 1, w - 2, h - d - 2);
  return l;
}

TWidgetDiagram::TWidgetDiagram(QWidget* owner)
    : TMyPanel(owner),
      gScaleColor(HexColor(0xECEFF1)),
      gValueDColor(HexColor(0x99FF77)),
      dc_(std::make_unique<TWidgetDC>(this)),
      value_(std::numeric_limits<double>::quiet_NaN()) {
  gColor = HexColor(0x2C3E50);
  gFontBrush = gColor;
  gText.clear();
  gPanelType = 5;
  gMargin = 0;
  gBorderOn = true;
  gBorderWidth = 1;
  gBorderColor = HexColor(0xECEFF1);

  TWidgetDC& dc = *dc_;
  dc.gMargin = 0;
  dc.gValuePanelPart = 50;
  dc.gUnitPanelPart = 25;
  dc.gNamePanelPart = 25;
  dc.gUnitPosition = 0;
  dc.NamePart().gColor = HexColor(0xBDC3C7);
  dc.NamePart().gFontBrush = HexColor(0xBDC3C7);
  dc.NamePart().gBorderOn = true;
  dc.NamePart().gBorderType = 0;
  // The unit and value parts take the diagram's background colour, so the digit view matches the
  // graph area.
  for (TMyPanel* part : {&dc.UnitPart(), &dc.ValuePart()}) {
    part->gBorderOn = false;
    part->gColor = gColor;
    part->gFontBrush = gColor;
    part->gFontColor = HexColor(0x99FF77);
    // Without border lines the texts need little margin; in a low view every pixel of the row
    // goes to the digits.
    part->gMargin = 2;
  }
  dc.UnitPart().gTextAlligment = 0;
  dc.ValuePart().gTextAlligment = 2;
  dc.ValuePart().gFontName = platform::gui::kDigitalItalicFamily;
  resize(120, 550);
  // Called directly, so the layout and scale are set without waiting for a resize event.
  ResizeDiagram();
}

TWidgetDiagram::~TWidgetDiagram() = default;

void TWidgetDiagram::resizeEvent(QResizeEvent* event) {
  TMyPanel::resizeEvent(event);
  ResizeDiagram();
}

void TWidgetDiagram::ResizeDiagram() {
  dc_->gName = gName;
  dc_->gUnit = gUnit;
  dc_->gminOfScale = gminOfScale;
  dc_->gmaxOfScale = gmaxOfScale;
  dc_->gPointPos = gPointPos;
  dc_->gCountOfBits = gCountOfBits;
  // The digit view's least height depends on its texts, so they are set first.
  layout_ = DiagramLayout(width(), height(), gDCPart, gMarginTop, gMarginBottom,
                          dc_->MinimumHeight());
  const CanvasRect& d = layout_.dc_rect;
  dc_->setGeometry(d.Left, d.Top, d.Width(), d.Height());
  dc_->LayoutParts();
  // With an empty scale strip the previous scale is kept.
  if (layout_.scale_rect.Width() > 0 && layout_.scale_rect.Height() > 0) {
    scale_ = ComputeDiagramScale(gminOfScale, gmaxOfScale, layout_.scale_rect.Height());
  }
  UpdateBar();
}

void TWidgetDiagram::set_gValueD(double value) {
  value_ = value;
  UpdateBar();
  update();
}

void TWidgetDiagram::UpdateBar() {
  if (std::isnan(value_)) {
    bar_height_ = 0;
    dc_->set_gValue(QStringLiteral("----"));
    return;
  }
  // A zero range leaves the bar and the digits as they were.
  if (scale_.range == 0) return;
  // The value is limited to the scale before both uses, so the digits show the limited value
  // rather than the raw one.
  const double limited = LimitToScale(scale_, value_);
  bar_height_ = DiagramBarHeight(scale_, limited, layout_.scale_rect.Height());
  dc_->SetChannelValue(limited);
}

void TWidgetDiagram::DrawLabel(Canvas& c, const QString& text, const CanvasRect& r) {
  // PaintExtra has set the scale face; only the size changes from label to label.
  const int size =
      FitTextSize(c.Font(), text, r.Width(), r.Height(), c.FontSize(), min_label_size_);
  c.SetFontSize(size);
  const int tw = c.TextWidth(text);
  const int th = c.TextHeight(text);
  // Right-aligned with text_margin_ to spare and centred vertically. Example: r.Top 100, height 16
  // and text height 12 put the text at y 102.
  c.TextOut(r.Right - tw - text_margin_, RoundHalfEven(r.Height() / 2.0) + r.Top -
                                             RoundHalfEven(th / 2.0),
            text);
}

void TWidgetDiagram::PaintExtra(Canvas& c) {
  c.SetBrush(gColor);
  c.FillRect(layout_.graph_rect);
  const CanvasRect& s = layout_.scale_rect;
  if (s.Width() <= 0 || s.Height() <= 0) return;
  const int bottom = s.Bottom;

  c.SetPen(gScaleColor);
  c.Line(s.Left, s.Top, s.Left, bottom);
  c.Line(s.Left - 15, bottom, s.Left, bottom);
  c.Line(s.Left - 15, s.Top, s.Left, s.Top);
  c.Line(s.Right, s.Top, s.Right, bottom);

  c.SetFont(platform::gui::kGostFamily, 12, platform::gui::kWhite);
  c.SetBrushClear();
  // The rounded maximum goes in the margin band above the scale, and the rounded minimum in the
  // band below it.
  DrawLabel(c, ScaleLabel(scale_.rounded_max, scale_.step), {1, s.Top - gMarginTop, s.Left, s.Top});
  DrawLabel(c, ScaleLabel(scale_.rounded_min, scale_.step),
            {1, bottom + 1, s.Left, bottom + gMarginBottom - 1});
  for (const TDiagramMark& m : DiagramMarks(scale_, s.Height())) {
    // Mark heights count upward from the scale's bottom line.
    const int y = bottom - m.height;
    c.Line(s.Left - 10, y, s.Left, y);
    // A mark at the top of the scale is already labelled by the rounded maximum.
    if (y < s.Top + label_height_) continue;
    DrawLabel(c, ScaleLabel(m.value, scale_.step), {1, y - label_height_, s.Left, y});
  }

  if (bar_height_ > 0) {
    c.SetBrush(gValueDColor);
    c.FillRect({s.Left + 3, bottom - bar_height_, s.Left + s.Width() - 2, bottom});
  }
}
