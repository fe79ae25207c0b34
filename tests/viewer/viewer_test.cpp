// The archive viewer against fixture archives: opening, table values, chart drawing, navigation,
// printing to pages and PDF, and the command line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>

#include "TempHome.h"
#include "archive_db/fixture/archive_fixture.h"
#include "export/csv_style_choice.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "viewer/BaseArchPanel.h"
#include "viewer/ViewerEntry.h"

using namespace viewer;
using widget_test::Click;
using widget_test::PixelAt;
using widget_test::Render;
using widget_test::Resize;

namespace {

constexpr int32_t kStart = 1'772'352'000;  // 2026-03-01 08:00:00

// Three channels at 1 s: channel 1 = i (0.0 .. ), channel 2 = 50.0 - i/10, channel 3 ends after
// 100 s. A pause of 60 s follows the first 200 s; then 200 s more.
fixture::ArchiveContent SmallArchive() {
  fixture::ArchiveContent a;
  a.revisions = {{1, 1, 0, "Давление", "МПа", 0, 400, 0, 1},
                 {2, 1, 0, "Темп", "°C", 0, 100, 0, 1},
                 {3, 1, 0, "Уровень", "м", 0, 100, 0, 1}};
  auto seg = [](int ch, int32_t from, int n, auto f) {
    fixture::Segment s;
    s.chan_id = ch;
    s.create_sec = from;
    s.close_sec = from + n;
    s.period_ms = 1000;
    for (int i = 0; i < n; ++i) s.samples.push_back(f(from - kStart + i));
    return s;
  };
  auto v1 = [](int i) { return i * 10; };       // i.0
  auto v2 = [](int i) { return 500 - i; };      // 50.0 - i/10
  auto v3 = [](int i) { return 300 + i % 50; };
  a.segments = {seg(1, kStart, 200, v1), seg(2, kStart, 200, v2), seg(3, kStart, 100, v3),
                seg(1, kStart + 260, 200, v1), seg(2, kStart + 260, 200, v2)};
  return a;
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = home_.file("small.rad");
    ASSERT_TRUE(fixture::WriteArchive(path_, SmallArchive(), {}));
  }
  // A frame with the file open and channels 1..3 shown.
  std::unique_ptr<TBaseArchPanel> OpenFrame(int w = 1200, int h = 700) {
    auto f = std::make_unique<TBaseArchPanel>(nullptr);
    f->onMessage = [this](const QString& m) { messages_.push_back(m); };
    Resize(*f, w, h);
    EXPECT_TRUE(f->OpenFile(QString::fromStdString(path_)));
    EXPECT_TRUE(f->ChooseChannels({1, 2, 3}));
    EXPECT_TRUE(f->RunQuery());
    return f;
  }
  // A frame over a file of one channel with `rows` samples a second apart, channel 1 chosen.
  std::unique_ptr<TBaseArchPanel> OpenLongFrame(int rows) {
    fixture::ArchiveContent a = SmallArchive();
    a.segments.resize(1);
    a.segments[0].samples.assign(static_cast<std::size_t>(rows), 100);
    a.segments[0].close_sec = kStart + rows;
    EXPECT_TRUE(fixture::WriteArchive(path_, a, {}));
    auto f = std::make_unique<TBaseArchPanel>(nullptr);
    Resize(*f, 1200, 700);
    EXPECT_TRUE(f->OpenFile(QString::fromStdString(path_)));
    EXPECT_TRUE(f->ChooseChannels({1}));
    return f;
  }
  // Row of the table that shows cache row `row`.
  static int GridRowOf(TArchDataGrid& g, int row) {
    for (int r = 1; r < static_cast<int>(g.Rows.size()); ++r)
      if (g.Rows[r].kind == gr_DATA && g.Rows[r].cache_row == row) return r;
    return -1;
  }
  // Prints the whole file onto pages (scale 0: the print panel's own) until the last page;
  // the rows printed, or -1 when a page holds none or the pages do not end.
  static int PrintWholeFileRows(TBaseArchPanel& f, int scale, int& pages) {
    pages = 0;
    if (!f.PrintWholeFile()) return -1;
    TPrintDlgPanel& p = f.Print();
    if (scale > 0) p.ModelSett().scale = scale;
    if (!p.onQueryNew()) return -1;
    TPrintSource src = p.Source();
    QImage img(701, 496, QImage::Format_RGB32);
    QPainter painter(&img);
    SetLogicalPage(painter, 701, 496);
    Canvas c(&painter);
    int row = 0, rows = 0;
    do {
      const TPageResult r = DrawTrendPage(c, p.Context(), src, row);
      if (r.rows <= 0) rows = -1;
      rows += r.rows;
      row = r.next_row;
      ++pages;
    } while (rows >= 0 && row >= 0 && pages < 100);
    c.Detach();
    return row >= 0 ? -1 : rows;
  }
  testing_support::TempHome home_;
  std::string path_;
  std::vector<QString> messages_;
};

}  // namespace

