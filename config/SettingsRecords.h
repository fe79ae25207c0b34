#pragma once
// The packed records of the start settings file "app_config.rac" and of the ".rcd"
// workspace settings files. Little-endian, no gaps; bools are one byte (0 or 1).
#include <cstddef>
#include <cstdint>

#include "platform/Cp1251.h"
#include "config/PaneTypes.h"

enum TStartScript : uint8_t { DEFAULT_CFG = 0, CLEAR_CFG = 1, ASK_FOR_CFG = 2 };
enum TCfgSaveRegim : uint8_t { CFG_AUTO = 0, CFG_MANUAL = 1 };

#pragma pack(push, 1)

struct TAppStartSett {
  uint8_t start_regime = DEFAULT_CFG;  // TStartScript
  uint8_t config_save = CFG_AUTO;      // TCfgSaveRegim
};

// First part of every settings file.
struct TConfigDescription {
  platform::PackedString<16> signature;
  platform::PackedString<16> version;  // "configA" or "configB"
  int32_t one = 1;
  double saved = 0;  // days since 1899-12-30, local time
  uint8_t reserve[64] = {};
};

struct TInitSettings {
  uint8_t AutoConnect = 1;
  uint8_t AutoReading = 1;
  uint8_t AutoSyncData = 0;
  uint8_t DefaultStart = 0;
  uint8_t reserve[64] = {};
};

struct TTcpSett {
  uint32_t ip_address = 0;  // first octet in the lowest byte
  int32_t port = 0;
};

struct TRsSett {
  uint8_t port_num = 0;
  uint8_t address = 0;
  uint8_t baund_rate = 0;  // 1..7, 0 = none
};

// One device of the workspace.
struct TConnectionUnit {
  uint8_t conn_type = 0;  // TConnection_regim
  platform::PackedString<7> serial_num;
  int32_t main_id = 0;
  int32_t sub_id = 0;
  int32_t local_id = 0;
  uint8_t device_type = 0;
  TTcpSett tcp_sett;
  TRsSett rs_sett;
  int32_t period = 0;
  uint8_t connection_state = 0;
  uint8_t reading_state = 0;
  uint8_t reserve[64] = {};
};

// Window, side panel, design mode and the screen and pane counts of the workspace.
struct TViewSettings {
  uint8_t toUse = 0;
  int32_t window_left = 0;
  int32_t window_top = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;
  uint8_t side_panel_state = 0;
  int32_t side_panel_width = 0;
  uint8_t desing_mode = 0;
  int32_t cur_screen = 0;
  int32_t view_screen_count = 0;  // the solo screen 0 included
  int32_t child_panel_count = 0;  // the solo pane included
  uint8_t reserve[56] = {};
};

// TPosPanel as a pane record holds it. Packed like the record, so it may stand at any address
// (TPosPanel itself needs 4-byte alignment, which offset 309 never has).
struct TPosPanelRecord {
  int32_t leftIndex = -1;
  int32_t topIndex = -1;
  int32_t bottomIndex = -1;
  int32_t rightIndex = -1;
  int32_t widthPart = 100;
  int32_t heightPart = 100;

  operator TPosPanel() const {
    return {leftIndex, topIndex, bottomIndex, rightIndex, widthPart, heightPart};
  }
  static TPosPanelRecord From(const TPosPanel& p) {
    return {p.leftIndex, p.topIndex, p.bottomIndex, p.rightIndex, p.widthPart, p.heightPart};
  }
};

// One pane of a screen.
struct TChildView {
  int32_t panel_id = 0;
  int32_t screen_id = 0;
  platform::PackedString<32> panel_caption;
  platform::PackedString<255> panel_src;
  int32_t panel_left = 0;
  int32_t panel_top = 0;
  TMoveSide panel_move_side;
  TPosPanelRecord panel_pos;
  uint8_t panel_widget_type = V_DIGITAL;     // TWidgetType
  uint8_t panel_color_regim = R_PAIR_COLOR;  // TViewColorRegim
  uint8_t panel_chart_dc_pos = 0;            // TChartDCPosition
};

#pragma pack(pop)

static_assert(sizeof(TAppStartSett) == 2);
static_assert(sizeof(TConfigDescription) == 110);
static_assert(offsetof(TConfigDescription, version) == 17);
static_assert(offsetof(TConfigDescription, one) == 34);
static_assert(offsetof(TConfigDescription, saved) == 38);
static_assert(offsetof(TConfigDescription, reserve) == 46);
static_assert(sizeof(TInitSettings) == 68);
static_assert(sizeof(TConnectionUnit) == 103);
static_assert(offsetof(TConnectionUnit, serial_num) == 1);
static_assert(offsetof(TConnectionUnit, main_id) == 9);
static_assert(offsetof(TConnectionUnit, sub_id) == 13);
static_assert(offsetof(TConnectionUnit, local_id) == 17);
static_assert(offsetof(TConnectionUnit, device_type) == 21);
static_assert(offsetof(TConnectionUnit, tcp_sett) == 22);
static_assert(offsetof(TConnectionUnit, rs_sett) == 30);
static_assert(offsetof(TConnectionUnit, period) == 33);
static_assert(offsetof(TConnectionUnit, connection_state) == 37);
static_assert(offsetof(TConnectionUnit, reading_state) == 38);
static_assert(offsetof(TConnectionUnit, reserve) == 39);
static_assert(sizeof(TViewSettings) == 91);
static_assert(offsetof(TViewSettings, side_panel_state) == 17);
static_assert(offsetof(TViewSettings, desing_mode) == 22);
static_assert(offsetof(TViewSettings, cur_screen) == 23);
static_assert(offsetof(TViewSettings, child_panel_count) == 31);
static_assert(offsetof(TViewSettings, reserve) == 35);
static_assert(sizeof(TPosPanelRecord) == sizeof(TPosPanel));
static_assert(sizeof(TChildView) == 336);
static_assert(offsetof(TChildView, panel_caption) == 8);
static_assert(offsetof(TChildView, panel_src) == 41);
static_assert(offsetof(TChildView, panel_left) == 297);
static_assert(offsetof(TChildView, panel_move_side) == 305);
static_assert(offsetof(TChildView, panel_pos) == 309);
static_assert(offsetof(TChildView, panel_widget_type) == 333);
static_assert(offsetof(TChildView, panel_chart_dc_pos) == 335);
