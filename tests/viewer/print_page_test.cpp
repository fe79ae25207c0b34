// Printed trend pages over print data built in code: rows carried from one part of the data to
// the next, lines and bands at pauses, a pause on a page break, and the legend page's scale texts.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <cstdint>
#include <cstring>
#include <vector>

#include "TempHome.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "viewer/PrintDlgPanel.h"

using namespace viewer;
using widget_test::PixelAt;

namespace {

constexpr int64_t kStartMs = int64_t{1'772'352'000} * 1000;  // 2026-03-01 08:00:00
constexpr TColor kTrend = 0x0000C0;                          // a red no other part of a page uses

// One part of the print data: one channel at `value`, a row at each of `ms`, main period 1 s.
Tarch_union_cash Part(const std::vector<int64_t>& ms, double value = 50) {
  Tarch_union_cash c;
  c.Reset(static_cast<int>(ms.size()));
  c.rec_count = static_cast<int32_t>(ms.size());
  c.main_chan_inf = {1, 1000};
  c.data.channels_count = 1;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    c.ch_time[i] = ArchTimeFromMs(ms[i]);
    c.data.chan[0][i] = value;
  }
  return c;
}

// Rows from `first` on, one a second from the start (plus `offset_s`).
std::vector<int64_t> Seconds(int first, int count, int offset_s = 0) {
  std::vector<int64_t> out;
  for (int i = first; i < first + count; ++i)
    out.push_back(kStartMs + (int64_t{i} + offset_s) * 1000);
  return out;
}

// `before` rows a second apart, a pause up to second `resume`, then `after` rows.
std::vector<int64_t> RowsWithPause(int before, int resume, int after) {
  std::vector<int64_t> ms = Seconds(0, before);
  for (int64_t t : Seconds(resume, after)) ms.push_back(t);
  return ms;
}

// The print data in parts, handed on as the print panel's source does.
struct Parts {
  std::vector<Tarch_union_cash> parts;
  std::size_t cur = 0;
  TPrintSource Source() {
    TPrintSource s;
    s.cash = [this]() -> const Tarch_union_cash* {
      return cur < parts.size() ? &parts[cur] : nullptr;
    };
    s.next = [this] {
      if (cur + 1 >= parts.size()) return false;
      ++cur;
      return true;
    };
    return s;
  }
};

class PrintPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rev_.channels_count = 1;
    TArch_chan_sett& s = rev_.rev_ch_sett[0];
    s.chan_id = 1;
    std::strcpy(s.name, "Temp");
    std::strcpy(s.unit, "C");
    s.scale_min = 0;
    s.scale_max = 100;
    s.point_pos = 2;
    s.carried = 8;
    lines_.map[0] = {kTrend, 4, true};
    ctx_.revision = &rev_;
    ctx_.lines = &lines_;
    ctx_.serial = QStringLiteral("1234567");
    GridLineColors(ctx_.sett.grid_line, ctx_.grid_h, ctx_.grid_v);
  }
  static QString Text(int64_t ms) { return ArchTimeText(ArchTimeFromMs(ms), "dd.mm.yy hh:nn:ss"); }

  TRevision_data rev_{};
  TLineMap lines_{};
  TPrintContext ctx_;
};

// A page image a quarter of the logical page: 5 logical pixels make one.
struct PageImage {
  static constexpr int kDiv = 4;
  QImage img{kPageWidth / kDiv, kPageHeight / kDiv, QImage::Format_RGB32};
  TColor At(int lx, int ly) const { return PixelAt(img, lx / kDiv, ly / kDiv); }
  // Share of the pixels of a logical rectangle that have colour `col`.
  double Share(TColor col, int l, int t, int r, int b) const {
    int hit = 0, all = 0;
    for (int y = t / kDiv; y < b / kDiv; ++y)
      for (int x = l / kDiv; x < r / kDiv; ++x, ++all) hit += PixelAt(img, x, y) == col;
    return all ? double(hit) / all : 0;
  }
};

TPageResult Draw(PageImage& page, const TPrintContext& ctx, TPrintSource& src, int row,
                 int64_t prev_ms = -1) {
  page.img.fill(Qt::white);
  QPainter p(&page.img);
  SetLogicalPage(p, page.img.width(), page.img.height());
  Canvas c(&p);
  const TPageResult r = DrawTrendPage(c, ctx, src, row, prev_ms);
  c.Detach();
  return r;
}

}  // namespace

TEST_F(PrintPageTest, PagesOverThreePartsHoldEveryRowOnce) {
  // 1280 px per row: rows at 100, 1380, .. 6500 hold six to a page; 1300 px: five.
  ctx_.sett.scale = 1300;
  ASSERT_EQ(PageAreas(kPageWidth, kPageHeight, lg_None, tl_TIME).RowsRight(), 6506);
  Parts data{{Part(Seconds(0, 4)), Part(Seconds(4, 4)), Part(Seconds(8, 4))}};
  TPrintSource src = data.Source();
  PageImage page;
  struct Expected {
    int rows, first, last;
  };
  const Expected want[] = {{5, 0, 4}, {5, 5, 9}, {2, 10, 11}};
  int row = 0, pages = 0, total = 0;
  int64_t prev = -1;
  while (row >= 0 && pages < 10) {
    const TPageResult r = Draw(page, ctx_, src, row, prev);
    ASSERT_LT(pages, 3);
    SCOPED_TRACE(pages);
    EXPECT_EQ(r.rows, want[pages].rows);
    EXPECT_EQ(r.first_time, Text(kStartMs + want[pages].first * 1000));
    EXPECT_EQ(r.last_time, Text(kStartMs + want[pages].last * 1000));
    total += r.rows;
    row = r.next_row;
    prev = r.last_ms;
    ++pages;
  }
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(total, 12);
}

