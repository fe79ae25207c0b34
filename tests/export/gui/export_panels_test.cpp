// File conversion dialogs driven offscreen: a whole archive and journal conversion against the
// engine run on its own, refusals, failures shown as failures, and closing during an export.
#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <fstream>

#include "export/gui/AboutPanel.h"
#include "export/gui/Archive_export_panel.h"
#include "export/gui/Check_panel.h"
#include "export/gui/Journal_export_panel.h"
#include "panel_test_util.h"
#include "widgets/WidgetTestUtil.h"

namespace {

using namespace export_test;
using namespace panel_test;
namespace fs = std::filesystem;

// Values are multiples of the channel number, so every channel's output differs: with count = 3,
// channel 3 gets 30, 33 and 36.
fixture::ArchiveContent Channels(int count) {
  fixture::ArchiveContent content;
  for (int ch = 1; ch <= count; ++ch) {
    content.revisions.push_back(Rev(ch, 1, "c" + std::to_string(ch), "u", 0, 100, 1));
    content.segments.push_back(Seg(ch, 1, kT0, kT0 + 4, 1000, {10 * ch, 11 * ch, 12 * ch}));
  }
  return content;
}

// The three events differ only in their first field, kT0 + i, so the journal holds kT0, kT0 + 1
// and kT0 + 2.
fixture::JournalContent Events() {
  fixture::JournalContent content;
  for (int i = 0; i < 3; ++i) content.events.push_back({kT0 + i, 0, 1, 0, 0, 0, 0, 1});
  return content;
}

// Each test gets the stubbed file chooser from PanelTest, which Answer feeds, and a UiQueue that
// is cleared before and after the test.
class ExportPanels : public PanelTest {};

TEST_F(ExportPanels, ArchiveConversionWritesWhatTheEngineWritesAndEndsAsFinished) {
  WriteArchive("a.rad", Channels(3));
  // The same export run on the engine alone, into another folder.
  {
    // Reference output written under "expected" with the settings the panel is expected to use
    // (DATE_TIME, channels 1 and 3), so that Tree of both folders can be compared at the end.
    TDB_Archive_exp e(Path("a.rad"));
    e.SetOutputRoot(Path("expected"));
    RunSettings s;
    s.format = DATE_TIME;
    s.channels = {1, 3};
    ASSERT_EQ(RunExport(e, s).err, 0);
  }
  // The answer must be set before the panel is built, because the constructor already calls the
  // chooser, as the filter checked on the next line shows.
  Answer(Path("a.rad"));
  TArch_exp_panel panel(nullptr);
  // The filter must offer both cases of the extension; the helper test below checks
  // ExportFileFilter for this form.
  EXPECT_TRUE(asked_filter_.contains("*.rad") && asked_filter_.contains("*.RAD"))
      << asked_filter_.toStdString();
  ASSERT_FALSE(panel.onError_flag());
  ASSERT_NE(panel.TimePanel(), nullptr);
  // Unary plus turns the field into a plain value, so EXPECT_EQ can take it by reference even if
  // the field is a bit-field or a type that only converts to an integer.
  EXPECT_EQ(+panel.TimePanel()->gUnixInterval().time_from, kT0);
  EXPECT_EQ(panel.gExportType(), ET_CSV_CHANNEL);
  EXPECT_EQ(panel.gTimeFormatCsv(), DATE_TIME);
  // Channel 2 off: a click in its cell.
  TMulti_select_grid& grid = panel.SelectChannels()->Grid();
  // Item 1 is channel 2. A click two pixels inside its corner toggles it off, which also clears
  // the all-box.
  const CanvasRect cell = grid.CellRect(1);
  grid.ClickAt(cell.Left + 2, cell.Top + 2);
  EXPECT_FALSE(panel.SelectChannels()->AllBox().gValue());
  ASSERT_EQ(panel.SelectedChannels().channels_count, 2);

  // Run starts the export on a worker. While it runs, the progress panel is shown and the time
  // panel and Run are disabled. ServeUntilEnd drains the queue until ExportRunning is false.
  panel.ControlPanel()->btnRun().click();
  EXPECT_TRUE(panel.ExportRunning());
  EXPECT_TRUE(panel.ProgressPanel()->isVisibleTo(&panel));
  EXPECT_FALSE(panel.TimePanel()->isEnabled());
  EXPECT_FALSE(panel.ControlPanel()->btnRun().isEnabled());
  ASSERT_TRUE(ServeUntilEnd(panel));

  EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
  // After a successful end the close button gets its exit caption and Run stays disabled, so a
  // finished panel is not started again.
  EXPECT_EQ(panel.ControlPanel()->btnClose().text(), QStringLiteral("Выход"));
  EXPECT_FALSE(panel.ControlPanel()->btnRun().isEnabled());
  EXPECT_FALSE(panel.ProgressPanel()->isVisibleTo(&panel));
  // Two files, one for each chosen channel. The panel's output under Root must match them name for
  // name and byte for byte.
  const auto expected = Tree(Path("expected"));
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(Tree(Root()), expected);
}

TEST_F(ExportPanels, JournalConversionWritesWhatTheEngineWrites) {
  WriteJournal("j_1.rjd", Events());
  {
    // The journal reference run sets only the time format, since a journal has no channel choice.
    TDB_Journal_exp e(Path("j_1.rjd"));
    e.SetOutputRoot(Path("expected"));
    RunSettings s;
    s.format = DATE_TIME;
    ASSERT_EQ(RunExport(e, s).err, 0);
  }
  Answer(Path("j_1.rjd"));
  TJournal_exp_panel panel(nullptr);
  EXPECT_TRUE(asked_filter_.contains("*.rjd") && asked_filter_.contains("*.RJD"));
  ASSERT_FALSE(panel.onError_flag());
  EXPECT_EQ(panel.gExportType(), ET_CSV_JOURNAL);
  // The journal dialog places its panels at fixed heights; the CSV style panel is checked to fit
  // between the time format panel and the buttons at 250.
  EXPECT_EQ(panel.TypePanel()->y(), 150);
  EXPECT_EQ(panel.ControlPanel()->y(), 250);
  panel.ControlPanel()->btnRun().click();
  ASSERT_TRUE(ServeUntilEnd(panel));
  EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
  const auto expected = Tree(Path("expected"));
  // A journal export writes a single file.
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(Tree(Root()), expected);
}

// The CSV style is picked with the mouse, gives the spreadsheet form (byte order mark,
// decimal comma, four-digit years) and is the choice of the next dialog, also of the journal
// dialog, where it stands below the date/time layout and above the buttons.
TEST_F(ExportPanels, CsvStyleChosenWithTheMouseIsUsedAndRemembered) {
  WriteArchive("a.rad", Channels(2));
  Answer(Path("a.rad"));
  {
    TArch_exp_panel panel(nullptr);
    ASSERT_FALSE(panel.onError_flag());
    // Before any choice is made the style is kPlain, and its panel must not overlap the time
    // format panel or reach below the top of the buttons.
    TSelectTextPanel* style = panel.CsvStylePanel();
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->isVisibleTo(&panel));
    EXPECT_EQ(panel.gCsvStyle(), TCsvStyle::kPlain);
    EXPECT_FALSE(style->geometry().intersects(panel.TimeFormatPanel()->geometry()));
    EXPECT_LE(style->geometry().bottom(), panel.ControlPanel()->y());
    // The screenshot is saved only when that environment variable names a folder, so normal runs
    // write nothing extra.
    if (const char* dir = std::getenv("KORVALIS_SHOT_DIR"))
      widget_test::Render(panel).save(QString::fromUtf8(dir) + "/archive_export.png");
    Click(*style);
    TFocus_select_panel* list = style->List();
    ASSERT_NE(list, nullptr);
    // With the delay at 0, the choice from the list is delivered by the single RunEventLoopOnce
    // below, with no longer wait needed.
    list->SetDeliveryDelay(0);
    // The point three quarters down the list lands on entry 1, which maps to kSpreadsheetRu, as
    // the next checks confirm.
    Click(list->Grid(), QPoint(10, list->Grid().height() * 3 / 4));
    widget_test::RunEventLoopOnce();
    EXPECT_EQ(panel.gCsvStyle(), TCsvStyle::kSpreadsheetRu);
    EXPECT_EQ(style->gIndex(), 1);
    panel.ControlPanel()->btnRun().click();
    ASSERT_TRUE(ServeUntilEnd(panel));
    EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
  }
  const auto files = Tree(Root());
  ASSERT_EQ(files.size(), 2u);
  // rfind with position 0 only looks at the start, so it is a prefix test for the byte order mark.
  // ".2021;" shows a four-digit year followed by the separator, and ",2\r\n" shows a decimal comma
  // at a CRLF line end.
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << name;
    EXPECT_NE(bytes.find(".2021;"), std::string::npos) << name;
    EXPECT_NE(bytes.find(",2\r\n"), std::string::npos) << name;
  }
  WriteJournal("j_1.rjd", Events());
  Answer(Path("j_1.rjd"));
  // A journal dialog built after the archive dialog is gone still gets kSpreadsheetRu, so the
  // choice is kept beyond the panel that made it.
  TJournal_exp_panel journal(nullptr);
  ASSERT_FALSE(journal.onError_flag());
  EXPECT_EQ(journal.gCsvStyle(), TCsvStyle::kSpreadsheetRu);
  EXPECT_EQ(journal.CsvStylePanel()->gIndex(), 1);
  // The style panel sits exactly 40 pixels below the time format panel.
  EXPECT_EQ(journal.CsvStylePanel()->y(), journal.TimeFormatPanel()->y() + 40);
  EXPECT_LE(journal.CsvStylePanel()->geometry().bottom(), journal.ControlPanel()->y());
  if (const char* dir = std::getenv("KORVALIS_SHOT_DIR"))
    widget_test::Render(journal).save(QString::fromUtf8(dir) + "/journal_export.png");
}

