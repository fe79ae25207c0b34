/*
 * Paints each panel through a Canvas attached to the Qt painter only inside PaintAll, in the order
 * background, bevel, border, then content. Subclasses draw by overriding PaintContent. Qt mouse
 * events become MouseDown, MouseMove and MouseUp with a TMouseButton, and Click fires for a left
 * press and release inside the panel. panel_rect_ tracks the geometry through set_gPanelRect,
 * resize and move events. TFocus_panel adds callbacks for the mouse entering and leaving.
 */
#include "widgets/Widget_panel.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

TBorderSides BorderSides(const QString& border) {
  // Missing characters count as off: "1" draws only the left line.
  auto on = [&](int i) { return border.size() > i && border[i] == QLatin1Char('1'); };
  return {on(0), on(1), on(2), on(3)};
}

TWidget_panel::TWidget_panel(QWidget* owner)
    : QWidget(owner),
      gColor(ThemeColors[0]),
      gFontBrush(ThemeColors[0]),
      panel_text_(std::make_unique<TTextOut>(canvas_)) {
  // Qt does not clear the panel first, so PaintAll must fill the background itself unless
  // content_fills_panel_ is set.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  // With tracking on, moves arrive without a button held.
  setMouseTracking(true);
}

TWidget_panel::~TWidget_panel() { panel_text_.reset(); }

void TWidget_panel::set_gBevelOuter(TBevelCut bevel) {
  bevel_ = bevel;
  update();
}

void TWidget_panel::set_gPanelRect(const CanvasRect& rect) {
  panel_rect_ = rect;
  setGeometry(rect.Left, rect.Top, rect.Width(), rect.Height());
}

void TWidget_panel::ResizeHandler() {
  panel_rect_ = RectOfSize(x(), y(), width(), height());
}

void TWidget_panel::PaintBorder() {
  const TBorderSides sides = BorderSides(gBorder);
  const int w = width();
  const int h = height();
  canvas_.SetPen(gBorderColor, 1);
  if (sides.left) canvas_.Line(0, 0, 0, h);
  if (sides.top) canvas_.Line(0, 0, w, 0);
  // The right and bottom lines sit at w - 1 and h - 1 so they stay inside the widget.
  if (sides.right) canvas_.Line(w - 1, 0, w - 1, h);
  if (sides.bottom) canvas_.Line(0, h - 1, w, h - 1);
}

void TWidget_panel::PaintContent() {
  canvas_.SetBrush(gColor);
  // The brush is set even when there is no caption to draw.
  if (gCaption.isEmpty()) return;
  canvas_.SetFont(gFontName, gFontSize, gFontColor, gFontStyle);
  panel_text_->AutoFontSizeOn = true;
  panel_text_->TextToCanvas(gCaption, RectOfSize(0, 0, width(), height()), taVerticalCenter,
                            taCenter);
}

void TWidget_panel::PaintAll(QPainter& painter) {
  canvas_.Attach(&painter);
  // The panel's own background (and bevel when an owner asked for one).
  canvas_.SetBrush(gColor);
  if (!content_fills_panel_) canvas_.FillRect(RectOfSize(0, 0, width(), height()));
  if (bevel_ != bvNone) {
    const TColor light = platform::gui::kWhite;
    const TColor dark = platform::gui::HexColor(0xA0A0A0);
    const bool raised = bevel_ == bvRaised;
    // A raised bevel is light at the top/left and dark at the bottom/right; a lowered one swaps
    // the two.
    canvas_.SetPen(raised ? light : dark);
    canvas_.Line(0, height() - 1, 0, 0);
    canvas_.Line(0, 0, width() - 1, 0);
    canvas_.SetPen(raised ? dark : light);
    canvas_.Line(width() - 1, 0, width() - 1, height() - 1);
    canvas_.Line(width() - 1, height() - 1, 0, height() - 1);
  }
  // With the default "0000" the border string is not parsed.
  if (gBorder != QLatin1String("0000")) PaintBorder();
  PaintContent();
  // The canvas draws only while attached, which is here inside a paint.
  canvas_.Detach();
}

void TWidget_panel::PaintTo(QPainter& painter) { PaintAll(painter); }

void TWidget_panel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintAll(painter);
}

// Subclasses extend ResizeHandler to re-place their parts.
void TWidget_panel::resizeEvent(QResizeEvent*) { ResizeHandler(); }

void TWidget_panel::moveEvent(QMoveEvent*) {
  panel_rect_ = RectOfSize(x(), y(), width(), height());
}

void TWidget_panel::Click() {
  if (OnClick) OnClick(this);
}

TMouseButton MouseButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbNone;
  }
}

void TWidget_panel::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms the click.
  pressed_ = event->button() == Qt::LeftButton;
  const QPoint p = event->position().toPoint();
  MouseDown(MouseButtonOf(event->button()), p.x(), p.y());
}

void TWidget_panel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0);
}

void TWidget_panel::contextMenuEvent(QContextMenuEvent* event) {
  ContextMenu(event->pos().x(), event->pos().y());
}

void TWidget_panel::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseUp(MouseButtonOf(event->button()), p.x(), p.y());
  const bool was_pressed = pressed_;
  pressed_ = false;
  // MouseUp runs first. The click needs a left press on this panel and a release inside its
  // rectangle.
  if (was_pressed && event->button() == Qt::LeftButton && rect().contains(p)) Click();
}

void TFocus_panel::enterEvent(QEnterEvent*) {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TFocus_panel::leaveEvent(QEvent*) {
  if (OnMouseLeave) OnMouseLeave(this);
}
