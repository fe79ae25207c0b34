#include "shell/ToolStripImages.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace tool_strip_images {
namespace {

enum class Glyph {
  kSideShown,
  kSideHidden,
  kArchive,
  kDesign,
  kAddScreen,
  kScreenEdit,
  kPrev,
  kNext,
  kPaneTools,
  kClear,
  kUndo,
  kLeave,
};

enum class Look { kDisabled, kNormal, kHot, kPressed, kHotOn };

// Theme colours: dark slate, idle grey, light surface, hover, selection blue, warning red.
const QColor kInk(0x2C, 0x3E, 0x50);
const QColor kIdle(0x95, 0xA5, 0xA6);
const QColor kSurface(0xBD, 0xC3, 0xC7);
const QColor kHover(0xE1, 0xE1, 0xE1);
const QColor kBlue(0x29, 0x80, 0xB9);
const QColor kRed(0xE7, 0x4C, 0x3C);

struct Inks {
  QColor main;
  QColor accent;
  QColor warn;
};

void Monitor(QPainter& p, const Inks& ink) {
  p.setPen(QPen(ink.main, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5, 5, 22, 16), 2, 2);
  p.drawLine(QPointF(16, 21), QPointF(16, 25));
  p.drawLine(QPointF(10, 26), QPointF(22, 26));
}

void Lines(QPainter& p, const QColor& colour, double width, std::initializer_list<QLineF> lines) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  for (const QLineF& line : lines) p.drawLine(line);
}

void Triangle(QPainter& p, const QColor& colour, bool left) {
  const QPolygonF shape =
      left ? QPolygonF({{21, 6}, {21, 26}, {9, 16}}) : QPolygonF({{11, 6}, {11, 26}, {23, 16}});
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(shape);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
  p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(from, to);
  const QPointF dir = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
  const QPointF side(-dir.y(), dir.x());
  p.drawPolyline(QPolygonF({to - 5 * dir + 4 * side, to, to - 5 * dir - 4 * side}));
}