// A cancelled file dialog and files the engine cannot open leave only the caption and the
// buttons, apply disabled.
TEST_F(ExportPanels, NoFileOrUnreadableFileLeavesOnlyTheButtons) {
  // 3000 bytes of 'x' with the archive extension: the name passes the filter but the engine cannot
  // open the content.
  testing_support::WriteFile(Path("junk.rad"), std::string(3000, 'x'));
  WriteJournal("j.rjd", Events());  // a journal is no archive
  for (const std::string& answer :
       {std::string(), Path("junk.rad"), Path("j.rjd"), Path("missing.rad")}) {
    SCOPED_TRACE(answer);
    Answer(answer);
    TArch_exp_panel panel(nullptr);
    EXPECT_TRUE(panel.onError_flag());
    EXPECT_EQ(panel.TimePanel(), nullptr);
    EXPECT_EQ(panel.SelectChannels(), nullptr);
    EXPECT_FALSE(panel.ControlPanel()->btnRun().isEnabled());
    EXPECT_TRUE(panel.StatusIsError());
    EXPECT_EQ(panel.StatusText(), answer.empty() ? QStringLiteral("Файл не выбран")
                                                 : QStringLiteral("Не удалось открыть файл: ") +
                                                       QString::fromStdString(answer));
    // Close still works on a panel that failed to load, and it calls onCloseExp exactly once.
    int closed = 0;
    panel.onCloseExp = [&](TBase_export_panel*) { ++closed; };
    panel.ControlPanel()->btnClose().click();
    EXPECT_EQ(closed, 1);
  }
}

