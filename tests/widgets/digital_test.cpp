// Digit views, chart counters, lamps and discrete pens.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <cmath>
#include <algorithm>
#include <limits>

#include "platform/SystemSettings.h"
#include "platform/gui/Fonts.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/DigCounter.h"
#include "widgets/DigitText.h"
#include "widgets/WidgetsDC.h"

using platform::gui::HexColor;
using widget_test::PixelAt;
using widget_test::Render;

namespace {

using widget_test::kNaN;

// Height of a line of text in a face at the smallest size the widgets draw (8).
int SmallestLine(const QString& family, bool bold) {
  QFont f(family);
  f.setPointSize(8);
  f.setBold(bold);
  return QFontMetrics(f).height();
}

// Runs a test body with a given system decimal separator.
class SeparatorScope {
 public:
  explicit SeparatorScope(char sep) {
    platform::SystemFormat f = platform::GetSystemFormat();
    f.decimal_separator = sep;
    platform::SetSystemFormat(f);
  }
  ~SeparatorScope() { platform::ResetSystemFormat(); }
};

}  // namespace

TEST(DigitText, SampleTexts) {
  EXPECT_EQ(MakeSampleValueText(-50, 50, 4, 1), "0000.-");
  EXPECT_EQ(MakeSampleValueText(0, 100, 3, 0), "000");
  EXPECT_EQ(MakeSampleValueText(0, -1, 0, 2), "000000000.-");
  EXPECT_EQ(MakeSampleValueText(0, 100, 12, 0), "000000000");
}

TEST(DigitText, CommaSeparatorIsShownAsTheSevenSegmentPoint) {
  SeparatorScope comma(',');
  EXPECT_EQ(ChannelValueText(1, 6, 12.5), "12,5");
  EXPECT_EQ(SevenSegmentText(ChannelValueText(1, 6, 12.5)), QStringLiteral("12.5"));

  TWidgetDC dc(nullptr);
  widget_test::Resize(dc, 120, 100);
  dc.gPointPos = 1;
  dc.gCountOfBits = 6;
  dc.SetChannelValue(12.5);
  EXPECT_EQ(dc.gValue(), QStringLiteral("12,5"));
  EXPECT_EQ(dc.ValuePart().gText, QStringLiteral("12.5"));
  if (platform::gui::RegisterEmbeddedFonts()) {
    // The value part draws in the embedded seven-segment face, which has the point.
    const QFontInfo info(dc.ValuePart().TextFont(20));
    EXPECT_EQ(info.family(), platform::gui::kEmbeddedSeg7ItalicFamily);
  }
}

TEST(DigitView, ShowsTheTextOfEachValueState) {
  struct Case {
    int point_pos, bits;
    double value;
    const char* shown;
  } cases[] = {
      {2, 10, kNaN, "----"},        {2, 10, -1000000000.0, "nan"}, {1, 4, 12345.6, "err"},
      {1, 4, 123.46, "123.5"},      {2, 6, 12, "12.00"},           {0, 4, 3.5, "4"},
  };
  TWidgetDC dc(nullptr);
  EXPECT_EQ(dc.ValuePart().gText, QStringLiteral("- - - -"));
  for (const auto& c : cases) {
    dc.gPointPos = static_cast<uint8_t>(c.point_pos);
    dc.gCountOfBits = static_cast<uint8_t>(c.bits);
    dc.SetChannelValue(c.value);
    EXPECT_EQ(dc.ValuePart().gText, QString::fromLatin1(c.shown)) << c.value;
  }
}

TEST(DigitView, ResizeKeepsTheLastValue) {
  TWidgetDC dc(nullptr);
  widget_test::Resize(dc, 100, 100);
  dc.set_gValue(QStringLiteral("42.1"));
  widget_test::Resize(dc, 160, 90);
  EXPECT_EQ(dc.ValuePart().gText, QStringLiteral("42.1"));
  EXPECT_EQ(dc.gValue(), QStringLiteral("42.1"));
}

TEST(DigitView, LayoutOfThePartsFollowsTheUnitPosition) {
  // Unit under the name: name 0..20, unit 20..40, value at the bottom.
  TDCLayout l = DCLayout(100, 100, 20, 20, 0);
  EXPECT_EQ(l.name_rect, (CanvasRect{0, 0, 100, 20}));
  EXPECT_EQ(l.unit_rect, (CanvasRect{0, 20, 100, 40}));
  EXPECT_EQ(l.value_rect, (CanvasRect{0, 40, 100, 100}));
  // Unit at the bottom: the value sits right under the name.
  l = DCLayout(100, 100, 20, 20, 1);
  EXPECT_EQ(l.unit_rect, (CanvasRect{0, 80, 100, 100}));
  EXPECT_EQ(l.value_rect, (CanvasRect{0, 20, 100, 80}));
  // Halves go to even: 25 % of 110 = 27.5 -> 28, 25 % of 90 = 22.5 -> 22.
  EXPECT_EQ(DCLayout(10, 110, 25, 25, 0).name_rect.Height(), 28);
  EXPECT_EQ(DCLayout(10, 90, 25, 25, 0).name_rect.Height(), 22);
}

