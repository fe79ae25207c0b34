#include "layout_compare.h"

#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace layout_compare {

namespace {

struct Area {
  QRgb color = 0;
  QRect box;      // bounding box of the connected pixels of that colour
  QPoint inside;  // a pixel of the area whose whole 3x3 neighbourhood is of the area
  long pixels = 0;
  bool rectangle = true;  // every row and column of the box starts and ends in the area
};

// Connected areas of one colour (four neighbours) labelled 0, 1, ... in scan order.
struct Labels {
  int width = 0, height = 0;
  std::vector<int> of;  // label of each pixel
  std::vector<QRgb> color;
  int At(int x, int y) const { return of[static_cast<std::size_t>(y) * width + x]; }
};

Labels Label(const QImage& image) {
  Labels l;
  l.width = image.width();
  l.height = image.height();
  l.of.assign(static_cast<std::size_t>(l.width) * l.height, -1);
  std::vector<QPoint> stack;
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      if (l.At(x, y) >= 0) continue;
      const int label = static_cast<int>(l.color.size());
      const QRgb c = image.pixel(x, y);
      l.color.push_back(c);
      stack.assign(1, QPoint(x, y));
      l.of[static_cast<std::size_t>(y) * l.width + x] = label;
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        for (QPoint n : {QPoint(p.x() - 1, p.y()), QPoint(p.x() + 1, p.y()),
                         QPoint(p.x(), p.y() - 1), QPoint(p.x(), p.y() + 1)}) {
          if (n.x() < 0 || n.y() < 0 || n.x() >= l.width || n.y() >= l.height) continue;
          int& slot = l.of[static_cast<std::size_t>(n.y()) * l.width + n.x()];
          if (slot >= 0 || image.pixel(n) != c) continue;
          slot = label;
          stack.push_back(n);
        }
      }
    }
  }
  return l;
}

// Bounding box, size and an inner pixel of every label.
std::vector<Area> Describe(const Labels& l) {
  std::vector<Area> areas(l.color.size());
  std::vector<bool> has_inside(l.color.size(), false);
  for (std::size_t i = 0; i < areas.size(); ++i) areas[i].color = l.color[i];
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      const int label = l.At(x, y);
      Area& a = areas[static_cast<std::size_t>(label)];
      a.box = a.pixels == 0 ? QRect(x, y, 1, 1) : a.box.united(QRect(x, y, 1, 1));
      ++a.pixels;
      if (has_inside[static_cast<std::size_t>(label)] || x == 0 || y == 0 || x + 1 >= l.width ||
          y + 1 >= l.height)
        continue;
      bool all = true;
      for (int dy = -1; dy <= 1 && all; ++dy)
        for (int dx = -1; dx <= 1 && all; ++dx) all = l.At(x + dx, y + dy) == label;
      if (all) {
        a.inside = QPoint(x, y);
        has_inside[static_cast<std::size_t>(label)] = true;
      }
    }
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (!has_inside[i]) areas[i].pixels = 0;  // too thin to be a control
  }
  // Controls and panes are rectangles (texts and marks inside them aside); glyphs, rounded and
  // slanted shapes are not, and are compared through the areas around them.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    Area& a = areas[i];
    if (a.pixels == 0) continue;
    const int label = static_cast<int>(i);
    const QRect& b = a.box;
    for (int y = b.top(); y <= b.bottom() && a.rectangle; ++y)
      a.rectangle = l.At(b.left(), y) == label && l.At(b.right(), y) == label;
    for (int x = b.left(); x <= b.right() && a.rectangle; ++x)
      a.rectangle = l.At(x, b.top()) == label && l.At(x, b.bottom()) == label;
  }
  return areas;
}

// Pixels of other labels that the area surrounds along their row and their column.
QRect Ink(const Labels& l, int label, const QRect& box) {
  std::vector<int> row_min(box.height(), INT32_MAX), row_max(box.height(), -1);
  std::vector<int> col_min(box.width(), INT32_MAX), col_max(box.width(), -1);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      if (l.At(x, y) != label) continue;
      const int r = y - box.top(), c = x - box.left();
      row_min[r] = std::min(row_min[r], x);
      row_max[r] = std::max(row_max[r], x);
      col_min[c] = std::min(col_min[c], y);
      col_max[c] = std::max(col_max[c], y);
    }
  }
  QRect ink;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const int r = y - box.top();
    for (int x = row_min[r] + 1; x < row_max[r]; ++x) {
      const int c = x - box.left();
      if (l.At(x, y) == label || y <= col_min[c] || y >= col_max[c]) continue;
      ink = ink.isNull() ? QRect(x, y, 1, 1) : ink.united(QRect(x, y, 1, 1));
    }
  }
  return ink;
}

// The area at `p` in `l` or, when `p` is of another colour, one of its neighbours' of `color`.
int LabelNear(const Labels& l, const QImage& image, QPoint p, QRgb color) {
  for (int r = 0; r <= 1; ++r) {
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        const QPoint q(p.x() + dx, p.y() + dy);
        if (q.x() < 0 || q.y() < 0 || q.x() >= l.width || q.y() >= l.height) continue;
        if (image.pixel(q) == color) return l.At(q.x(), q.y());
      }
    }
  }
  return -1;
}

std::string Box(const QRect& r) {
  char text[96];
  std::snprintf(text, sizeof text, "(%d,%d %dx%d)", r.left(), r.top(), r.width(), r.height());
  return text;
}

std::string Logical(QRectF r) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f,%.2f %.2fx%.2f)", r.left(), r.top(), r.width(),
                r.height());
  return text;
}