TEST_F(ExportPanels, ConversionWithNoChannelIsRefused) {
  WriteArchive("a.rad", Channels(2));
  Answer(Path("a.rad"));
  TArch_exp_panel panel(nullptr);
  // The box is forced on first, so the toggling click below is known to turn every channel off.
  panel.SelectChannels()->AllBox().set_gValue(true);
  // A click on "Все" turns every channel off.
  Click(panel.SelectChannels()->AllBox());
  EXPECT_FALSE(panel.SelectChannels()->AllBox().gValue());
  EXPECT_EQ(panel.SelectedChannels().channels_count, 0);
  // With zero channels, Run is refused at once: no export starts, the error is shown, Run stays
  // enabled for a second try, and nothing is written.
  panel.ControlPanel()->btnRun().click();
  EXPECT_FALSE(panel.ExportRunning());
  EXPECT_TRUE(panel.StatusIsError());
  EXPECT_EQ(panel.StatusText(), QStringLiteral("Не выбран ни один канал"));
  EXPECT_TRUE(panel.ControlPanel()->btnRun().isEnabled());
  EXPECT_TRUE(Tree(Root()).empty());
}

TEST_F(ExportPanels, ExportFailureIsShownWithItsReason) {
  WriteArchive("a.rad", Channels(1));
  // A file where the output folder must go.
  testing_support::WriteFile(Root(), "not a folder");
  Answer(Path("a.rad"));
  TArch_exp_panel panel(nullptr);
  panel.ControlPanel()->btnRun().click();
  ASSERT_TRUE(ServeUntilEnd(panel));
  EXPECT_TRUE(panel.StatusIsError());
  EXPECT_TRUE(panel.StatusText().startsWith(QStringLiteral("Ошибка экспорта: ")))
      << panel.StatusText().toStdString();
  EXPECT_TRUE(panel.StatusText().contains(QString::fromStdString(Root())));
}

