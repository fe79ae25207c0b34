#pragma once
// The pane record of the settings file (336 bytes, packed, little-endian).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devices/DeviceRecords.h"
#include "widgets/PaneTypes.h"

#pragma pack(push, 1)
struct TChildView {
  int32_t panel_id;
  int32_t screen_id;
  string_n<32> panel_caption;
  string_n<255> panel_src;
  int32_t panel_left;
  int32_t panel_top;
  TMoveSide panel_move_side;
  uint8_t panel_pos[sizeof(TPosPanel)];  // TPosPanel, unaligned here: use Pos() / SetPos()
  uint8_t panel_widget_type;   // TWidgetType
  uint8_t panel_color_regim;   // TViewColorRegim
  uint8_t panel_chart_dc_pos;  // TChartDCPosition

  TPosPanel Pos() const {
    TPosPanel p;
    std::memcpy(&p, panel_pos, sizeof p);
    return p;
  }
  void SetPos(const TPosPanel& p) { std::memcpy(panel_pos, &p, sizeof p); }
};
#pragma pack(pop)
static_assert(sizeof(TChildView) == 336);
static_assert(offsetof(TChildView, panel_caption) == 8);
static_assert(offsetof(TChildView, panel_src) == 41);
static_assert(offsetof(TChildView, panel_left) == 297);
static_assert(offsetof(TChildView, panel_move_side) == 305);
static_assert(offsetof(TChildView, panel_pos) == 309);
static_assert(offsetof(TChildView, panel_widget_type) == 333);
static_assert(offsetof(TChildView, panel_chart_dc_pos) == 335);
