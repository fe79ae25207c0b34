/*
 * Lays out and paints the trend counter, and keeps the state of one discrete chart channel.
 * DigCounterLayout splits the panel height into name, unit and value bands. ApplyLayout runs at
 * construction, on resize and on a new value share; it builds that layout and fits the name,
 * index, unit and value font sizes to it. PaintContent draws the three bands with those sizes,
 * asking ShownValueFontSize for a smaller value size when the current text is wider than the
 * sample. TDigialPen stores a discrete byte read through DiscreteState.
 */
#include "widgets/DigCounter.h"

#include <algorithm>

#include "platform/gui/Fonts.h"
#include "widgets/DigitText.h"
#include "widgets/DiscreteState.h"

using platform::gui::HexColor;
using platform::gui::kBlack;
using platform::gui::kWhite;

namespace {

// The smallest name and index size painted (see PaintContent).
constexpr int kMinNameSize = 8;

}  // namespace

TDigCounterLayout DigCounterLayout(int w, int h, int value_part, int min_name) {
  TDigCounterLayout l;
  l.value_part = std::clamp(value_part, 0, 80);
  const int rest = 100 - l.value_part;
  // Example: value part 60 leaves 40, split as unit 20 and name 20. At height 120 the bands are
  // 24, 24 and 72 pixels.
  l.unit_part = rest / 2;
  l.name_part = rest - l.unit_part;
  const int name_h = std::min(std::max(RoundHalfEven(h * l.name_part / 100.0), min_name), h);
  l.name_rect = RectOfSize(0, 0, w, name_h);
  // Counters 80 pixels high or less get a zero-height unit band, and the value band takes all the
  // height under the name.
  if (h <= 80) {
    l.unit_rect = RectOfSize(0, name_h, w, 0);
    l.value_rect = RectOfSize(0, name_h, w, h - name_h);
  } else {
    const int unit_h = RoundHalfEven(h * l.unit_part / 100.0);
    l.unit_rect = RectOfSize(0, name_h, w, unit_h);
    // The value band never runs past the panel bottom, and its height is 0 when name and unit
    // already fill the panel.
    const int value_h = std::min(RoundHalfEven(h * l.value_part / 100.0), h - name_h - unit_h);
    l.value_rect = RectOfSize(0, name_h + unit_h, w, std::max(value_h, 0));
  }
  return l;
}

TDigCounter::TDigCounter(QWidget* owner, const std::string& sample, const QString& unit,
                         const QString& name, TColor color, int index)
    : TWidget_panel(owner),
      name_(name),
      unit_(unit),
      sample_(WidestValueText(QFont(platform::gui::kDigitalItalicFamily), sample)),
      value_color_(color),
      index_(index),
      type_(index > 0 ? DIG_CHART : DIG_SIMPLE),
      name_color_(HexColor(0xBDC3C7)),
      unit_color_(HexColor(0x99FF77)),
      value_font_(platform::gui::kDigitalItalicFamily) {
  // The background is the first theme colour, read when the counter is created.
  gColor = ThemeColors[0];
  content_fills_panel_ = true;
  ApplyLayout();
}

// scale_max and scale_min arrive in this order but are passed to MakeSampleValueText as min, max.
TDigCounter::TDigCounter(QWidget* owner, int point_pos, int count_of_bits, double scale_max,
                         double scale_min, const QString& unit, const QString& name,
                         TColor color, int index)
    : TDigCounter(owner, MakeSampleValueText(scale_min, scale_max, count_of_bits, point_pos),
                  unit, name, color, index) {}

void TDigCounter::set_gValue(const QString& text) {
  // An unchanged text causes no repaint.
  if (text == value_) return;
  value_ = text;
  update();
}

void TDigCounter::set_gValuePart(int percent) {
  // The share is stored unclamped; ApplyLayout clamps it to 0 … 80 and writes the clamped value
  // back.
  value_part_ = percent;
  ApplyLayout();
  update();
}

void TDigCounter::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  ApplyLayout();
  update();
}

CanvasRect TDigCounter::NameTextRect() const {
  CanvasRect r = layout_.name_rect;
  // A chart counter shows its index square and colour swatch first.
  if (type_ == DIG_CHART) r.Left += RoundHalfEven(1.5 * r.Height());
  return r;
}

void TDigCounter::ApplyLayout() {
  Canvas& c = canvas();
  // The name's outline takes a pixel above and below its text at the smallest size.
  c.SetFont(name_font_, kMinNameSize, kBlack);
  const int min_name = c.TextHeight(name_) + 2;
  layout_ = DigCounterLayout(width(), height(), value_part_, min_name);
  value_part_ = layout_.value_part;
  c.SetFont(name_font_, name_size_, kBlack);
  name_size_ = PanelText().GetMaxFontSize(name_, NameTextRect(), taHorizontal);
  // The index fills its square; fitted here once rather than at every paint.
  const int h = layout_.name_rect.Height();
  index_size_ = PanelText().GetMaxFontSize(QString::number(index_), RectOfSize(0, 0, h, h),
                                           taHorizontal);
  c.SetFontSize(unit_size_);
  unit_size_ = PanelText().GetMaxFontSize(unit_, layout_.unit_rect, taHorizontal);
  // The value font is measured through a helper of its own, with margins of 3.
  c.SetFont(value_font_, value_size_, value_color_);
  TTextOut value_text(c, value_size_);
  value_size_ = value_text.GetMaxFontSize(sample_, layout_.value_rect, taHorizontal);
  // Invalidates the cached shown size, since the value size may have changed.
  shown_from_ = -1;
}