TEST_F(ViewerTest, TableShowsValuesAndDashesWhereAChannelEnded) {
  auto f = OpenFrame();
  TDB_View& db = *f->DB();
  const Tarch_union_cash& c = db.ViewCash();
  ASSERT_GT(c.rec_count, 300);
  TArchDataGrid& g = f->Grid().Grid();
  ASSERT_EQ(g.gChanCount(), 3);
  EXPECT_EQ(g.Cells[0][2], QStringLiteral("Давление;МПа"));
  // Walk the cursor over several rows and compare the table with the values written.
  for (int row : {0, 5, 99, 100, 150, 199, 200, 350}) {
    db.SetCursorId(row);
    f->Grid().UpdateGridDataFromCash();
    const int gr = GridRowOf(g, row);
    ASSERT_GT(gr, 0) << row;
    const int sec = c.ch_time[row].sec_t - kStart;
    EXPECT_EQ(g.Cells[gr][2].toDouble(), sec * 1.0) << row;
    EXPECT_DOUBLE_EQ(g.Cells[gr][3].toDouble(), (500 - sec) / 10.0) << row;
    if (sec >= 100)
      EXPECT_EQ(g.Cells[gr][4], QStringLiteral("----")) << "channel 3 ended; row " << row;
    else
      EXPECT_DOUBLE_EQ(g.Cells[gr][4].toDouble(), (300 + sec % 50) / 10.0) << row;
    for (const auto& cells : g.Cells)
      for (const QString& s : cells) EXPECT_FALSE(s.contains(QStringLiteral("9999999"))) << s.toStdString();
  }
  // The pause shows as one pause row between the rows it separates.
  db.SetCursorId(200);
  f->Grid().UpdateGridDataFromCash();
  const int gr = GridRowOf(g, 200);
  EXPECT_EQ(g.Rows[gr - 1].kind, gr_PAUSE);
  EXPECT_EQ(g.Rows[gr - 2].cache_row, 199);
}

TEST_F(ViewerTest, ChartLeavesOutAChannelWithoutValuesAndDrawsPauseBands) {
  auto f = OpenFrame(1300, 700);
  TDB_View& db = *f->DB();
  f->LineColors().map[0].visible = false;
  f->LineColors().map[1].visible = false;
  f->LineColors().map[2] = {0x00FF00, 1, true};  // channel 3 alone, pure green
  db.SetCursorId(180);
  f->Chart().set_gCursorPos(50);
  QImage img = widget_test::Render(f->Chart());
  const TChartWalk& w = f->Chart().LastWalk();
  ASSERT_EQ(w.cursor_row, 180);
  const CanvasRect r = f->Chart().ChartRect();
  // Rows 100 .. 180 (channel 3 ended): no green pixel there, least of all along the bottom edge.
  int x100 = -1;
  for (const TWalkPoint& p : w.left)
    if (p.row == 100) x100 = p.x;
  ASSERT_GT(x100, r.Left);
  for (int x = x100 + 2; x < w.cursor_x - 3; ++x)
    for (int y = r.Top; y < r.Bottom; ++y) ASSERT_NE(PixelAt(img, x, y), 0x00FF00u) << x << "," << y;
  // Left of row 99 the line is drawn.
  bool green = false;
  for (int x = r.Left + 1; x < x100 - 1 && !green; ++x)
    for (int y = r.Top; y < r.Bottom && !green; ++y) green = PixelAt(img, x, y) == 0x00FF00u;
  EXPECT_TRUE(green);
  // Pause band right of the cursor (rows 199 | 200), 25 px wide, in the band colour.
  int xa = -1, xb = -1;
  for (const TWalkPoint& p : w.right) {
    if (p.row == 199) xa = p.x;
    if (p.row == 200) xb = p.x;
  }
  ASSERT_EQ(xb - xa, kPauseWidth);
  EXPECT_EQ(PixelAt(img, xa + 3, r.Top + 3), TChartPanel::kPauseColor);
}

TEST_F(ViewerTest, ClickPicksTheRowUnderTheMouseAfterPauses) {
  auto f = OpenFrame(1300, 700);
  f->DB()->SetCursorId(300);
  f->Chart().set_gCursorPos(80);
  f->Chart().set_gStep_x(3);
  Render(f->Chart());
  const TChartWalk w = f->Chart().LastWalk();
  ASSERT_GT(w.left.size(), 150u);  // the walk crosses the pause
  const TWalkPoint target = w.left[w.left.size() - 20];
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(target.x, 100), QPointF(target.x, 100), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(target.x, 100), QPointF(target.x, 100), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&f->Chart(), &press);
  QApplication::sendEvent(&f->Chart(), &release);
  EXPECT_EQ(f->DB()->ViewCash().cursor_id, target.row);
  // The table follows the chart.
  EXPECT_EQ(f->Grid().Grid().Rows[f->Grid().Grid().gCursorRowId].cache_row, target.row);
  // A click left of the area does nothing.
  QMouseEvent r2(QEvent::MouseButtonRelease, QPointF(3, 100), QPointF(3, 100), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(&f->Chart(), &r2);
  EXPECT_EQ(f->DB()->ViewCash().cursor_id, target.row);
}

