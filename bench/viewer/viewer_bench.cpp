// The archive viewer on a 1 GB archive (8 channels), offscreen, 1280 × 760 frame:
// - open to first chart paint: open the file, choose 4 channels, build the screen cache, paint;
// - a cursor move within the cache: one row on, chart and table refreshed and painted;
// - a move that rebuilds the cache: a new time far away, cache, chart and table;
// - one printed page: a new print cache and one page written to a PDF file.
// The archive is the one bench/archive_db makes (/tmp/korvalis-bench-1024M.rad), generated on
// first use when missing; KORVALIS_BENCH_NO_1G=1 uses the 100 MB file instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive_db/db_view_data.h"
#include "archive_db/fixture/archive_fixture.h"
#include "platform/gui/Fonts.h"
#include "viewer/BaseArchPanel.h"

namespace {

using Clock = std::chrono::steady_clock;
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
    if (!f->OpenFile(path) || !f->ChooseChannels({1, 2, 3, 4}) || !f->RunQuery())
      state.SkipWithError("open failed");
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
    const int32_t t =
        r.time_from + static_cast<int32_t>((int64_t{span} * ((k++ * 37) % 100 + 1)) / 102);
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
    const TPrintJobResult r =
        PrintToPdf(QStringLiteral("/tmp/korvalis-viewer-bench.pdf"), p.Context(), src, false);
    if (!r.ok) state.SkipWithError("pdf failed");
  }
}
BENCHMARK(BM_OnePrintedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Huge archives and the whole-file overview ------------------------------------------------
// 8 channels shown. First chart paint: open, choose, screen cache, chart painted. The overview:
// time to complete beside a plain sequential read of the same file in the same run, and the
// resident memory with the file open and the overview complete (current, and peak since the
// file was opened). Archives are written by the fixture writer on first use under
// /var/tmp/korvalis-bench: 1 GB always; KORVALIS_BENCH_HUGE=4 adds 4 GB, =4,10 also 10 GB.

std::string HugeArchivePath(int64_t gb) {
  const std::string dir = "/var/tmp/korvalis-bench";
  const std::string path = dir + "/archive-" + std::to_string(gb << 10) + "M.rad";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  ::mkdir(dir.c_str(), 0755);
  // Written aside and renamed, so that an interrupted run leaves no half file behind the name.
  const std::string part = path + ".part";
  fixture::WriteOptions options;
  options.scrambled = true;
  std::string error;
  if (!fixture::GenerateArchive(part, gb << 30, 8, kStart, options, nullptr, &error) ||
      std::rename(part.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "cannot generate %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  return path;
}

// A /proc/self/status figure in MB ("VmRSS", "VmHWM").
double StatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + line.find(':') + 1) / 1024.0;
  return 0;
}

// Starts the peak figure (VmHWM) again from the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double SequentialReadSeconds(const std::string& path) {
  const auto t0 = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
  }
  if (fd >= 0) ::close(fd);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool Show(TBaseArchPanel& f, const std::string& path) {
  if (!f.OpenFile(QString::fromStdString(path)) || !f.ChooseChannels({1, 2, 3, 4, 5, 6, 7, 8}) ||
      !f.RunQuery())
    return false;
  f.DB()->SetCursorId(f.DB()->ViewCash().rec_count / 2);
  QImage image(f.Chart().size(), QImage::Format_RGB32);
  f.Chart().render(&image);
  return true;
}

void BM_HugeFirstChartPaint(benchmark::State& state) {
  EnsureApp();
  const std::string path = HugeArchivePath(state.range(0));
  for (auto _ : state) {
    auto f = NewFrame();
    if (!Show(*f, path)) state.SkipWithError("open failed");
    state.PauseTiming();
    f.reset();  // the overview's workers are stopped and joined here, outside the timing
    state.ResumeTiming();
  }
}

void BM_OverviewComplete(benchmark::State& state) {
  EnsureApp();
  const std::string path = HugeArchivePath(state.range(0));
  for (auto _ : state) {
    const double read1 = SequentialReadSeconds(path);
    ResetPeak();
    auto f = NewFrame();
    const auto t0 = Clock::now();
    if (!Show(*f, path)) state.SkipWithError("open failed");
    // Waits in an event loop that sleeps until the workers' hand-overs arrive.
    QEventLoop loop;
    f->Overview().onProgress = [&] {
      if (f->Overview().Complete()) loop.quit();
    };
    if (!f->Overview().Complete()) loop.exec();
    const double overview = std::chrono::duration<double>(Clock::now() - t0).count();
    if (f->Overview().Failed()) state.SkipWithError(f->Overview().Error().c_str());
    QImage image(f->Overview().size(), QImage::Format_RGB32);
    f->Overview().render(&image);
    const double read2 = SequentialReadSeconds(path);
    state.SetIterationTime(overview);
    state.counters["overview_s"] = overview;
    state.counters["seq_read_s"] = std::min(read1, read2);
    state.counters["ratio"] = overview / std::min(read1, read2);
    state.counters["rss_MB"] = StatusMb("VmRSS");
    state.counters["peak_rss_MB"] = StatusMb("VmHWM");
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  const char* huge = std::getenv("KORVALIS_BENCH_HUGE");
  const std::string h = huge != nullptr ? huge : "";
  if (h.find('4') != std::string::npos) b->Arg(4);
  if (h.find("10") != std::string::npos) b->Arg(10);
}

BENCHMARK(BM_HugeFirstChartPaint)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_OverviewComplete)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
