/*
 * Draws a progress bar whose filled part grows with a percent kept in 0..100, with the percent
 * written over it. It also draws a panel that owns one such bar and writes a caption above it. The
 * panel places the bar in Arrange, which runs on construction, on resize and when the bar width is
 * set.
 */
#include "widgets/ProgressPanel.h"

#include <algorithm>

TProgressWidget::TProgressWidget(QWidget* owner)
    : TWidget_panel(owner), gProgressColor(ThemeColors[8]) {
  gColor = ThemeColors[5];
}

void TProgressWidget::set_gProgress(int percent) {
  progress_ = std::clamp(percent, 0, 100);
  update();
}

CanvasRect TProgressWidget::BarRect() const {
  const CanvasRect inner{1, 1, width() - 1, height() - 1};
  // The fill spans the inner width times the percent over 100, truncated: an inner width of 200 at
  // 37% fills 74 pixels.
  return CanvasRect{inner.Left, inner.Top, inner.Left + inner.Width() * progress_ / 100,
                    inner.Bottom};
}

void TProgressWidget::PaintContent() {
  Canvas& c = canvas();
  if (progress_ > 0) {
    c.SetBrush(gProgressColor);
    c.FillRect(BarRect());
  }
  if (gShowValue) {
    c.SetFont(gFontName, 12, platform::gui::kWhite);
    c.SetBrushClear();
    TTextOut text(c);
    text.set_gFontSize(12);
    text.TextToCanvas(QString::number(progress_) + QStringLiteral("%"),
                      RectOfSize(0, 0, width(), height()), taVerticalCenter, taCenter);
  }
  c.SetBrush(gColor);
}

TProgressPanel::TProgressPanel(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[4];
  bar_ = std::make_unique<TProgressWidget>(this);
  // The 55-pixel height holds the caption strip and the 30-pixel bar placed at 24.
  resize(owner != nullptr ? owner->width() : 300, 55);
  Arrange();
}

TProgressPanel::~TProgressPanel() = default;

void TProgressPanel::set_gCaption(const QString& caption) {
  gCaption = caption;
  update();
}

void TProgressPanel::set_gProgress(int percent) { bar_->set_gProgress(percent); }

void TProgressPanel::set_gProgressWidth(int width) {
  bar_width_ = std::max(width, 2);
  Arrange();
}

void TProgressPanel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  Arrange();
}

void TProgressPanel::Arrange() {
  // The bar is never wider than the panel less 10 pixels and is at least 2 wide. A 300-wide panel
  // centres a 200 bar at 50; a 150-wide panel shrinks it to 140 at 5.
  const int w = std::min(bar_width_, std::max(width() - 10, 2));
  int left = (width() - w) / 2;
  if (gBarAlignment == taLeftJustify) left = 5;
  if (gBarAlignment == taRightJustify) left = width() - w - 5;
  bar_->set_gPanelRect(RectOfSize(left, 24, w, 30));
}

void TProgressPanel::PaintContent() {
  Canvas& c = canvas();
  if (gCaption.isEmpty()) return;
  c.SetFont(gFontName, 12, platform::gui::kBlack, FontStyle{true, false, false});
  c.SetBrushClear();
  TTextOut text(c);
  text.Margins().SetEqualeMargin(0);
  text.set_gFontSize(12);
  text.TextToCanvas(gCaption, CanvasRect{bar_->x(), 2, width() - 5, 22}, taAlignTop,
                    taLeftJustify);
  c.SetBrush(gColor);
}