// Areas worth comparing: at least 8 logical pixels across both ways and 16 one way (a dot of a
// font, a stroke or field of a button picture, smoothed at the edges when scaled, is not a
// control).
constexpr int kMinSide = 8;
constexpr int kMinLength = 16;
// Ink is looked for in areas at most this many logical pixels high (controls, not panes).
constexpr int kMaxInkHeight = 64;

// A picture at a scale with its areas.
struct Picture {
  Picture(const QImage& picture, double at_scale)
      : image(picture.convertToFormat(QImage::Format_RGB32)),
        labels(Label(image)),
        areas(Describe(labels)),
        scale(at_scale) {}
  QImage image;
  Labels labels;
  std::vector<Area> areas;
  double scale;
};

constexpr int kMissing = -1, kMisplaced = -2;

// The label of the area that `a` (of the 100 % picture) became in `p`, kMissing or kMisplaced;
// `got` is where it is.
int Match(const Area& a, const Picture& p, QRect* got, QRectF* want) {
  const double scale = p.scale;
  *want = QRectF(a.box.left() * scale, a.box.top() * scale, a.box.width() * scale,
                 a.box.height() * scale);
  const QPoint at(static_cast<int>((a.inside.x() + 0.5) * scale),
                  static_cast<int>((a.inside.y() + 0.5) * scale));
  const int label = LabelNear(p.labels, p.image, at, a.color);
  if (label < 0) return kMissing;
  *got = p.areas[static_cast<std::size_t>(label)].box;
  const bool near = std::abs(got->left() - want->left()) <= 1.0 &&
                    std::abs(got->top() - want->top()) <= 1.0 &&
                    std::abs(got->left() + got->width() - want->right()) <= 1.0 &&
                    std::abs(got->top() + got->height() - want->bottom()) <= 1.0;
  return near ? label : kMisplaced;
}

}  // namespace

std::vector<std::string> Compare(const QImage& base_in, const QImage& scaled_in, double scale,
                                 const QImage& twice_in) {
  std::vector<std::string> faults;
  const Picture pb(base_in, 1.0);
  const Picture ps(scaled_in, scale);
  const std::optional<Picture> p2 =
      twice_in.isNull() ? std::nullopt : std::optional<Picture>(std::in_place, twice_in, 2.0);
  const QImage& base = pb.image;
  const QImage& scaled = ps.image;
  const Labels& lb = pb.labels;
  const Labels& ls = ps.labels;
  const int min_side_scaled = static_cast<int>(kMinSide * scale);

  for (std::size_t i = 0; i < pb.areas.size(); ++i) {
    const Area& a = pb.areas[i];
    if (a.color == kBackground || a.pixels == 0 || !a.rectangle || a.box.width() < kMinSide ||
        a.box.height() < kMinSide || std::max(a.box.width(), a.box.height()) < kMinLength)
      continue;
    QRect got;
    QRectF want;
    if (p2 && Match(a, *p2, &got, &want) < 0) continue;  // drawn otherwise at 200 % too
    const int label = Match(a, ps, &got, &want);
    if (label == kMissing) {
      faults.push_back("area " + Box(a.box) + " missing at scale");
      continue;
    }
    if (label == kMisplaced) {
      faults.push_back("area " + Box(a.box) + " at " + Box(got) + ", scaled " + Logical(want));
      continue;
    }
    if (a.box.height() > kMaxInkHeight || got.width() < min_side_scaled) continue;
    const QRect ink_base = Ink(lb, static_cast<int>(i), a.box);
    if (ink_base.isNull()) continue;
    const QRect ink = Ink(ls, label, got);
    if (ink.isNull()) continue;
    // Room the ink had at 100 % that is gone at the scale: the text or mark is cut there.
    const int room_base[4] = {ink_base.left() - a.box.left(), ink_base.top() - a.box.top(),
                              a.box.right() - ink_base.right(), a.box.bottom() - ink_base.bottom()};
    const int room[4] = {ink.left() - got.left(), ink.top() - got.top(), got.right() - ink.right(),
                         got.bottom() - ink.bottom()};
    for (int side = 0; side < 4; ++side) {
      if (room_base[side] >= 3 && room[side] <= 1) {
        faults.push_back("ink " + Box(ink) + " cut at the edge of area " + Box(got) +
                         " (at 100 %: ink " + Box(ink_base) + " in " + Box(a.box) + ")");
        break;
      }
    }
  }

  // Background showing at the scale where the 100 % picture is painted all round.
  long gaps = 0;
  QPoint first;
  for (int y = 0; y < scaled.height(); ++y) {
    for (int x = 0; x < scaled.width(); ++x) {
      if (scaled.pixel(x, y) != kBackground) continue;
      const int bx = static_cast<int>(x / scale), by = static_cast<int>(y / scale);
      bool unpainted_near = false;
      for (int dy = -1; dy <= 1 && !unpainted_near; ++dy) {
        for (int dx = -1; dx <= 1 && !unpainted_near; ++dx) {
          const int nx = bx + dx, ny = by + dy;
          unpainted_near = nx < 0 || ny < 0 || nx >= base.width() || ny >= base.height() ||
                           base.pixel(nx, ny) == kBackground;
        }
      }
      if (unpainted_near) continue;
      if (gaps++ == 0) first = QPoint(x, y);
    }
  }
  if (gaps > 0) {
    faults.push_back(std::to_string(gaps) + " unpainted pixels, the first at (" +
                     std::to_string(first.x()) + "," + std::to_string(first.y()) + ")");
  }
  return faults;
}

}  // namespace layout_compare