void SidePanel(QPainter& p, const Inks& ink, bool shown) {
  p.setPen(QPen(ink.main, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(4, 6, 24, 20));
  if (shown) {
    p.fillRect(QRectF(5, 7, 8, 18), ink.main);
    Arrow(p, QPointF(24, 16), QPointF(16, 16), ink.accent);
  } else {
    p.drawLine(QPointF(12, 7), QPointF(12, 25));
    Arrow(p, QPointF(15, 16), QPointF(24, 16), ink.accent);
  }
}

void Gear(QPainter& p, const Inks& ink) {
  const QPointF c(16, 16);
  p.setPen(QPen(ink.main, 4.5, Qt::SolidLine, Qt::FlatCap));
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    p.drawLine(c, c + 12 * QPointF(std::cos(a), std::sin(a)));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(ink.main);
  p.drawEllipse(c, 9, 9);
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.drawEllipse(c, 3.5, 3.5);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DrawGlyph(QPainter& p, Glyph glyph, const Inks& ink) {
  switch (glyph) {
    case Glyph::kSideShown:
    case Glyph::kSideHidden:
      SidePanel(p, ink, glyph == Glyph::kSideShown);
      break;
    case Glyph::kArchive:
      p.setPen(QPen(ink.main, 2));
      p.drawPolyline(QPolygonF({{6, 5}, {6, 26}, {28, 26}}));
      p.setPen(QPen(ink.accent, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({{8, 21}, {13, 14}, {18, 18}, {23, 8}, {27, 12}}));
      break;
    case Glyph::kDesign:
      Gear(p, ink);
      break;
    case Glyph::kAddScreen:
      Monitor(p, ink);
      Lines(p, ink.accent, 3, {{16, 8, 16, 18}, {11, 13, 21, 13}});
      break;
    case Glyph::kScreenEdit:
      Monitor(p, ink);
      Lines(p, ink.accent, 2, {{9, 9, 23, 9}, {9, 13, 23, 13}, {9, 17, 23, 17}});
      break;
    case Glyph::kPrev:
    case Glyph::kNext:
      Triangle(p, ink.main, glyph == Glyph::kPrev);
      break;
    case Glyph::kPaneTools: {
      const int knobs[] = {19, 10, 16};
      for (int i = 0; i < 3; ++i) {
        const double x = 8 + 8 * i;
        p.setPen(QPen(ink.main, 2));
        p.drawLine(QPointF(x, 5), QPointF(x, 27));
        p.fillRect(QRectF(x - 3.5, knobs[i] - 2.5, 7, 5), ink.accent);
      }
      break;
    }
    case Glyph::kClear:
      Monitor(p, ink);
      Lines(p, ink.warn, 3, {{11, 9, 21, 17}, {21, 9, 11, 17}});
      break;
    case Glyph::kUndo: {
      QPainterPath path(QPointF(9, 12));
      path.cubicTo(QPointF(20, 4), QPointF(31, 14), QPointF(22, 25));
      p.setPen(QPen(ink.main, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
      p.setPen(Qt::NoPen);
      p.setBrush(ink.accent);
      p.drawPolygon(QPolygonF({{4, 14}, {13, 6}, {14, 17}}));
      break;
    }
    case Glyph::kLeave:
      p.setPen(QPen(ink.main, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(13, 5, 14, 22));
      Arrow(p, QPointF(21, 16), QPointF(4, 16), ink.warn);
      break;
  }
}

QPixmap Paint(Glyph glyph, Look look) {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);

  const QRectF face(0.5, 0.5, kImageSize - 1, kImageSize - 1);
  switch (look) {
    case Look::kHot:
      p.setPen(kIdle);
      p.setBrush(kHover);
      p.drawRoundedRect(face, 4, 4);
      break;
    case Look::kPressed:
      p.setPen(kInk);
      p.setBrush(kSurface);
      p.drawRoundedRect(face, 4, 4);
      p.translate(1, 1);  // the picture sinks a little under the press
      break;
    case Look::kHotOn:
      p.setPen(kBlue);
      p.setBrush(kSurface);
      p.drawRoundedRect(face, 4, 4);
      break;
    case Look::kDisabled:
    case Look::kNormal:
      break;
  }
  const Inks inks =
      look == Look::kDisabled ? Inks{kIdle, kSurface, kSurface} : Inks{kInk, kBlue, kRed};
  DrawGlyph(p, glyph, inks);
  return pixmap;
}

void AppendButton(QList<QPixmap>& images, Glyph glyph) {
  for (Look look : {Look::kDisabled, Look::kNormal, Look::kHot, Look::kPressed})
    images.append(Paint(glyph, look));
}

void AppendSidePanelButton(QList<QPixmap>& images) {
  AppendButton(images, Glyph::kSideShown);
  for (Look look : {Look::kNormal, Look::kHot, Look::kPressed})
    images.append(Paint(Glyph::kSideHidden, look));
}

}  // namespace

QList<QPixmap> MakeMainToolBarImages() {
  QList<QPixmap> images;
  AppendSidePanelButton(images);
  AppendButton(images, Glyph::kArchive);
  AppendButton(images, Glyph::kDesign);
  images.append(Paint(Glyph::kDesign, Look::kHotOn));
  for (Glyph glyph : {Glyph::kAddScreen, Glyph::kScreenEdit, Glyph::kPrev, Glyph::kNext,
                      Glyph::kPaneTools, Glyph::kClear, Glyph::kUndo})
    AppendButton(images, glyph);
  return images;
}

QList<QPixmap> MakeArchToolBarImages() {
  QList<QPixmap> images;
  AppendSidePanelButton(images);
  AppendButton(images, Glyph::kLeave);
  return images;
}

}  // namespace tool_strip_images