TEST(DigCounter, PartSharesAndTheUnitThreshold) {
  TDigCounterLayout l = DigCounterLayout(200, 80, 60);
  EXPECT_EQ(l.unit_rect.Height(), 0);
  EXPECT_EQ(l.name_rect, (CanvasRect{0, 0, 200, 16}));
  EXPECT_EQ(l.value_rect, (CanvasRect{0, 16, 200, 80}));
  l = DigCounterLayout(200, 81, 60);
  EXPECT_GT(l.unit_rect.Height(), 0);
  EXPECT_EQ(l.unit_rect.Top, l.name_rect.Bottom);
  EXPECT_EQ(l.value_rect.Top, l.unit_rect.Bottom);

  l = DigCounterLayout(200, 100, 90);
  EXPECT_EQ(l.value_part, 80);
  EXPECT_EQ(l.name_part, 10);
  EXPECT_EQ(l.unit_part, 10);
  l = DigCounterLayout(200, 100, 61);
  EXPECT_EQ(l.name_part, 20);
  EXPECT_EQ(l.unit_part, 19);
}

TEST(DigCounter, ValueFontFitsTheTextActuallyShown) {
  TDigCounter counter(nullptr, "0000", QStringLiteral("°C"), QStringLiteral("T1"),
                      HexColor(0xE74C3C), 1);
  widget_test::Resize(counter, 200, 100);
  EXPECT_EQ(counter.gValue(), QStringLiteral("----"));
  counter.set_gValue(QStringLiteral("12.3"));
  const int sample_size = counter.ShownValueFontSize();
  counter.set_gValue(QStringLiteral("123456"));
  const int long_size = counter.ShownValueFontSize();
  EXPECT_LT(long_size, sample_size);
  QFont f(platform::gui::kDigitalItalicFamily);
  f.setPointSize(long_size);
  const CanvasRect vr = counter.Layout().value_rect;
  EXPECT_LE(QFontMetrics(f).horizontalAdvance(QStringLiteral("123456")), vr.Width() - 6);
}

TEST(DigCounter, ChartCounterPaintsIndexSwatchAndValueColour) {
  const TColor red = HexColor(0xE74C3C);
  TDigCounter counter(nullptr, "000", QStringLiteral("V"), QStringLiteral("U1"), red, 3);
  widget_test::Resize(counter, 200, 100);
  counter.set_gValue(QStringLiteral("888"));
  EXPECT_EQ(counter.CounterType(), DIG_CHART);
  const QImage img = Render(counter);
  const int h = counter.Layout().name_rect.Height();
  // Index square on the base colour, swatch in the trend colour next to it.
  EXPECT_EQ(PixelAt(img, 2, h - 3), ThemeColors[0]);
  EXPECT_EQ(PixelAt(img, h + h / 4, h / 2), red);
  // The value is drawn in the trend colour.
  const CanvasRect vr = counter.Layout().value_rect;
  const QRect ink = widget_test::InkBox(
      img, ThemeColors[0], QRect(vr.Left + 2, vr.Top + 1, vr.Width() - 4, vr.Height() - 3));
  ASSERT_FALSE(ink.isNull());
  bool has_red = false;
  for (int x = ink.left(); x <= ink.right() && !has_red; ++x)
    for (int y = ink.top(); y <= ink.bottom() && !has_red; ++y) has_red = PixelAt(img, x, y) == red;
  EXPECT_TRUE(has_red);
}

TEST(Lamp, StateBytesGiveOutlineFullLampOrRing) {
  TWidgetDigital lamp(nullptr, D_RELAY);
  const TColor on = HexColor(0x99FF77);
  const TColor back = HexColor(0x2C3E50);
  struct Case {
    bool present;
    uint8_t byte;
    TColor centre, ring, edge;
  } cases[] = {
      {true, 3, back, back, on},  // unknown: outline only
      {false, 0, back, back, on},  // empty buffer: unknown
      {true, 1, on, on, on},      // full lamp
      {true, 0, back, on, on},    // ring
      {true, 2, on, on, on},      // 2 is a known state, as on the chart's strip
      {true, 200, back, back, on},  // above 2: unknown, as on the chart's strip
  };
  for (const auto& c : cases) {
    lamp.SetState(c.present, c.byte);
    const QImage img = Render(lamp);
    EXPECT_EQ(PixelAt(img, 25, 39), c.centre) << int(c.byte);
    EXPECT_EQ(PixelAt(img, 3, 39), c.ring) << int(c.byte);
    EXPECT_EQ(PixelAt(img, 1, 39), c.edge) << int(c.byte);
  }
}

