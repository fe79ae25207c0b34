/*
 * Draws the program's own buttons on a canvas. TWidget_btn paints a background, a border and a
 * left-aligned caption, and passes clicks to onClick. TIcon_btn adds an on or an off picture
 * chosen by its state. TIndicator_btn narrows the caption to the left 80 percent and paints either
 * a state lamp, a state picture, or a state picture beside a sub-state picture. The percentage
 * helpers carve the lamp and picture squares out of the button's rectangle, and the pictures are
 * taken by index from an image list when a button is made.
 */
#include "widgets/Buttons.h"

#include <algorithm>

using platform::gui::HexColor;

namespace {

QImage PictureAt(const TImageList& images, int index) {
  // An index outside the list gives a null image, so a button with a bad index still paints, just
  // without that picture.
  if (index < 0 || index >= static_cast<int>(images.size())) return {};
  return images[static_cast<std::size_t>(index)];
}

}  // namespace

CanvasRect LeftPercent(const CanvasRect& r, int percent) {
  return RectOfSize(r.Left, r.Top, RoundHalfEven(percent * r.Width() / 100.0), r.Height());
}

CanvasRect RightPercent(const CanvasRect& r, int percent) {
  const int w = RoundHalfEven(percent * r.Width() / 100.0);
  return RectOfSize(r.Right - w, r.Top, w, r.Height());
}

CanvasRect CentredSquare(const CanvasRect& r) {
  const int side = std::min(r.Width(), r.Height());
  return RectOfSize(r.Left + RoundHalfEven((r.Width() - side) / 2.0),
                    r.Top + RoundHalfEven((r.Height() - side) / 2.0), side, side);
}

CanvasRect Shrunk(const CanvasRect& r, int by) {
  // Each edge moves inward by `by` pixels.
  return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by};
}

// --- TWidget_btn ---

TWidget_btn::TWidget_btn(QWidget* owner) : TWidget_panel(owner), btn_text_(canvas(), 12) {
  content_fills_panel_ = true;
  btn_text_.Margins().SetEqualeMargin(3);
  caption_rect_ = RectOfSize(0, 0, width(), height());
}

void TWidget_btn::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  // The caption rectangle is reset to the whole button on each resize. TIndicator_btn narrows it
  // again each time it paints.
  caption_rect_ = RectOfSize(0, 0, width(), height());
}

void TWidget_btn::PaintButton() {
  Canvas& c = canvas();
  c.SetBrush(gColor);
  c.FillRect(RectOfSize(0, 0, width(), height()));
  // The border is painted unless gBorder is "0000".
  if (gBorder != QLatin1String("0000")) PaintBorder();
  if (gCaption.isEmpty()) return;
  c.SetFont(gFontName, gFontSize, gFontColor, gFontStyle);
  c.SetBrush(gColor);
  // The text helper takes the current font size before each draw, so a changed gFontSize shows on
  // the next paint.
  btn_text_.set_gFontSize(gFontSize);
  btn_text_.TextToCanvas(gCaption, caption_rect_, taVerticalCenter, taLeftJustify);
}

void TWidget_btn::PaintContent() { PaintButton(); }

void TWidget_btn::Click() {
  // The panel's own click handling runs before onClick.
  TWidget_panel::Click();
  if (onClick) onClick(this);
}

// --- TIcon_btn ---

TIcon_btn::TIcon_btn(QWidget* owner, int off_index, int on_index, const TImageList& images)
    : TWidget_btn(owner), on_(PictureAt(images, on_index)), off_(PictureAt(images, off_index)) {}

void TIcon_btn::set_gState(bool state) {
  state_ = state;
  update();
}

void TIcon_btn::PaintContent() {
  // The parent's colour shows around the picture.
  if (auto* parent = dynamic_cast<TWidget_panel*>(parentWidget())) {
    canvas().SetBrush(parent->gColor);
    canvas().FillRect(RectOfSize(0, 0, width(), height()));
  }
  PaintButton();
  canvas().StretchDraw(PictureRect(), state_ ? on_ : off_);
}

void TIcon_btn::Click() {
  TWidget_btn::Click();
  // This runs after onClick, so the handler still sees the old state. A click only ever turns the
  // picture on; only set_gState turns it off.
  if (gPairIcon && !state_) set_gState(true);
}

// --- TIndicator_btn ---

