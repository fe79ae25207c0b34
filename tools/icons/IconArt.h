#pragma once
// The artwork of the program's button pictures. Each picture is drawn here once and saved as
// a PNG file with alpha at 1x and 2x (korvalis-icons); the program loads the files. Files
// are named GROUP/GLYPH-LOOK: toolbar pictures are 32 px, screen dialog pictures 48 px.
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace icon_art {

struct TIcon {
  QString name;  // e.g. "toolbar/archive-normal", without ".png"
  int size;      // logical side in pixels
  std::function<void(QPainter&)> draw;
};

// Every picture of the set, in a fixed order.
const std::vector<TIcon>& Icons();

// The picture drawn at scale (1 or 2): a (size * scale)² ARGB32 premultiplied image whose
// background is transparent.
QImage Render(const TIcon& icon, int scale);

// The file of a picture at a scale, relative to the set's folder: NAME.png or NAME@2x.png.
QString FileName(const TIcon& icon, int scale);

}  // namespace icon_art
