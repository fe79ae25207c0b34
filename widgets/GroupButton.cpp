/*
 * Draws and lays out a row of segmented choice buttons. TMultiButtonPanel splits its ";"-separated
 * captions into one TGroupButton each, routes each button's onChangeIndex back to ButtonClicked,
 * and keeps item_index_ as the one selected position; MarkChecked then sets gChecked only on the
 * button whose gIndex matches it. Arrange measures the widest caption and asks MultiButtonLayout
 * for a panel width and equal button slots, and it runs again on every resize. A click travels
 * from TGroupButton::Click to the panel, which raises its own onChangeIndex only when the
 * selection actually changes.
 */
#include "widgets/GroupButton.h"

#include <QFontMetrics>

#include <algorithm>

#include "helpers/SeparatorList.h"

// --- TGroupButton ---

TGroupButton::TGroupButton(QWidget* owner) : TWidget_panel(owner) {
  content_fills_panel_ = true;
  gColor = ThemeColors[4];
  gFontBrush = gColor;
  gFontName = QStringLiteral("Tahoma");
  gFontSize = 12;
  gFontStyle.bold = true;
}

void TGroupButton::PaintContent() {
  Canvas& c = canvas();
  const int w = width();
  const int h = height();
  c.SetBrush(gColor);
  c.FillRect(RectOfSize(0, 0, w, h));
  if (!gCaption.isEmpty()) {
    c.SetFont(gFontName, gFontSize, gFontColor, gFontStyle);
    // PanelText is given the same size as the canvas font before it centres the caption in the
    // whole button.
    PanelText().set_gFontSize(gFontSize);
    PanelText().TextToCanvas(gCaption, RectOfSize(0, 0, w, h), taVerticalCenter, taCenter);
  }
  // Top and left edges take the light colour and bottom and right the dark one; a checked button
  // swaps them so it looks pressed in.
  const TColor light = ThemeColors[7];
  const TColor dark = ThemeColors[5];
  c.SetPen(gChecked ? dark : light);
  c.Line(0, 0, w, 0);
  c.Line(0, 0, 0, h);
  c.SetPen(gChecked ? light : dark);
  // The far edges sit on w − 1 and h − 1 so they fall on the last pixel inside the widget.
  c.Line(w - 1, h - 1, w - 1, 0);
  c.Line(w - 1, h - 1, 0, h - 1);
  // Style 2 also marks the checked button with a 3-pixel bar inset 5 pixels from each side and 3
  // pixels above the bottom.
  if (gChecked && gButtonStyle == gr_btn_style2) {
    c.SetPen(ThemeColors[8], 3);
    c.Line(5, h - 3, w - 5, h - 3);
  }
}

void TGroupButton::Click() {
  TWidget_panel::Click();
  if (onChangeIndex) onChangeIndex(this, gIndex);
}

// --- layout ---

TMultiButtonLayout MultiButtonLayout(int panel_width, int items, int left_margin,
                                     int item_margin, int widest_caption, bool auto_size) {
  // Example: 3 items, left margin 4, item margin 2, widest caption 40, auto_size: panel width 8 +
  // 50·3 + 4 = 162, button width (162 − 8 − 4) / 3 = 50, lefts 4, 56 and 108.
  TMultiButtonLayout l;
  l.panel_width = panel_width;
  // With no items the given width comes back unchanged, with button width 0 and no lefts.
  if (items <= 0) return l;
  if (auto_size) {
    l.panel_width = 2 * left_margin + (widest_caption + 10) * items + (items - 1) * item_margin;
  }
  // Integer division can leave up to items − 1 pixels unused at the right end when the width is
  // not set by auto_size.
  l.button_width = (l.panel_width - 2 * left_margin - (items - 1) * item_margin) / items;
  for (int i = 0; i < items; ++i) l.lefts.push_back(left_margin + i * (l.button_width + item_margin));
  return l;
}

// --- TMultiButtonPanel ---

TMultiButtonPanel::TMultiButtonPanel(QWidget* owner, const QString& items) : TWidget_panel(owner) {
  const std::string source = items.toStdString();
  // An empty string gives no buttons, and Arrange then returns at once.
  const int count = FieldCount(source, ";");
  for (int i = 0; i < count; ++i) {
    auto button = std::make_unique<TGroupButton>(this);
    button->gCaption = QString::fromStdString(GetField(source, i, ";"));
    button->gIndex = i;
    button->gButtonStyle = style_;
    button->onChangeIndex = [this](TGroupButton* b, int index) { ButtonClicked(b, index); };
    buttons_.push_back(std::move(button));
  }
  // item_index_ starts at 0, so the first button is checked from construction.
  MarkChecked();
  Arrange();
}

TMultiButtonPanel::~TMultiButtonPanel() = default;

void TMultiButtonPanel::set_gItemIndex(int index) {
  if (index < 0 || index >= ItemCount()) return;
  item_index_ = index;
  MarkChecked();
}

void TMultiButtonPanel::set_gButtonStyle(TGroupBtnStyle style) {
  style_ = style;
  for (auto& b : buttons_) {
    b->gButtonStyle = style;
    b->update();
  }
}

void TMultiButtonPanel::set_gColor(TColor color) {
  gColor = color;
  for (auto& b : buttons_) {
    b->gColor = color;
    b->update();
  }
  update();
}

void TMultiButtonPanel::MarkChecked() {
  for (auto& b : buttons_) {
    b->gChecked = b->gIndex == item_index_;
    b->update();
  }
}

void TMultiButtonPanel::ButtonClicked(TGroupButton*, int index) {
  // Clicking the button that is already selected does nothing, so onChangeIndex fires only on a
  // real change.
  if (index == item_index_) return;
  item_index_ = index;
  MarkChecked();
  if (onChangeIndex) onChangeIndex(this);
}

void TMultiButtonPanel::Arrange() {
  // arranging_ stops re-entry, since the resize below can lead back here through ResizeHandler.
  if (arranging_ || buttons_.empty()) return;
  arranging_ = true;
  int widest = 0;
  // This font matches the caption font set in the TGroupButton constructor (Tahoma 12, bold), so
  // the measured widths are the drawn ones.
  QFont font(QStringLiteral("Tahoma"), 12);
  font.setBold(true);
  const QFontMetrics fm(font);
  for (auto& b : buttons_) widest = std::max(widest, fm.horizontalAdvance(b->gCaption));
  // Only a horizontal panel with gAutoSize resizes itself; otherwise the buttons share the current
  // width.
  const bool auto_width = gAutoSize && gOrientation == orHorisontal;
  const TMultiButtonLayout l = MultiButtonLayout(width(), ItemCount(), gLeftMargin, gItemMargin,
                                                 widest, auto_width);
  if (l.panel_width != width()) resize(l.panel_width, height());
  for (int i = 0; i < ItemCount(); ++i) {
    buttons_[static_cast<std::size_t>(i)]->setGeometry(l.lefts[static_cast<std::size_t>(i)], 0,
                                                       l.button_width, height());
  }
  arranging_ = false;
}

void TMultiButtonPanel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  Arrange();
}
