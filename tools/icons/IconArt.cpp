/*
 * Draws the toolbar and screen-dialog icons as vector pictures and hands them out as a list of
 * named TIcon entries. MakeIcons pairs each glyph with every look it is used in and stores a
 * lambda that calls the matching Paint; Icons builds that list once, on its first call. Each Paint
 * first draws the face for the look, then DrawGlyph draws the glyph in colours chosen by the look.
 * All coordinates are in a fixed 32- or 48-unit grid. Render scales the painter so the same
 * drawing fills a picture of size times scale, and FileName names that picture.
 */
#include "tools/icons/IconArt.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace icon_art {
namespace {

// One palette for the whole set: dark slate ink, idle grey, light surface, hover, selection
// blue, warning red.
const QColor kInk(0x2C, 0x3E, 0x50);
const QColor kIdle(0x95, 0xA5, 0xA6);
const QColor kSurface(0xBD, 0xC3, 0xC7);
const QColor kHover(0xE1, 0xE1, 0xE1);
const QColor kBlue(0x29, 0x80, 0xB9);
const QColor kRed(0xE7, 0x4C, 0x3C);

// Toolbar pictures, 32 px: a bare glyph when disabled or normal, a rounded face under the
// mouse and when pressed (the glyph sinks a pixel), a blue-edged face for a button that is on.
namespace toolbar {

// Side in drawing units. Every toolbar coordinate below assumes a 0..32 square.
constexpr int kSize = 32;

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

// kHotOn is painted only for the design glyph; MakeIcons skips it for all the others.
enum class Look { kDisabled, kNormal, kHot, kPressed, kHotOn };

// Paint picks one of two sets: main lines, accent details and warning marks, or three greys when
// the button is disabled.
struct Inks {
  QColor main;
  QColor accent;
  QColor warn;
};

// A 22×16 screen outline at (5,5) with a stand under it. The add-screen, screen-settings and clear
// glyphs draw their accent on top of it.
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

// The left triangle points to x = 9 and the right one to x = 23. Both span y 6..26 with the tip at
// y 16.
void Triangle(QPainter& p, const QColor& colour, bool left) {
  const QPolygonF shape =
      left ? QPolygonF({{21, 6}, {21, 26}, {9, 16}}) : QPolygonF({{11, 6}, {11, 26}, {23, 16}});
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(shape);
}

// dir is the unit vector along the shaft and side is perpendicular to it. Each arm of the head
// ends 5 units back and 4 units aside from the tip. Example from (24,16) to (16,16): dir = (-1,0),
// side = (0,-1), so the arms end at (21,12) and (21,20).
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
  p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(from, to);
  const QPointF dir = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
  const QPointF side(-dir.y(), dir.x());
  p.drawPolyline(QPolygonF({to - 5 * dir + 4 * side, to, to - 5 * dir - 4 * side}));
}

// When the panel is shown, a filled strip sits at the left and the arrow points into it. When it
// is hidden, only a divider line is drawn and the arrow points away.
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

// Eight spokes 45° apart, 12 long and 4.5 wide, are covered by a disc of radius 9 so only their
// ends show as teeth. The hole is punched with CompositionMode_Clear, which makes it transparent
// in the ARGB image Render makes. The mode is then set back to SourceOver so later drawing blends
// normally.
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

// The pen and brush left by Paint's face carry over, so each case sets the pen it draws with.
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
      // Three slider tracks at x = 8, 16 and 24, each with a 7×5 knob centred at the matching y.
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
      // A cubic curve from (9,12) sweeps right and down. The filled triangle at its start is the
      // arrowhead.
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

void Paint(QPainter& p, Glyph glyph, Look look) {
  // The face is inset by half a unit, so a one-pixel border falls on whole pixels under
  // antialiasing at scale 1.
  const QRectF face(0.5, 0.5, kSize - 1, kSize - 1);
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
      // The translation stays on the painter only for this icon, because Render makes a new
      // painter for each image.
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
}

}  // namespace toolbar

// Screen dialog pictures, 48 px, in the toolbar's palette: every look but the disabled one
// has a face.
namespace dialog {

// Side in drawing units; every dialog coordinate below assumes a 0..48 square.
constexpr int kSize = 48;

enum class Glyph { kUp, kDown, kAdd, kCopy, kDelete, kRename };
enum class Look { kDisabled, kNormal, kHot, kPressed };

// The base pen is 4 wide with round ends. Cases that switch to an accent pen call setPen(pen)
// again before drawing their base line.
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
      // The front page is filled with a white at alpha 200, so the back page's outline shows
      // faintly through it.
      p.setBrush(QColor(255, 255, 255, 200));
      p.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawRoundedRect(QRectF(18, 20, 22, 18), 2, 2);
      break;
    case Glyph::kDelete:
      p.drawRoundedRect(QRectF(8, 10, 32, 24), 3, 3);
      // The cross is red unless the accent is kIdle, which only the disabled look passes in.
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

// The disabled look has no face, only grey ink. The normal look has a borderless surface face. The
// hot look has a blue border on the hover colour. The pressed look has a dark border on grey and
// shifts the glyph by one unit.
void Paint(QPainter& p, Glyph g, Look look) {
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
}

}  // namespace dialog