TEST_F(PrintPageTest, NoLineCrossesAPauseBand) {
  ctx_.sett.scale = 100;
  // Rows at 100 .. 500, a pause of a minute (band 500 .. 600), rows on from 600.
  Parts data{{Part(RowsWithPause(5, 65, 5))}};
  TPrintSource src = data.Source();
  PageImage page;
  const TPageResult r = Draw(page, ctx_, src, 0);
  EXPECT_EQ(r.rows, 10);
  const TPageAreas a = PageAreas(kPageWidth, kPageHeight, lg_None, tl_TIME);
  const int y = ValueY(50, 0, 100, a.trends.Top, a.trends.Height());
  // The line is there on both sides of the band, the band is there, and not one trend pixel in it.
  EXPECT_EQ(page.At(300, y), kTrend);
  EXPECT_EQ(page.At(800, y), kTrend);
  EXPECT_GT(page.Share(ThemeColors[7], 510, a.trends.Top, 590, y - 100), 0.5);
  EXPECT_EQ(page.Share(kTrend, 505, y - 40, 595, y + 40), 0.0);
}

TEST_F(PrintPageTest, APauseOnAPageBreakStartsTheNextPageWithItsBand) {
  // Six rows fill the first page up to 6500; the pause after them does not fit (100 px more), so
  // the next page starts with the band and then the row after the pause.
  ctx_.sett.scale = 1280;
  const std::vector<int64_t> ms = RowsWithPause(6, 66, 4);
  Parts data{{Part(ms)}};
  TPrintSource src = data.Source();
  PageImage page;
  const TPageResult first = Draw(page, ctx_, src, 0);
  ASSERT_EQ(first.rows, 6);
  ASSERT_EQ(first.next_row, 6);
  const TPageAreas a = PageAreas(kPageWidth, kPageHeight, lg_None, tl_TIME);
  const int left = a.chart.Left;
  const TPageResult second = Draw(page, ctx_, src, first.next_row, first.last_ms);
  EXPECT_EQ(second.rows, 4);
  EXPECT_GT(page.Share(ThemeColors[7], left + 10, a.trends.Top, left + 90, a.time.Bottom - 20),
            0.5);
  // The first row after the pause stands right of the band.
  const int y = ValueY(50, 0, 100, a.trends.Top, a.trends.Height());
  EXPECT_EQ(page.At(left + 100 + 640, y), kTrend);
  // Without a pause before it a page starts at the chart's left edge, with no band.
  const TPageResult again = Draw(page, ctx_, src, 7, ms[6]);
  EXPECT_EQ(again.rows, 3);
  EXPECT_LT(page.Share(ThemeColors[7], left + 10, a.trends.Top, left + 90, a.time.Bottom - 20),
            0.1);
}

// The whole job into a PDF: the band of the pause on the page break reaches the paper, and the
// legend page writes the scale ends with the channel's decimals, as the table shows them.
TEST_F(PrintPageTest, PdfCarriesThePauseOverThePageBreakAndTheLegendScale) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (pdftoppm.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
  testing_support::TempHome home;
  ctx_.sett.scale = 1280;
  ctx_.sett.legent = lg_Page;
  const std::vector<int64_t> ms = RowsWithPause(6, 66, 4);
  Parts data{{Part(ms)}};
  TPrintSource src = data.Source();
  const QString pdf = QString::fromStdString(home.file("pause.pdf"));
  const TPrintJobResult r = PrintToPdf(pdf, ctx_, src, true);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.pages, 2);

  QProcess text;
  text.start(pdftotext, {QStringLiteral("-f"), QStringLiteral("3"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString legend = QString::fromUtf8(text.readAllStandardOutput()).simplified();
  const QString sep = ValueText(1.5, 1, 8).mid(1, 1);  // the system's decimal separator
  EXPECT_TRUE(legend.contains(QStringLiteral("0") + sep + QStringLiteral("00 .. 100") + sep +
                              QStringLiteral("00")))
      << legend.toStdString();

  QProcess pictures;
  pictures.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                            QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                            QStringLiteral("-png"), pdf, QString::fromStdString(home.file("pg"))});
  ASSERT_TRUE(pictures.waitForFinished(60000));
  ASSERT_EQ(pictures.exitCode(), 0);
  const QImage page2(QString::fromStdString(home.file("pg-2.png")));
  ASSERT_FALSE(page2.isNull());
  // The band lies at logical x 100 .. 200: pixels 10 .. 20 of a page 701 wide.
  const double k = double(page2.width()) / kPageWidth;
  const TPageAreas a = PageAreas(kPageWidth, kPageHeight, lg_None, tl_TIME);
  const int x = static_cast<int>(150 * k), y = static_cast<int>((a.trends.Top + 200) * k);
  const QColor band = page2.pixelColor(x, y);
  EXPECT_NE(band, QColor(Qt::white));
  EXPECT_EQ(platform::gui::FromQColor(band), ThemeColors[7]);
}