TEST_F(ViewerTest, NavigationKeysAndRebuilds) {
  auto f = OpenFrame();
  TDB_View& db = *f->DB();
  f->ToFinish();
  EXPECT_EQ(db.GetgCurTime().sec_t, db.LastSampleMs() / 1000);
  f->ToStart();
  EXPECT_EQ(db.GetgCurTime().sec_t, kStart);
  EXPECT_EQ(db.ViewCash().cursor_id, 0);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(f.get(), &right);
  EXPECT_EQ(db.ViewCash().cursor_id, 1);
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(f.get(), &end);
  EXPECT_EQ(db.GetgCurTime().sec_t, db.LastSampleMs() / 1000);
  // A chart whose cursor sits on the last row asks for a rebuild around it once, then hatches.
  Render(f->Chart());
  EXPECT_TRUE(f->Chart().LastWalk().right_used_up);
  Render(f->Chart());
  EXPECT_EQ(db.GetgCurTime().sec_t, db.LastSampleMs() / 1000);
  // Big shift back: half the rows drawn left.
  const int left = f->Chart().gLeftRecCount();
  const int before = db.ViewCash().cursor_id;
  f->Mid().Press(TMidPanel::btnShiftLMain);
  EXPECT_EQ(db.ViewCash().cursor_id, before - static_cast<int>(std::nearbyint(left * 0.5)));
}

TEST_F(ViewerTest, FilesThatCannotBeOpenedAreReportedNotShown) {
  const std::string journal = home_.file("journal.rad");
  ASSERT_TRUE(fixture::GenerateJournal(journal, 20, kStart, {}));
  const std::string garbage = home_.file("garbage.RAD");
  testing_support::WriteFile(garbage, std::string(5000, 'x'));
  for (const std::string& p : {journal, garbage, home_.file("missing.rad")}) {
    TBaseArchPanel f(nullptr);
    std::vector<QString> msgs;
    f.onMessage = [&](const QString& m) { msgs.push_back(m); };
    EXPECT_FALSE(f.OpenFile(QString::fromStdString(p))) << p;
    ASSERT_EQ(msgs.size(), 1u) << p;
    EXPECT_TRUE(msgs[0].startsWith(QStringLiteral("Не удалось открыть файл архива"))) << msgs[0].toStdString();
    EXPECT_FALSE(f.DBConnectionOn());
    EXPECT_EQ(f.Side().Chooser(), nullptr);
    EXPECT_FALSE(f.RunQuery());
  }
  // The journal is left as it was stored.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(journal)));
}

TEST_F(ViewerTest, FileFilterTakesBothSpellings) {
  const QString filter = TSidePanel::FileFilter();
  EXPECT_TRUE(filter.contains(QStringLiteral("*.rad")));
  EXPECT_TRUE(filter.contains(QStringLiteral("*.RAD")));
  TSidePanel::StoreLastFolder(QString::fromStdString(path_));
  EXPECT_EQ(QDir(TSidePanel::LastFolder()).canonicalPath(), QDir(QString::fromStdString(home_.path())).canonicalPath());
}

TEST(ViewerGrid, EmptyCacheSaysNoDataAndNarrowTablesKeepAColumn) {
  TRevision_data rev{};
  rev.channels_count = 2;
  TLineMap lines;
  Texec_task task;
  Tarch_union_cash empty;
  empty.Reset(10);
  TmyGridPanel g(nullptr);
  g.SetCashPtr(&empty, &rev, &lines, &task);
  for (int w : {120, 200, 260, 800}) {
    Resize(g, w, 300);
    g.SetPanelSettings(tf_SHORT, QStringLiteral("НАЗВАНИЕ КАН"), 2);
    g.set_gShowDataOn(true);
    g.UpdateGridDataFromCash();
    EXPECT_GE(g.Grid().gChanCount(), 1) << w;
    EXPECT_GE(g.gRowCount(), 1) << w;
    EXPECT_TRUE(g.Grid().Empty);
    for (const auto& cells : g.Grid().Cells)
      for (const QString& s : cells) EXPECT_FALSE(s.contains(QStringLiteral("01.01.70")));
  }
  Resize(g, 800, 20);  // lower than a row
  g.UpdateGridDataFromCash();
  EXPECT_GE(g.gRowCount(), 1);
}

TEST(ViewerFrame, BarKeepsItsShareAndTheTableItsRoom) {
  TBaseArchPanel f(nullptr);
  Resize(f, 1000, 600);
  EXPECT_EQ(f.Mid().y(), 280);
  Resize(f, 1000, 900);
  EXPECT_EQ(f.Mid().y(), 423);
  Resize(f, 1000, 250);  // restore to a small window
  EXPECT_GE(f.Grid().height(), 120 - 40);
  EXPECT_LE(f.Mid().y() + 40, 250);
  f.set_gShowSidePanel(false);
  EXPECT_EQ(f.Chart().x(), 0);
  EXPECT_EQ(f.Grid().width(), 1000);
  // Zoom buttons: disabled at the ends.
  for (int i = 0; i < 4; ++i) f.Mid().Press(TMidPanel::btnStepUp);
  EXPECT_FALSE(f.Mid().Button(TMidPanel::btnStepUp).gEnabled);
  EXPECT_EQ(f.Chart().gStep_x(), 5);
  for (int i = 0; i < 4; ++i) f.Mid().Press(TMidPanel::btnStepDown);
  EXPECT_FALSE(f.Mid().Button(TMidPanel::btnStepDown).gEnabled);
}

TEST(ViewerChooser, LimitOfEight) {
  Texp_channels in{};
  in.channels_count = 10;
  for (int i = 0; i < 10; ++i) in.ch_id[i] = static_cast<uint8_t>(i + 1);
  Texec_task out;
  QString items;
  for (int i = 1; i <= 10; ++i) items += QString::number(i) + QStringLiteral(": k;");
  TBuildGroupPanel p(nullptr, 8, items, &out, &in);
  for (int i = 0; i < 9; ++i) p.Toggle(i);
  EXPECT_EQ(p.gSelCount(), 8);
  EXPECT_EQ(p.State(8), 0);
  EXPECT_EQ(out.channels_count, 8);
  p.Toggle(0);
  EXPECT_EQ(out.ch_index[0], 2);
}

