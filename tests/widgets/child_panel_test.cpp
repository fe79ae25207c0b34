// Child pane: sources, buffers, widget building and layout, values, tool strip, design mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "WidgetTestUtil.h"
#include "live/DevSubscribeMap.h"
#include "widgets/ChartBase.h"
#include "widgets/ChildPanel.h"
#include "widgets/ColorCollections.h"
#include "widgets/PaneSource.h"
#include "widgets/WidgetsDC.h"
#include "widgets/WidgetsDiagram.h"

namespace {

using platform::gui::HexColor;

using widget_test::SendMouse;

// Ring buffers standing in for the subscription map: one per subscribed item, keyed by the
// subscription text the pane hands over.
struct FakeBuffers {
  // One subscribed entry: the device, kind and index read from its text, plus the 16-slot array
  // that backs its ring buffer.
  struct Item {
    int dev, kind, index;
    std::array<double, 16> doubles{};
    std::array<uint8_t, 16> bytes{};
    std::unique_ptr<TCycleBuff> ring;
  };
  // Items are held through unique_ptr, so the ring pointers handed to the pane keep their
  // addresses while the vector grows.
  std::vector<std::unique_ptr<Item>> items;
  // Holds the most recent subscription text, so tests can check which entries and which order the
  // pane asked for.
  std::string last_text;

  // Each call replaces every item from the previous call and builds one ring per entry in the
  // order of the text. Only as many pointers as the span has slots are written; extra entries
  // still get an item but no slot.
  void Fill(std::span<TCycleBuff*> out, const std::string& text) {
    last_text = text;
    items.clear();
    std::size_t i = 0;
    for (const std::string& e : TPaneSource::Entries(text)) {
      auto item = std::make_unique<Item>();
      // Reads only the first three fields of an entry. For example, "1;0;7" gives device 1, kind
      // 0, index 7; the colour and width fields of analog entries are ignored.
      std::sscanf(e.c_str(), "%d;%d;%d", &item->dev, &item->kind, &item->index);
      // Kind 0 gets a double ring; any other kind gets a byte ring. In both cases the third
      // argument equals the byte size of the backing 16-element array (16 × 8 for doubles, 16 for
      // bytes).
      if (item->kind == 0)
        item->ring = std::make_unique<TCycleBuff>(item->doubles.data(), I_DOUBLE, 16 * 8);
      else
        item->ring = std::make_unique<TCycleBuff>(item->bytes.data(), I_BYTE, 16);
      if (i < out.size()) out[i++] = item->ring.get();
      items.push_back(std::move(item));
    }
  }
  // Feeds the value into every item whose device, kind and index all match. A key that was never
  // subscribed is silently ignored.
  void Push(int dev, int kind, int index, double v) {
    for (auto& item : items) {
      if (item->dev != dev || item->kind != kind || item->index != index) continue;
      if (kind == 0) {
        item->ring->push_data(&v);
      } else {
        // Non-analog kinds store one byte, so the double is converted first; for example, 1.0
        // becomes 1.
        const uint8_t b = static_cast<uint8_t>(v);
        item->ring->push_data(&b);
      }
    }
  }
};

// Each test starts with a pane for screen 1 at 600 × 400, whose source and channel-settings
// requests are answered by the fake buffers and fixed settings below.
struct Pane : ::testing::Test {
  TImageList images = MakePaneToolImages();
  std::unique_ptr<TChildPanel> pane;
  FakeBuffers buffers;
  // Counts channel-settings requests; a later test expects one per widget build.
  int settings_asked = 0;

