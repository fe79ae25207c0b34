// One frame of a 1920 x 1080 screen of eight panes (four trend charts of 8 trends with 1000
// samples each, two panes of 12 digit views, two of 8 bar graphs), offscreen: every source gets
// one new value through the subscription map, every pane takes its values, and
// - FullRepaint: the whole screen is painted (the upper bound: every widget is dirty);
// - Shown: the screen is shown (offscreen window) and the event loop repaints what the
//   delivery made dirty, as on the user's screen;
// - paint:0: only the value delivery, without painting.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

#include "platform/gui/Fonts.h"
#include "tools/gallery/PaneSamples.h"
#include "widgets/ChartBase.h"
#include "workspace/PaneScreen.h"

namespace {

void EnsureApp() {
  static QApplication* app = nullptr;  // left alive to the end of the process
  if (app != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "workspace_bench";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
  platform::gui::RegisterEmbeddedFonts();
}

struct EightPanes {
  gallery::PaneFeed feed;
  TPaneScreen screen{nullptr, MakePaneToolImages(), 0};
  int64_t now = 1796976000000;
  int poll = 0;

  // `which`: 0 every pane, 1 only the trend panes get sources, 2 only the digit and bar panes.
  explicit EightPanes(int which = 0) {
    screen.resize(1920, 1080);
    screen.AddScreenPane(1);
    screen.SetCurrentScreen(1);
    auto split = [&](int slot, int dir) {
      screen.Pane(slot)->gCutDirection = static_cast<uint8_t>(dir);
      screen.SplitPane(screen.Pane(slot));
    };
    split(1, 0);  // 1 | 2
    split(1, 0);  // 1 | 3 | 2
    split(2, 0);  // 1 | 3 | 2 | 4
    for (int s = 1; s <= 4; ++s) split(s, 1);  // each column in two rows: slots 5 to 8
    for (int s = 1; s <= 8; ++s) {
      TChildPanel* p = screen.Pane(s);
      feed.Connect(*p);
      const int dev = (s - 1) % gallery::PaneFeed::kDevices + 1;
      if ((which == 1 && s > 4) || (which == 2 && s <= 4)) continue;
      if (s <= 4) {
        p->set_gTypeOfWidget(V_CHART);
        p->AddSource(gallery::SampleSourceLine(dev, 0, 8, 4, 2));
        p->Chart()->Clock = [this] { return now; };
      } else if (s <= 6) {
        p->set_gTypeOfWidget(V_DIGITAL);
        p->AddSource(gallery::SampleSourceLine(dev, 8, 12));
      } else {
        p->set_gTypeOfWidget(V_BAR);
        p->AddSource(gallery::SampleSourceLine(dev, 20, 8));
      }
    }
    for (int n = 0; n < 1000; ++n) Frame(false, nullptr);
  }

  void Frame(bool paint, QImage* image) {
    feed.Poll(poll++);
    now += 1000;
    for (int s = 1; s <= 8; ++s) screen.Pane(s)->UpdateValueForWidgets();
    if (paint) {
      QPainter painter(image);
      screen.render(&painter);
    }
  }
};

void BM_EightPanesFrame(benchmark::State& state) {
  EnsureApp();
  EightPanes panes;
  QImage image(1920, 1080, QImage::Format_RGB32);
  const bool paint = state.range(0) != 0;
  for (auto _ : state) {
    panes.Frame(paint, &image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_EightPanesFrame)->Arg(1)->Arg(0)->ArgNames({"paint"})->Unit(benchmark::kMillisecond);

// One frame on the shown screen; kept out of line so that an instruction count can be taken
// of it alone: valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*ShownFrame*'.
[[gnu::noinline]] void ShownFrame(EightPanes& panes) {
  panes.Frame(false, nullptr);
  // Paints the dirty regions into the window's backing store.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BM_EightPanesFrameShown(benchmark::State& state) {
  EnsureApp();
  EightPanes panes(static_cast<int>(state.range(0)));
  panes.screen.show();
  QApplication::processEvents();
  for (auto _ : state) ShownFrame(panes);
  panes.screen.hide();
}
BENCHMARK(BM_EightPanesFrameShown)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"panes"})
    ->Unit(benchmark::kMillisecond);
// A fixed number of frames, for instruction counts under callgrind (total / 200 per frame).
BENCHMARK(BM_EightPanesFrameShown)
    ->Name("BM_EightPanesFrameCounted")
    ->Arg(0)
    ->ArgNames({"panes"})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