TEST_F(ExportPanels, GroupSubTypeRunsAGroupExport) {
  WriteArchive("a.rad", Channels(2));
  Answer(Path("a.rad"));
  TArch_exp_panel panel(nullptr);
  EXPECT_TRUE(panel.SubTypePanel()->isVisibleTo(&panel));
  // Button 1 of the sub-type panel selects the group export. The last check confirms that the
  // engine object got ET_CSV_GROUP too, not only the panel.
  Click(panel.SubTypePanel()->Button(1));
  EXPECT_EQ(panel.gExportType(), ET_CSV_GROUP);
  panel.ControlPanel()->btnRun().click();
  ASSERT_TRUE(ServeUntilEnd(panel));
  EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
  EXPECT_EQ(panel.FDB_Arch()->gExportType(), ET_CSV_GROUP);
}

// Closing during an export stops it and waits for the worker; the panel may then be freed at
// once, and what the worker queued for it afterwards does nothing.
TEST_F(ExportPanels, ClosingDuringExportStopsItBeforeThePanelGoes) {
  std::string error;
  // The generated archive is big enough that the export is still running when Close is clicked.
  ASSERT_TRUE(fixture::GenerateArchive(Path("big.rad"), 3'000'000, 8, kT0, {}, nullptr, &error))
      << error;
  // Two rounds: with a 5000 ms wait the close stops the worker within the wait; with 0 the panel
  // is freed without waiting. In both rounds, EnginesInHandOver must fall to 0 while the queue is
  // served.
  for (int wait_ms : {5000, 0}) {
    SCOPED_TRACE(wait_ms);
    // CloseWaitMs is a static setting shared by all panels, so it is set back to 5000 after the
    // loop.
    TBase_export_panel::CloseWaitMs() = wait_ms;
    Answer(Path("big.rad"));
    auto* panel = new TArch_exp_panel(nullptr);
    // The handler deletes the panel, so after the close click below the pointer is dangling and
    // the test never uses it again.
    panel->onCloseExp = [](TBase_export_panel* p) { delete p; };
    panel->ControlPanel()->btnRun().click();
    ASSERT_TRUE(panel->ExportRunning());
    panel->ControlPanel()->btnClose().click();  // frees the panel
    // A worker that ended within the wait has queued its end for the freed panel.
    if (wait_ms > 0) {
      // A pending entry proves the worker's end was queued. The Drain calls below run it after the
      // panel is freed, and it must do nothing.
      EXPECT_GT(platform::UiQueue::Instance().Pending(), 0u);
    }
    ASSERT_TRUE(PanelTest::ServeUntil([] { return TBase_export_panel::EnginesInHandOver() == 0; }));
    platform::UiQueue::Instance().Drain();
  }
  TBase_export_panel::CloseWaitMs() = 5000;
}

