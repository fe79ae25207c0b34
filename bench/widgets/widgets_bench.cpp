// Repaint costs of the live widgets on the offscreen platform:
// - one full repaint of a 1920 × 1080 trend widget, 8 trends of 1000 samples, 12 discrete pens;
// - one new value for that widget, its chart painted from the kept picture;
// - one update-and-repaint of a pane's worth (48) of digit views.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gui/Fonts.h"
#include "tools/gallery/ChartSamples.h"
#include "widgets/WidgetsDC.h"

namespace {

void EnsureApp() {
  // Left alive to the end of the process: nothing may outlive it.
  static QApplication* app = nullptr;
  if (app != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "widgets_bench";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
  platform::gui::RegisterEmbeddedFonts();
}

// A 1920 × 1080 trend widget over sample buffers that already hold 1000 samples.
struct TrendWidget {
  gallery::ChartSamples samples{8, 8, 4};
  TChartBase chart{nullptr, samples.input_inf, samples.relay_inf, samples.channels, CH_DC_RIGHT,
                   CH_VERTICAL};
  int64_t now = 1796976000000;
  int n = 0;

  TrendWidget() {
    chart.Clock = [this] { return now; };
    chart.resize(1920, 1080);
    chart.SetDataSource(samples.source);
    while (n < 1000) NewValue();
  }
  void NewValue() {
    samples.Push(n++, 400, 420);
    now += 1000;
    chart.UpdateValue();
  }
};

void BM_TrendWidgetFullRepaint(benchmark::State& state) {
  EnsureApp();
  TrendWidget w;
  QImage image(w.chart.size(), QImage::Format_RGB32);
  w.chart.render(&image);  // first paint: font caches, layout
  // The widgets paint opaque: the window system draws no background under them.
  for (auto _ : state) {
    w.chart.Chart().InvalidatePicture();  // the chart would otherwise show its kept picture
    w.chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TrendWidgetFullRepaint)->Unit(benchmark::kMillisecond);

// The same widget taking one new value for every trend and discrete pen, then only the chart
// painted: from its kept picture, scrolled by one row.
void BM_TrendChartNewValue(benchmark::State& state) {
  EnsureApp();
  TrendWidget w;
  TChartView& view = w.chart.Chart();
  QImage image(view.size(), QImage::Format_RGB32);
  view.render(&image);
  for (auto _ : state) {
    w.NewValue();
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_TrendChartNewValue)->Unit(benchmark::kMillisecond);

// A pane of 48 digit views, 8 × 6 of 160 × 120.
struct DigitPane {
  QWidget pane;
  std::vector<std::unique_ptr<TWidgetDC>> views;
  QImage image{1280, 720, QImage::Format_RGB32};
  QRegion value_parts;

  DigitPane() {
    pane.resize(1280, 720);
    for (int i = 0; i < 48; ++i) {
      auto dc = std::make_unique<TWidgetDC>(&pane);
      dc->setGeometry((i % 8) * 160, (i / 8) * 120, 160, 120);
      dc->gName = QStringLiteral("Канал %1").arg(i + 1);
      dc->gUnit = QStringLiteral("°C");
      dc->gPointPos = 1;
      dc->gCountOfBits = 5;
      dc->SetSettingsOfDC();
      views.push_back(std::move(dc));
    }
    pane.render(&image);
    for (auto& v : views) value_parts += v->ValuePart().geometry().translated(v->pos());
  }
  void Update(int n) {
    for (int i = 0; i < 48; ++i) {
      views[static_cast<std::size_t>(i)]->SetChannelValue(100 + 50 * std::sin(n * 0.1 + i));
    }
  }
};

// New values in all 48 views, then the whole pane repainted (every part of every view).
void BM_DigitViewsUpdateAndRepaint(benchmark::State& state) {
  EnsureApp();
  DigitPane p;
  int n = 0;
  for (auto _ : state) {
    p.Update(++n);
    p.pane.render(&p.image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(p.image.constBits());
  }
}
BENCHMARK(BM_DigitViewsUpdateAndRepaint)->Unit(benchmark::kMillisecond);

// New values in all 48 views, then what the window system repaints: the 48 value parts.
void BM_DigitViewsUpdateValueParts(benchmark::State& state) {
  EnsureApp();
  DigitPane p;
  int n = 0;
  for (auto _ : state) {
    p.Update(++n);
    p.pane.render(&p.image, QPoint(), p.value_parts, QWidget::DrawChildren);
    benchmark::DoNotOptimize(p.image.constBits());
  }
}
BENCHMARK(BM_DigitViewsUpdateValueParts)->Unit(benchmark::kMillisecond);


}  // namespace
