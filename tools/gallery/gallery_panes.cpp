// Panes: each view with lamps, caption, colour regimes, design mode, the tool strip in its
// three arrangements, and a screen tiled into six panes.
#include <QDateTime>

#include "tools/gallery/Gallery.h"
#include "tools/gallery/PaneSamples.h"
#include "widgets/ChartBase.h"
#include "workspace/PaneScreen.h"

namespace gallery {

namespace {

// 2026-12-13 08:00:00 UTC, one poll a second.

struct PaneCase {
  // Cases list the name, size, view, caption and source in order; the trailing fields default to
  // multi-colour, no design mode, no tool strip and counters on the right.
  const char* name;
  int w, h;
  TWidgetType view;
  const char* caption;
  std::string source;
  TViewColorRegim colors = R_MULTI_COLOR;
  bool design = false;
  bool tool = false;
  TChartDCPosition dc_pos = CH_DC_RIGHT;
};

// Every poll advances the chart's clock by 1 s. After the loop the clock is replaced with a fixed
// time, because the first lambda refers to the local `now`, which ends with this function. For
// chart panes the 600 polls give 600000 ms, so the fixed time equals the last poll.
void Feed(PaneFeed& feed, TChildPanel& pane, int polls) {
  int64_t now = kStartMs;
  if (pane.Chart()) pane.Chart()->Clock = [&now] { return now; };
  for (int n = 0; n < polls; ++n) {
    feed.Poll(n);
    now += 1000;
    pane.UpdateValueForWidgets();
  }
  if (pane.Chart()) pane.Chart()->Clock = [] { return kStartMs + 600000; };
}

// The feed is connected before sources are added, so the buffer and channel-settings callbacks are
// in place when AddSource runs.
void RenderPane(Output& out, const TImageList& images, const PaneCase& c) {
  PaneFeed feed;
  TChildPanel pane(nullptr, 0, images, 1);
  feed.Connect(pane);
  pane.resize(c.w, c.h);
  pane.gPanelCaption = QString::fromUtf8(c.caption);
  pane.gColorRegim = c.colors;
  pane.gChartDCPos = c.dc_pos;
  // The right and bottom move sides are set only in design mode.
  pane.gMoveSide.sRight = c.design;
  pane.gMoveSide.sBottom = c.design;
  pane.set_gTypeOfWidget(c.view);
  pane.AddSource(c.source);
  pane.set_DesignModeTF(c.design);
  if (c.tool) pane.set_gToolBarShow(true);
  // Chart panes get 600 polls to fill ten minutes of trend; other views need only 40 to show
  // current values.
  Feed(feed, pane, c.view == V_CHART ? 600 : 40);
  out.Save(pane, QString::fromLatin1(c.name), true);
}

// Five splits turn the one starting pane into six, numbered 1…6. Each split's cut direction comes
// from the second argument, and pane 1 is then resized to 760 × 400 and the layout told of it.
void RenderScreen(Output& out, const TImageList& images, bool design) {
  PaneFeed feed;
  TPaneScreen screen(nullptr, images, 0);
  screen.resize(1280, 720);
  screen.DesignModeOn(design);
  screen.AddScreenPane(1);
  screen.SetCurrentScreen(1);
  auto split = [&](int slot, int dir) {
    screen.Pane(slot)->gCutDirection = static_cast<uint8_t>(dir);
    screen.SplitPane(screen.Pane(slot));
  };
  split(1, 0);
  split(1, 1);
  split(2, 1);
  split(4, 0);
  split(3, 0);
  screen.Pane(1)->resize(760, 400);
  screen.PaneSized(screen.Pane(1));
  // Content row s − 1 goes to pane s, with sources on loggers 1…4; the last pane has no source.
  struct Content {
    const char* caption;
    std::string source;
    TWidgetType view;
  } content[] = {
      {"Котёл 1: тренды", SampleSourceLine(1, 0, 4, 2, 1), V_CHART},
      {"Насосная", SampleSourceLine(2, 0, 3, 3, 0), V_DIGITAL},
      {"Котёл 2", SampleSourceLine(3, 0, 4, 0, 2), V_BAR},
      {"", SampleSourceLine(2, 4, 2, 0, 0), V_DIGITAL},
      {"Вход", SampleSourceLine(4, 0, 1, 2, 2), V_DIGITAL},
      {"Резерв", "", V_DIGITAL},
  };
  int64_t now = kStartMs;
  for (int s = 1; s <= 6; ++s) {
    TChildPanel* p = screen.Pane(s);
    feed.Connect(*p);
    const Content& c = content[s - 1];
    p->gPanelCaption = QString::fromUtf8(c.caption);
    p->set_gTypeOfWidget(c.view);
    p->AddSource(c.source);
    // All chart panes share the one `now`, so their clocks advance together, 1 s per poll.
    if (p->Chart()) p->Chart()->Clock = [&now] { return now; };
  }
  for (int n = 0; n < 600; ++n) {
    feed.Poll(n);
    now += 1000;
    for (int s = 1; s <= 6; ++s) screen.Pane(s)->UpdateValueForWidgets();
  }
  out.Save(screen, QString::fromLatin1(design ? "pane_screen_six_design" : "pane_screen_six"), true);
  // After the save the clocks are replaced with a fixed time, so they no longer refer to the local
  // `now`.
  for (int s = 1; s <= 6; ++s)
    if (screen.Pane(s)->Chart()) screen.Pane(s)->Chart()->Clock = [] { return kStartMs; };
}

}  // namespace

void RenderPanes(Output& out) {
  const TImageList images = MakePaneToolImages();
  // pane_lamps_only has zero analog channels and only 3 relays and 2 inputs, pane_empty has no
  // source at all, and pane_small_digits carries 12 channels.
  const PaneCase cases[] = {
      {"pane_digits", 640, 420, V_DIGITAL, "Котёл 1", SampleSourceLine(1, 0, 6, 3, 2)},
      {"pane_digits_pair_colour", 640, 420, V_DIGITAL, "", SampleSourceLine(1, 0, 4), R_PAIR_COLOR},
      {"pane_digits_one", 400, 260, V_DIGITAL, "Давление в сети", SampleSourceLine(1, 1, 1)},
      {"pane_bars", 640, 420, V_BAR, "Резервуары", SampleSourceLine(2, 0, 5, 2, 2)},
      {"pane_chart", 900, 520, V_CHART, "Тренды котла", SampleSourceLine(1, 0, 4, 2, 1)},
      {"pane_chart_bottom", 700, 520, V_CHART, "", SampleSourceLine(1, 0, 3, 1, 0), R_MULTI_COLOR,
       false, false, CH_DC_BOTTOM},
      {"pane_lamps_only", 200, 300, V_DIGITAL, "", SampleSourceLine(1, 0, 0, 3, 2)},
      {"pane_empty", 400, 260, V_DIGITAL, "Без источников", ""},
      {"pane_design", 640, 420, V_DIGITAL, "Котёл 1", SampleSourceLine(1, 0, 4, 2, 0),
       R_MULTI_COLOR, true},
      {"pane_tool_horizontal", 640, 420, V_BAR, "", SampleSourceLine(1, 0, 3), R_MULTI_COLOR, false,
       true},
      {"pane_tool_vertical", 250, 420, V_DIGITAL, "", SampleSourceLine(1, 0, 2), R_MULTI_COLOR,
       false, true},
      {"pane_tool_square", 220, 160, V_DIGITAL, "", SampleSourceLine(1, 0, 1), R_MULTI_COLOR,
       false, true},
      // A quarter of a 1920 × 1080 screen, and a sixth of it.
      {"pane_small_chart", 960, 540, V_CHART, "Котёл 3", SampleSourceLine(1, 0, 8, 2, 2)},
      {"pane_small_bars", 640, 360, V_BAR, "Котёл 3", SampleSourceLine(1, 0, 8)},
      {"pane_small_digits", 640, 360, V_DIGITAL, "Котёл 3", SampleSourceLine(1, 0, 12, 3, 0)},
  };
  for (const PaneCase& c : cases) RenderPane(out, images, c);
  RenderScreen(out, images, false);
  RenderScreen(out, images, true);
}

}  // namespace gallery
