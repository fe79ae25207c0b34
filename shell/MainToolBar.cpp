/*
 * Lays out the picture buttons of both tool strips at fixed positions and gives each a click
 * handler that raises one action through FToolBarAction. It keeps the pictures of the side-panel
 * and design-mode buttons in step with their states. The main strip also paints the current screen
 * name in the gap between its previous and next buttons, shrinking the font and then eliding the
 * name to fit. The side-panel toggle raises its action before flipping its state, while the
 * design-mode toggle flips first. Handlers therefore see the old side-panel state but the new
 * design mode.
 */
#include "shell/MainToolBar.h"

#include <QFontMetrics>

#include "widgets/ColorCollections.h"

void ShiftSidePanelLook(TToolImageButton& button, bool old_shown, bool new_shown) {
  // Equal states change nothing, so repeated calls with one value never push the pictures further:
  // a look at picture n goes to n + 3 on hiding and back to n on showing.
  if (old_shown == new_shown) return;
  const int shift = old_shown ? 3 : -3;
  for (auto look : {TToolImageButton::kNormal, TToolImageButton::kHot, TToolImageButton::kPressed})
    button.SetImageIndex(look, button.gImageIndex(look) + shift);
}

namespace {

void PlaceButton(TToolImageButton& b, int left, int inset, const QString& hint) {
  // A button is square and fills the strip less twice the inset: inset 0 gives 36 × 36 at (left,
  // 0), inset 1 gives 34 × 34 at (left + 1, 1).
  const int side = TMainToolBar::kHeight - 2 * inset;
  b.setGeometry(left + inset, inset, side, side);
  b.setToolTip(hint);
}

}  // namespace

// --- TMainToolBar ---

TMainToolBar::TMainToolBar(QWidget* owner, const QList<QIcon>& images)
    : TWidget_panel(owner), images_(images) {
  // A light strip: the pictures are drawn in the dark theme ink.
  gColor = ThemeColors[1];
  gFontColor = ThemeColors[0];
  gBorderColor = ThemeColors[4];
  gBorder = QStringLiteral("0001");
  // Keeps any width already set, else 800; the height is always kHeight.
  resize(width() > 0 ? width() : 800, kHeight);

  // The frame behind the design-mode button comes first so that the button paints over it.
  plDesignMode = new TWidget_panel(this);
  plDesignMode->gColor = gColor;
  plDesignMode->gBorderColor = ThemeColors[8];
  // The frame covers the same 36 × 36 square as the design-mode button, which sits 1 inside it
  // with inset 1.
  plDesignMode->set_gPanelRect(RectOfSize(92, 0, 36, 36));
  plDesignMode->setVisible(false);  // shown in design mode

  btnShowSide = MakeButton(0, 0, 0, QStringLiteral("Отобразить/скрыть панель подключения приборов"),
                           [this] {
                             Raise(MTB_SHOW_SIDE);
                             set_gShowSidePanel(!FShowSidePanel);
                           });
  btnWorkView = MakeButton(46, 0, 7, QStringLiteral("Переход к просмотру данных архива"),
                           [this] { Raise(MTB_ARCH_VIEW); });
  btnDesigneMode =
      MakeButton(92, 1, 11, QStringLiteral("Смена режима: Отображение/Настройка"), [this] {
        set_gDesignMode(!FDesignMode);
        Raise(MTB_DESIGNED_MODE);
      });
  btnAddScreen = MakeButton(138, 0, 16, QStringLiteral("Добавить новый экран отображения"),
                            [this] { Raise(MTB_ADD_SCREEN); });
  btnScreenEdit =
      MakeButton(174, 0, 20, QStringLiteral("Открыть диалог настройки экранов отображения"),
                 [this] { Raise(MTB_SCREEN_EDIT); });
  btnPrevScreen = MakeButton(220, 0, 24, QStringLiteral("Переход к предыдущему экрану отображения"),
                             [this] { Raise(MTB_PREV_SCREEN); });
  // Previous and next are 236 apart, leaving the gap where PaintContent writes the screen name.
  btnNextScreen = MakeButton(456, 0, 28, QStringLiteral("Переход к следующему экрану отображения"),
                             [this] { Raise(MTB_NEXT_SCREEN); });
  btnChildTool = MakeButton(
      502, 0, 32, QStringLiteral("Отобразить/Скрыть элементы управления панелей отображения"),
      [this] {
        // The pane-tools state flips before the event, so the handler reads the new value from
        // gChildTool.
        FChildToolTF = !FChildToolTF;
        Raise(MTB_CHILD_TOOL);
      });
  btnClearScreen = MakeButton(548, 0, 36, QStringLiteral("Очистить текущий экран"),
                              [this] { Raise(MTB_CLEAR_SCREEN); });
  btnUndoCut =
      MakeButton(584, 0, 40, QStringLiteral("Отмена последнего разделения панели отображения"),
                 [this] {
                   // The button disables itself before raising the event; only set_gUndoBtnEnabled
                   // brings it back.
                   btnUndoCut->setEnabled(false);
                   Raise(MTB_UNDO_CUT);
                 });
  // Runs last because it needs btnDesigneMode and plDesignMode to exist; it sets the button's off
  // pictures and hides the frame.
  set_gDesignMode(false);
}

TMainToolBar::~TMainToolBar() = default;