TEST_F(ViewerTest, PrintedPageHoldsItsSizesAtAnyResolution) {
  auto f = OpenFrame();
  ASSERT_TRUE(f->PrintWholeFile());
  TPrintDlgPanel& p = f->Print();
  // The same page drawn at two device sizes: the header text covers the same share of the page.
  auto header_box = [&](int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    SetLogicalPage(painter, w, h);
    Canvas c(&painter);
    EXPECT_TRUE(p.onQueryNew());
    TPrintSource src = p.Source();
    DrawTrendPage(c, p.Context(), src, 0);
    c.Detach();
    painter.end();
    const QRect band(w * 120 / kPageWidth, h * 110 / kPageHeight, w * 6400 / kPageWidth, h * 130 / kPageHeight);
    return widget_test::InkBox(img, platform::gui::kWhite, band);
  };
  const QRect small = header_box(1403, 992);
  const QRect big = header_box(2806, 1984);
  ASSERT_FALSE(small.isNull());
  EXPECT_NEAR(big.width(), 2 * small.width(), 8);
  EXPECT_NEAR(big.height(), 2 * small.height(), 6);
  EXPECT_GT(small.height(), 6);  // readable, not a hairline
}

TEST_F(ViewerTest, EveryPageHoldsARowAndPrintAllEnds) {
  auto f = OpenFrame();
  int pages = 0;
  EXPECT_EQ(PrintWholeFileRows(*f, 10, pages), 400);  // 10 px per row: a few hundred a page
  EXPECT_EQ(pages, (400 + RowsPerPage(kPageWidth, 10, lg_None) - 1) / RowsPerPage(kPageWidth, 10, lg_None));
}

TEST_F(ViewerTest, LegendPageAndPdfThatRenders) {
  auto f = OpenFrame();
  ASSERT_TRUE(f->PrintWholeFile());
  TPrintDlgPanel& p = f->Print();
  p.ModelSett().legent = lg_Page;
  const QString pdf = QString::fromStdString(home_.file("out.pdf"));
  ASSERT_TRUE(p.onQueryNew());
  TPrintSource src = p.Source();
  const TPrintJobResult r = PrintToPdf(pdf, p.Context(), src, true);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.pages, 1);
  ASSERT_GT(QFileInfo(pdf).size(), 1000);
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm not installed";
  QProcess proc;
  proc.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), pdf,
                        QString::fromStdString(home_.file("pg"))});
  ASSERT_TRUE(proc.waitForFinished(60000));
  ASSERT_EQ(proc.exitCode(), 0);
  QImage page1(QString::fromStdString(home_.file("pg-1.png")));
  QImage page2(QString::fromStdString(home_.file("pg-2.png")));
  ASSERT_FALSE(page1.isNull());
  ASSERT_FALSE(page2.isNull());  // the legend page
  EXPECT_GT(page1.width(), page1.height());  // landscape
  EXPECT_FALSE(widget_test::InkBox(page2, platform::gui::kWhite).isNull());
}

TEST_F(ViewerTest, CommandLinePdf) {
  const std::string out = home_.file("cli.pdf");
  EXPECT_EQ(RunPdfCommand({"--pdf", out, path_, "--channels", "1,3", "--from", "2026-03-01 08:01:00"}), 0);
  EXPECT_GT(QFileInfo(QString::fromStdString(out)).size(), 1000);
  const std::string journal = home_.file("j.rad");
  ASSERT_TRUE(fixture::GenerateJournal(journal, 5, kStart, {}));
  EXPECT_EQ(RunPdfCommand({"--pdf", home_.file("j.pdf"), journal}), 3);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(home_.file("j.pdf"))));
  EXPECT_EQ(RunPdfCommand({"--pdf", out}), 2);
  EXPECT_EQ(RunPdfCommand({"--pdf", out, path_, "--channels", "0,x"}), 2);
  EXPECT_EQ(RunPdfCommand({"--pdf", out, path_, "--from", "2030-01-01 00:00:00"}), 4);
}

