#pragma once
// The screens of the workspace as a widget: hosts one TChildPanel per tiling slot, lays them
// out, handles their split, edge-drag and "only one" events, undoes the last split, and turns
// panes into settings records and back. The workspace owns one and connects the rest of the
// panes' events (sources, settings dialog, channel settings, buffers).
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/ChildPanel.h"
#include "workspace/PaneRecord.h"
#include "workspace/PaneTiling.h"

class TPaneScreen : public QWidget {
 public:
  TPaneScreen(QWidget* owner, const TImageList& images, int first_image);
  ~TPaneScreen() override;

  TPaneTiling& Tiling() { return tiling_; }
  // The pane pictures every pane and the pane settings dialog take.
  const TImageList& Images() const { return images_; }
  int SlotCount() const { return tiling_.SlotCount(); }
  // The pane of a slot, or nullptr for an empty slot.
  TChildPanel* Pane(int slot) const;
  int SlotOf(const TChildPanel* pane) const;

  int gCurScreenId() const { return tiling_.CurrentScreen(); }
  // Shows the panes of `screen` and hides the others; then layout.
  void SetCurrentScreen(int screen);
  bool DesignMode() const { return design_mode_; }
  void DesignModeOn(bool on);
  // While false (the main window is being moved or sized) layout does nothing.
  bool FRePaintTF = true;

  // Leaves one empty pane over the whole of `screen` (its first pane, reset) and destroys
  // the others; the undo record is dropped. Then layout. Returns the number of panes removed.
  int ClearScreen(int screen);
  // A new screen's full pane; returns its slot.
  int AddScreenPane(int screen);
  // Lays out the panes of the current screen and lets each show its widgets.
  void LayoutPanes();
  // The operations behind the panes' events (also callable directly).
  bool SplitPane(TChildPanel* pane);
  void PaneSized(TChildPanel* pane);
  void OnlyOne(TChildPanel* pane);
  bool UndoCut();
  int FOldScreenId = 1;

  // Appends a pane from a settings record; false (logged) for a record that cannot be used.
  bool BuildPanelFromCfg(const TChildView& record);
  // The record of a slot; false for a slot beyond the count or an empty slot.
  bool GetChildPaneDescription(TChildView& record, int slot) const;
  // The record of a new screen's one pane, as AddScreenPane makes it: over the whole screen,
  // no neighbours, the working colours.
  static TChildView NewScreenRecord(int32_t panel_id, int32_t screen);
  bool SimpleDestroyChildPanel(int slot);

  // Raised after a split (an undo is possible) and after the solo view was entered or left.
  std::function<void()> FCanUndoCut;
  std::function<void()> FChangeScreen;
  // Installed on every pane this screen creates.
  TChildPanel::TPaneEvent PaneSourceShow, PaneCallSettDlg, PaneAskChannelsSettings;
  TChildPanel::TAskForSrcPtr PaneAskForSrcPtr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TChildPanel* CreatePane(int slot, int screen);
  void SyncPane(int slot);
  void SyncAll();

  TImageList images_;
  int first_image_;
  TPaneTiling tiling_;
  std::vector<std::unique_ptr<TChildPanel>> panes_;
  bool design_mode_ = false;
};
