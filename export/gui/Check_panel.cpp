/*
 * A square toggle the panel paints itself. A click flips the value, repaints and raises onChange,
 * while set_gValue changes it without raising onChange. When on, a black square is filled with a
 * smaller gColor square over it, which leaves a black frame.
 */
#include "export/gui/Check_panel.h"

TCheck_panel::TCheck_panel(QWidget* owner) : TWidget_panel(owner) {
  gBorder = QStringLiteral("1111");
  gBorderColor = platform::gui::kBlack;
  // Applies the default size of 30 at the panel's current position.
  set_gSize(FSize);
}

void TCheck_panel::set_gValue(bool value) {
  FValue = value;
  update();
}

void TCheck_panel::set_gSize(int size) {
  FSize = size;
  set_gPanelRect(CanvasRect::FromSize(x(), y(), size, size));
}

CanvasRect TCheck_panel::OuterMark() const {
  const int q = FSize / 4;
  // For a size of 30 the quarter is 7, giving corners (7,7) and (23,23); InnerMark gives (10,10)
  // and (20,20).
  return {q, q, FSize - q, FSize - q};
}

CanvasRect TCheck_panel::InnerMark() const {
  const int h = FSize / 2;
  const int q = h / 2;
  return {q + h / 4, q + h / 4, FSize - q - h / 4, FSize - q - h / 4};
}

void TCheck_panel::PaintContent() {
  if (!FValue) return;
  Canvas& c = canvas();
  c.SetBrush(platform::gui::kBlack);
  c.FillRect(OuterMark());
  c.SetBrush(gColor);
  c.FillRect(InnerMark());
}

void TCheck_panel::Click() {
  FValue = !FValue;
  update();
  if (onChange) onChange(this);
}