  void SetUp() override { Make(1); }
  // Can be called again mid-test to replace the pane with one for another screen number.
  void Make(int screen) {
    pane = std::make_unique<TChildPanel>(nullptr, 0, images, screen);
    // The pane hands over its subscription text and a span to fill with ring pointers, one per
    // entry.
    pane->onAskForSrcPtr = [this](TChildPanel*, std::span<TCycleBuff*> out, const std::string& t) {
      buffers.Fill(out, t);
    };
    // Names each channel "T" plus ChanID + 1, so ChanID 5 shows as "T6". The scale is 0 to 100
    // with one decimal place, which gives the "12.5" display below.
    pane->onAskChannelsSettings = [this](TChildPanel* p) {
      ++settings_asked;
      for (TChanInf& c : p->Channels()) {
        c.ChanSettings.name_of_channel.assign_utf8("T" + std::to_string(c.ChanID + 1));
        c.ChanSettings.unit_of_measure.assign_utf8("C");
        c.ChanSettings.scale_min = 0;
        c.ChanSettings.scale_max = 100;
        c.ChanSettings.point_pos = 1;
        c.ChanSettings.count_of_bits = 5;
      }
    };
    // All later layout numbers assume this 600 × 400 size.
    widget_test::Resize(*pane, 600, 400);
  }
};

TEST_F(Pane, AddSourceChoosesColoursAndDropsBadItems) {
  // Colour -1 becomes the entry's position (0, then 1), and width 5 is stored as 2. Each stored
  // analog entry gains a trailing ";".
  pane->AddSource("1;0;0;-1;5|1;0;1;-1;5");
  EXPECT_EQ(pane->gStrSRC, "1;0;0;0;2;|1;0;1;1;2;|");
  ASSERT_EQ(pane->gUCCount(), 2);
  EXPECT_EQ(pane->Channels()[1].ColorId, 1);
  EXPECT_EQ(pane->Channels()[1].LineWidth, 2);

  // Every field is checked: a bad item never reaches the arrays or the subscription.
  pane->AddSource("1;0;60;1;1|1;1;32|1;2;12|1;4;0|1;0;2;50;1|1;0;3;1;9|2;1;31|2;2;11");
  // Only the two device-2 entries survive. Index 60 or colour 50 or width 9 drop an analog entry,
  // kind 4 is rejected, index 32 drops kind 1 while 31 passes, and 12 drops kind 2 while 11
  // passes.
  EXPECT_EQ(pane->gUCCount(), 0);
  EXPECT_EQ(pane->gURCount(), 1);
  EXPECT_EQ(pane->gUDCount(), 1);
  EXPECT_EQ(buffers.last_text, "2;1;31|2;2;11|");
  EXPECT_EQ(pane->gStrSRC, "2;1;31|2;2;11|");
  EXPECT_EQ(pane->Devices(), std::vector<int>{2});
}

TEST_F(Pane, BuffersComeAnalogFirstWhateverTheLineOrder) {
  // A merged line that mixes kinds.
  pane->AddSource("1;2;4|1;1;0|1;0;3;2;1|1;0;7;5;1");
  // The request is reordered by kind (analog, then kind 1, then kind 2), and analog entries are
  // cut to their first three fields.
  EXPECT_EQ(buffers.last_text, "1;0;3|1;0;7|1;1;0|1;2;4|");
  ASSERT_EQ(pane->Buffers().size(), 4u);
  EXPECT_EQ(pane->Buffers()[0]->Type(), I_DOUBLE);
  EXPECT_EQ(pane->Buffers()[1]->Type(), I_DOUBLE);
  EXPECT_EQ(pane->Buffers()[2]->Type(), I_BYTE);
  EXPECT_EQ(pane->Buffers()[3]->Type(), I_BYTE);

  // NaN on an analog channel shows "----" rather than a number. Byte 1 on the kind-1 channel
  // lights the relay lamp.
  buffers.Push(1, 0, 3, 12.5);
  buffers.Push(1, 0, 7, std::numeric_limits<double>::quiet_NaN());
  buffers.Push(1, 1, 0, 1);
  buffers.Push(1, 2, 4, kDiscreteGap);
  pane->UpdateValueForWidgets();
  ASSERT_EQ(pane->DigitViewCount(), 2);
  EXPECT_EQ(pane->DigitView(0).gValue(), QStringLiteral("12.5"));
  EXPECT_EQ(pane->DigitView(1).gValue(), QStringLiteral("----"));
  ASSERT_EQ(pane->LampCount(), 2);
  EXPECT_EQ(pane->Lamp(0).TypeOfWidget, D_RELAY);
  EXPECT_TRUE(pane->Lamp(0).gHasValue);
  EXPECT_TRUE(pane->Lamp(0).gValue);
  // The kind-2 entry with index 4 is labelled "5", and a gap byte leaves it with no value.
  EXPECT_EQ(pane->Lamp(1).gText, QStringLiteral("5"));
  EXPECT_FALSE(pane->Lamp(1).gHasValue) << "a gap byte leaves the lamp unknown";
}

TEST_F(Pane, EmptyLineDestroysTheWidgets) {
  pane->AddSource("1;0;0;0;1|1;1;0");
  EXPECT_TRUE(pane->gWidgetCreateTF);
  // An empty line removes all widgets and clears the stored source.
  pane->AddSource("");
  EXPECT_FALSE(pane->gWidgetCreateTF);
  EXPECT_EQ(pane->DigitViewCount(), 0);
  EXPECT_EQ(pane->LampCount(), 0);
  EXPECT_TRUE(pane->gStrSRC.empty());
}

TEST(PaneLayout, LampRows) {
  // Three lamps in 200 pixels fit one row, 63 wide each.
  const auto three = LampLayout(200, 300, 0, 3);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->rows, 1);
  EXPECT_EQ(three->width, 63);
  // Five lamps take two rows of three in a lower part 112 high. Lamp 3 opens the second row at x 5
  // and y 300 − 110 + 53 = 243, with size 63 × 53.
  const auto five = LampLayout(200, 300, 0, 5);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->rows, 2);
  EXPECT_EQ(five->per_row, 3);
  EXPECT_EQ(five->part, 112);
  EXPECT_EQ(five->lamps[3], RectOfSize(5, 300 - 110 + 53, 63, 53));
  const auto wide = LampLayout(1000, 300, 0, 2);
  EXPECT_EQ(wide->width, 120) << "lamps are at most 120 wide";
  EXPECT_FALSE(LampLayout(100, 300, 0, 12)) << "12 lamps do not fit 100 pixels in 5 rows";
}

