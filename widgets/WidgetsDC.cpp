/*
 * DCLayout splits a w×h view into name, unit and value rows by percentage shares, subject to
 * minimum heights. TWidgetDC owns three TMyPanel parts, places them by that layout on every
 * resize, and shows the value as seven-segment text sized by the widest value the scale allows.
 * TWidgetDigital paints its own label strip above a lamp that shows a discrete state as on, off or
 * unknown.
 */
#include "widgets/WidgetsDC.h"

#include <QPainter>

#include <algorithm>

#include "platform/gui/Fonts.h"
#include "widgets/DigitText.h"
#include "widgets/DiscreteState.h"

using platform::gui::HexColor;
using platform::gui::kBlack;
using platform::gui::kWhite;

TDCLayout DCLayout(int w, int h, int name_part, int unit_part, int unit_position,
                   const TDCMinSizes& min) {
  TDCLayout l;
  // With h 100 and a share of 25, the name row is 25; a minimum of 30 makes it 30. It never
  // exceeds h.
  const int name_h = std::min(std::max(RoundHalfEven(name_part * h / 100.0), min.name), h);
  int unit_h = RoundHalfEven(unit_part * h / 100.0);
  // A zero share means no unit row; any other share gets at least min.unit.
  if (unit_h > 0) unit_h = std::max(unit_h, min.unit);
  const bool unit_in_value_row =
      unit_h > 0 && min.value > 0 && name_h + unit_h + min.value > h;
  if (unit_in_value_row) unit_h = 0;
  const int value_h = h - name_h - unit_h;
  l.name_rect = RectOfSize(0, 0, w, name_h);
  // With unit_position 1 the unit sits at the bottom and the value directly below the name. With 0
  // the unit sits below the name and the value at the bottom.
  l.unit_rect = RectOfSize(0, unit_position == 1 ? h - unit_h : name_h, w, unit_h);
  l.value_rect = RectOfSize(0, unit_position != 0 ? name_h : h - value_h, w, value_h);
  // In the shared row the unit takes the left min.unit_width pixels when both widths fit in w and
  // the row is tall enough. Otherwise it gets a zero-height rectangle.
  if (unit_in_value_row && min.unit_width > 0 && min.unit_width + min.value_width <= w &&
      value_h >= std::max(min.value, min.unit)) {
    l.unit_rect = RectOfSize(0, l.value_rect.Top, min.unit_width, value_h);
    l.value_rect.Left = min.unit_width;
  } else if (unit_in_value_row) {
    l.unit_rect = RectOfSize(0, l.value_rect.Top, w, 0);
  }
  return l;
}

namespace {

struct TPartStyle {
  TColor back;
  TColor text;
  TFontStyleElement style;
  QString font;
  int size;
  uint8_t alignment;
  uint8_t panel_type;
  int16_t border_type;
};

void StylePart(TMyPanel& part, const TPartStyle& st) {
  part.gColor = st.back;
  part.gFontBrush = st.back;
  part.gFontColor = st.text;
  part.gFontStyle = st.style;
  part.gFontName = st.font;
  part.gFontSize = st.size;
  part.gTextAlligment = st.alignment;
  part.gPanelType = st.panel_type;
  part.gBorderOn = true;
  part.gBorderColor = platform::gui::kWhite;
  part.gBorderType = st.border_type;
}

void PlacePart(TMyPanel& part, const CanvasRect& r) {
  part.setGeometry(r.Left, r.Top, r.Width(), r.Height());
}

}  // namespace

TWidgetDC::TWidgetDC(QWidget* owner)
    : TMyPanel(owner),
      name_part_(std::make_unique<TMyPanel>(this)),
      value_part_(std::make_unique<TMyPanel>(this)),
      unit_part_(std::make_unique<TMyPanel>(this)) {
  const TColor back = HexColor(0x2C3E50);
  const TColor grey = HexColor(0xBDC3C7);
  const TColor green = HexColor(0x99FF77);
  setGeometry(0, 0, 100, 100);
  gColor = back;
  gFontBrush = back;
  gPanelType = 3;
  gTextAlligment = 1;
  gMargin = 2;

  StylePart(*name_part_, {grey, kBlack, fsBold, platform::gui::kTahomaFamily, 12, 1, 0, 0});
  StylePart(*value_part_, {back, green, fsItalic, platform::gui::kDigitalItalicFamily, 14, 2, 1, 2});
  StylePart(*unit_part_, {back, green, fsBold, platform::gui::kGostFamily, 12, 0, 2, 1});
  name_part_->gText = QStringLiteral("Channel №1");
  value_part_->gText = value_;
  for (TMyPanel* part : {name_part_.get(), value_part_.get(), unit_part_.get()}) {
    part->SetCornerCutSettings();
  }
  LayoutParts();
}

TWidgetDC::~TWidgetDC() = default;

void TWidgetDC::set_gValue(const QString& text) {
  value_ = text;
  // value_ keeps the raw text; a repaint happens only when the converted text changes.
  const QString shown = SevenSegmentText(text);
  if (value_part_->gText == shown) return;
  value_part_->gText = shown;
  value_part_->update();
}

void TWidgetDC::SetChannelValue(double value) {
  // Formatted with the channel's point position and bit count.
  set_gValue(QString::fromStdString(ChannelValueText(gPointPos, gCountOfBits, value)));
}

void TWidgetDC::SetSettingsOfDC() {
  name_part_->gText = gName;
  unit_part_->gText = gUnit;
  UpdateSizingText();
  name_part_->update();
  unit_part_->update();
  value_part_->update();
}

