/*
 * Two buttons, cancel and apply, kept at the bottom right of a strip whose height each dialog
 * picks. Clicks are forwarded to the onClose and onRun callbacks, and the buttons are laid out
 * again after a resize or a caption change.
 */
#include "export/gui/Control_panel.h"

#include <algorithm>

namespace {
constexpr int kButtonHeight = 27;
}

TControl_panel::TControl_panel(QWidget* owner, int height) : TWidget_panel(owner) {
  gColor = ThemeColors[4];
  FbtnClose = std::make_unique<TBaseButton>(this, QStringLiteral("Отмена"));
  FbtnRun = std::make_unique<TBaseButton>(this, QStringLiteral("Применить"));
  FbtnClose->setObjectName(QStringLiteral("btnClose"));
  FbtnRun->setObjectName(QStringLiteral("btnRun"));
  QObject::connect(FbtnClose.get(), &QPushButton::clicked, [this] {
    if (onClose) onClose(this);
  });
  QObject::connect(FbtnRun.get(), &QPushButton::clicked, [this] {
    if (onRun) onRun(this);
  });
  // Without an owner the strip is 500 px wide; laying out after the resize keeps the buttons on
  // the bottom edge.
  resize(owner != nullptr ? owner->width() : 500, height);
  SetControlPosition();
}

TControl_panel::~TControl_panel() = default;

// The flag goes straight to setEnabled, so false greys the run button out.
void TControl_panel::DisableControl(bool enabled) { FbtnRun->setEnabled(enabled); }

// Buttons never narrower than their caption (the Russian captions are wider than the 70 px
// the strip was drawn for at larger font sizes).
void TControl_panel::SetControlPosition() {
  const int close_w = std::max(71, FbtnClose->sizeHint().width());
  const int run_w = std::max(70, FbtnRun->sizeHint().width());
  // Example: a strip 500 px wide and 50 high with small captions gives top 18, cancel at x 424 (71
  // wide) and apply at x 349 (70 wide), 5 px apart.
  const int top = height() - 5 - kButtonHeight;
  FbtnClose->setGeometry(width() - 5 - close_w, top, close_w, kButtonHeight);
  FbtnRun->setGeometry(width() - 10 - close_w - run_w, top, run_w, kButtonHeight);
}

void TControl_panel::ChangeButtonCaption(const QString& close_caption) {
  FbtnClose->setText(close_caption);
  // The new caption changes the button's size hint, so both buttons are placed again.
  SetControlPosition();
}

void TControl_panel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  SetControlPosition();
}
