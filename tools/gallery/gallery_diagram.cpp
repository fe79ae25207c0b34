// Bar graphs: scales of several sizes and directions, values, NaN and out-of-scale values.
#include <limits>

#include "tools/gallery/Gallery.h"
#include "widgets/WidgetsDiagram.h"

namespace gallery {

void RenderDiagram(Output& out) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // bar_inverted gives a scale from 100 down to 0, bar_over a value of 150 above a maximum of 100,
  // and bar_novalue a NaN value.
  struct Case {
    const char* name;
    double min, max, value;
    int point_pos, bits;
    int w, h;
  } cases[] = {
      {"bar_0_100", 0, 100, 63.4, 1, 4, 120, 550},
      {"bar_novalue", 0, 100, kNaN, 1, 4, 120, 550},
      {"bar_minus50_50", -50, 50, -12.5, 1, 4, 120, 550},
      {"bar_3_97", 3, 97, 97, 0, 4, 120, 550},
      {"bar_inverted", 100, 0, 20, 0, 4, 120, 550},
      {"bar_over", 0, 100, 150, 0, 4, 120, 550},
      {"bar_small_range", 100, 101, 100.4, 2, 6, 120, 550},
      {"bar_fraction", 0, 1.2, 0.9, 2, 4, 120, 550},
      {"bar_large", 0, 10000, 1234.5678, 4, 9, 120, 550},
      {"bar_short", 0, 100, 40, 0, 4, 120, 200},
  };
  for (const Case& c : cases) {
    TWidgetDiagram d(nullptr);
    d.gName = QStringLiteral("Канал 1");
    d.gUnit = QStringLiteral("°C");
    d.gminOfScale = c.min;
    d.gmaxOfScale = c.max;
    d.gPointPos = static_cast<uint8_t>(c.point_pos);
    d.gCountOfBits = static_cast<uint8_t>(c.bits);
    d.resize(c.w, c.h);
    // The diagram is laid out after the size and the scale are set, and the value is set last, so
    // it is drawn against the finished scale.
    d.ResizeDiagram();
    d.set_gValueD(c.value);
    out.Save(d, QString::fromLatin1(c.name));
  }
}

}  // namespace gallery
