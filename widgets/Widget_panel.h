#pragma once
// The base of every hand-drawn panel: bounds, border string, caption, and the painting order
// background -> border -> content. Panels paint opaque and repaint through update().
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "widgets/TextOUTclass.h"

using platform::gui::FontStyle;

enum TBevelCut { bvNone, bvLowered, bvRaised };

// The mouse button of a press or release; mbNone for moves and other buttons.
enum TMouseButton { mbNone = 0, mbLeft = 1, mbRight = 2, mbMiddle = 3 };

class TWidget_panel : public QWidget {
 public:
  explicit TWidget_panel(QWidget* owner);
  ~TWidget_panel() override;

  TColor gColor;
  QString gFontName = QStringLiteral("Tahoma");
  int gFontSize = 12;
  int gMinFontSize = 8;
  TColor gFontColor = platform::gui::kBlack;
  TColor gFontBrush;
  FontStyle gFontStyle;
  TColor gBorderColor = platform::gui::kWhite;
  // Which border lines are drawn: characters 1 to 4 = left, top, right, bottom; "1" draws.
  QString gBorder = QStringLiteral("0000");
  QString gCaption;
  std::function<void(TWidget_panel*)> OnClick;

  void set_gBevelOuter(TBevelCut bevel);
  const CanvasRect& gPanelRect() const { return panel_rect_; }
  // Stores the rectangle and moves and resizes the panel to it.
  virtual void set_gPanelRect(const CanvasRect& rect);

  // The surface of the panel; drawing works during a paint, measuring at any time.
  Canvas& canvas() { return canvas_; }
  TTextOut& PanelText() { return *panel_text_; }

  // Draws the panel into `target` at (x, y) of it (off-screen pictures, printing, tests).
  void PaintTo(QPainter& painter);

 protected:
  // Draws what the panel shows; the base draws the caption centred, fitted to the panel.
  virtual void PaintContent();
  // Keeps the stored panel rectangle in step with the bounds.
  virtual void ResizeHandler();
  // Draws the border lines that gBorder selects.
  virtual void PaintBorder();
  // Mouse notifications in client coordinates. Mouse tracking is on, so moves arrive with no
  // button held as well; `held` tells whether the left button is down.
  virtual void MouseDown(TMouseButton button, int x, int y) {}
  virtual void MouseMove(int x, int y, bool held) {}
  virtual void MouseUp(TMouseButton button, int x, int y) {}
  // The platform's context-menu request (right click, menu key) at (x, y).
  virtual void ContextMenu(int x, int y) {}
  // A press and release inside the panel.
  virtual void Click();

  // Set by panels whose content painter fills their whole area: the background fill before
  // it would only be painted over.
  bool content_fills_panel_ = false;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void PaintAll(QPainter& painter);

  Canvas canvas_;
  std::unique_ptr<TTextOut> panel_text_;
  CanvasRect panel_rect_;
  TBevelCut bevel_ = bvNone;
  bool pressed_ = false;
};

// A panel that reports the mouse entering and leaving it.
class TFocus_panel : public TWidget_panel {
 public:
  explicit TFocus_panel(QWidget* owner) : TWidget_panel(owner) {}

  std::function<void(TFocus_panel*)> OnMouseEnter;
  std::function<void(TFocus_panel*)> OnMouseLeave;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// Border lines selected by a border string: left, top, right, bottom.
struct TBorderSides {
  bool left = false, top = false, right = false, bottom = false;
  bool operator==(const TBorderSides&) const = default;
};
TBorderSides BorderSides(const QString& border);
TMouseButton MouseButtonOf(Qt::MouseButton button);