TEST(PaneLayout, DigitAndBarGrids) {
  // Four views in 600 x 400: two rows of two keep the largest area.
  const auto d = DigitGrid(600, 400, 0, 4, 5);
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)[0], RectOfSize(5, 5, 292, 192));
  EXPECT_EQ((*d)[3], RectOfSize(302, 202, 292, 192));
  // One view takes the area within the margin, below the caption.
  EXPECT_EQ(DigitGrid(600, 370, 30, 1, 5)->front(), RectOfSize(5, 35, 590, 360));
  // Bars: one row while a column keeps 100 pixels.
  const auto b = BarGrid(600, 400, 0, 5, 5);
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)[4], RectOfSize(5 + 4 * 118, 5, 118, 384));
  // A height of 40 cannot hold three views, so no grid is returned.
  EXPECT_FALSE(DigitGrid(600, 40, 0, 3, 5));
}

TEST_F(Pane, LayoutPlacesLampsUnderTheViewsAndCaptionOnTop) {
  pane->gPanelCaption = QStringLiteral("Котёл 1");
  pane->AddSource("1;0;0;0;1|1;0;1;1;1|1;1;0|1;1;1|1;2;0");
  // With three lamps the lamp part is 57 high. Lamps sit at y 345, and every view stays between
  // the 30-pixel caption band and y 343.
  EXPECT_EQ(pane->gDigitalPart(), 57);
  for (int i = 0; i < pane->LampCount(); ++i) EXPECT_EQ(pane->Lamp(i).y(), 400 - 55);
  for (int i = 0; i < pane->DigitViewCount(); ++i) {
    EXPECT_GE(pane->DigitView(i).y(), 30);
    EXPECT_LE(pane->DigitView(i).geometry().bottom(), 400 - 57);
  }
  const QImage image = widget_test::Render(*pane);
  // The caption's ink is looked for only inside the top 30-pixel band, and it must be centred
  // within 3 pixels of x 300.
  const QRect ink = widget_test::InkBox(image, HexColor(0x2C3E50), QRect(0, 0, 600, 30));
  ASSERT_FALSE(ink.isNull()) << "the caption is drawn in its band";
  EXPECT_NEAR(ink.center().x(), 300, 3);
  int white = 0;
  for (int y = ink.top(); y <= ink.bottom(); ++y)
    for (int x = ink.left(); x <= ink.right(); ++x) white += widget_test::PixelAt(image, x, y) == ThemeColors[9];
  EXPECT_GT(white, 10) << "the caption is white";
}

