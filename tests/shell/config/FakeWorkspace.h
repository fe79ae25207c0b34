/*
 * Stands in for the main window's workspace so configurator tests can run without a real window.
 * Devices and pane slots are held in plain vectors that the read methods copy from. Each call that
 * changes the workspace appends one text entry to calls, so a test can check the order of the
 * configurator's steps. Attach routes the configurator's new-device and view callbacks back into
 * the same object. Save fills the view record from WindowState before saving, as the window does.
 */
#pragma once
// A workspace as the configurator sees it: devices, pane slots and screens in plain vectors,
// and the loading calls in the order they came. Attach() plays the main window's part of
// adding each device read and taking the view record.
#include <optional>
#include <string>
#include <vector>

#include "shell/config/Configurator.h"

namespace config_test {

struct FakeWorkspace : TConfigWorkspace {
  std::vector<TConnectionUnit> devices;
  std::vector<std::optional<TChildView>> slots;  // slot 0: the solo pane
  std::string names = "ЭКРАН_1|";
  int screen_count = 2;
  int cur_screen = 1;
  std::optional<TViewSettings> applied_view;
  std::vector<std::string> calls;
  std::vector<int> refused_panes;    // slots GetChildPaneDescription refuses
  std::vector<int> refused_devices;  // indices CollectDeviceInfo refuses

  // Starts with the solo pane in slot 0 and pane 1 on screen 1 in slot 1, so an untouched
  // workspace saves exactly one pane.
  FakeWorkspace() {
    TChildView solo, first;
    solo.panel_id = 0;
    first.panel_id = 1;
    first.screen_id = 1;
    slots = {solo, first};
  }

  int DeviceCount() const override { return static_cast<int>(devices.size()); }
  // The refusal list is checked before the bounds check, so a refused index fails even when a
  // device exists there. The copy's local_id is set to its index.
  bool CollectDeviceInfo(TConnectionUnit& unit, int index) override {
    for (int r : refused_devices)
      if (r == index) return false;
    if (index < 0 || index >= DeviceCount()) return false;
    unit = devices[index];
    unit.local_id = index;
    return true;
  }
  bool GetChildPaneDescription(TChildView& pane, int index) override {
    for (int r : refused_panes)
      if (r == index) return false;
    // An empty optional slot is refused the same way as an index out of range.
    if (index < 0 || index >= static_cast<int>(slots.size()) || !slots[index]) return false;
    pane = *slots[index];
    return true;
  }
  std::string ScreenNames() const override { return names; }
  int PaneSlotCount() const override { return static_cast<int>(slots.size()); }
  // Only the last slot is removed, so the vector shrinks only when panes are destroyed from the
  // highest index down. Any other index is recorded but leaves the slot in place.
  void SimpleDestroyChildPanel(int index) override {
    calls.push_back("destroy " + std::to_string(index));
    if (index == PaneSlotCount() - 1) slots.pop_back();
  }
  void SetScreenCount(int count) override {
    calls.push_back("screens " + std::to_string(count));
    screen_count = count;
  }
  void SetScreenNames(const std::string& n) override {
    calls.push_back("names " + n);
    names = n;
  }
  void SetCurScreenId(int id) override {
    calls.push_back("current " + std::to_string(id));
    cur_screen = id;
  }
  void BuildPanelFromCfg(const TChildView& pane) override {
    calls.push_back("build " + std::to_string(pane.panel_id));
    // A built pane is appended after the existing slots, so loading after a clear gives slot i + 1
    // to the i-th pane read.
    slots.push_back(pane);
  }
  void HideChildPanels() override { calls.push_back("hide"); }

  // Panes of slots 1 and up.
  std::vector<TChildView> Panes() const {
    std::vector<TChildView> out;
    for (std::size_t i = 1; i < slots.size(); ++i)
      if (slots[i]) out.push_back(*slots[i]);
    return out;
  }
  // What the main window's SaveWindowState would put into the view record.
  TViewSettings WindowState() const {
    TViewSettings v;
    v.toUse = 1;
    v.window_left = 10;
    v.window_top = 20;
    v.window_width = 951;
    v.window_height = 582;
    v.side_panel_state = 1;
    v.side_panel_width = 250;
    v.desing_mode = 0;
    v.cur_screen = cur_screen;
    v.view_screen_count = screen_count;
    // The count includes slot 0, so the FillSample workspace reports 4.
    v.child_panel_count = PaneSlotCount();
    return v;
  }
};

// Both lambdas capture ws by reference, so ws must outlive every use of cfg's callbacks.
inline void Attach(TConfigurator& cfg, FakeWorkspace& ws) {
  cfg.FNewDevConnect = [&ws](TConfigurator&, const TConnectionUnit& unit) {
    ws.calls.push_back("device " + unit.serial_num.str());
    ws.devices.push_back(unit);
  };
  cfg.FGViewEvent = [&ws](TConfigurator&, const TViewSettings& view) {
    ws.calls.push_back("view");
    ws.applied_view = view;
  };
}

// Saves as the main window does: the window state first.
inline bool Save(TConfigurator& cfg, FakeWorkspace& ws) {
  // The view record is replaced before the save, so the file holds this window state rather than
  // what was loaded.
  cfg.view_general = ws.WindowState();
  return cfg.SaveActualConfig(ws);
}

inline TConnectionUnit EthernetDevice(const char* serial, uint32_t ip, int32_t port, int32_t period) {
  TConnectionUnit u;
  u.conn_type = 2;
  u.serial_num.assign(serial);
  u.device_type = 1;
  u.tcp_sett.ip_address = ip;
  u.tcp_sett.port = port;
  u.period = period;
  u.connection_state = 1;
  u.reading_state = 1;
  return u;
}

inline TChildView Pane(int32_t id, int32_t screen, const char* caption, const char* src,
                       uint8_t widget) {
  TChildView p;
  p.panel_id = id;
  p.screen_id = screen;
  p.panel_caption.assign_utf8(caption);
  p.panel_src.assign(src);
  p.panel_move_side = {false, false, true, true};
  p.panel_pos = {-1, -1, -1, -1, 100, 100};
  p.panel_widget_type = widget;
  return p;
}

// A workspace of two Ethernet loggers and three panes on two screens.
inline void FillSample(FakeWorkspace& ws) {
  ws.devices = {EthernetDevice("1001", 0x0100007F, 5001, 1000),
                EthernetDevice("1002", 0x0100007F, 5002, 500)};
  // Keeps only the solo pane before the three panes are added as slots 1 to 3.
  ws.slots.resize(1);
  ws.slots.push_back(Pane(1, 1, "Температуры", "1;0;0;0;2|1;0;1;1;2|", V_DIGITAL));
  TChildView right = Pane(2, 1, "Давление", "2;0;0;-1;-1|2;1;3|", V_BAR);
  // Panes 1 and 2 each take width part 50. Pane 1's rightIndex is 2, and pane 2's first position
  // field is 1.
  right.panel_pos = {1, -1, -1, -1, 50, 100};
  ws.slots[1]->panel_pos.widthPart = 50;
  ws.slots[1]->panel_pos.rightIndex = 2;
  ws.slots.push_back(right);
  ws.slots.push_back(Pane(3, 2, "Тренд", "1;0;0;0;2|2;0;0;1;3|", V_CHART));
  ws.names = "ЭКРАН_1|Печь|";
  // Three screens go with two names, as in the defaults, where one name goes with two screens.
  ws.screen_count = 3;
  ws.cur_screen = 2;
}

}  // namespace config_test