TEST_F(ExportPanels, ChannelGridRowsClicksAndAllBox) {
  WriteArchive("a.rad", Channels(10));
  Answer(Path("a.rad"));
  TArch_exp_panel panel(nullptr);
  TMulti_select_panel& list = *panel.SelectChannels();
  TMulti_select_grid& grid = list.Grid();
  ASSERT_EQ(grid.ItemCount(), 10);
  // Items 0 to 6 fill the first row, and item 7 begins the second row at the left edge.
  EXPECT_EQ(grid.CellRect(6).Top, 0);
  EXPECT_GT(grid.CellRect(7).Top, 0);  // the eighth item starts the second row
  EXPECT_EQ(grid.CellRect(7).Left, 0);
  const QImage before = widget_test::Render(grid);
  const CanvasRect c3 = grid.CellRect(3);
  // The cell colour comes from rendering the grid: gCellColorOn before the click, gCellColorOff
  // after it.
  EXPECT_EQ(widget_test::PixelAt(before, c3.Left + 1, c3.Top + 1), grid.gCellColorOn);
  grid.ClickAt(c3.Left + 1, c3.Top + 1);
  const QImage after = widget_test::Render(grid);
  EXPECT_EQ(widget_test::PixelAt(after, c3.Left + 1, c3.Top + 1), grid.gCellColorOff);
  EXPECT_EQ(panel.SelectedChannels().channels_count, 9);
  EXPECT_EQ(grid.ItemAt(c3.Left + 1, c3.Top + 1), 3);
  // A click past the last item changes nothing.
  const CanvasRect past = grid.CellRect(12);
  grid.ClickAt(past.Left + 1, past.Top + 1);
  EXPECT_EQ(panel.SelectedChannels().channels_count, 9);
  // Turning item 3 back on makes all ten channels chosen, and the all-box is set again.
  grid.ClickAt(c3.Left + 1, c3.Top + 1);
  EXPECT_TRUE(list.AllBox().gValue());
  EXPECT_EQ(panel.SelectedChannels().channels_count, 10);
}

// A file whose channels are 3, 7 and 12: each item carries the file's number and name, and the
// item clicked off is the channel left out of the export.
TEST_F(ExportPanels, ChannelItemsCarryTheFilesNumbersAndNames) {
  fixture::ArchiveContent content;
  // The channel numbers have gaps, one name contains ';', and one name is empty.
  const std::pair<int, std::string> channels[] = {{3, "Давление"}, {7, "Темп;1"}, {12, ""}};
  for (const auto& [ch, name] : channels) {
    content.revisions.push_back(Rev(ch, 1, name, "u", 0, 100, 1));
    content.segments.push_back(Seg(ch, 1, kT0, kT0 + 4, 1000, {10, 11, 12}));
  }
  WriteArchive("a.rad", content);
  Answer(Path("a.rad"));
  TArch_exp_panel panel(nullptr);
  ASSERT_FALSE(panel.onError_flag());
  TMulti_select_grid& grid = panel.SelectChannels()->Grid();
  ASSERT_EQ(grid.ItemCount(), 3);
  // Each label is the file's channel number, a colon and the name. The ';' is shown as ',', and
  // the empty name gets a default label that carries the number.
  EXPECT_EQ(grid.ItemText(0), QStringLiteral("3: Давление"));
  EXPECT_EQ(grid.ItemText(1), QStringLiteral("7: Темп,1"));
  EXPECT_EQ(grid.ItemText(2), QStringLiteral("12: Канал 12"));
  // Each label is drawn inside its cell: a long one is cut at its end, never at the number.
  const QImage painted = widget_test::Render(grid);
  for (int i = 0; i < 3; ++i) {
    const CanvasRect c = grid.CellRect(i);
    // InkBox bounds the pixels in the cell that differ from the on colour. The text must start
    // right of the cell's left edge and end before its right edge minus one.
    const QRect ink = widget_test::InkBox(painted, grid.gCellColorOn,
                                          QRect(c.Left, c.Top, c.Width(), c.Height()));
    ASSERT_FALSE(ink.isNull()) << i;
    EXPECT_GT(ink.left(), c.Left) << i;
    EXPECT_LT(ink.right(), c.Right - 1) << i;
  }
  const CanvasRect cell = grid.CellRect(1);
  widget_test::Click(grid, QPoint(cell.Left + 2, cell.Top + 2));
  // Item 1 was channel 7, so the ids left are the file's numbers 3 and 12, not the positions 0 and
  // 2.
  const Texp_channels& chosen = panel.SelectedChannels();
  ASSERT_EQ(chosen.channels_count, 2);
  EXPECT_EQ(chosen.ch_id[0], 3);
  EXPECT_EQ(chosen.ch_id[1], 12);
}