void TWidgetDC::UpdateSizingText() {
  // Digits are sized by the widest value the channel can show, not by the current text.
  const TMyPanel& v = *value_part_;
  // Digits are sized from a sample built from the scale limits, bits and point position.
  value_part_->gSizingText = WidestValueText(
      v.TextFont(v.gFontSize),
      MakeSampleValueText(gminOfScale, gmaxOfScale, gCountOfBits, gPointPos));
}

TDCMinSizes TWidgetDC::MinSizes() const {
  const TMyPanel& v = *value_part_;
  // Without a sizing text, the current text sets the value minimums.
  const QString sizing = v.gSizingText.isEmpty() ? v.gText : v.gSizingText;
  return {name_part_->MinTextHeight(gName), unit_part_->MinTextHeight(gUnit),
          v.MinTextHeight(sizing),
          unit_part_->MinTextWidth(gUnit), v.MinTextWidth(sizing)};
}

int TWidgetDC::MinimumHeight() const {
  const TDCMinSizes m = MinSizes();
  return m.name + std::max(m.value, m.unit);  // the unit may share the value row
}

void TWidgetDC::LayoutParts() {
  // The sizing text is refreshed before MinSizes reads it.
  UpdateSizingText();
  layout_ = DCLayout(width(), height(), gNamePanelPart, gUnitPanelPart, gUnitPosition, MinSizes());
  const TDCLayout& l = layout_;
  PlacePart(*name_part_, l.name_rect);
  PlacePart(*unit_part_, l.unit_rect);
  PlacePart(*value_part_, l.value_rect);
  // The name and unit texts are refreshed on every layout.
  name_part_->gText = gName;
  unit_part_->gText = gUnit;
  // The value part keeps showing the last value across layouts.
  value_part_->gText = SevenSegmentText(value_);
}

void TWidgetDC::paintEvent(QPaintEvent* event) {
  // The value part takes the height the other two leave, so the parts cover the whole view
  // unless their shares exceed 100 %.
  if (layout_.value_rect.Height() >= 0) return;
  TMyPanel::paintEvent(event);
}

void TWidgetDC::resizeEvent(QResizeEvent* event) {
  TMyPanel::resizeEvent(event);
  // The base resize runs first, then the parts are placed for the new size.
  LayoutParts();
}

// --- TWidgetDigital ---

CanvasPoint DigitalLabelPoint(int w, int alignment, int tw, int th) {
  CanvasPoint p;
  // Centres the text in the 23-pixel strip starting at y 1: RoundHalfEven(11.5) is 12, so th 14
  // gives 13 - 7 = 6. Alignment 0 insets 10 pixels from the left, 1 insets 10 from the right, and
  // any other value centres. For example, w 50 with tw 20 gives 24 + 1 - 10 = 15.
  p.Y = RoundHalfEven(23 / 2.0) + 1 - RoundHalfEven(th / 2.0);
  switch (alignment) {
    case 0: p.X = 1 + 10; break;
    case 1: p.X = 1 + (w - 2) - tw - 10; break;
    default: p.X = RoundHalfEven((w - 2) / 2.0) + 1 - RoundHalfEven(tw / 2.0); break;
  }
  return p;
}

TWidgetDigital::TWidgetDigital(QWidget* owner, TDigitalType type)
    : QWidget(owner),
      gColor(HexColor(0x2C3E50)),
      gFontBrush(HexColor(0x2C3E50)),
      TypeOfWidget(type),
      gValueColor(type == D_RELAY ? HexColor(0x99FF77) : HexColor(0xFF9900)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(50, 53);
}

void TWidgetDigital::SetState(bool present, uint8_t byte) {
  const TDiscreteState state = DiscreteState(present, byte);
  const bool known = state != TDiscreteState::Unknown;
  const bool value = state == TDiscreteState::On;
  // Repaints only when the known state or the value actually changes.
  if (known == gHasValue && value == gValue) return;
  gHasValue = known;
  gValue = value;
  update();
}

void TWidgetDigital::PaintTo(QPainter& painter) {
  Canvas& c = canvas_;
  c.Attach(&painter);
  const int w = width();
  const int h = height();
  c.SetBrush(gColor);
  c.SetPen(gBorderColor);
  c.Rectangle(RectOfSize(0, 0, w, h));
  // The label strip runs from rows 0 to 24, the divider is at row 25, and the 26-pixel lamp sits
  // below it.
  c.Line(0, 25, w, 25);

  const CanvasRect lamp = RectOfSize(1, 26, w - 2, 26);
  if (gHasValue) {
    c.SetBrush(gValueColor);
    c.FillRect(lamp);
    // Off keeps only a 4-pixel band of the lamp colour around an inner fill; an unknown state
    // draws the outline alone.
    if (!gValue) {
      c.SetBrush(gColor);
      c.FillRect(RectOfSize(5, 30, w - 10, 18));
    }
  } else {
    c.SetPen(gValueColor);
    c.FrameRect(lamp);
  }

  c.SetFont(gFontName, gFontSize, gFontColor, gFontStyle);
  c.SetBrush(gColor);
  const CanvasPoint p =
      DigitalLabelPoint(w, gTextAlligment, c.TextWidth(gText), c.TextHeight(gText));
  // Text is clipped to the label strip and placed at the point computed above.
  c.TextRect(RectOfSize(1, 1, w - 2, 23), p.X, p.Y, gText);  // the label strip only
  c.Detach();
}

void TWidgetDigital::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintTo(painter);
}