// Toolbar icons come first, then dialog icons. Toolbar gives 12 glyphs × 5 looks, minus 11 hot-on
// and one disabled side-hidden, which is 48. Dialog gives 6 × 4 = 24, so 72 icons in all. The
// lambdas capture glyph and look by value, so they stay valid after the loops end.
std::vector<TIcon> MakeIcons() {
  std::vector<TIcon> icons;
  {
    using namespace toolbar;
    struct Named {
      Glyph glyph;
      const char* name;
    };
    struct NamedLook {
      Look look;
      const char* name;
    };
    const Named glyphs[] = {
        {Glyph::kSideShown, "side-shown"},  {Glyph::kSideHidden, "side-hidden"},
        {Glyph::kArchive, "archive"},       {Glyph::kDesign, "design"},
        {Glyph::kAddScreen, "add-screen"},  {Glyph::kScreenEdit, "screen-settings"},
        {Glyph::kPrev, "prev-screen"},      {Glyph::kNext, "next-screen"},
        {Glyph::kPaneTools, "pane-tools"},  {Glyph::kClear, "clear-screen"},
        {Glyph::kUndo, "undo-split"},       {Glyph::kLeave, "leave-archive"},
    };
    const NamedLook looks[] = {{Look::kDisabled, "disabled"},
                               {Look::kNormal, "normal"},
                               {Look::kHot, "hot"},
                               {Look::kPressed, "pressed"},
                               {Look::kHotOn, "hot-on"}};
    for (const Named& g : glyphs)
      for (const NamedLook& l : looks) {
        // Only the design button is ever on; a hidden side panel's button is never disabled
        // (the disabled button shows the shown panel's picture).
        if (l.look == Look::kHotOn && g.glyph != Glyph::kDesign) continue;
        if (l.look == Look::kDisabled && g.glyph == Glyph::kSideHidden) continue;
        const Glyph glyph = g.glyph;
        const Look look = l.look;
        // Names take the form "toolbar/<glyph>-<look>", for example "toolbar/design-hot-on".
        icons.push_back({QStringLiteral("toolbar/%1-%2").arg(QLatin1String(g.name), QLatin1String(l.name)),
                         kSize, [glyph, look](QPainter& p) { Paint(p, glyph, look); }});
      }
  }
  {
    using namespace dialog;
    struct Named {
      Glyph glyph;
      const char* name;
    };
    const Named glyphs[] = {{Glyph::kUp, "up"},         {Glyph::kDown, "down"},
                            {Glyph::kAdd, "add"},       {Glyph::kCopy, "copy"},
                            {Glyph::kDelete, "delete"}, {Glyph::kRename, "rename"}};
    const std::pair<Look, const char*> looks[] = {{Look::kDisabled, "disabled"},
                                                  {Look::kNormal, "normal"},
                                                  {Look::kHot, "hot"},
                                                  {Look::kPressed, "pressed"}};
    for (const Named& g : glyphs)
      for (const auto& [look, look_name] : looks) {
        const Glyph glyph = g.glyph;
        icons.push_back({QStringLiteral("dialog/%1-%2").arg(QLatin1String(g.name), QLatin1String(look_name)),
                         kSize, [glyph, look](QPainter& p) { Paint(p, glyph, look); }});
      }
  }
  return icons;
}

}  // namespace

const std::vector<TIcon>& Icons() {
  // A function-local static, so the list is built once, on the first call, and later calls return
  // the same vector.
  static const std::vector<TIcon> icons = MakeIcons();
  return icons;
}

// The image is size × scale pixels on each side; a 32-unit icon at scale 2 gives 64×64. The
// painter is scaled so the drawing still uses its unit grid. The transparent fill keeps everything
// outside the face clear.
QImage Render(const TIcon& icon, int scale) {
  QImage image(icon.size * scale, icon.size * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(scale, scale);
  icon.draw(p);
  return image;
}

QString FileName(const TIcon& icon, int scale) {
  return scale == 1 ? icon.name + QStringLiteral(".png")
                    : icon.name + QStringLiteral("@%1x.png").arg(scale);
}

}  // namespace icon_art