// The same arguments as --pdf give CSV files of the range and channels, one per channel, in
// the style last chosen in the export dialog, and the same exit codes.
TEST_F(ViewerTest, CommandLineCsv) {
  namespace fs = std::filesystem;
  const std::string out = home_.file("csv");
  ASSERT_EQ(RunCsvCommand({"--csv", out, path_, "--channels", "3,1", "--from",
                           "2026-03-01 08:01:00", "--to", "2026-03-01 08:01:09"}),
            0);
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file())
      files[e.path().filename().string()] = testing_support::ReadFile(e.path().string());
  ASSERT_EQ(files.size(), 2u);
  for (const auto& [name, text] : files) {
    const bool first = name.find("_Channel1_") != std::string::npos;
    EXPECT_TRUE(first || name.find("_Channel3_") != std::string::npos) << name;
    EXPECT_NE(text.find(first ? "01.03.26;08:01:00;60\r\n" : "01.03.26;08:01:00;31\r\n"),
              std::string::npos)
        << name << "\n"
        << text;
    EXPECT_NE(text.find(first ? "01.03.26;08:01:09;69\r\n" : "01.03.26;08:01:09;31.9\r\n"),
              std::string::npos)
        << name;
    EXPECT_EQ(text.find("08:01:10"), std::string::npos) << name;
    EXPECT_EQ(text.find("08:00:59"), std::string::npos) << name;
  }
  // The spreadsheet style, once chosen in the dialog, is the command's too.
  ASSERT_TRUE(SaveCsvStyleChoice(TCsvStyle::kSpreadsheetRu));
  const std::string sheet = home_.file("sheet");
  ASSERT_EQ(
      RunCsvCommand({"--csv", sheet, path_, "--channels", "2", "--to", "2026-03-01 08:00:05"}), 0);
  for (const auto& e : fs::recursive_directory_iterator(sheet))
    if (e.is_regular_file())
      EXPECT_EQ(testing_support::ReadFile(e.path().string()).rfind("\xEF\xBB\xBF;;2:Темп", 0), 0u);

  const std::string journal = home_.file("j.rad");
  ASSERT_TRUE(fixture::GenerateJournal(journal, 5, kStart, {}));
  const std::string none = home_.file("none");
  EXPECT_EQ(RunCsvCommand({"--csv", none, journal}), 3);
  EXPECT_EQ(RunCsvCommand({"--csv", none, home_.file("missing.rad")}), 3);
  EXPECT_EQ(RunCsvCommand({"--csv", none}), 2);
  EXPECT_EQ(RunCsvCommand({"--csv", none, path_, "--channels", "0,x"}), 2);
  EXPECT_EQ(RunCsvCommand({"--csv", none, path_, "--to", "noon"}), 2);
  EXPECT_EQ(RunCsvCommand({"--csv", none, path_, "--from", "2030-01-01 00:00:00"}), 4);
  EXPECT_EQ(RunCsvCommand({"--csv", none, path_, "--channels", "7"}), 4);
  EXPECT_FALSE(fs::exists(none));
}

// Pictures of the viewer for a person to look at: KORVALIS_VIEWER_SHOTS=DIR writes them there
// (run with QT_SCALE_FACTOR=2 for the 200 % pictures).
TEST_F(ViewerTest, Screenshots) {
  const QByteArray dir = qgetenv("KORVALIS_VIEWER_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "KORVALIS_VIEWER_SHOTS not set";
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
  auto f = OpenFrame(1280, 760);
  f->DB()->SetCursorId(190);
  f->Chart().set_gCursorPos(60);
  f->show();
  widget_test::RunEventLoopOnce();
  EXPECT_TRUE(f->grab().save(QString::fromUtf8(dir) + QStringLiteral("/viewer-x") + scale + QStringLiteral(".png")));
  ASSERT_TRUE(f->PrintWholeFile());
  f->Print().ModelSett().legent = lg_Bottom;
  f->Print().ShowDataFromCash();
  widget_test::RunEventLoopOnce();
  EXPECT_TRUE(f->grab().save(QString::fromUtf8(dir) + QStringLiteral("/print-x") + scale + QStringLiteral(".png")));
}

TEST_F(ViewerTest, PrintAllAsksWithThePageCountAndWritesThePdfTheUserPicks) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is set up here";
  // 2000 rows: four pages at 1000 %.
  auto f = OpenLongFrame(2000);
  ASSERT_TRUE(f->PrintWholeFile());
  TPrintDlgPanel& p = f->Print();
  p.ModelSett().scale = 10;
  const QString pdf = QString::fromStdString(home_.file("all.pdf"));
  int asked = -1;
  std::vector<QString> msgs;
  p.onConfirmPages = [&](int pages) {
    asked = pages;
    return false;  // the user says no: nothing is written
  };
  p.onAskPdfPath = [&] { return pdf; };
  p.onMessage = [&](const QString& m) { msgs.push_back(m); };
  p.PrintAll();
  EXPECT_EQ(asked, EstimatePages(2001, p.ModelSett()));
  EXPECT_EQ(asked, 4);
  EXPECT_FALSE(QFile::exists(pdf));
  p.onConfirmPages = [&](int) { return true; };
  p.PrintAll();
  EXPECT_TRUE(QFile::exists(pdf));
  EXPECT_TRUE(msgs.empty());
  // A file that cannot be written is reported, not taken for a printout.
  p.onAskPdfPath = [] { return QStringLiteral("/nonexistent-dir/x.pdf"); };
  p.PrintOne();
  ASSERT_EQ(msgs.size(), 1u);
}

TEST_F(ViewerTest, ClickOnATableRowMovesTheCursorThereAndTheChartFollows) {
  auto f = OpenFrame();
  f->DB()->SetCursorId(50);
  f->Grid().UpdateGridDataFromCash();
  TArchDataGrid& g = f->Grid().Grid();
  const int target = g.gCursorRowId - 3;
  ASSERT_GT(target, 0);
  Click(g, QPoint(g.ColLeft(2) + 5, g.RowTop(target) + 5));
  EXPECT_EQ(f->DB()->ViewCash().cursor_id, 47);
  EXPECT_EQ(g.Rows[g.gCursorRowId].cache_row, 47);
  Render(f->Chart());
  EXPECT_EQ(f->Chart().LastWalk().cursor_row, 47);
}

