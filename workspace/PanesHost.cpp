#include "workspace/PanesHost.h"

#include <algorithm>

#include "logging/logger_unit.h"
#include "widgets/PaneSource.h"

namespace workspace {

namespace {
constexpr std::string_view kPanesHostUnit = "BasePanel";
}  // namespace

TPanesHost::TPanesHost(QWidget& owner, const TImageList& images, int first_image,
                       TDevSubscribeMap& map, int frame_ms, std::function<void()> changed)
    : FOwner(owner), FMap(map), FChanged(std::move(changed)) {
  FScreen = new TPaneScreen(&owner, images, first_image);
  FFrameTimer.setInterval(std::max(1, frame_ms));
  QObject::connect(&FFrameTimer, &QTimer::timeout, &owner, [this] { RunFrame(); });
  FFrameTimer.start();
}

void TPanesHost::Close() {
  FFrameTimer.stop();
  SettChDlg.reset();
  delete FScreen;
  FScreen = nullptr;
}

// --- Screens ---

void TPanesHost::UpdateCurrentScreen() {
  const int cur = FScreen->gCurScreenId();
  for (int s = 0; s < FScreen->SlotCount(); ++s) {
    TChildPanel* p = FScreen->Pane(s);
    if (!p || p->gScreenId != cur) continue;
    p->gWidgetCreateTF = false;
    p->CreateWidgets();
  }
  FScreen->LayoutPanes();
}

void TPanesHost::ShowHideChildToolBar(bool state) {
  const int cur = FScreen->gCurScreenId();
  for (int s = 0; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s); p && p->gScreenId == cur) p->set_gToolBarShow(state);
}

void TPanesHost::SetDesignMode(bool mode) {
  FScreen->DesignModeOn(mode);
  FDirtyDevices.clear();
}

void TPanesHost::HideChildPanels() {
  for (int s = 1; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s)) p->hide();
}

void TPanesHost::Resubscribe() {
  FMap.ClearSubscribeMap();
  // Every pane takes new buffers: the old ones are gone with the map's contents.
  for (int s = 0; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s)) p->AddSource(p->gStrSRC);
}

TChildPanel* TPanesHost::PaneById(int pane_id) const {
  if (pane_id < 1) return nullptr;
  for (int s = 1; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s); p && p->panelID == pane_id) return p;
  return nullptr;
}

void TPanesHost::RebuildPanesOf(int32_t dev_id) {
  if (FScreen->DesignMode()) return;
  for (int s = 0; s < FScreen->SlotCount(); ++s) {
    TChildPanel* p = FScreen->Pane(s);
    if (!p || !p->HasDevId(dev_id)) continue;
    p->gWidgetCreateTF = false;
    p->CreateWidgets();
    if (p->isVisible()) p->ShowWidgets();
  }
}

void TPanesHost::DeviceRemoved(int32_t dev_id) {
  for (int s = 1; s < FScreen->SlotCount(); ++s)
    if (TChildPanel* p = FScreen->Pane(s)) p->RemoveDevFromSourceLine(dev_id);
  if (SettChDlg) FSettRemovedDevs.push_back(dev_id);
}

void TPanesHost::GetDevItemUse(int32_t dev_id, TDevItemUse& use) const {
  use = TDevItemUse{};
  std::set<int> screens;
  for (int s = 1; s < FScreen->SlotCount(); ++s) {
    const TChildPanel* p = FScreen->Pane(s);
    if (!p || !p->HasDevId(dev_id)) continue;
    use.is_use = true;
    screens.insert(p->gScreenId);
    ++use.panel_count;
    for (const TSourceItem& item : TPaneSource::Parse(p->gStrSRC, "GetDevItemUse"))
      if (item.dev == dev_id) ++use.item_count;
  }
  use.screen_count = static_cast<int32_t>(screens.size());
}

// --- Frames ---