int TDigCounter::ShownValueFontSize() {
  const QString shown = SevenSegmentText(value_);
  // The cached size holds while both the shown text and the fitted value size are unchanged.
  if (shown == shown_for_ && shown_from_ == value_size_) return shown_size_;
  Canvas& c = canvas();
  // The canvas font name and size are restored afterwards, so a call from outside PaintContent
  // leaves them as found.
  const QString saved_font = c.FontName();
  const int saved_size = c.FontSize();
  c.SetFont(value_font_, value_size_, value_color_);
  TTextOut value_text(c, value_size_);
  shown_size_ = value_size_;
  // The size only shrinks. A text that fits keeps the sample's size, so most values are drawn at
  // one size.
  if (!value_text.TextFits(shown, layout_.value_rect, taHorizontal)) {
    shown_size_ = std::min(value_size_,
                           value_text.GetMaxFontSize(shown, layout_.value_rect, taHorizontal));
  }
  c.SetFontName(saved_font);
  c.SetFontSize(saved_size);
  shown_for_ = shown;
  shown_from_ = value_size_;
  return shown_size_;
}

void TDigCounter::PaintContent() {
  Canvas& c = canvas();
  TTextOut& text = PanelText();
  c.SetBrush(gColor);
  c.FillRect(RectOfSize(0, 0, width(), height()));

  // Name part.
  const CanvasRect& nr = layout_.name_rect;
  c.SetBrush(name_color_);
  c.SetPen(kWhite);
  c.Rectangle(nr);
  c.SetFont(name_font_, name_size_, kBlack);
  // Only chart counters with a visible name band get the index square and the value-colour swatch.
  if (type_ == DIG_CHART && nr.Height() > 0) {
    const int h = nr.Height();
    c.SetBrush(gColor);
    c.Rectangle(RectOfSize(nr.Left, nr.Top, h, h));
    c.SetFontColor(kWhite);
    text.set_gFontSize(std::max(index_size_, kMinNameSize));
    // Texts stay inside the white outlines of their cells.
    text.TextToCanvas(QString::number(index_),
                      InsetRect(RectOfSize(nr.Left, nr.Top, h, h), 1, 1, 1, 1), taVerticalCenter,
                      taCenter);
    c.SetBrush(value_color_);
    c.Rectangle(RectOfSize(nr.Left + h, nr.Top, h / 2, h));
    c.SetFontColor(kBlack);
  }
  c.SetBrush(name_color_);
  // The font size never goes below 8, even when fitting chose a smaller one.
  text.set_gFontSize(std::max(name_size_, kMinNameSize));
  text.TextToCanvas(name_, InsetRect(NameTextRect(), 1, 1, 1, 1), taVerticalCenter, taCenter);

  // Unit part.
  const CanvasRect& ur = layout_.unit_rect;
  if (ur.Height() > 0) {
    c.SetBrush(gColor);
    c.FillRect(ur);
    c.SetPen(kWhite);
    c.Line(ur.Left, ur.Top, ur.Left, ur.Bottom);
    c.Line(ur.Right - 1, ur.Top, ur.Right - 1, ur.Bottom);
    c.SetFont(name_font_, unit_size_, unit_color_);
    text.set_gFontSize(std::max(unit_size_, 8));
    text.TextToCanvas(unit_, InsetRect(ur, 1, 0, 1, 0), taVerticalCenter, taLeftJustify);
  }

  // Value part.
  const CanvasRect& vr = layout_.value_rect;
  c.SetBrush(gColor);
  c.FillRect(vr);
  const int size = ShownValueFontSize();
  c.SetFont(value_font_, size, value_color_);
  const QString shown = SevenSegmentText(value_);
  // The text is centred with the panel text's margins. It is then clipped to the value band, less
  // a pixel at the sides and bottom, so the white outline stays visible.
  const CanvasPoint p = HorizontalTextPoint(taCenter, taVerticalCenter, vr, text.Margins(),
                                            c.TextWidth(shown), c.TextHeight(shown));
  c.TextRect(InsetRect(vr, 1, 0, 1, 1), p.X, p.Y, shown);
  // The value band is outlined on the left, bottom and right only.
  c.SetPen(kWhite);
  c.Line(vr.Left, vr.Top, vr.Left, vr.Bottom);
  c.Line(vr.Left, vr.Bottom - 1, vr.Right, vr.Bottom - 1);
  c.Line(vr.Right - 1, vr.Top, vr.Right - 1, vr.Bottom);
}

// --- TDigialPen ---

TDigialPen::TDigialPen(int number, TDigitalType type)
    : number_(number),
      type_(type),
      color_(type == D_RELAY ? HexColor(0x99FF77) : HexColor(0xFF9900)) {}

void TDigialPen::SetValue(uint8_t value) {
  value_ = value;
  has_value_ = true;
}

void TDigialPen::SetFromByte(bool present, uint8_t byte) {
  // An unknown state clears has_value_ but leaves the previous value_ stored. A known state stores
  // the raw byte, 0 … 2.
  if (DiscreteState(present, byte) == TDiscreteState::Unknown) {
    has_value_ = false;
  } else {
    SetValue(byte);
  }
}