namespace {

void ClickCentre(TSelectTimeDlg& dlg, TSelectTimeDlg::TButton b) {
  const CanvasRect& r = dlg.Button(b).gRect;
  dlg.ClickAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Opens the dialog's time wheel, turns one column (0 hours, 1 minutes) by `steps` (up arrow,
// or down when negative) and closes the wheel.
void TurnWheel(TSelectTimeDlg& dlg, int column, int steps) {
  ClickCentre(dlg, TSelectTimeDlg::kTime);
  ASSERT_NE(dlg.TimeSelect(), nullptr);
  for (int i = 0; i < std::abs(steps); ++i) dlg.TimeSelect()->ClickAt(5 + 40 * column + 20, steps > 0 ? 10 : 75);
  dlg.TimeSelectorLeft();
}

}  // namespace

TEST_F(ViewerTest, TimeButtonOpensTheDialogOverTheBarAndApplyMovesTheCursor) {
  auto f = OpenFrame();
  f->ToStart();
  f->Mid().Press(TMidPanel::btnSelectTime);
  TSelectTimeDlg* dlg = f->TimeDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->isHidden());
  EXPECT_EQ(dlg->x(), f->Mid().gTimeLeft() + kSideWidth);
  EXPECT_EQ(dlg->y() + TSelectTimeDlg::kHeight / 2, f->Mid().y() + f->Mid().height() / 2);
  EXPECT_EQ(dlg->ChosenTime().sec_t, kStart);
  EXPECT_EQ(dlg->Interval().time_from, f->DB()->Time_Interval().time_from);
  EXPECT_EQ(dlg->Interval().time_to, f->DB()->Time_Interval().time_to);
  // Everything else waits while the dialog is open; a second press opens no second dialog.
  for (QWidget* w : {static_cast<QWidget*>(&f->Side()), static_cast<QWidget*>(&f->Chart()),
                     static_cast<QWidget*>(&f->Grid()), static_cast<QWidget*>(&f->Mid())})
    EXPECT_FALSE(w->isEnabled());
  f->Mid().onAskNewTime();
  EXPECT_EQ(f->TimeDlg(), dlg);

  // Cancel: nothing moves, everything is enabled again and the dialog goes.
  ClickCentre(*dlg, TSelectTimeDlg::kCancel);
  EXPECT_EQ(f->TimeDlg(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f->DB()->GetgCurTime().sec_t, kStart);
  EXPECT_TRUE(f->Chart().isEnabled() && f->Grid().isEnabled() && f->Mid().isEnabled() && f->Side().isEnabled());

  // Apply two minutes later: the cache is rebuilt with the cursor there.
  f->Mid().Press(TMidPanel::btnSelectTime);
  dlg = f->TimeDlg();
  ASSERT_NE(dlg, nullptr);
  TurnWheel(*dlg, 1, 2);
  EXPECT_EQ(dlg->ChosenTime().sec_t, kStart + 120);
  ClickCentre(*dlg, TSelectTimeDlg::kApply);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f->TimeDlg(), nullptr);
  EXPECT_EQ(f->DB()->GetgCurTime().sec_t, kStart + 120);
  EXPECT_TRUE(f->Chart().isEnabled() && f->Side().isEnabled());
  Render(f->Chart());
  EXPECT_EQ(f->Chart().LastWalk().cursor_row, f->DB()->ViewCash().cursor_id);
}

TEST_F(ViewerTest, PrintRangeEndsAreChosenWithTheTimeDialogAndStayInOrder) {
  auto f = OpenFrame();
  ASSERT_TRUE(f->PrintWholeFile());
  TPrintDlgPanel& p = f->Print();
  std::vector<QString> msgs;
  p.onMessage = [&](const QString& m) { msgs.push_back(m); };
  const TTime_Interval file = f->DB()->Time_Interval();
  auto centre = [](const TDT_btn& b) { return QPoint((b.gRect.Left + b.gRect.Right) / 2, (b.gRect.Top + b.gRect.Bottom) / 2); };

  // "С:": a minute later; the print cache then starts there.
  Click(p, centre(p.BtnTimeFrom()));
  TSelectTimeDlg* dlg = p.TimeDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->Interval().time_from, file.time_from);
  EXPECT_EQ(dlg->Interval().time_to, f->DB()->UserInterval().time_to);
  EXPECT_LE(dlg->x() + dlg->width(), p.ControlRect().Left);
  // Other controls wait while it is open.
  Click(p, centre(p.BtnTimeTo()));
  EXPECT_EQ(p.TimeDlg(), dlg);
  TurnWheel(*dlg, 1, 1);
  ClickCentre(*dlg, TSelectTimeDlg::kApply);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.TimeDlg(), nullptr);
  EXPECT_EQ(f->DB()->UserInterval().time_from, file.time_from + 60);
  ASSERT_GT(f->DB()->PrintCash().rec_count, 0);
  EXPECT_EQ(f->DB()->PrintCash().ch_time[0].sec_t, file.time_from + 60);
  Render(p);
  EXPECT_EQ(p.BtnTimeFrom().gCaption, ArchTimeText({file.time_from + 60, 0}, "dd.mm.yy hh:nn:ss"));

  // "По:" cannot go before "С:": an hour back stops at the start of the print range.
  Click(p, centre(p.BtnTimeTo()));
  dlg = p.TimeDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->Interval().time_from, file.time_from + 60);
  EXPECT_EQ(dlg->Interval().time_to, file.time_to);
  TurnWheel(*dlg, 0, -1);
  EXPECT_EQ(dlg->ChosenTime().sec_t, file.time_from + 60);
  ClickCentre(*dlg, TSelectTimeDlg::kApply);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const TTime_Interval now = f->DB()->UserInterval();
  EXPECT_LE(now.time_from, now.time_to);
  EXPECT_EQ(now.time_from, file.time_from + 60);
  // Whatever the range holds, the print cache belongs to it.
  if (msgs.empty()) {
    EXPECT_EQ(now.time_to, file.time_from + 60);
  } else {
    EXPECT_EQ(now.time_to, file.time_to);
  }
}

