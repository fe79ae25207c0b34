/*
 * Runs the shell's two workspace dialogs, the pane source dialog and the screen settings dialog,
 * each held in one pointer so that a repeat request only raises it. Applying the source dialog
 * merges its line into the pane's source and refuses a line too long to store. Applying the screen
 * dialog turns the panes into records and replays the dialog's plan of removals, moves, new
 * screens and copies on them. Every pane is then rebuilt from the result. Both dialogs mark the
 * host's dialog as open while shown, and WorkspaceReplaced lets both go.
 */
#include "shell/ScreenController.h"

#include <algorithm>
#include <map>

#include "logging/logger_unit.h"
#include "shell/DialogHost.h"
#include "shell/MainToolBar.h"
#include "widgets/ChildPanel.h"
#include "widgets/ChildSettingsDlg.h"
#include "widgets/PaneSource.h"
#include "workspace/BasePanel.h"
#include "workspace/DialogImages.h"
#include "workspace/ScreenSettingsDlg.h"
#include "workspace/ViewSourceDialog.h"

namespace shell {
namespace {
constexpr std::string_view kScreenControllerUnit = "Unit1";
}  // namespace

TScreenController::TScreenController(TDialogHost& host) : host_(host) {}
TScreenController::~TScreenController() = default;

// --- Source dialog ---

std::vector<TDeviceItems> TScreenController::DeviceItems() const {
  std::vector<TDeviceItems> items;
  const TBasePanel* bp = host_.Workspace();
  if (!bp) return items;
  for (const TDeviceID& d : bp->Devices()) {
    TDeviceItems it{};
    it.dev_id = d.deviceID;
    it.serial_num.assign(d.Serial);
    it.channels_count = kChannelCount;
    it.d_in_count = kDigitalInCount;
    const TDevIndexPath path = bp->Get_Dev_ID(d.deviceID);
    // A device at a top-level index with no sub-index takes its state from that link; any other
    // result is listed as connected with kRelayCount relays and no link state.
    if (path.main_index >= 0 && path.sub_index < 0) {
      const TTCPThread* link = bp->TcpLink(path.main_index);
      it.is_connected = link->ConnectionTF();
      it.is_read_data = link->ReadingTF();
      it.has_cfg = link->HasChannSett();
      it.relays_count = link->CountDiscreteOut();
      // Channel names are copied only when the link has channel settings; otherwise they keep
      // their initial value.
      if (it.has_cfg) {
        const auto sett = link->CopyChannelSettings();
        for (int i = 0; i < kChannelCount; ++i)
          it.channels_names[i].assign(sett[static_cast<size_t>(i)].name_of_channel.view());
      }
    } else {
      it.is_connected = true;
      it.relays_count = kRelayCount;
    }
    items.push_back(it);
  }
  return items;
}

void TScreenController::OpenSourceDialog(TChildPanel* pane) {
  if (!pane || !host_.Workspace()) return;
  if (source_) {
    source_->raise();
    return;
  }
  source_ = std::make_unique<TViewSourceDlg>(
      host_.DialogParent(), QString::fromStdString(pane->gStrSRC), DeviceItems(), pane->panelID);
  source_->move(50, 30);
  source_->FonApply = [this](TViewSourceDlg* d) {
    QString line;
    d->UpdateSourceLine(line);
    // Set inside the command and read after it, so that a refusal keeps the dialog open.
    bool refused = false;
    host_.RunCommand("SourceApply", [&] {
      // The pane is looked up again: it may have gone while the dialog was open.
      TBasePanel* bp = host_.Workspace();
      TChildPanel* p = bp ? bp->PaneById(d->gPaneId()) : nullptr;
      if (!p) return;
      const std::string merged =
          TViewSourceDlg::MergedLine(QString::fromStdString(p->gStrSRC), line).toStdString();
      // A line longer than the pane's record would lose its last channels at the next save:
      // the selection is refused and the dialog stays for the user to shorten it.
      refused = !TPaneSource::FitsAsStored(merged);
      if (refused)
        host_.Tell(TChildSettingsDlg::TooLongMessage());
      else
        p->AddSource(merged);
    });
    if (refused) return;
    CloseSourceDialog();
  };
  source_->FonClosePanel = [this](TViewSourceDlg*) { CloseSourceDialog(); };
  source_->show();
  source_->raise();
  host_.SetDialogOpen(true);
}

void TScreenController::CloseSourceDialog() {
  FreeLater(source_);
  host_.SetDialogOpen(false);
}

// --- Screen dialog ---

void TScreenController::OpenScreenDialog() {
  TBasePanel* bp = host_.Workspace();
  if (!bp) return;
  if (screens_) {
    screens_->raise();
    return;
  }
  // Its Apply rebuilds the panes, which drops the undo record.
  host_.MainToolBar()->set_gUndoBtnEnabled(false);
  if (dialog_images_.isEmpty()) dialog_images_ = dialog_images::MakeScreenDialogImages();
  screens_ = std::make_unique<TScreenSettingsDlg>(host_.DialogParent(), dialog_images_,
                                                  QString::fromStdString(bp->FScreenNames),
                                                  bp->FScreenCount - 1);
  screens_->move(100, 100);
  screens_->FonApply = [this](TScreenSettingsDlg* d) {
    host_.RunCommand("ScreenApply", [&] { ApplyScreenDialog(*d); });
    CloseScreenDialog();
  };
  screens_->FonClosePanel = [this](TScreenSettingsDlg*) { CloseScreenDialog(); };
  screens_->show();
  screens_->raise();
  host_.SetDialogOpen(true);
}

void TScreenController::CloseScreenDialog() {
  FreeLater(screens_);
  host_.SetDialogOpen(false);
}

void TScreenController::ApplyScreenDialog(const TScreenSettingsDlg& dlg) {
  TBasePanel& bp = *host_.Workspace();
  TPointerDinArray order;
  const int rows = dlg.GetOrderPtr(order);
  if (rows < 1) {
    // The dialog keeps one screen; a list without one changes nothing.
    LogError(kScreenControllerUnit, "ApplyScreenDialog", "no screen left in the list: nothing applied");
    return;
  }
  // The panes as records, as a settings file holds them; the steps work on the records and the
  // panes are built again from them, as a load does.
  struct TRec {
    TChildView view;
    bool moved = false;
  };
  std::vector<TRec> recs;
  for (int slot = 1; slot < bp.PaneSlotCount(); ++slot) {
    TRec r;
    if (bp.GetChildPaneDescription(r.view, slot)) recs.push_back(r);
  }
  int32_t next_id = 1;
  // New ids start above the largest existing one, or at 1 with no panes.
  for (const TRec& r : recs) next_id = std::max(next_id, r.view.panel_id + 1);
  // Plan steps run in order on the records; moved marks a record already placed by this plan.
  for (const TScreenOp& op : dlg.ApplyPlan()) {
    switch (op.kind) {
      case TScreenOp::REMOVE:
        std::erase_if(recs, [&](const TRec& r) { return r.view.screen_id == op.screen; });
        break;
      case TScreenOp::MOVE:
        // A moved record is not moved again, so a swap given as 1 → 2 then 2 → 1 takes the first
        // screen's panes to 2 and only the second's back to 1.
        for (TRec& r : recs)
          if (r.view.screen_id == op.screen && !r.moved) {
            r.view.screen_id = op.other;
            r.moved = true;
          }
        break;
      case TScreenOp::ADD_NEW: {
        TRec r;
        // Marked moved so that a later MOVE in the plan leaves the new screen's pane where it was
        // made.
        r.view = TPaneScreen::NewScreenRecord(next_id++, op.screen);
        r.moved = true;
        recs.push_back(r);
        break;
      }
      case TScreenOp::ADD_COPY: {
        std::map<int32_t, int32_t> ids;
        std::vector<TRec> copies;
        for (const TRec& r : recs)
          if (r.view.screen_id == op.other) ids[r.view.panel_id] = next_id++;
        for (const TRec& r : recs) {
          if (r.view.screen_id != op.other) continue;
          TRec c = r;
          c.view.panel_id = ids[r.view.panel_id];
          c.view.screen_id = op.screen;
          c.moved = true;
          // The record is packed: its position is copied out, renumbered and copied back.
          TPosPanel pos = c.view.panel_pos;
          // Worked: panes 4 and 5 on the copied screen with next_id 9 become 9 and 10; a copy of 4
          // whose right neighbour is 5 points to 10, and a neighbour not on that screen becomes
          // -1.
          for (int32_t* ref : {&pos.leftIndex, &pos.topIndex, &pos.bottomIndex, &pos.rightIndex}) {
            const auto it = ids.find(*ref);
            *ref = it == ids.end() ? -1 : it->second;
          }
          c.view.panel_pos = TPosPanelRecord::From(pos);
          copies.push_back(c);
        }
        // Copies are appended after the loop, so the loop over recs never meets them or a
        // reallocated vector.
        recs.insert(recs.end(), copies.begin(), copies.end());
        break;
      }
    }
  }
  // Panes are destroyed from the last slot down to 1 and rebuilt from the records, as a load would
  // build them.
  for (int slot = bp.PaneSlotCount() - 1; slot >= 1; --slot) bp.SimpleDestroyChildPanel(slot);
  for (const TRec& r : recs) bp.BuildPanelFromCfg(r.view);
  bp.SetScreenCount(rows + 1);
  bp.SetScreenNames(dlg.gOrderedNames().toStdString());
  // Worked: 3 rows give a screen count of 4, and a dialog current index of 2 becomes screen 3,
  // clamped to 1..3.
  bp.SetgCurScreenId(std::clamp(dlg.gCur_id() + 1, 1, rows));
  bp.UpdateCurrentScreen();
  if (bp.FWorkspaceChanged) bp.FWorkspaceChanged();
  host_.UpdateScreenIndicator(0);
  LogInfo(kScreenControllerUnit, "ApplyScreenDialog", std::to_string(rows) + " screens after the dialog");
}

void TScreenController::WorkspaceReplaced() {
  FreeLater(source_);
  FreeLater(screens_);
}

}  // namespace shell
