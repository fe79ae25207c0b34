// Trend widgets: counter positions, 1 to 8 trends, 0 to 12 discrete pens, gaps, stacked
// markers, no values yet.
#include <QDateTime>

#include "tools/gallery/ChartSamples.h"
#include "tools/gallery/Gallery.h"

namespace gallery {

namespace {

// 2026-12-13 08:00:00 UTC, one poll a second.

struct ChartCase {
  // Cases are written as aggregates in field order; the last three fields may be left out, which
  // gives no gap (-1, -1) and one poll a second.
  const char* name;
  TChartDCPosition position;
  int trends, relays, inputs;
  int polls;
  int w, h;
  int gap_from = -1, gap_to = -1;
  int period_ms = 1000;
};

// The chart reads the time through Clock, which reads `now`, so every poll moves the chart's clock
// by exactly one period.
void RenderCase(Output& out, const ChartCase& c) {
  ChartSamples samples(c.trends, c.relays, c.inputs);
  TChartBase chart(nullptr, samples.input_inf, samples.relay_inf, samples.channels, c.position,
                   CH_VERTICAL);
  int64_t now = kStartMs;
  chart.Clock = [&now] { return now; };
  chart.resize(c.w, c.h);
  chart.SetDataSource(samples.source);
  // Each poll pushes sample n, advances the clock and then updates the chart. With 900 polls at
  // 100 ms the trend spans 90 s; with 400 polls at 60 s it spans 400 minutes.
  for (int n = 0; n < c.polls; ++n) {
    samples.Push(n, c.gap_from, c.gap_to);
    now += c.period_ms;
    chart.UpdateValue();
  }
  out.Save(chart, QString::fromLatin1(c.name));
}

}  // namespace

void RenderChart(Output& out) {
  // chart_novalue runs 0 polls, so nothing is pushed and the chart is saved with no values at all.
  const ChartCase cases[] = {
      {"chart_novalue", CH_DC_RIGHT, 3, 2, 1, 0, 900, 500},
      {"chart_right_4tr_6di", CH_DC_RIGHT, 4, 4, 2, 600, 1000, 650},
      {"chart_top_4tr_3di", CH_DC_TOP, 4, 2, 1, 600, 900, 650},
      {"chart_bottom_2tr_0di", CH_DC_BOTTOM, 2, 0, 0, 600, 900, 650},
      {"chart_bottom_8tr_12di", CH_DC_BOTTOM, 8, 9, 5, 700, 1400, 800},
      {"chart_1tr_gap", CH_DC_RIGHT, 1, 1, 0, 500, 700, 600, 200, 260},
      {"chart_0tr_12di", CH_DC_RIGHT, 0, 8, 4, 400, 600, 500},
      {"chart_fast_poll_100ms", CH_DC_RIGHT, 2, 0, 1, 900, 800, 1080, -1, -1, 100},
      {"chart_slow_poll_60s", CH_DC_RIGHT, 2, 0, 1, 400, 800, 600, -1, -1, 60000},
      {"chart_tall_1400", CH_DC_RIGHT, 2, 1, 0, 1000, 700, 1400},
  };
  for (const ChartCase& c : cases) RenderCase(out, c);

  // Stacked markers: three pens close together, one without a value (parked).
  ChartSamples samples(4, 0, 0);
  // No input or relay descriptions are passed, so only the four analog pens are drawn.
  TChartBase chart(nullptr, {}, {}, samples.channels, CH_DC_RIGHT, CH_VERTICAL);
  int64_t now = kStartMs;
  chart.Clock = [&now] { return now; };
  chart.resize(900, 400);
  chart.SetDataSource(samples.source);
  // The fourth value is NaN, so that pen never has a value, while the first three pens stay 0.5
  // apart.
  const double values[] = {50.0, 50.5, 51.0, std::nan("")};
  for (int n = 0; n < 150; ++n) {
    for (int i = 0; i < 4; ++i) {
      double v = values[i] + (i < 3 ? 0.3 * std::sin(n / 5.0) : 0);
      // On the last poll the wave is left out, so the three pens end exactly at 50, 50.5 and 51.
      if (n == 149) v = values[i];
      // The values are pushed straight into each channel's buffer rather than through
      // samples.Push.
      samples.source.chann_src_ptr[i]->push_data(&v);
    }
    now += 1000;
    chart.UpdateValue();
  }
  out.Save(chart, QStringLiteral("chart_stacked_markers"));
}

}  // namespace gallery