TIndicator_btn::TIndicator_btn(QWidget* owner, TIndicatorShapeStyle shape,
                               TIndicatorColorStyle colors)
    : TWidget_btn(owner), gShapeStyle(shape) {
  set_gColorStyle(colors);
}

TIndicator_btn::TIndicator_btn(QWidget* owner, int off_index, int on_index,
                               const TImageList& images)
    : TWidget_btn(owner),
      icon_style_(true),
      on_(PictureAt(images, on_index)),
      off_(PictureAt(images, off_index)) {
  // Picture buttons still get the green-red colours, although they paint pictures rather than a
  // lamp.
  set_gColorStyle(cr_GreenRed);
}

TIndicator_btn::TIndicator_btn(QWidget* owner, int sub_off_index, int sub_on_index,
                               int sub_disabled_index, int off_index, int on_index,
                               const TImageList& images)
    : TIndicator_btn(owner, off_index, on_index, images) {
  sub_icon_ = true;
  sub_on_ = PictureAt(images, sub_on_index);
  sub_off_ = PictureAt(images, sub_off_index);
  sub_disabled_ = PictureAt(images, sub_disabled_index);
}

void TIndicator_btn::set_gState(bool v) {
  state_ = v;
  update();
}

void TIndicator_btn::set_gSubState(bool v) {
  sub_state_ = v;
  update();
}

void TIndicator_btn::set_gColorStyle(TIndicatorColorStyle style) {
  color_style_ = style;
  switch (style) {
    case cr_BlueWhite:
      on_color_ = HexColor(0x2980B9);
      off_color_ = HexColor(0xFFFFFF);
      break;
    case cr_RedYellowGreen:
      // Only this style sets sub_color_. The other styles leave it as it was.
      on_color_ = HexColor(0x00FF00);
      off_color_ = HexColor(0xE74C3C);
      sub_color_ = HexColor(0xFFFF00);
      break;
    case cr_GreenRed:
      on_color_ = HexColor(0x00FF00);
      off_color_ = HexColor(0xE74C3C);
      break;
  }
  update();
}

TColor TIndicator_btn::LampColor() const {
  if (!state_) return off_color_;
  // With the three-colour style, an on state whose sub-state is off shows the sub colour.
  if (color_style_ == cr_RedYellowGreen && !sub_state_) return sub_color_;
  return on_color_;
}

CanvasRect TIndicator_btn::LampRect() const {
  const CanvasRect whole = RectOfSize(0, 0, width(), height());
  // Example: a 400×39 button gives 380, then its right 57, then a centred square 39 pixels wide
  // starting at x 332. The lamp shrinks that square by 5 on each side.
  return CentredSquare(RightPercent(LeftPercent(whole, 95), 15));
}

void TIndicator_btn::PaintContent() {
  const CanvasRect whole = RectOfSize(0, 0, width(), height());
  // The caption is limited to the left 80 percent on every paint, which leaves the lamp area
  // clear.
  caption_rect_ = LeftPercent(whole, 80);
  PaintButton();
  Canvas& c = canvas();
  if (gUnderLine) {
    c.SetBrush(ThemeColors[6]);
    // The font is set before TextWidth, so the 2-pixel underline 5 pixels above the bottom matches
    // the caption's width in that font.
    c.SetFont(gFontName, gFontSize, gFontColor, gFontStyle);
    c.FillRect(RectOfSize(5, height() - 5, c.TextWidth(gCaption), 2));
  }
  if (icon_style_ && sub_icon_) {
    // This area is the right quarter of the left 99 percent. The main picture fills the right part
    // of it and the sub picture the left part.
    const CanvasRect area = RightPercent(LeftPercent(whole, 99), 25);
    c.StretchDraw(CentredSquare(RightPercent(area, 48)), state_ ? on_ : off_);
    // While the main state is off, the disabled sub picture shows whatever the sub-state is.
    const QImage& sub = !state_ ? sub_disabled_ : (sub_state_ ? sub_on_ : sub_off_);
    c.StretchDraw(CentredSquare(LeftPercent(area, 48)), sub);
  } else if (icon_style_) {
    c.StretchDraw(LampRect(), state_ ? on_ : off_);
  } else {
    const CanvasRect lamp = Shrunk(LampRect(), 5);
    c.SetBrush(LampColor());
    // Pen and brush share the lamp colour, so the shape has no outline of another colour.
    c.SetPen(LampColor());
    if (gShapeStyle == sh_Ellipse) {
      c.Ellipse(lamp);
    } else {
      c.FillRect(lamp);
    }
  }
}