TEST_F(ViewerTest, ARowOfThePrintLineListOpensItsLineSettings) {
  auto f = OpenFrame();
  ASSERT_TRUE(f->PrintWholeFile());
  TPrintDlgPanel& p = f->Print();
  const CanvasRect& rows = p.ChannelsRect();
  // Three channels: rows 0..2 answer, the fourth row and the space left of the list do not.
  EXPECT_EQ(p.ChannelRowAt(rows.Left + 10, rows.Top + 40 * 2 + 20), 2);
  EXPECT_EQ(p.ChannelRowAt(rows.Left + 10, rows.Top + 40 * 3 + 20), -1);
  EXPECT_EQ(p.ChannelRowAt(rows.Left - 10, rows.Top + 20), -1);
  Click(p, QPoint(rows.Left + 10, rows.Top + 40 * 3 + 20));
  EXPECT_EQ(p.TrendDlg(), nullptr);

  Click(p, QPoint(rows.Left + 10, rows.Top + 40 + 20));
  TTrendSettDlg* dlg = p.TrendDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->isHidden());
  EXPECT_TRUE(p.rect().contains(dlg->geometry()));
  EXPECT_LE(dlg->x() + dlg->width(), p.ControlRect().Left);
  // The dialog edits the frame's line of that channel: the print preview and the chart follow.
  const QImage before = p.PageImage();
  f->LineColors().map[1].width = 5;
  ASSERT_TRUE(dlg->onNeedRepaint);
  dlg->onNeedRepaint(dlg);
  EXPECT_NE(p.PageImage(), before);
  // Another row replaces the open dialog.
  Click(p, QPoint(rows.Left + 10, rows.Top + 20));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(p.TrendDlg(), nullptr);
  EXPECT_NE(p.TrendDlg(), dlg);
}

// A change in the line list redraws the first page of the print range, not what the last
// drawing left in the print cache (a later part, or nothing).
TEST_F(ViewerTest, AChangeInThePrintLineListRedrawsTheFirstPage) {
  // 15000 rows: at 10 % the first page takes both parts of the print data (10000 rows each).
  auto f = OpenLongFrame(15000);
  TPrintDlgPanel& p = f->Print();
  p.ModelSett().scale = -10;
  ASSERT_TRUE(f->PrintWholeFile());
  const QString first = ArchTimeText({f->DB()->UserInterval().time_from, 0}, "dd.mm.yy hh:nn:ss");
  ASSERT_EQ(p.LastPage().first_time.toStdString(), first.toStdString());
  const int page_rows = p.LastPage().rows;
  ASSERT_GT(page_rows, 10000);
  const CanvasRect& rows = p.ChannelsRect();
  Click(p, QPoint(rows.Left + 10, rows.Top + 20));
  TTrendSettDlg* dlg = p.TrendDlg();
  ASSERT_NE(dlg, nullptr);
  const int width = f->LineColors().map[0].width;
  const CanvasRect& up = dlg->UpButton().Rect();
  Click(*dlg, QPoint((up.Left + up.Right) / 2, (up.Top + up.Bottom) / 2));
  ASSERT_EQ(f->LineColors().map[0].width, width + 1);
  EXPECT_EQ(p.LastPage().first_time.toStdString(), first.toStdString());
  EXPECT_EQ(p.LastPage().rows, page_rows);
  // The mouse leaving the dialog closes it and draws the first page again with the lines as
  // they are now.
  const QImage before = p.PageImage();
  f->LineColors().map[0].color = 0x00C000;
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(dlg, &leave);
  EXPECT_NE(p.PageImage(), before);
  EXPECT_EQ(p.LastPage().first_time.toStdString(), first.toStdString());
  EXPECT_EQ(p.LastPage().rows, page_rows);
}

