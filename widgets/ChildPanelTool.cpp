/*
 * Runs the pane's tool strip. A 5-second timer hides the strip after a whole tick with no mouse
 * movement. Six picture buttons report presses through onToolAction: the three view buttons act as
 * a radio group and the only-one button toggles. Arrange sizes and places the strip from the pane
 * size. MakePaneToolImages draws the on and off pictures in the pairs that the constructor
 * indexes.
 */
#include "widgets/ChildPanelTool.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/ColorCollections.h"

TActiveToolPanel::TActiveToolPanel(QWidget* owner) : TWidget_panel(owner) {
  timer_.setInterval(5000);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { HideTick(); });
}

// Passing false does nothing, and the timer starts again only in showEvent.
void TActiveToolPanel::set_gStopTimerHide(bool stop) {
  if (stop) timer_.stop();
}

// gActivity starts at -1 and only mouse movement raises it to 1. A tick with no movement since the
// last one therefore hides the strip, while a moved-over strip lasts one more tick, giving 5 to 10
// seconds.
void TActiveToolPanel::HideTick() {
  if (gActivity > 0) {
    gActivity = 0;
    update();
    return;
  }
  timer_.stop();
  if (onNeedToHide) onNeedToHide(this);
}

void TActiveToolPanel::MouseMove(int, int, bool) { gActivity = 1; }

void TActiveToolPanel::showEvent(QShowEvent*) {
  if (!timer_.isActive()) timer_.start();
}

TChildPanelTool::TChildPanelTool(QWidget* owner, int first_image, const TImageList& images)
    : TActiveToolPanel(owner) {
  gColor = ThemeColors[0];
  gBorder = QStringLiteral("1111");
  gBorderColor = ThemeColors[8];
  for (int i = 0; i < 6; ++i) {
    // Index on is the on look of button i and on + 1 is its off look, following the (on, off)
    // pairs of MakePaneToolImages.
    const int on = first_image + 2 * i;
    buttons_[static_cast<std::size_t>(i)] = std::make_unique<TIcon_btn>(this, on + 1, on, images);
    TIcon_btn& b = *buttons_[static_cast<std::size_t>(i)];
    b.resize(35, 35);
    // Only the view buttons switch themselves on; the strip keeps the others' state.
    b.gPairIcon = i <= T_VIEW_C;
    b.onClick = [this, i](TWidget_btn*) { Pressed(i); };
  }
  // In a 400 x 400 pane the horizontal 255 x 45 strip lands at (73, 350), until Arrange is called
  // with the real pane size.
  Arrange(400, 400);
}

void TChildPanelTool::Pressed(int i) {
  if (i <= T_VIEW_C) {
    // Settings and sources keep no state. The index passes on unchanged as TToolAct because the
    // button order matches the enum.
    for (int k = 0; k <= T_VIEW_C; ++k) Button(k).set_gState(k == i);
  } else if (i == T_ONLY_ONE) {
    Button(i).set_gState(!Button(i).gState());
  }
  if (onToolAction) onToolAction(this, static_cast<TToolAct>(i));
}

void TChildPanelTool::SetView(TWidgetType type) {
  // This relies on the three view types having the values 0 to 2, the same as the indexes of the
  // view buttons.
  for (int k = 0; k <= T_VIEW_C; ++k) Button(k).set_gState(k == static_cast<int>(type));
}

void TChildPanelTool::Arrange(int pane_width, int pane_height) {
  const TToolArrangement a = ToolArrangement(pane_width, pane_height);
  // With V_IMPOSIBLE the old view, size and button places stay, and ToolPlacement returns the
  // current corner, so the strip neither changes nor moves.
  if (a.view != V_IMPOSIBLE) {
    view_ = a.view;
    resize(a.width, a.height);
    for (int i = 0; i < 6; ++i)
      Button(i).move(a.buttons[static_cast<std::size_t>(i)].X, a.buttons[static_cast<std::size_t>(i)].Y);
  }
  const CanvasPoint at = ToolPlacement(a.view, width(), height(), pane_width, pane_height,
                                       {x(), y()});
  move(at.X, at.Y);
}

namespace {

QImage ToolPicture(int kind, bool on) {
  constexpr int kSize = 32;
  // Drawn at 200 %: the canvas scales it down smoothly at every smaller scale, where a 100 %
  // picture would be blown up and soft.
  constexpr int kScale = 2;
  QImage img(kSize * kScale, kSize * kScale, QImage::Format_ARGB32);
  // With this ratio set, all drawing below works in 32 x 32 logical coordinates over the 64 x 64
  // pixels.
  img.setDevicePixelRatio(kScale);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor face = on ? QColor(0x29, 0x80, 0xB9) : QColor(0x34, 0x49, 0x5E);
  const QColor ink = on ? QColor(Qt::white) : QColor(0xBD, 0xC3, 0xC7);
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  p.setPen(QPen(ink, 2));
  p.setBrush(Qt::NoBrush);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  switch (kind) {
    case 0:  // digits
      p.drawRect(QRectF(5, 8, 22, 16));
      p.drawText(QRectF(5, 8, 22, 16), Qt::AlignCenter, QStringLiteral("12"));
      break;
    case 1:  // bar graphs
      p.setBrush(ink);
      p.drawRect(QRectF(7, 16, 4, 10));
      p.drawRect(QRectF(14, 9, 4, 17));
      p.drawRect(QRectF(21, 13, 4, 13));
      break;
    case 2: {  // trend
      p.drawLine(QPointF(6, 6), QPointF(6, 26));
      p.drawLine(QPointF(6, 26), QPointF(26, 26));
      QPainterPath path(QPointF(7, 21));
      path.cubicTo(QPointF(12, 8), QPointF(16, 24), QPointF(25, 9));
      p.drawPath(path);
      break;
    }
    case 3:  // only one: a pane brought to the whole screen
      p.drawRect(QRectF(6, 6, 20, 20));
      p.drawLine(QPointF(11, 21), QPointF(21, 11));
      p.drawLine(QPointF(15, 11), QPointF(21, 11));
      p.drawLine(QPointF(21, 11), QPointF(21, 17));
      break;
    case 4:  // settings: a gear
      p.drawEllipse(QPointF(16, 16), 7, 7);
      p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
      for (int k = 0; k < 8; ++k) {
        p.save();
        p.translate(16, 16);
        p.rotate(k * 45.0);
        p.drawLine(QPointF(0, -7), QPointF(0, -11));
        p.restore();
      }
      break;
    // Any kind from 5 upward draws the plug.
    default:  // sources: a plug
      p.drawRect(QRectF(10, 13, 12, 9));
      p.drawLine(QPointF(13, 8), QPointF(13, 13));
      p.drawLine(QPointF(19, 8), QPointF(19, 13));
      p.drawLine(QPointF(16, 22), QPointF(16, 27));
      break;
  }
  return img;
}

}  // namespace

TImageList MakePaneToolImages() {
  TImageList images;
  // This gives twelve images, with even indexes holding the on look and odd indexes the off look,
  // in TToolAct order.
  for (int kind = 0; kind < 6; ++kind) {
    images.push_back(ToolPicture(kind, true));
    images.push_back(ToolPicture(kind, false));
  }
  return images;
}