TEST_F(Pane, ColourRegimes) {
  pane->AddSource("1;0;0;5;1|1;0;1;7;1");
  const TColorMap colors;
  // By default the second view's value colour is the colour-map entry for its colour index, 7. The
  // pair regime instead uses one fixed colour, which carries over when the view is rebuilt as
  // bars.
  EXPECT_EQ(pane->DigitView(1).ValuePart().gFontColor, colors.GetColorByIndex(7));
  pane->gColorRegim = R_PAIR_COLOR;
  pane->ShowWidgets();
  EXPECT_EQ(pane->DigitView(1).ValuePart().gFontColor, HexColor(0x99FF77));
  pane->ChooseView(V_BAR);
  ASSERT_EQ(pane->BarCount(), 2);
  EXPECT_EQ(pane->Bar(0).gValueDColor, HexColor(0x99FF77));
}

TEST_F(Pane, ChartFromTheMenuTakesEightTrends) {
  std::string line;
  // Ten analog entries with colour and width -1, plus two non-analog entries.
  for (int i = 0; i < 10; ++i) line += "1;0;" + std::to_string(i) + ";-1;-1|";
  pane->AddSource(line + "1;1;0|1;2;3");
  // The chart takes at most 8 of the 10 analog channels as trends and both non-analog channels as
  // discretes. It fills the pane inside the 5-pixel margin and shows no lamps.
  pane->MenuAction(QStringLiteral("subCh"));
  EXPECT_EQ(pane->gTypeOfWidget(), V_CHART);
  ASSERT_NE(pane->Chart(), nullptr);
  EXPECT_EQ(pane->Chart()->TrendCount(), 8);
  EXPECT_EQ(pane->Chart()->DiscreteCount(), 2);
  EXPECT_EQ(pane->LampCount(), 0) << "the trend view has no lamps";
  EXPECT_EQ(pane->Chart()->geometry(), QRect(5, 5, 590, 390));
  EXPECT_TRUE(pane->Tool().Button(T_VIEW_C).gState());
  EXPECT_FALSE(pane->Tool().Button(T_VIEW_A).gState());
}