TEST(DiscretePen, ColoursLabelAndUnknownStates) {
  TDigialPen relay(4, D_RELAY);
  EXPECT_EQ(relay.Color(), HexColor(0x99FF77));
  EXPECT_EQ(relay.Label(), QStringLiteral("5"));
  EXPECT_FALSE(relay.HasValue());
  relay.SetFromByte(true, 1);
  EXPECT_TRUE(relay.HasValue());
  EXPECT_EQ(relay.Value(), 1);
  relay.SetFromByte(true, 3);
  EXPECT_FALSE(relay.HasValue());
  relay.SetFromByte(false, 0);
  EXPECT_FALSE(relay.HasValue());
  relay.SetFromByte(true, 2);
  EXPECT_TRUE(relay.HasValue());
  EXPECT_EQ(TDigialPen(0, D_DIGITAL_IN).Color(), HexColor(0xFF9900));
}

TEST(TextInSmallParts, LowCounterKeepsIndexAndNameInsideTheirCells) {
  // 50 high: a share of 10 pixels for the name, lower than a line of the smallest font; the
  // name part gets that line and the value part gives it up.
  TDigCounter counter(nullptr, "0000", QStringLiteral("°C"), QStringLiteral("Печь 1 верхняя зона"),
                      HexColor(0x2980B9), 1);
  widget_test::Resize(counter, 200, 50);
  const CanvasRect nr = counter.Layout().name_rect;
  EXPECT_EQ(nr.Height(), SmallestLine(QStringLiteral("tahoma"), false) + 2);
  EXPECT_EQ(counter.Layout().value_rect.Top, nr.Bottom);
  EXPECT_EQ(counter.Layout().value_rect.Bottom, 50);
  const QImage img = Render(counter);
  // The name is drawn whole: its ink keeps clear of the outline, not cut by it.
  const QRect name_ink = widget_test::InkBox(
      img, HexColor(0xBDC3C7),
      QRect(QPoint(nr.Left + 2 * nr.Height(), nr.Top + 1), QPoint(nr.Right - 2, nr.Bottom - 2)));
  ASSERT_FALSE(name_ink.isNull());
  EXPECT_GT(name_ink.top(), nr.Top + 1);
  EXPECT_LT(name_ink.bottom(), nr.Bottom - 2);
  // The name part's outline is whole: its text does not cover the frame.
  for (int x = 0; x < 200; ++x) {
    ASSERT_EQ(PixelAt(img, x, nr.Top), platform::gui::kWhite) << x;
    ASSERT_EQ(PixelAt(img, x, nr.Bottom - 1), platform::gui::kWhite) << x;
  }
  // Nothing of the index or the name spills into the value part below.
  const CanvasRect vr = counter.Layout().value_rect;
  const QRect spill = widget_test::InkBox(img, ThemeColors[0],
                                          QRect(2, vr.Top, vr.Width() - 4, 4));
  EXPECT_TRUE(spill.isNull()) << spill.top();
}

TEST(TextInSmallParts, ShortDigitViewKeepsCaptionAndUnitInsideTheirParts) {
  // The digit view of a 200-pixel bar graph: parts of 10 pixels for the caption and unit.
  TWidgetDC dc(nullptr);
  dc.gNamePanelPart = 25;
  dc.gUnitPanelPart = 25;
  dc.gValuePanelPart = 50;
  dc.gName = QStringLiteral("Канал 1");
  dc.gUnit = QStringLiteral("°C");
  widget_test::Resize(dc, 118, 41);
  dc.SetSettingsOfDC();
  const QImage img = Render(dc);
  const QRect name = dc.NamePart().geometry();
  // The caption gets a line of the smallest font (its share would be 10 pixels).
  EXPECT_EQ(name.height(), dc.NamePart().MinTextHeight(dc.gName));
  const QRect name_ink = widget_test::InkBox(img, HexColor(0xBDC3C7), name.adjusted(1, 1, -1, -1));
  ASSERT_FALSE(name_ink.isNull());
  EXPECT_GT(name_ink.top(), name.top() + 1);
  EXPECT_LT(name_ink.bottom(), name.bottom() - 1);
  for (int x = name.left(); x <= name.right(); ++x) {
    ASSERT_EQ(PixelAt(img, x, name.top()), platform::gui::kWhite) << x;
    ASSERT_EQ(PixelAt(img, x, name.bottom()), platform::gui::kWhite) << x;
  }
  // The unit's glyphs stay inside its part's side lines.
  const QRect unit = dc.UnitPart().geometry();
  for (int y = unit.top(); y <= unit.bottom(); ++y) {
    ASSERT_EQ(PixelAt(img, unit.left(), y), platform::gui::kWhite) << y;
  }
}

