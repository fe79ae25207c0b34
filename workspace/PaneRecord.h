#pragma once
// The pane record of the settings file (336 bytes, packed, little-endian) is the settings
// files' own record; its layout position stands unaligned and is read and written by copy.
#include "config/SettingsRecords.h"

inline TPosPanel PanePos(const TChildView& r) { return r.panel_pos; }
inline void SetPanePos(TChildView& r, const TPosPanel& p) { r.panel_pos = TPosPanelRecord::From(p); }