void TPanesHost::RunFrame() {
  if (FDirtyDevices.empty()) return;
  std::set<int32_t> dirty;
  dirty.swap(FDirtyDevices);
  if (FScreen->DesignMode()) return;  // design mode: values stay as they are
  ++FFrames;
  const int cur = FScreen->gCurScreenId();
  for (int s = 0; s < FScreen->SlotCount(); ++s) {
    TChildPanel* p = FScreen->Pane(s);
    if (!p || p->gScreenId != cur) continue;
    const bool uses =
        std::any_of(dirty.begin(), dirty.end(), [p](int32_t dev) { return p->HasDevId(dev); });
    if (!uses) continue;
    p->UpdateValueForWidgets();
    if (p->panelID >= 0) {
      if (static_cast<size_t>(p->panelID) >= FRefreshes.size())
        FRefreshes.resize(static_cast<size_t>(p->panelID) + 1, 0);
      ++FRefreshes[static_cast<size_t>(p->panelID)];
    }
  }
}

int64_t TPanesHost::RefreshCount(int pane_id) const {
  if (pane_id < 0 || static_cast<size_t>(pane_id) >= FRefreshes.size()) return 0;
  return FRefreshes[static_cast<size_t>(pane_id)];
}

// --- Pane settings dialog ---

void TPanesHost::CallSettDlg(TChildPanel* pane) {
  SettChDlg.reset();
  if (FScreen->SlotOf(pane) < 0) return;
  // The pane is named by its id: slots move when panes or screens go while the dialog is open.
  Sett_ChP_Id = pane->panelID;
  TChildPanelSettings sett;
  sett.caption = pane->gPanelCaption.left(TChildPanelSettings::kCaptionMax);
  // Whole: a cut could end inside an entry and name another channel.
  sett.source = QString::fromStdString(pane->gChannelsSrc());
  SettChDlg = std::make_unique<TChildSettingsDlg>(&FOwner, FScreen->Images(), pane->gChartDCPos,
                                                  pane->gChannelNames(), sett);
  // The whole line the pane would hold must fit its record, its other entries included.
  SettChDlg->gSourceFits = [this, id = pane->panelID](const QString& source) {
    const TChildPanel* p = PaneById(id);
    const std::string line = p ? p->gStrSRC : std::string();
    return TPaneSource::FitsAsStored(TPaneSource::ReplaceAnalog(line, source.toStdString()));
  };
  FSettRemovedDevs.clear();
  // At 100, 100, moved up or left as far as needed for its buttons to stay in the workspace.
  SettChDlg->move(std::clamp(100, 0, std::max(0, FOwner.width() - SettChDlg->width())),
                  std::clamp(100, 0, std::max(0, FOwner.height() - SettChDlg->height())));
  SettChDlg->show();
  SettChDlg->raise();
  const auto close = [this] {
    // The dialog is freed after its own handler returned.
    if (SettChDlg) SettChDlg.release()->deleteLater();
    Sett_ChP_Id = -1;
  };
  SettChDlg->onClosePanel = [close](TChildSettingsDlg*) { close(); };
  SettChDlg->onApply = [this, close, old = sett](TChildSettingsDlg* dlg) {
    TChildPanel* p = PaneById(Sett_ChP_Id);
    if (!p) LogWarning(kPanesHostUnit, "CallSettDlg", "the pane is gone: the settings are dropped");
    if (p) {
      const bool was_design = FScreen->DesignMode();
      SetDesignMode(true);
      const TChildPanelSettings& now = dlg->gSettings();
      p->gPanelCaption = now.caption;
      // Devices removed while the dialog was open: its entries are numbered as the pane's are.
      std::string source = now.source.toStdString(), was = old.source.toStdString();
      for (int dev : FSettRemovedDevs) {
        source = TPaneSource::RemoveDevice(source, dev);
        was = TPaneSource::RemoveDevice(was, dev);
      }
      if (source != was || dlg->gDCPos() != p->gChartDCPos) {
        p->gChartDCPos = dlg->gDCPos();
        p->set_gChannelsSrc(source);
        p->AddSource(p->gStrSRC);
      }
      // The mode the user was in comes back (the dialog is opened in design mode).
      SetDesignMode(was_design);
      if (FChanged) FChanged();
    }
    close();
  };
}

}  // namespace workspace