TEST_F(Pane, MenuAndToolStripRaiseTheirEvents) {
  std::vector<std::string> raised;
  // The cut direction is 0 after "cutV" and 1 after "cutH", as the expected list shows.
  pane->onCutPanel = [&](TChildPanel* p) { raised.push_back("cut" + std::to_string(p->gCutDirection)); };
  pane->onSourcePanel = [&](TChildPanel*) { raised.push_back("src"); };
  pane->onOnlyOne = [&](TChildPanel*) { raised.push_back("one"); };
  pane->onCallSettDlg = [&](TChildPanel*) { raised.push_back("sett"); };
  pane->MenuAction(QStringLiteral("cutV"));
  pane->MenuAction(QStringLiteral("cutH"));
  pane->MenuAction(QStringLiteral("src"));
  // Each button gets a press and a release. The events are raised in button order (only-one,
  // settings, source), and only the only-one button keeps a toggled state.
  for (int b : {T_ONLY_ONE, T_SETTINGS, T_SOURCE}) {
    SendMouse(pane->Tool().Button(b), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(pane->Tool().Button(b), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  }
  EXPECT_EQ(raised, (std::vector<std::string>{"cut0", "cut1", "src", "one", "sett", "src"}));
  EXPECT_TRUE(pane->Tool().Button(T_ONLY_ONE).gState()) << "only one toggles";
  EXPECT_FALSE(pane->Tool().Button(T_SETTINGS).gState()) << "settings keeps its state";
  ASSERT_NE(pane->ContextMenuWidget(), nullptr);

  // A pane made for screen 0 has no context menu.
  Make(0);
  EXPECT_EQ(pane->ContextMenuWidget(), nullptr) << "the solo pane has no context menu";
}

TEST_F(Pane, ToolStripArrangementAndToggle) {
  EXPECT_TRUE(pane->Tool().isHidden());
  // The tool strip stays hidden until a press in the pane shows it.
  SendMouse(*pane, QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(pane->Tool().isHidden());
  EXPECT_EQ(pane->Tool().gToolView(), V_HORIZONTAL_LINE);
  // At 600 × 400 the strip is a 255 × 45 row, centred across and starting at y 350.
  EXPECT_EQ(pane->Tool().geometry(), QRect(600 / 2 - 255 / 2, 350, 255, 45));
  widget_test::Resize(*pane, 250, 300);
  EXPECT_EQ(pane->Tool().gToolView(), V_VERTICAL_LINE);
  // At 250 × 300 it turns into a 45 × 255 column at the left, centred down at 150 − 127.
  EXPECT_EQ(pane->Tool().geometry(), QRect(0, 150 - 127, 45, 255));
  widget_test::Resize(*pane, 120, 120);
  // At 120 × 120 no arrangement fits, so the previous one is kept.
  EXPECT_EQ(pane->Tool().gToolView(), V_VERTICAL_LINE) << "too small: the strip stays as it was";
  widget_test::Resize(*pane, 200, 150);
  EXPECT_EQ(pane->Tool().gToolView(), V_SQUARE);
  // At 200 × 150 it becomes a 125 × 85 block in the bottom-left corner. A second press hides it.
  EXPECT_EQ(pane->Tool().geometry(), QRect(0, 150 - 85, 125, 85));
  SendMouse(*pane, QEvent::MouseButtonPress, {150, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(pane->Tool().isHidden());
}

TEST(ActiveToolPanel, HidesAfterATickWithoutMovement) {
  TActiveToolPanel strip(nullptr);
  int asked = 0;
  strip.onNeedToHide = [&](TActiveToolPanel*) { ++asked; };
  strip.show();
  // Showing the strip starts its hide timer.
  EXPECT_TRUE(strip.HideTimerRunning());
  strip.gActivity = 1;  // moved over during the first period
  // A tick after movement keeps the strip; the next tick without movement asks once to hide and
  // stops the timer.
  strip.HideTick();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(strip.HideTimerRunning());
  strip.HideTick();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(strip.HideTimerRunning());
}

TEST_F(Pane, DesignModeBandsAndEdgeDrag) {
  pane->gMoveSide.sRight = true;
  pane->AddSource("1;0;0;0;1");
  QImage plain = widget_test::Render(*pane);
  // The band colour appears at the right edge only in design mode, and only because the right side
  // is marked movable.
  EXPECT_NE(widget_test::PixelAt(plain, 590, 200), HexColor(0x2980B9));
  pane->set_DesignModeTF(true);
  QImage design = widget_test::Render(*pane);
  EXPECT_EQ(widget_test::PixelAt(design, 590, 200), HexColor(0x2980B9)) << "right band over the widgets";
  // In design mode the views leave 30 pixels free on the right for the band: 600 − 30 − 5 − 1 =
  // 564.
  EXPECT_EQ(pane->DigitView(0).geometry().right(), 600 - 30 - 5 - 1) << "the band's strip stays free";
  pane->set_DesignModeTF(false);
  EXPECT_EQ(pane->DigitView(0).geometry().right(), 600 - 5 - 1);
  pane->set_DesignModeTF(true);
  // Checked on the design render; no band is drawn at the bottom because only the right side is
  // marked.
  EXPECT_NE(widget_test::PixelAt(design, 300, 395), HexColor(0x2980B9)) << "no bottom band";

  // The 1000 × 600 parent gives the pane room to grow while its edge is dragged.
  QWidget parent;
  parent.resize(1000, 600);
  pane->setParent(&parent);
  int sized = 0;
  pane->onSizePanel = [&](TChildPanel*) { ++sized; };
  // A press in the right band, a 100-pixel move and a release widen the pane from 600 to 700 and
  // raise onSizePanel once.
  SendMouse(*pane, QEvent::MouseButtonPress, {590, 200}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(*pane, QEvent::MouseMove, {690, 200}, Qt::NoButton, Qt::LeftButton);
  SendMouse(*pane, QEvent::MouseButtonRelease, {690, 200}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(sized, 1);
  EXPECT_EQ(pane->width(), 700);
  EXPECT_TRUE(pane->Tool().isHidden()) << "a press in the band does not toggle the strip";
  // Qt deletes a widget's children with it, so the pane is detached before the parent is destroyed
  // while the fixture's unique_ptr still owns it.
  pane->setParent(nullptr);
}

}  // namespace

namespace {

TEST_F(Pane, ViewButtonsRebuildAndChannelItemsAreEdited) {
  pane->AddSource("1;0;0;0;1|1;1;0|1;0;1;1;1");
  // The bar button rebuilds the view as bars, one per analog channel (2), and moves the view
  // buttons' toggled state.
  SendMouse(pane->Tool().Button(T_VIEW_B), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(pane->Tool().Button(T_VIEW_B), QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(pane->gTypeOfWidget(), V_BAR);
  EXPECT_EQ(pane->BarCount(), 2);
  EXPECT_EQ(pane->DigitViewCount(), 0);
  EXPECT_TRUE(pane->Tool().Button(T_VIEW_B).gState());
  EXPECT_FALSE(pane->Tool().Button(T_VIEW_A).gState());
  EXPECT_EQ(settings_asked, 2) << "every build asks for the channel settings";

  // The channel text lists only the analog entries; setting it replaces that part and keeps the
  // kind-1 entry.
  EXPECT_EQ(pane->gChannelsSrc(), "1;0;0;0;1|1;0;1;1;1|");
  pane->set_gChannelsSrc("2;0;5;4;1|");
  EXPECT_EQ(pane->gStrSRC, "2;0;5;4;1|1;1;0|");
  pane->AddSource(pane->gStrSRC);
  EXPECT_TRUE(pane->HasDevId(2));
  // Removing device 1 drops its entries and renumbers device 2 as 1. The widgets stay as the last
  // AddSource built them, with one bar named "T6" after ChanID 5.
  pane->RemoveDevFromSourceLine(1);
  EXPECT_EQ(pane->gStrSRC, "1;0;5;4;1;|") << "device 2 is now device 1";
  EXPECT_EQ(pane->BarCount(), 1) << "the widgets are not rebuilt";
  EXPECT_EQ(pane->gChannelNames(), QStringLiteral("T6|"));
}

TEST_F(Pane, ContextMenuOpensInDesignModeOnly) {
  QMenu* menu = pane->ContextMenuWidget();
  ASSERT_NE(menu, nullptr);
  // The same right-click event opens the menu only after design mode is switched on.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), pane->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(pane.get(), &event);
  EXPECT_FALSE(menu->isVisible());
  pane->set_DesignModeTF(true);
  QApplication::sendEvent(pane.get(), &event);
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  QStringList names;
  for (QAction* a : menu->findChildren<QAction*>()) names << a->objectName();
  // The menu must hold the two cuts, the three view choices and the source action.
  for (const char* n : {"cutV", "cutH", "subDC", "subDM", "subCh", "src"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
}

}  // namespace

namespace {

// Edge energy per device pixel of edge length: squared steps between neighbouring pixels over
// the scale. A sharp edge keeps it (one full step per crossing, crossings growing with the
// scale); an edge spread over w pixels by blowing a picture up has 1/w of it.
double EdgeEnergy(const QImage& image, qreal ratio) {
  double sum = 0;
  // The last row and column are skipped, because each pixel is compared with its right and lower
  // neighbours.
  for (int y = 0; y + 1 < image.height(); ++y) {
    for (int x = 0; x + 1 < image.width(); ++x) {
      const int g = qGray(image.pixel(x, y));
      const int across = g - qGray(image.pixel(x + 1, y));
      const int down = g - qGray(image.pixel(x, y + 1));
      sum += across * across + down * down;
    }
  }
  // Dividing by the scale keeps a sharp edge constant. A 32-pixel black-white edge at ratio 2
  // spans 64 rows of 255² each, and 64 × 255² / 2 equals the ratio-1 value. Spread over two
  // pixels, each row gives two steps of about 127.5, roughly half the energy.
  return sum / ratio;
}

}  // namespace

TEST(PaneToolPictures, StaySharpAtFractionalScales) {
  // Blown up from a 100 % picture, the edges of a tool button's picture go soft at 150-200 %;
  // from a 200 % picture scaled down to the device pixels they stay as sharp as at 100 %.
  const TImageList images = MakePaneToolImages();
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    // Each picture in the list gets its own button, with the picture index used for both
    // constructor arguments.
    TIcon_btn button(nullptr, static_cast<int>(i), static_cast<int>(i), images);
    button.resize(32, 32);
    auto shot = [&](qreal ratio) {
      // The image is sized in device pixels, for example 56 × 56 at 1.75. Its pixel ratio lets the
      // button render at its 32 × 32 logical size.
      QImage image(QSize(32, 32) * ratio, QImage::Format_RGB32);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::white);
      button.render(&image);
      return image;
    };
    const double one = EdgeEnergy(shot(1.0), 1.0);
    for (qreal ratio : {1.5, 1.75, 2.0})
      EXPECT_GT(EdgeEnergy(shot(ratio), ratio), 0.9 * one) << "at " << ratio;
  }
}
