#pragma once
// What the configurator reads from and writes into the workspace: its devices, screens and
// panes. The workspace root panel implements it; tests give a fake.
#include <string>

#include "config/SettingsRecords.h"

class TConfigWorkspace {
 public:
  virtual ~TConfigWorkspace() = default;

  // --- Saving ---
  // Number of devices in the device table (FcountOfAllDevice).
  virtual int DeviceCount() const = 0;
  // The device record of table index 0 .. DeviceCount() - 1; false refuses the index.
  virtual bool CollectDeviceInfo(TConnectionUnit& unit, int index) = 0;
  // The pane record of slot 1 and up; false for a slot beyond the count or an empty slot.
  virtual bool GetChildPaneDescription(TChildView& pane, int index) = 0;
  // Names of screens 1, 2, ... each followed by "|" (UTF-8).
  virtual std::string ScreenNames() const = 0;

  // --- Loading ---
  // Number of pane slots, the solo pane's slot 0 included.
  virtual int PaneSlotCount() const = 0;
  // Frees the pane of the last slot and shrinks the slot array by one.
  virtual void SimpleDestroyChildPanel(int index) = 0;
  virtual void SetScreenCount(int count) = 0;
  virtual void SetScreenNames(const std::string& names) = 0;
  // gCurScreenId: 999 hides every pane while panes are built.
  virtual void SetCurScreenId(int id) = 0;
  // Appends a pane built from the record (hidden until its screen is shown).
  virtual void BuildPanelFromCfg(const TChildView& pane) = 0;
  virtual void HideChildPanels() = 0;
};
