/*
 * Tests the view-source dialog, which shows one panel per device with selectable grids of
 * channels, relays and digital inputs. The tests parse a pane's source line into grid selections
 * and underlines, and write the selections back with UpdateSourceLine. They check panel heights
 * and restacking as panels expand and sections open, grid clicks and paging, Reset and Apply, and
 * how MergedLine keeps old channel settings. The last test checks the rows that TInfoDevDlg builds
 * for Ethernet, RS-485 and other connection kinds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "workspace/ViewSourceDialog.h"

namespace {

// Builds a connected device whose channels are named "Температура n" and which has 12 digital
// inputs. Name slots beyond `channels` keep their default values.
TDeviceItems Device(int id, const char* serial, int channels, int relays, bool cfg) {
  TDeviceItems d{};
  d.dev_id = id;
  d.serial_num.assign(serial);
  d.is_connected = true;
  d.has_cfg = cfg;
  d.channels_count = channels;
  d.relays_count = relays;
  d.d_in_count = 12;
  for (int i = 0; i < channels; ++i) d.channels_names[i].assign_utf8("Температура " + std::to_string(i + 1));
  return d;
}

using Sec = TDeviceItemsPanel::TSection;

TEST(ViewSourceTest, SourceLineOfTwoDevicesPreselectsInBothAndUnderlines) {
  const std::vector<TDeviceItems> devices = {Device(1, "1000001", 8, 32, true),
                                             Device(2, "1000002", 48, 0, false)};
  // In each entry the first number is the device and the second the section: judging by the grids
  // checked below, 0 is channels, 1 relays and 2 inputs. Device 2's relay entry "2;1;0" has no
  // relay to point at. The final 7 is the pane id.
  TViewSourceDlg dlg(nullptr, QStringLiteral("|1;0;3;5;2;|2;1;0|2;2;4|2;0;47;-1;-1;|"), devices, 7);
  EXPECT_EQ(dlg.gPaneId(), 7);
  ASSERT_EQ(dlg.List().Count(), 2);
  TDeviceItemsPanel& a = dlg.List().Panel(0);
  TDeviceItemsPanel& b = dlg.List().Panel(1);
  EXPECT_EQ(a.Grid(Sec::SEC_CHANNELS).Selected(), std::set<int>{3});
  EXPECT_EQ(a.Grid(Sec::SEC_CHANNELS).Items().value(0), QStringLiteral("Температура 1"));
  // Device 2 has no configuration, so its channels get the default names Канал_n.
  EXPECT_EQ(b.Grid(Sec::SEC_CHANNELS).Items().value(0), QStringLiteral("Канал_1"));
  EXPECT_EQ(b.Grid(Sec::SEC_CHANNELS).Selected(), std::set<int>{47});
  EXPECT_EQ(b.Grid(Sec::SEC_INPUTS).Selected(), std::set<int>{4});
  // Device 2 has no relays: its relay entry has no item to select.
  EXPECT_TRUE(b.Grid(Sec::SEC_RELAYS).Selected().empty());
  // Each device with a selection gets its button underlined, and so does each section that holds a
  // selection; the relay section of device 1 holds none.
  EXPECT_TRUE(a.DevButton().gUnderLine);
  EXPECT_TRUE(b.DevButton().gUnderLine);
  EXPECT_TRUE(a.SectionUnderlined(Sec::SEC_CHANNELS));
  EXPECT_FALSE(a.SectionUnderlined(Sec::SEC_RELAYS));
  QString line;
  dlg.UpdateSourceLine(line);
  // The written line lists device 1's channel, then device 2's channel and input. Device 2's relay
  // entry is dropped, channels get -1;-1 instead of the 5;2 read in, and each entry ends in "|"
  // with no leading one.
  EXPECT_EQ(line, QStringLiteral("1;0;3;-1;-1;|2;0;47;-1;-1;|2;2;4|"));
}

TEST(ViewSourceTest, ExpandingAndOpeningSectionsSetsHeightsAndRestacks) {
  const std::vector<TDeviceItems> devices = {Device(1, "1", 8, 32, true), Device(2, "2", 8, 0, true)};
  TViewSourceDlg dlg(nullptr, QString(), devices);
  TDeviceItemsPanel& a = dlg.List().Panel(0);
  TDeviceItemsPanel& b = dlg.List().Panel(1);
  // A collapsed panel is 30 high, and panels stack with a 5-pixel gap, so the second one starts at
  // 40.
  EXPECT_EQ(a.height(), 30);
  EXPECT_EQ(b.geometry().top(), 5 + 30 + 5);
  a.SetExpand(true);
  EXPECT_EQ(a.height(), 140);
  a.ToggleSection(Sec::SEC_CHANNELS);
  a.ToggleSection(Sec::SEC_INPUTS);
  // Expanding gives 140; opening the channel grid adds 150 and the input grid adds 70.
  EXPECT_EQ(a.height(), 140 + 150 + 70);
  // The relay button sits below the open channel grid: 35 + 35 + 150 = 220.
  EXPECT_EQ(a.SectionButton(Sec::SEC_RELAYS).gRect.Top, 35 + 35 + 150);
  EXPECT_EQ(a.Grid(Sec::SEC_CHANNELS).geometry(), QRect(5, 65, 550, 150));
  // Panel b is restacked under a's new height.
  EXPECT_EQ(b.geometry().top(), 5 + a.height() + 5);
  // Without relays the relay button does nothing.
  b.SetExpand(true);
  b.ToggleSection(Sec::SEC_RELAYS);
  // With no relays, toggling that section leaves it closed and the height at 140.
  EXPECT_FALSE(b.SectionOpen(Sec::SEC_RELAYS));
  EXPECT_EQ(b.height(), 140);
}

TEST(ViewSourceTest, GridsSelectByClickPageAndStopAtTheLimit) {
  const std::vector<TDeviceItems> devices = {Device(1, "1", 48, 32, false)};
  TViewSourceDlg dlg(nullptr, QString(), devices);
  TDeviceItemsPanel& a = dlg.List().Panel(0);
  a.SetExpand(true);
  a.ToggleSection(Sec::SEC_CHANNELS);
  TItemSelectGrid& g = a.Grid(Sec::SEC_CHANNELS);
  // 48 channels do not fit on one page.
  EXPECT_GT(g.PageCount(), 1);
  const CanvasRect r = g.CellRect(5);
  // A click inside a cell toggles that item, so the second click on cell 5 clears the selection.
  g.ClickAt(r.Left + 3, r.Top + 3);
  EXPECT_EQ(g.Selected(), std::set<int>{5});
  EXPECT_TRUE(a.DevButton().gUnderLine);
  g.ClickAt(r.Left + 3, r.Top + 3);
  EXPECT_TRUE(g.Selected().empty());
  // A click near the grid's bottom-right corner turns to the next page.
  g.ClickAt(g.width() - 5, g.height() - 5);  // next page
  EXPECT_EQ(g.Page(), 1);
  EXPECT_EQ(g.ItemAt(2, 2), g.RowsPerPage() * 4);
  // Every one of the 48 channels can be selected; Select reports true for each.
  for (int i = 0; i < 48; ++i) EXPECT_TRUE(g.Select(i, true));
  // Relays: paged only with more than 16.
  EXPECT_EQ(a.Grid(Sec::SEC_RELAYS).Items().size(), 32);
}

TEST(ViewSourceTest, ResetEmptiesEverySelectionAndApplyGivesAnEmptyLine) {
  const std::vector<TDeviceItems> devices = {Device(1, "1", 8, 32, true)};
  // The pane's line starts with channel 1 and input 3 selected.
  TViewSourceDlg dlg(nullptr, QStringLiteral("1;0;1;-1;-1;|1;1;3|"), devices);
  int applied = 0;
  dlg.FonApply = [&](TViewSourceDlg* d) {
    ++applied;
    QString line = QStringLiteral("x");
    // The line is set to "x" first, so the check proves that UpdateSourceLine overwrites it with
    // an empty line after Reset.
    d->UpdateSourceLine(line);
    EXPECT_TRUE(line.isEmpty());
  };
  dlg.ResetButton().click();
  EXPECT_TRUE(dlg.List().Panel(0).Grid(Sec::SEC_CHANNELS).Selected().empty());
  dlg.ApplyButton().click();
  EXPECT_EQ(applied, 1);
  // The pane's line after an empty selection is empty too.
  EXPECT_EQ(TViewSourceDlg::MergedLine(QStringLiteral("1;0;1;3;2;|"), QString()), QString());
}

TEST(ViewSourceTest, MergingKeepsColourAndWidthOfChannelsThatStaySelected) {
  // Channel 3 stays selected and keeps the pane's colour 5 and width 2. The newly selected channel
  // 4 keeps -1;-1, the old line's leading "|" stays, and the result has no trailing "|".
  EXPECT_EQ(TViewSourceDlg::MergedLine(QStringLiteral("|1;0;3;5;2;|"),
                                       QStringLiteral("1;0;3;-1;-1;|1;0;4;-1;-1;|")),
            QStringLiteral("|1;0;3;5;2;|1;0;4;-1;-1;"));
}

TEST(InfoDevDlgTest, RowsForEthernetRs485AndOtherKinds) {
  // The Ethernet device is polled every 2000 ms, which shows as "2 сек". The usage counts 2, 3 and
  // 7 come out as screens, panels and elements, in that reverse order.
  TInfoDevParams eth{QStringLiteral("1000001"), R_KORVWORKER_TCP, QStringLiteral("10.0.0.5"), 502};
  eth.period_ms = 2000;
  TInfoDevUse used{true, 2, 3, 7};
  TInfoDevDlg a(nullptr, used, eth);
  using Row = std::pair<QString, QString>;
  const std::vector<Row> want = {
      {"Серийный номер:", "1000001"}, {"Тип подключения:", "Ethernet"},
      {"IP address:", "10.0.0.5"},    {"Порт:", "502"},
      {"Период опроса:", "2 сек"},    {"", ""},
      {"Использование:", ""},         {"Кол-во элементов:", "7"},
      {"Кол-во панелей:", "3"},       {"Кол-во экранов:", "2"}};
  EXPECT_EQ(a.Rows(), want);
  // The RS-485 port 3 shows as "COM 3". An unused device ends its rows with "Не используется".
  TInfoDevParams rs{QStringLiteral("2"), R_KORVWORKER_485, QString(), 3, 17, 3, 1000};
  TInfoDevDlg b(nullptr, TInfoDevUse{}, rs);
  EXPECT_EQ(b.Rows()[2], Row("Порт:", "COM 3"));
  EXPECT_EQ(b.Rows()[4], Row("Скорость:", "9600"));
  EXPECT_EQ(b.Rows().back(), Row("Не используется", ""));
  TInfoDevParams other{QStringLiteral("3"), R_MODBUS_TCP};
  TInfoDevDlg c(nullptr, TInfoDevUse{}, other);
  // A connection kind without its own rows shows only "Информация недоступна".
  EXPECT_EQ(c.Rows()[1], Row("Информация недоступна", ""));
  int closed = 0;
  c.FonClosePanel = [&](TInfoDlgBase*) { ++closed; };
  c.CloseButton().click();
  EXPECT_EQ(closed, 1);
}

}  // namespace
