#include "shell/DemoSettings.h"

#include "config/Configurator.h"
#include "widgets/ChildPanel.h"
#include "workspace/BasePanel.h"

namespace {
// "dev;0;channel;-1;-1|" for the channels of each device.
std::string Channels(const std::vector<int>& devices, int first, int count) {
  // For devices {1,2}, first 0 and count 2 this gives
  // "1;0;0;-1;-1|1;0;1;-1;-1|2;0;0;-1;-1|2;0;1;-1;-1|".
  std::string line;
  for (int dev : devices)
    for (int ch = first; ch < first + count; ++ch)
      line += std::to_string(dev) + ";0;" + std::to_string(ch) + ";-1;-1|";
  return line;
}
}  // namespace

bool WriteDemoSettings(const std::string& settings_dir, const std::vector<uint16_t>& ports,
                       std::string& why) {
  constexpr int kWidth = 1100, kHeight = 680;
  TBasePanel bp(nullptr, 0, TImageList{});
  bp.setGeometry(0, 0, kWidth, kHeight);
  bp.Screen().setGeometry(0, 0, kWidth, kHeight);
  std::vector<int> devices;
  for (uint16_t port : ports)
    devices.push_back(bp.AddTCPFromConfig("127.0.0.1", port, "", 500, true));

  // Digits on the left; on the right a bar graph above a trend chart.
  TChildPanel* left = bp.Screen().Pane(1);
  left->gCutDirection = 0;
  // Splitting pane 1 creates pane 2, and splitting pane 2 creates pane 3. The cut direction is set
  // before each split.
  if (!bp.Screen().SplitPane(left)) {
    why = "the demo screen cannot be split";
    return false;
  }
  TChildPanel* right = bp.Screen().Pane(2);
  right->gCutDirection = 1;
  if (!bp.Screen().SplitPane(right)) {
    why = "the demo screen cannot be split";
    return false;
  }
  TChildPanel* bottom = bp.Screen().Pane(3);
  left->gPanelCaption = QStringLiteral("Текущие значения");
  left->set_gTypeOfWidget(V_DIGITAL);
  left->AddSource(Channels(devices, 0, 4));
  right->gPanelCaption = QStringLiteral("Уровни");
  right->set_gTypeOfWidget(V_BAR);
  // The bar graph shows only the first device's four channels.
  right->AddSource(Channels({devices.front()}, 0, 4));
  bottom->gPanelCaption = QStringLiteral("Тренд");
  bottom->set_gTypeOfWidget(V_CHART);
  bottom->AddSource(Channels(devices, 0, 2));

  TConfigurator cfg(settings_dir);
  TViewSettings& v = cfg.view_general;
  // All view settings are reset to their defaults first, so nothing carries over from an earlier
  // file.
  v = TViewSettings{};
  v.toUse = 1;
  v.window_left = 40;
  v.window_top = 30;
  v.window_width = kWidth;
  // The window is 60 px taller than the panel.
  v.window_height = kHeight + 36 + 24;
  v.side_panel_width = 250;
  v.desing_mode = 0;
  v.cur_screen = 1;
  v.view_screen_count = bp.FScreenCount;
  v.child_panel_count = bp.PaneSlotCount();
  if (!cfg.SaveActualConfig(bp)) {
    // An empty configurator error falls back to a generic text.
    why = cfg.gLastError().empty() ? "the settings file cannot be written" : cfg.gLastError();
    return false;
  }
  return true;
}
