/*
 * Builds a strip of eleven painted buttons and turns mouse input on it into callbacks. Each button
 * sits at a fixed x position. Press maps a button index to its callback. The two step buttons keep
 * the step inside 1..5 and disable whichever button would leave that range. PaintArch draws
 * disabled buttons greyed and adds a three-line grip near the right edge. A left press in the grip
 * zone starts a drag, and MouseUp then reports the vertical offset instead of pressing any button.
 */
#include "viewer/ArchNavBar.h"

#include "platform/gui/Fonts.h"

using platform::gui::HexColor;
using platform::gui::kWhite;

// Button lefts are hard-coded, so adding a button means placing it in defs and in the Btn order
// used by Press and the hint table.
TMidPanel::TMidPanel(QWidget* owner) : TArchView_Widget_panel(owner) {
  gColor = HexColor(0xBDC3C7);
  struct Def {
    int left;
    const char* caption;
    const char* hint;
  };
  static const Def defs[kBtnCount] = {
      {21, "−", "Уменьшение масштаба графика"},
      {61, "+", "Увеличение масштаба графика"},
      {121, "|◀", "Перейти к началу"},
      {161, "◀◀", "Большой сдвиг влево"},
      {201, "◀", "Малый сдвиг влево"},
      {241, "▶", "Малый сдвиг вправо"},
      {281, "▶▶", "Большой сдвиг вправо"},
      {321, "▶|", "Перейти к концу"},
      {381, "◆", "Установка курсора в центр"},
      {441, "Время", "Выбор времени"},
      {461 + 120, "Печать", "Перейти в диалог печати"},
  };
  for (int i = 0; i < kBtnCount; ++i) {
    // The time and print buttons are 120 wide and the rest 40. The time button spans 441..561 and
    // print starts at 581, leaving a 20 px gap.
    const int w = (i == btnSelectTime || i == btnToPrint) ? 120 : 40;
    FBtn[i] = std::make_unique<TDT_btn>(CanvasRect::FromSize(defs[i].left, 1, w, 38));
    FBtn[i]->gCaption = QString::fromUtf8(defs[i].caption);
    FBtn[i]->set_gColorStyle(cmBlue);
  }
  // FStep_for_x starts at 1, the lower limit, so step-down begins disabled.
  FBtn[btnStepDown]->gEnabled = false;
  setToolTip(QString());
}

void TMidPanel::Press(int i) {
  // Out-of-range indexes and disabled buttons do nothing, so MouseUp can pass every hit button
  // through here.
  if (i < 0 || i >= kBtnCount || !FBtn[i]->gEnabled) return;
  switch (i) {
    case btnStepDown:
    case btnStepUp:
      // For example, at step 2 a press of step-down gives 1, which disables step-down and keeps
      // step-up enabled.
      FStep_for_x = std::clamp(FStep_for_x + (i == btnStepUp ? 1 : -1), 1, 5);
      FBtn[btnStepDown]->gEnabled = FStep_for_x > 1;
      FBtn[btnStepUp]->gEnabled = FStep_for_x < 5;
      if (onSendStepSize) onSendStepSize(FStep_for_x);
      break;
    case btnToStart:
      if (onAskForStart) onAskForStart();
      break;
    case btnToFinish:
      if (onAskForFinish) onAskForFinish();
      break;
    case btnShiftLMain:
      if (onSendShift) onSendShift(BACKWARD, SHIFT_MAIN);
      break;
    case btnShiftLSub:
      if (onSendShift) onSendShift(BACKWARD, SHIFT_SUB);
      break;
    case btnShiftRSub:
      if (onSendShift) onSendShift(DFORWARD, SHIFT_SUB);
      break;
    case btnShiftRMain:
      if (onSendShift) onSendShift(DFORWARD, SHIFT_MAIN);
      break;
    case btnCenterPos:
      if (onCenterPos) onCenterPos();
      break;
    case btnSelectTime:
      if (onAskNewTime) onAskNewTime();
      break;
    case btnToPrint:
      if (onSendToPrint) onSendToPrint();
      break;
  }
  // Repaints so changed enabled states show at once.
  update();
}

void TMidPanel::PaintArch() {
  Canvas& c = canvas();
  c.SetFont(platform::gui::kTahomaFamily, 12, kWhite);
  for (const auto& b : FBtn) {
    if (!b->gEnabled) {
      c.SetBrush(HexColor(0x95A5A6));
      c.SetPen(HexColor(0x7F8C8D), 1);
      c.RoundRect(b->gRect, 5);
      c.SetBrushClear();
      c.SetFontColor(HexColor(0xD0D3D4));
      TextIn(PanelText(), b->gCaption, b->gRect, taVerticalCenter, taCenter);
      c.SetFontColor(kWhite);
      continue;
    }
    // Enabled buttons paint themselves with the same 5 that the disabled branch passes to
    // RoundRect.
    b->Paint(c, 5);
  }
  // The grip of the bar in its right third.
  const int gx = width() - 30;
  c.SetPen(HexColor(0x7F8C8D), 2);
  // Draws three 16 px lines at y 14, 20 and 26.
  for (int k = 0; k < 3; ++k) c.Line(gx, 14 + 6 * k, gx + 16, 14 + 6 * k);
}

void TMidPanel::MouseDown(TMouseButton button, int x, int y) {
  // The grip zone is the right third and also more than 300 px past the time button's left edge.
  // For example, at width 900, 2/3 is 600 but x must exceed 441+300=741.
  if (button == mbLeft && x > width() * 2 / 3 && x > gTimeLeft() + 300) {
    mFlag = true;
    Ys = y;
  }
}

void TMidPanel::MouseMove(int x, int y, bool held) {
  // Uses the same zone test as MouseDown, so the resize cursor shows over the grip and for the
  // whole drag.
  const bool grip = x > width() * 2 / 3 && x > gTimeLeft() + 300;
  setCursor(grip || mFlag ? Qt::SizeVerCursor : Qt::ArrowCursor);
  bool repaint = false;
  QString hint;
  static const char* kHints[kBtnCount] = {"Уменьшение масштаба графика",
                                          "Увеличение масштаба графика",
                                          "Перейти к началу",
                                          "Большой сдвиг влево",
                                          "Малый сдвиг влево",
                                          "Малый сдвиг вправо",
                                          "Большой сдвиг вправо",
                                          "Перейти к концу",
                                          "Установка курсора в центр",
                                          "Выбор времени",
                                          "Перейти в диалог печати"};
  for (int i = 0; i < kBtnCount; ++i) {
    FBtn[i]->CatchCursor(x, y, repaint);
    // If several buttons report active, the last one's hint wins. An empty hint clears the
    // tooltip.
    if (FBtn[i]->gActive()) hint = QString::fromUtf8(kHints[i]);
  }
  setToolTip(hint);
  if (repaint) update();
}

void TMidPanel::MouseUp(TMouseButton button, int x, int y) {
  if (button != mbLeft) return;
  // Ending a drag returns before the hit test, so releasing over a button does not press it. For
  // example, Ys=20 and release at y=-40 sends -60.
  if (mFlag) {
    mFlag = false;
    if (onSendNewTop) onSendNewTop(y - Ys);
    return;
  }
  // Every hit button goes to Press, which drops disabled ones.
  for (int i = 0; i < kBtnCount; ++i)
    if (FBtn[i]->Hit(x, y)) Press(i);
}