TToolImageButton* TMainToolBar::MakeButton(int left, int inset, int image_base,
                                           const QString& hint, std::function<void()> press) {
  auto* b = new TToolImageButton(this, images_, image_base);
  PlaceButton(*b, left, inset, hint);
  b->onClick = [press = std::move(press)](TToolImageButton*) { press(); };
  return b;
}

void TMainToolBar::Raise(TMainToolBarAction action) {
  if (FToolBarAction) FToolBarAction(this, action);
}

void TMainToolBar::set_gCurScreenName(const QString& name) {
  FCurScreenName = name;
  update();
}

void TMainToolBar::set_gDesignMode(bool on) {
  FDesignMode = on;
  // In each mode the pressed picture is the other mode's normal picture, so a press shows the look
  // of the mode it switches to.
  const int normal = on ? 14 : 12, hot = on ? 15 : 13, pressed = on ? 12 : 14;
  btnDesigneMode->SetImageIndex(TToolImageButton::kNormal, normal);
  btnDesigneMode->SetImageIndex(TToolImageButton::kHot, hot);
  btnDesigneMode->SetImageIndex(TToolImageButton::kPressed, pressed);
  plDesignMode->gBorder = on ? QStringLiteral("1111") : QStringLiteral("0000");
  // Without its border the frame would only hide the strip's bottom line under the button.
  plDesignMode->setVisible(on);
  plDesignMode->update();
}

void TMainToolBar::set_gShowSidePanel(bool shown) {
  // The shift is taken from the stored state before the new one is stored, since it depends on
  // both.
  ShiftSidePanelLook(*btnShowSide, FShowSidePanel, shown);
  FShowSidePanel = shown;
  update();
}

void TMainToolBar::set_gToolBarEnabled(bool enabled) {
  for (TToolImageButton* b : {btnShowSide, btnDesigneMode, btnWorkView, btnAddScreen,
                              btnScreenEdit, btnChildTool, btnClearScreen})
    b->setEnabled(enabled);
}

void TMainToolBar::set_gUndoBtnEnabled(bool enabled) { btnUndoCut->setEnabled(enabled); }
void TMainToolBar::set_gUndoBtnVisible(bool visible) { btnUndoCut->setVisible(visible); }
void TMainToolBar::set_gPrevBtnEnabled(bool enabled) { btnPrevScreen->setEnabled(enabled); }
void TMainToolBar::set_gNextBtnEnabled(bool enabled) { btnNextScreen->setEnabled(enabled); }
void TMainToolBar::set_gClearBtnEnabled(bool enabled) { btnClearScreen->setEnabled(enabled); }

CanvasRect TMainToolBar::ScreenNameRect() const {
  // Worked: previous at 220 gives a left of 256, next at 456 gives a width of 200, over the full
  // strip height.
  const int left = btnPrevScreen->geometry().left() + kHeight;
  return RectOfSize(left, 0, btnNextScreen->geometry().left() - left, kHeight);
}

void TMainToolBar::PaintContent() {
  if (FCurScreenName.isEmpty()) return;
  Canvas& c = canvas();
  const CanvasRect r = ScreenNameRect();
  c.SetFont(gFontName, kNameFontSize, gFontColor);
  // A name wider than its place gets a smaller font rather than running under the buttons.
  int size = kNameFontSize;
  // Shrinks one point at a time until the name fits in the width less 4 or the size reaches
  // gMinFontSize.
  while (size > gMinFontSize && c.TextWidth(FCurScreenName) > r.Width() - 4)
    c.SetFontSize(--size);
  QString text = FCurScreenName;
  // A name still too wide at the smallest size is cut with an ellipsis on the right.
  if (c.TextWidth(text) > r.Width() - 4)
    text = QFontMetrics(c.Font()).elidedText(text, Qt::ElideRight, r.Width() - 4);
  c.ClipTo(r);
  // Centred in the rectangle; the clip keeps any overflow off the buttons.
  c.TextOut(r.Left + (r.Width() - c.TextWidth(text)) / 2,
            r.Top + (r.Height() - c.TextHeight(text)) / 2, text);
  c.NoClip();
}

// --- TArchToolBar ---

TArchToolBar::TArchToolBar(QWidget* owner, const QList<QIcon>& images)
    : TWidget_panel(owner), images_(images) {
  gColor = ThemeColors[1];
  gBorderColor = ThemeColors[4];
  gBorder = QStringLiteral("0001");
  resize(width() > 0 ? width() : 800, kHeight);
  btnShowSide = new TToolImageButton(this, images_, 0);
  PlaceButton(*btnShowSide, 0, 0,
              QStringLiteral("Отобразить/скрыть панель выбора источника данных"));
  // Raised before the flip, as on the main strip, so the handler sees the state being left.
  btnShowSide->onClick = [this](TToolImageButton*) {
    Raise(ATB_SHOW_SIDE);
    set_gShowSidePanel(!FShowSidePanel);
  };
  btnWorkView = new TToolImageButton(this, images_, 7);
  PlaceButton(*btnWorkView, 46, 0, QStringLiteral("Выйти из режима просмотра архива"));
  btnWorkView->onClick = [this](TToolImageButton*) { Raise(ATB_CLOSE); };
}

TArchToolBar::~TArchToolBar() = default;

void TArchToolBar::Raise(TArchToolBarAction action) {
  if (FToolBarAction) FToolBarAction(this, action);
}

void TArchToolBar::set_gShowSidePanel(bool shown) {
  ShiftSidePanelLook(*btnShowSide, FShowSidePanel, shown);
  FShowSidePanel = shown;
  update();
}