TEST(TextInSmallParts, CaptionKeepsItsLineAndTheUnitGivesWayFirst) {
  // Minimum sizes: name 15, unit 13, value 13 high; unit 20, value 40 wide.
  const TDCMinSizes min{15, 13, 13, 20, 40};
  struct Case {
    const char* what;
    int w, h;
    CanvasRect name, unit, value;
  } cases[] = {
      {"all three rows fit", 118, 41, {0, 0, 118, 15}, {0, 15, 118, 28}, {0, 28, 118, 41}},
      {"the unit shares the value row", 118, 35, {0, 0, 118, 15}, {0, 15, 20, 35},
       {20, 15, 118, 35}},
      {"too narrow for both: no unit", 50, 35, {0, 0, 50, 15}, {0, 15, 50, 15}, {0, 15, 50, 35}},
      {"lower than a caption: the caption only", 118, 10, {0, 0, 118, 10}, {0, 10, 118, 10},
       {0, 10, 118, 10}},
      {"shares above the minimums stand", 118, 200, {0, 0, 118, 50}, {0, 50, 118, 100},
       {0, 100, 118, 200}},
  };
  for (const Case& c : cases) {
    const TDCLayout l = DCLayout(c.w, c.h, 25, 25, 0, min);
    EXPECT_EQ(l.name_rect, c.name) << c.what;
    EXPECT_EQ(l.unit_rect, c.unit) << c.what;
    EXPECT_EQ(l.value_rect, c.value) << c.what;
  }
  // A unit share of 0 is no unit, whatever its minimum.
  EXPECT_EQ(DCLayout(118, 100, 20, 0, 0, min).unit_rect.Height(), 0);
}

TEST(TextInSmallParts, LowChartCountersKeepANameLineAtEveryHeight) {
  // Eight trends in a quarter of a full-HD screen leave counters about 30 pixels high.
  const int line = SmallestLine(QStringLiteral("tahoma"), false) + 2;
  for (int h : {20, 30, 50, 81, 120}) {
    const TDigCounterLayout l = DigCounterLayout(200, h, 60, line);
    EXPECT_EQ(l.name_rect.Height(), std::min(std::max(RoundHalfEven(h * 0.2), line), h)) << h;
    EXPECT_EQ(l.value_rect.Top, l.unit_rect.Bottom) << h;
    EXPECT_LE(l.value_rect.Bottom, h) << h;
    EXPECT_GE(l.value_rect.Height(), 0) << h;
  }
}

TEST(DigitSize, OneSizeForEveryValueTheViewCanShow) {
  // A 4-digit channel with one decimal: numbers, "----", "nan" and "err" at one size, in a
  // digit view, in the digit view of a bar graph and in a chart counter.
  const double values[] = {123.46, 7.0, kNaN, -1000000000.0, 12345.6, 88.8};
  TWidgetDC dc(nullptr);
  dc.gPointPos = 1;
  dc.gCountOfBits = 4;
  widget_test::Resize(dc, 140, 120);
  dc.SetSettingsOfDC();
  std::vector<int> sizes;
  for (double v : values) {
    dc.SetChannelValue(v);
    Render(dc);
    sizes.push_back(dc.ValuePart().gFontSize);
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], sizes.front()) << i;

  TDigCounter counter(nullptr, 1, 4, 100, 0, QStringLiteral("°C"), QStringLiteral("T"),
                      HexColor(0x2980B9), 1);
  widget_test::Resize(counter, 200, 100);
  std::vector<int> counter_sizes;
  for (const char* text : {"123.5", "7.0", "----", "nan", "err"}) {
    counter.set_gValue(QString::fromLatin1(text));
    counter_sizes.push_back(counter.ShownValueFontSize());
  }
  for (int s : counter_sizes) EXPECT_EQ(s, counter_sizes.front());
}

TEST(DigitSize, AWiderTextThanTheChannelAllowsStillFits) {
  // The placeholder "- - - -" is wider than a 2-digit sample: it is shrunk, not cut.
  TWidgetDC dc(nullptr);
  dc.gPointPos = 0;
  dc.gCountOfBits = 2;
  widget_test::Resize(dc, 100, 100);
  dc.SetSettingsOfDC();
  Render(dc);
  TMyPanel& v = dc.ValuePart();
  const int placeholder_size = v.gFontSize;
  const QFontMetrics fm(v.TextFont(placeholder_size));
  EXPECT_LE(fm.horizontalAdvance(v.gText), v.width() - 2 * v.gMargin);
  dc.SetChannelValue(42);
  Render(dc);
  EXPECT_GT(v.gFontSize, placeholder_size);
}