namespace {

// Files whose rows do not follow time (a logger clock set back, a damaged file) or whose
// samples reach past the last 32-bit second: the viewer opens, moves over and paints them
// without faults.
TEST_F(ViewerTest, SegmentsOutOfTimeOrderOrAtTheEndOfTimeOpenWithoutFaults) {
  auto seg = [](int64_t id, int32_t from, int n) {
    fixture::Segment s;
    s.id = id;
    s.create_sec = from;
    s.close_sec = static_cast<int32_t>(std::min<int64_t>(int64_t{from} + n, INT32_MAX));
    for (int i = 0; i < n; ++i) s.samples.push_back(i * 10);
    return s;
  };
  struct Case {
    const char* name;
    std::vector<fixture::Segment> segments;
    int rows;  // every recorded sample a logger time can hold is a row of table and printout
  };
  const Case cases[] = {
      {"later row, earlier time", {seg(1, kStart + 100000, 10), seg(2, kStart, 10)}, 20},
      {"one row far back", {seg(1, kStart, 50), seg(2, kStart + 50, 50), seg(3, 1000, 5)}, 105},
      {"at the end of time", {seg(1, INT32_MAX - 20, 100)}, 21},
      {"a row at the start of time", {seg(1, kStart, 50), seg(2, INT32_MIN, 5)}, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ArchiveContent a;
    a.revisions = {{1, 1, 0, "Давление", "МПа", 0, 400, 0, 1}};
    a.segments = c.segments;
    ASSERT_TRUE(fixture::WriteArchive(path_, a, {}));
    auto f = std::make_unique<TBaseArchPanel>(nullptr);
    f->onMessage = [this](const QString& m) { messages_.push_back(m); };
    Resize(*f, 1200, 700);
    if (!f->OpenFile(QString::fromStdString(path_))) continue;  // refused with a message
    if (!f->ChooseChannels({1}) || !f->RunQuery()) continue;
    Render(*f);
    TDB_View& db = *f->DB();
    ASSERT_GT(db.ViewCash().rec_count, 0);
    for (int row : {0, db.ViewCash().rec_count / 2, db.ViewCash().rec_count - 1}) {
      db.SetCursorId(row);
      f->Grid().UpdateGridDataFromCash();
      Render(f->Chart());
    }
    f->Mid().Press(TMidPanel::btnShiftLMain);
    f->Mid().Press(TMidPanel::btnShiftRMain);
    Render(*f);
    EXPECT_EQ(db.ViewCash().rec_count, c.rows);
    for (int i = 1; i < db.ViewCash().rec_count; ++i)
      EXPECT_NE(ArchMs(db.ViewCash().ch_time[i]), ArchMs(db.ViewCash().ch_time[i - 1])) << i;
    // The whole file printed: every row once, and the pages end.
    int pages = 0;
    EXPECT_EQ(PrintWholeFileRows(*f, 0, pages), c.rows);
  }
}

}  // namespace

namespace {

TEST_F(ViewerTest, WithoutAFileTheViewsHoldNoDataAndSaySo) {
  // Before any file, and after a failed open that follows a good one, the chart and the table
  // show no rows of any data set: the table says "нет данных".
  auto f = std::make_unique<TBaseArchPanel>(nullptr);
  f->onMessage = [this](const QString& m) { messages_.push_back(m); };
  Resize(*f, 1200, 700);
  auto expect_empty = [&](const char* when) {
    SCOPED_TRACE(when);
    Render(*f);
    Render(f->Chart());
    EXPECT_EQ(f->Cash().rec_count, 0);
    EXPECT_TRUE(f->Chart().LastWalk().left.empty());
    EXPECT_TRUE(f->Chart().LastWalk().right.empty());
    EXPECT_TRUE(f->Grid().Grid().Empty);
    for (const auto& cells : f->Grid().Grid().Cells)
      for (const QString& s : cells) EXPECT_TRUE(s.isEmpty()) << s.toStdString();
  };
  expect_empty("no file yet");
  ASSERT_TRUE(f->OpenFile(QString::fromStdString(path_)));
  ASSERT_TRUE(f->ChooseChannels({1, 2}));
  ASSERT_TRUE(f->RunQuery());
  Render(f->Chart());
  ASSERT_FALSE(f->Chart().LastWalk().left.empty() && f->Chart().LastWalk().right.empty());
  const std::string garbage = home_.file("garbage.rad");
  testing_support::WriteFile(garbage, std::string(5000, 'x'));
  EXPECT_FALSE(f->OpenFile(QString::fromStdString(garbage)));
  expect_empty("a failed open after a good one");
}

TEST_F(ViewerTest, PaintingOnlyReadsTheCacheAndAKeyAsksForTheRebuild) {
  auto f = OpenFrame();
  TDB_View& db = *f->DB();
  int rebuilds = 0;
  auto rebuild = f->Chart().onAskNewTime;
  f->Chart().onAskNewTime = [&](const Tarch_time& t) {
    ++rebuilds;
    rebuild(t);
  };
  // A cache of 300 rows from the start, five pixels a row: both sides of the cursor hold
  // more rows than the chart shows.
  db.ExecuteTask().rec_limit = 300;
  db.SetgStart_time({kStart + 100, 0});
  f->Chart().set_gStep_x(5);
  ASSERT_TRUE(f->RunQuery());
  ASSERT_EQ(db.ViewCash().rec_count, 300);
  db.SetCursorId(150);
  f->Chart().CursorMoved();
  Render(f->Chart());
  ASSERT_FALSE(f->Chart().LastWalk().right_used_up);
  rebuilds = 0;
  // The frame grows: the wider chart runs out of rows on the right and asks once.
  Resize(*f, 2600, 700);
  Render(*f);  // delivers the chart's own resize
  EXPECT_EQ(rebuilds, 1);
  Resize(*f, 1200, 700);
  Render(*f);
  ASSERT_FALSE(f->Chart().LastWalk().right_used_up);
  rebuilds = 0;
  // The cursor put on the last cached row behind the chart's back: painting does not rebuild.
  db.SetCursorId(db.ViewCash().rec_count - 1);
  for (int i = 0; i < 3; ++i) Render(f->Chart());
  EXPECT_EQ(rebuilds, 0);
  // A key moves the cursor: the chart sees the right side run out and asks once.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(f.get(), &right);
  EXPECT_EQ(rebuilds, 1);
  Render(f->Chart());
  EXPECT_EQ(rebuilds, 1);
  EXPECT_GT(f->Chart().gRightRecCount(), 0);
}

}  // namespace
