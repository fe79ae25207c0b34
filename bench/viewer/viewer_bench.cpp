// The archive viewer on a 1 GB archive (8 channels), offscreen, 1280 × 760 frame:
// - open to first chart paint: open the file, choose 4 channels, build the screen cache, paint;
// - a cursor move within the cache: one row on, chart and table refreshed and painted;
// - a move that rebuilds the cache: a new time far away, cache, chart and table;
// - one printed page: a new print cache and one page written to a PDF file.
// The archive is the one bench/archive_db makes (/tmp/korvalis-bench-1024M.rad), generated on
// first use when missing; KORVALIS_BENCH_NO_1G=1 uses the 100 MB file instead.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>

#include "archive_db/db_view_data.h"
#include "archive_db/fixture/archive_fixture.h"
#include "platform/gui/Fonts.h"
#include "viewer/BaseArchPanel.h"

namespace {

constexpr int32_t kStart = 1577836800;

void EnsureApp() {
  static QApplication* app = nullptr;  // left alive to the end of the process
  if (app != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "viewer_bench";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
  platform::gui::RegisterEmbeddedFonts();
}

const std::string& ArchivePath() {
  static std::string path;
  if (!path.empty()) return path;
  const int64_t mb = std::getenv("KORVALIS_BENCH_NO_1G") ? 100 : 1024;
  path = "/tmp/korvalis-bench-" + std::to_string(mb) + "M.rad";
  {
    TDB_View old(path);
    if (old.Open_db()) return path;
  }
  fixture::WriteOptions options;
  options.scrambled = true;
  std::string error;
  if (!fixture::GenerateArchive(path, mb << 20, 8, kStart, options, nullptr, &error)) {
    std::fprintf(stderr, "cannot generate %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  return path;
}

std::unique_ptr<TBaseArchPanel> NewFrame() {
  auto f = std::make_unique<TBaseArchPanel>(nullptr);
  f->onMessage = [](const QString& m) { std::fprintf(stderr, "%s\n", m.toUtf8().constData()); };
  f->resize(1280, 760);
  f->UpDateSize();
  return f;
}

QImage& Target(QWidget& w) {
  static QImage image;
  if (image.size() != w.size()) image = QImage(w.size(), QImage::Format_RGB32);
  return image;
}

void Paint(TBaseArchPanel& f) {
  f.Chart().render(&Target(f.Chart()));
  f.Grid().render(&Target(f.Grid()));
}

void BM_OpenToFirstChartPaint(benchmark::State& state) {
  EnsureApp();
  const QString path = QString::fromStdString(ArchivePath());
  for (auto _ : state) {
    auto f = NewFrame();
    if (!f->OpenFile(path) || !f->ChooseChannels({1, 2, 3, 4}) || !f->RunQuery()) state.SkipWithError("open failed");
    f->DB()->SetCursorId(f->DB()->ViewCash().rec_count / 2);
    f->Chart().render(&Target(f->Chart()));
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenToFirstChartPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

struct Shown {
  std::unique_ptr<TBaseArchPanel> f = NewFrame();
  Shown() {
    f->OpenFile(QString::fromStdString(ArchivePath()));
    f->ChooseChannels({1, 2, 3, 4, 5, 6, 7, 8});
    f->RunQuery();
    f->DB()->SetCursorId(f->DB()->ViewCash().rec_count / 2);
    Paint(*f);
  }
};

void BM_CursorMoveWithinCache(benchmark::State& state) {
  EnsureApp();
  Shown s;
  int dir = 1;
  int n = 0;
  for (auto _ : state) {
    // What a key press does: the cursor one row on, chart and table refreshed and painted.
    s.f->Chart().StepCursor(dir);
    Paint(*s.f);
    if (++n % 50 == 0) dir = -dir;
  }
}
BENCHMARK(BM_CursorMoveWithinCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveThatRebuildsCache(benchmark::State& state) {
  EnsureApp();
  Shown s;
  const TTime_Interval r = s.f->DB()->Time_Interval();
  const int32_t span = r.time_to - r.time_from;
  int k = 0;
  for (auto _ : state) {
    const int32_t t = r.time_from + static_cast<int32_t>((int64_t{span} * ((k++ * 37) % 100 + 1)) / 102);
    s.f->RebuildAt({t, 0});
    Paint(*s.f);
  }
}
BENCHMARK(BM_MoveThatRebuildsCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnePrintedPage(benchmark::State& state) {
  EnsureApp();
  Shown s;
  if (!s.f->PrintFromCursor()) state.SkipWithError("print cache failed");
  TPrintDlgPanel& p = s.f->Print();
  p.ModelSett().legent = viewer::lg_Bottom;
  for (auto _ : state) {
    if (!p.onQueryNew()) state.SkipWithError("print cache failed");
    TPrintSource src = p.Source();
    const TPrintJobResult r = PrintToPdf(QStringLiteral("/tmp/korvalis-viewer-bench.pdf"), p.Context(), src, false);
    if (!r.ok) state.SkipWithError("pdf failed");
  }
}
BENCHMARK(BM_OnePrintedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
