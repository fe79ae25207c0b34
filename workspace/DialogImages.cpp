#include "workspace/DialogImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace dialog_images {
namespace {

enum class Glyph { kUp, kDown, kAdd, kCopy, kDelete, kRename };
enum class Look { kDisabled, kNormal, kHot, kPressed };

// The toolbar pictures' palette: slate ink, idle grey, light surface, hover, blue, red.
const QColor kInk(0x2C, 0x3E, 0x50);
const QColor kIdle(0x95, 0xA5, 0xA6);
const QColor kSurface(0xBD, 0xC3, 0xC7);
const QColor kHover(0xE1, 0xE1, 0xE1);
const QColor kBlue(0x29, 0x80, 0xB9);
const QColor kRed(0xE7, 0x4C, 0x3C);

void DrawGlyph(QPainter& p, Glyph g, const QColor& ink, const QColor& accent) {
  p.setBrush(Qt::NoBrush);
  QPen pen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  switch (g) {
    case Glyph::kUp:
    case Glyph::kDown: {
      const bool up = g == Glyph::kUp;
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      const QPolygonF head = up ? QPolygonF({{24, 9}, {38, 25}, {10, 25}})
                                : QPolygonF({{24, 39}, {38, 23}, {10, 23}});
      p.drawPolygon(head);
      p.drawRect(up ? QRectF(18, 24, 12, 15) : QRectF(18, 9, 12, 15));
      break;
    }
    case Glyph::kAdd:
      p.drawRoundedRect(QRectF(8, 10, 32, 24), 3, 3);
      p.setPen(QPen(accent, 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(24, 15), QPointF(24, 29));
      p.drawLine(QPointF(17, 22), QPointF(31, 22));
      p.setPen(pen);
      p.drawLine(QPointF(16, 40), QPointF(32, 40));
      break;
    case Glyph::kCopy:
      p.drawRoundedRect(QRectF(8, 8, 22, 18), 2, 2);
      p.setBrush(QColor(255, 255, 255, 200));
      p.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawRoundedRect(QRectF(18, 20, 22, 18), 2, 2);
      break;
    case Glyph::kDelete:
      p.drawRoundedRect(QRectF(8, 10, 32, 24), 3, 3);
      p.setPen(QPen(accent == kIdle ? kIdle : kRed, 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(18, 16), QPointF(30, 28));
      p.drawLine(QPointF(30, 16), QPointF(18, 28));
      p.setPen(pen);
      p.drawLine(QPointF(16, 40), QPointF(32, 40));
      break;
    case Glyph::kRename: {
      p.drawLine(QPointF(8, 40), QPointF(40, 40));
      QPainterPath pencil;
      pencil.moveTo(12, 34);
      pencil.lineTo(14, 27);
      pencil.lineTo(32, 9);
      pencil.lineTo(37, 14);
      pencil.lineTo(19, 32);
      pencil.closeSubpath();
      p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(accent);
      p.drawPath(pencil);
      break;
    }
  }
}

QPixmap Picture(Glyph g, Look look) {
  QPixmap pm(kImageSize, kImageSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  QColor ink = kInk, accent = kBlue;
  switch (look) {
    case Look::kDisabled:
      ink = kIdle;
      accent = kIdle;
      break;
    case Look::kNormal:
      p.setPen(Qt::NoPen);
      p.setBrush(kSurface);
      p.drawRoundedRect(QRectF(1, 1, 46, 46), 6, 6);
      break;
    case Look::kHot:
      p.setPen(QPen(kBlue, 2));
      p.setBrush(kHover);
      p.drawRoundedRect(QRectF(1, 1, 46, 46), 6, 6);
      break;
    case Look::kPressed:
      p.setPen(QPen(kInk, 2));
      p.setBrush(kIdle);
      p.drawRoundedRect(QRectF(1, 1, 46, 46), 6, 6);
      p.translate(1, 1);
      break;
  }
  DrawGlyph(p, g, ink, accent);
  return pm;
}

}  // namespace

QList<QPixmap> MakeScreenDialogImages() {
  QList<QPixmap> list;
  for (Glyph g : {Glyph::kUp, Glyph::kDown, Glyph::kAdd, Glyph::kCopy, Glyph::kDelete,
                  Glyph::kRename})
    for (Look l : {Look::kDisabled, Look::kNormal, Look::kHot, Look::kPressed})
      list << Picture(g, l);
  return list;
}

}  // namespace dialog_images