TEST_F(ExportPanels, CalendarSetsTheChosenEndAndCloses) {
  fixture::ArchiveContent content = Channels(1);
  // The segment now closes five days (5 × 86400 s) after kT0, and the time panel is checked to be
  // in rDays mode.
  content.segments[0].close_sec = kT0 + 5 * 86400;
  WriteArchive("a.rad", content);
  Answer(Path("a.rad"));
  TArch_exp_panel panel(nullptr);
  TTime_interval_panel& time = *panel.TimePanel();
  ASSERT_EQ(time.DateMode(), rDays);
  time.DateTo().click();
  TCalendar_panel* cal = panel.CalendarPanel();
  ASSERT_NE(cal, nullptr);
  // GetCalendarSettings(1) gives the position used for the end field, and the calendar must open
  // exactly there.
  const TCalendar_sett where = time.GetCalendarSettings(1);
  EXPECT_EQ(cal->pos(), QPoint(where.Left, where.Top));
  cal->onSelectDate(cal, DateTimeOfSeconds(kT0 + 2 * 86400));
  // The end date becomes the start of the chosen day: (kT0 + 2·86400) − (kT0 mod 86400) drops
  // kT0's seconds within the day.
  EXPECT_EQ(time.DateTo().Date_value(), DateTimeOfSeconds(kT0 + 2 * 86400 - (kT0 % 86400)));
  widget_test::RunEventLoopOnce();
  // The calendar closes on the next turn of the event loop, and only the end is marked as changed
  // by the user.
  EXPECT_EQ(panel.CalendarPanel(), nullptr);
  const TUser_Time_Interval user = time.GetUser_Time_Range();
  EXPECT_TRUE(user.change_to);
  EXPECT_FALSE(user.change_from);
}

TEST(ExportPanelHelpers, FilterAndExtensionMatchEitherCase) {
  EXPECT_EQ(ExportFileFilter("A", ".rad"), QStringLiteral("A (*.rad *.RAD)"));
  const struct {
    const char* path;
    bool match;
  } cases[] = {{"x.rad", true}, {"X.RAD", true}, {"x.Rad", true}, {"x.rjd", false}, {"rad", false}};
  for (const auto& c : cases) EXPECT_EQ(HasExtension(c.path, ".rad"), c.match) << c.path;
}

TEST(ExportPanelHelpers, CheckBoxDrawsAFrameWhenSetAndTogglesOnClick) {
  TCheck_panel box(nullptr);
  box.gColor = ThemeColors[7];
  box.set_gSize(32);
  int changes = 0;
  box.onChange = [&](TCheck_panel*) { ++changes; };
  QImage img = widget_test::Render(box);
  // Before the click, (16,16) and (9,16) both show the fill colour. After the click, (9,16)
  // becomes the black frame, the centre keeps the fill, and column 0 is the black border.
  EXPECT_EQ(widget_test::PixelAt(img, 16, 16), ThemeColors[7]);
  EXPECT_EQ(widget_test::PixelAt(img, 9, 16), ThemeColors[7]);
  Click(box, QPoint(3, 3));
  EXPECT_TRUE(box.gValue());
  EXPECT_EQ(changes, 1);
  img = widget_test::Render(box);
  EXPECT_EQ(widget_test::PixelAt(img, 9, 16), platform::gui::kBlack);  // the frame
  EXPECT_EQ(widget_test::PixelAt(img, 16, 16), ThemeColors[7]);        // its inside
  EXPECT_EQ(widget_test::PixelAt(img, 0, 16), platform::gui::kBlack);  // the border
}

TEST(ExportPanelHelpers, AboutPanelLinesFitItsWidth) {
  TAboutPanel about(nullptr);
  const QImage img = widget_test::Render(about);
  // The text colour's bounding box must start at x ≥ 5 and stay inside the width and height minus
  // one, so no line is clipped.
  const QRect ink = widget_test::InkBox(img, ThemeColors[0]);
  ASSERT_FALSE(ink.isNull());
  EXPECT_LT(ink.right(), about.width() - 1);
  EXPECT_LT(ink.bottom(), about.height() - 1);
  EXPECT_GE(ink.left(), 5);
}

}  // namespace
