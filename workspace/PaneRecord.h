#pragma once
// The pane record of the settings file (336 bytes, packed, little-endian) is the settings
// files' own record; its layout position is unaligned, so it is read and written by copy.
#include <cstring>

#include "shell/config/SettingsRecords.h"

inline TPosPanel PanePos(const TChildView& r) {
  TPosPanel p;
  std::memcpy(&p, reinterpret_cast<const unsigned char*>(&r) + offsetof(TChildView, panel_pos),
              sizeof p);
  return p;
}

inline void SetPanePos(TChildView& r, const TPosPanel& p) {
  std::memcpy(reinterpret_cast<unsigned char*>(&r) + offsetof(TChildView, panel_pos), &p,
              sizeof p);
}
