// Digit views, lamps and trend counters in their value states.
#include <cmath>
#include <limits>

#include "platform/SystemSettings.h"
#include "tools/gallery/Gallery.h"
#include "widgets/ColorCollections.h"
#include "widgets/DigCounter.h"
#include "widgets/WidgetsDC.h"

namespace gallery {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value state pairs a picture name with a value and its format: decimal places and digit count.
struct ValueState {
  const char* name;
  double value;
  int point_pos;
  int bits;
};

// "novalue" keeps its 0 only as a placeholder: the loop never sets it. "marked" and "err" use
// large values, and "negative" uses 2 places and 6 digits.
constexpr ValueState kStates[] = {
    {"novalue", 0, 1, 4},           {"value", 123.46, 1, 4}, {"nan", kNaN, 1, 4},
    {"marked", -1000000000.0, 1, 4}, {"err", 12345.6, 1, 4}, {"negative", -47.25, 2, 6},
};

}  // namespace

void RenderDigital(Output& out) {
  for (const ValueState& s : kStates) {
    TWidgetDC dc(nullptr);
    dc.resize(140, 120);
    dc.gName = QStringLiteral("Температура");
    dc.gUnit = QStringLiteral("°C");
    dc.gPointPos = static_cast<uint8_t>(s.point_pos);
    dc.gCountOfBits = static_cast<uint8_t>(s.bits);
    dc.SetSettingsOfDC();
    // Only the "novalue" state skips SetChannelValue, so that view is saved with no value ever
    // set.
    if (std::string(s.name) != "novalue") dc.SetChannelValue(s.value);
    out.Save(dc, QStringLiteral("dc_%1").arg(QLatin1String(s.name)));
  }
  {
    // The decimal separator is switched to a comma before the widget is built and the value is
    // set; ResetSystemFormat restores the global format, so later renders are not affected.
    platform::SystemFormat f = platform::GetSystemFormat();
    f.decimal_separator = ',';
    platform::SetSystemFormat(f);
    TWidgetDC dc(nullptr);
    dc.resize(140, 120);
    dc.gName = QStringLiteral("Давление");
    dc.gUnit = QStringLiteral("МПа");
    dc.gPointPos = 2;
    dc.gCountOfBits = 6;
    dc.SetSettingsOfDC();
    dc.SetChannelValue(12.75);
    // The unit position is changed after the value is set, so LayoutParts has to run again before
    // the save.
    dc.gUnitPosition = 1;
    dc.LayoutParts();
    out.Save(dc, QStringLiteral("dc_comma_unit_bottom"));
    platform::ResetSystemFormat();
  }

  // Each lamp gets a presence flag and a state byte (0, 1, 2 or 3 for the relays); the last input
  // has no presence.
  struct LampState {
    const char* name;
    TDigitalType type;
    bool present;
    uint8_t byte;
  } lamps[] = {{"relay_unknown", D_RELAY, true, 3}, {"relay_on", D_RELAY, true, 1},
               {"relay_off", D_RELAY, true, 0},     {"relay_two", D_RELAY, true, 2},
               {"input_on", D_DIGITAL_IN, true, 1},
               {"input_empty", D_DIGITAL_IN, false, 0}};
  // Each lamp's text is a running number, 1 to 6 in table order.
  int label = 1;
  for (const LampState& l : lamps) {
    TWidgetDigital lamp(nullptr, l.type);
    lamp.gText = QString::number(label++);
    lamp.SetState(l.present, l.byte);
    out.Save(lamp, QStringLiteral("lamp_%1").arg(QLatin1String(l.name)));
  }

  TColorMap colors;
  struct CounterState {
    const char* name;
    int w, h;
    const char* value;
  } counters[] = {{"counter_novalue", 200, 100, nullptr}, {"counter_value", 200, 100, "87.3"},
                  {"counter_low", 200, 70, "87.3"},       {"counter_lower", 200, 50, "87.3"},
                  {"counter_long", 200, 100, "123456"}, {"counter_nan", 200, 100, "nan"},
                  {"counter_err", 200, 100, "err"}};
  // A null value leaves the counter unset. The other values are passed as text, including "nan"
  // and "err", and the heights 100, 70 and 50 show the counter shrinking.
  for (const CounterState& c : counters) {
    // Every counter gets colour 2 of the colour map and the same name and unit; only the size and
    // the value differ.
    TDigCounter counter(nullptr, 1, 4, 100, 0, QStringLiteral("°C"),
                        QStringLiteral("Печь 1"), colors.GetColorByIndex(2), 1);
    counter.resize(c.w, c.h);
    if (c.value != nullptr) counter.set_gValue(QString::fromLatin1(c.value));
    out.Save(counter, QString::fromLatin1(c.name));
  }
}


}  // namespace gallery
