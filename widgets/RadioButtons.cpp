/*
 * Draws round choice buttons and a framed panel that builds one button for each "|"-separated
 * caption. A click checks its button and then tells the panel through onClickEvent. The panel sets
 * its current id, which unchecks the other buttons, and reports the id through onSelectionChange.
 * set_gItems rebuilds and stacks the buttons, and they are stacked again on each resize.
 */
#include "widgets/RadioButtons.h"

#include <algorithm>

#include "widgets/FieldList.h"

using platform::gui::HexColor;

TCustomRadioButton::TCustomRadioButton(QWidget* owner, const QString& caption, int position)
    : TWidget_panel(owner), gButtonCaption(caption), position_(position) {
  gColor = ThemeColors[0];
}

void TCustomRadioButton::set_gChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  update();
}

CanvasRect TCustomRadioButton::CircleRect() const {
  const int h = height();
  // Buttons lower than 34 pixels keep the circle a little inside them.
  const int by = std::max(2, RoundHalfEven((h - 30) / 2.0));
  return CanvasRect{by, by, h - by, h - by};
}

CanvasRect TCustomRadioButton::DotRect() const {
  const CanvasRect c = CircleRect();
  // Seven pixels in on each side, so a 30-pixel circle holds a 16-pixel dot.
  return CanvasRect{c.Left + 7, c.Top + 7, c.Right - 7, c.Bottom - 7};
}

void TCustomRadioButton::PaintContent() {
  Canvas& c = canvas();
  c.SetBrush(ThemeColors[7]);
  if (checked_) {
    c.SetPen(ThemeColors[8], 3);
  } else {
    c.SetPen(ThemeColors[5], 1);
  }
  c.Ellipse(CircleRect());
  c.SetBrush(checked_ ? ThemeColors[8] : ThemeColors[7]);
  c.SetPen(checked_ ? platform::gui::kBlack : ThemeColors[5], 1);
  c.Ellipse(DotRect());
  const int h = height();
  c.SetFont(gFontName, gFontSize, platform::gui::kWhite);
  c.SetBrushClear();
  TTextOut text(c);
  text.Margins().SetEqualeMargin(0);
  text.set_gFontSize(gFontSize);
  text.TextToCanvas(gButtonCaption, RectOfSize(h + 10, 0, width() - h - 15, h), taVerticalCenter,
                    taLeftJustify);
  c.SetBrush(gColor);
}

void TCustomRadioButton::Click() {
  // The button is checked before the callback runs, so the panel's set_gCurId finds it already
  // checked and unchecks only the others.
  set_gChecked(true);
  if (onClickEvent) onClickEvent(this);
  TWidget_panel::Click();
}

TRadioButtonPanel::TRadioButtonPanel(QWidget* owner, const QString& items,
                                     const QString& caption)
    : TRadioButtonPanel(owner, -1, items, caption) {}

TRadioButtonPanel::TRadioButtonPanel(QWidget* owner, int current, const QString& items,
                                     const QString& caption)
    : TWidget_panel(owner), gGroupCaption(caption) {
  gColor = ThemeColors[0];
  // Items come first because set_gItems resets the current id to -1, and set_gCurId checks
  // `current` against the new button count.
  set_gItems(items);
  set_gCurId(current);
}

TRadioButtonPanel::~TRadioButtonPanel() = default;

void TRadioButtonPanel::set_gItems(const QString& items) {
  items_ = items;
  // Clearing destroys the old buttons and their callbacks. The new callbacks capture this panel,
  // which owns the buttons and so outlives them.
  buttons_.clear();
  cur_id_ = -1;
  const QStringList captions = FieldList(items, QStringLiteral("|"));
  for (int i = 0; i < captions.size(); ++i) {
    auto b = std::make_unique<TCustomRadioButton>(this, captions[i], i);
    b->onClickEvent = [this](TCustomRadioButton* clicked) { ButtonClicked(clicked); };
    b->show();
    buttons_.push_back(std::move(b));
  }
  Arrange();
  update();
}

void TRadioButtonPanel::set_gCurId(int id) {
  cur_id_ = (id >= 0 && id < Count()) ? id : -1;
  for (auto& b : buttons_) b->set_gChecked(b->Position() == cur_id_);
}

void TRadioButtonPanel::ButtonClicked(TCustomRadioButton* button) {
  set_gCurId(button->Position());
  if (onSelectionChange) onSelectionChange(this, button->Position());
}

void TRadioButtonPanel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  Arrange();
}

void TRadioButtonPanel::Arrange() {
  if (buttons_.empty()) return;
  // The rows share the height less 30 and start at 20, inside the frame: a 130-high panel with 4
  // buttons gives rows of 24 at 20, 44, 68 and 92.
  const int h = RoundHalfEven((height() - 30) / static_cast<double>(Count())) - 1;
  for (int i = 0; i < Count(); ++i) {
    Button(i).set_gPanelRect(RectOfSize(15, 20 + i * h, width() - 30, h));
  }
}

void TRadioButtonPanel::PaintContent() {
  Canvas& c = canvas();
  c.SetBrushClear();
  c.SetPen(platform::gui::kWhite, 1);
  c.RoundRect(CanvasRect{10, 10, width() - 10, height() - 10}, 10);
  // The caption sits on the frame's top edge, on the background colour.
  c.SetFont(gFontName, gFontSize, platform::gui::kWhite);
  TTextOut text(c);
  text.Margins().BoundMargins(4, 0, 4, 0);
  // A long caption is drawn smaller rather than past the frame.
  const CanvasRect caption_rect{20, 0, width() - 10, 20};
  text.set_gFontSize(std::min(gFontSize, text.GetMaxFontSize(gGroupCaption, caption_rect, taHorizontal)));
  const int tw = text.GetWidthOfText(gGroupCaption);
  c.SetBrush(gColor);
  // tw + 8 covers the 4-pixel text margins on both sides. The cap ends the strip at width less 10,
  // where the frame ends.
  c.FillRect(RectOfSize(20, 0, std::min(tw + 8, width() - 30), 20));
  c.SetBrushClear();
  text.TextToCanvas(gGroupCaption, caption_rect, taVerticalCenter,
                    taLeftJustify);
  c.SetBrush(gColor);
}
