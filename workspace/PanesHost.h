#pragma once
// The panes' side of the workspace: the screens widget, the pane settings dialog and the
// frame timer. Link threads never call it: the workspace marks on the UI thread which devices
// reported, and each frame refreshes the panes of the current screen that show one of them
// (many replies give one refresh per pane per frame).
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "live/DevSubscribeMap.h"
#include "widgets/ChildSettingsDlg.h"
#include "workspace/PaneScreen.h"

struct TDevItemUse {
  bool is_use = false;
  int32_t screen_count = 0;
  int32_t panel_count = 0;
  int32_t item_count = 0;
};

namespace workspace {

class TPanesHost {
 public:
  // The screens widget is a child of `owner`, the dialog too; `changed` says the workspace
  // changed (a pane's settings were applied).
  TPanesHost(QWidget& owner, const TImageList& images, int first_image, TDevSubscribeMap& map,
             int frame_ms, std::function<void()> changed);
  TPanesHost(const TPanesHost&) = delete;
  TPanesHost& operator=(const TPanesHost&) = delete;
  // Stops the frames and frees the dialog and the panes, before the buffers they read go.
  void Close();

  TPaneScreen& Screen() { return *FScreen; }
  const TPaneScreen& Screen() const { return *FScreen; }

  // --- Screens ---
  void UpdateCurrentScreen();
  void ShowHideChildToolBar(bool state);
  void SetDesignMode(bool mode);
  void HideChildPanels();
  // Clears the subscription map and lets every pane subscribe again.
  void Resubscribe();
  // The pane of slot 1 and up with this id, or nullptr.
  TChildPanel* PaneById(int pane_id) const;
  // The panes showing `dev_id` build their widgets again (its settings arrived).
  void RebuildPanesOf(int32_t dev_id);
  // Device `dev_id` left the table: the panes' source lines (and the open dialog's) lose it.
  void DeviceRemoved(int32_t dev_id);
  void GetDevItemUse(int32_t dev_id, TDevItemUse& use) const;

  // --- Frames ---
  void MarkDirty(int32_t dev_id) { FDirtyDevices.insert(dev_id); }
  void RunFrame();
  int64_t RefreshCount(int pane_id) const;
  int64_t FrameCount() const { return FFrames; }

  // --- Pane settings dialog ---
  void CallSettDlg(TChildPanel* pane);
  TChildSettingsDlg* SettingsDialog() { return SettChDlg.get(); }

 private:
  QWidget& FOwner;
  TDevSubscribeMap& FMap;
  std::function<void()> FChanged;
  TPaneScreen* FScreen = nullptr;  // child widget
  std::unique_ptr<TChildSettingsDlg> SettChDlg;
  int Sett_ChP_Id = -1;               // the id of the pane the settings dialog edits
  std::vector<int> FSettRemovedDevs;  // devices removed since it opened, in order

  // Frame: devices that reported since the last frame, refreshes per pane id.
  QTimer FFrameTimer;
  std::set<int32_t> FDirtyDevices;
  std::vector<int64_t> FRefreshes;
  int64_t FFrames = 0;
};

}  // namespace workspace
