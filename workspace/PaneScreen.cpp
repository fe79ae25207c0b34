/*
 * Hosts the panes of every screen and keeps them in step with a tiling model: a pane's place in
 * panes_ is its tile's slot in tiling_. The tiling decides ids, screens and bounds. SyncPane
 * copies these onto the pane and sets geometry only for the current screen. Pane callbacks send
 * splits, edge drags and the single-pane view back here and pass other requests on to the Pane*
 * hooks. Panes are also built from settings records and written back into them.
 */
#include "workspace/PaneScreen.h"

#include <algorithm>
#include <string>

#include "logging/logger_unit.h"
#include "widgets/PaneSource.h"

namespace {
constexpr std::string_view kPaneScreenUnit = "PaneScreen";
}

TPaneScreen::TPaneScreen(QWidget* owner, const TImageList& images, int first_image)
    : QWidget(owner), images_(images), first_image_(first_image) {
  // Slot 0 is built at start on screen 0 and serves as OnlyOne's single pane. The current screen
  // starts at 1.
  CreatePane(0, 0);
  tiling_.SetCurrentScreen(1);
}

TPaneScreen::~TPaneScreen() {
  // Panes go before the tiling they point into.
  panes_.clear();
}

TChildPanel* TPaneScreen::Pane(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(panes_.size())) return nullptr;
  return panes_[static_cast<std::size_t>(slot)].get();
}

int TPaneScreen::SlotOf(const TChildPanel* pane) const {
  for (std::size_t s = 0; s < panes_.size(); ++s)
    if (panes_[s].get() == pane && pane != nullptr) return static_cast<int>(s);
  return -1;
}

TChildPanel* TPaneScreen::CreatePane(int slot, int screen) {
  auto pane = std::make_unique<TChildPanel>(this, first_image_, images_, screen);
  TChildPanel* p = pane.get();
  // New panes start hidden, and SetCurrentScreen or the caller shows them.
  p->hide();
  p->onCutPanel = [this](TChildPanel* sender) { SplitPane(sender); };
  p->onSizePanel = [this](TChildPanel* sender) { PaneSized(sender); };
  p->onOnlyOne = [this](TChildPanel* sender) { OnlyOne(sender); };
  p->onSourcePanel = [this](TChildPanel* sender) {
    if (PaneSourceShow) PaneSourceShow(sender);
  };
  p->onCallSettDlg = [this](TChildPanel* sender) {
    if (PaneCallSettDlg) PaneCallSettDlg(sender);
  };
  p->onAskChannelsSettings = [this](TChildPanel* sender) {
    if (PaneAskChannelsSettings) PaneAskChannelsSettings(sender);
  };
  p->onAskForSrcPtr = [this](TChildPanel* sender, std::span<TCycleBuff*> buffers,
                             const std::string& text) {
    if (PaneAskForSrcPtr) PaneAskForSrcPtr(sender, buffers, text);
  };
  // The slot is looked up at drag time, since erasing panes can move a pane to another slot.
  p->EdgeDrag().OnDragLimits = [this, p](QSize& min, QSize& max) {
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    const int s = SlotOf(p);
    if (s < 0) return;
    tiling_.DragLimits(s, min_w, min_h, max_w, max_h);
    min = {min_w, min_h};
    max = {max_w, max_h};
  };
  p->set_DesignModeTF(design_mode_);
  // Grows the list to reach slot; any slots skipped in between stay null.
  if (static_cast<int>(panes_.size()) <= slot) panes_.resize(static_cast<std::size_t>(slot) + 1);
  panes_[static_cast<std::size_t>(slot)] = std::move(pane);
  return p;
}

void TPaneScreen::SyncPane(int slot) {
  TChildPanel* p = Pane(slot);
  if (!p || !tiling_.HasPane(slot)) return;
  const TTile& t = tiling_.Tile(slot);
  p->panelID = t.id;
  p->gScreenId = t.screen;
  p->posPanel = t.pos;
  p->gMoveSide = t.move;
  // Panes of other screens keep their geometry until their screen becomes current.
  if (t.screen == tiling_.CurrentScreen()) {
    const CanvasRect& b = t.bounds;
    const QRect r(b.Left, b.Top, b.Width(), b.Height());
    if (p->geometry() != r)
      p->setGeometry(r);  // its resize handler lays the widgets out
    else
      p->ShowWidgets();
  }
}

void TPaneScreen::SyncAll() {
  for (int s = 0; s < SlotCount(); ++s) SyncPane(s);
}

void TPaneScreen::SetCurrentScreen(int screen) {
  tiling_.SetCurrentScreen(screen);
  for (int s = 0; s < SlotCount(); ++s)
    if (TChildPanel* p = Pane(s)) p->setVisible(tiling_.Tile(s).screen == screen);
  LayoutPanes();
}

void TPaneScreen::DesignModeOn(bool on) {
  design_mode_ = on;
  for (int s = 0; s < SlotCount(); ++s) {
    TChildPanel* p = Pane(s);
    if (!p) continue;
    p->set_DesignModeTF(on);
    if (!on) {
      // Leaving design mode rebuilds the widgets and restores the working colour.
      p->gWidgetCreateTF = false;
      p->CreateWidgets();
      p->SetWorkColor();
    }
  }
}

int TPaneScreen::AddScreenPane(int screen) {
  const int slot = tiling_.AppendPane(screen);
  CreatePane(slot, screen);
  SyncPane(slot);
  return slot;
}

int TPaneScreen::ClearScreen(int screen) {
  const std::vector<int> removed = tiling_.ClearScreen(screen);
  // Walked from the back, so, with slots listed in ascending order, each erase leaves the slots
  // still to come in place.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it)
    if (*it < static_cast<int>(panes_.size())) panes_.erase(panes_.begin() + *it);
  // The first remaining pane of that screen from slot 1 is emptied of caption and sources. The
  // break empties only that one, and slot 0 is skipped.
  for (int s = 1; s < SlotCount(); ++s) {
    TChildPanel* p = Pane(s);
    if (!p || !tiling_.HasPane(s) || tiling_.Tile(s).screen != screen) continue;
    p->gPanelCaption.clear();
    p->AddSource({});  // no sources: the widgets go too
    p->gWidgetCreateTF = false;
    break;
  }
  LayoutPanes();
  return static_cast<int>(removed.size());
}

void TPaneScreen::LayoutPanes() {
  // While FRePaintTF is off, layout is put off.
  if (!FRePaintTF) return;
  tiling_.SetSize(width(), height());
  tiling_.Layout();
  SyncAll();
}

void TPaneScreen::resizeEvent(QResizeEvent*) { LayoutPanes(); }

bool TPaneScreen::SplitPane(TChildPanel* pane) {
  const int slot = SlotOf(pane);
  if (slot < 0) return false;
  tiling_.SetSize(width(), height());
  // A cut direction of 0 splits side by side; any other value splits one above the other.
  const auto n = tiling_.Split(slot, pane->gCutDirection == 0 ? CUT_SIDE_BY_SIDE : CUT_ONE_ABOVE_OTHER);
  // An empty result means the tiling refused the split, and no pane is made.
  if (!n) {
    LogInfo(kPaneScreenUnit, "SplitPane", "Split refused: a half would be smaller than 50 pixels");
    return false;
  }
  TChildPanel* created = CreatePane(*n, tiling_.Tile(*n).screen);
  created->show();
  LayoutPanes();
  if (FCanUndoCut) FCanUndoCut();
  return true;
}

void TPaneScreen::PaneSized(TChildPanel* pane) {
  const int slot = SlotOf(pane);
  if (slot < 0) return;
  tiling_.SetSize(width(), height());
  tiling_.EdgeDragged(slot, pane->width(), pane->height());
  SyncAll();
}

bool TPaneScreen::UndoCut() {
  const bool done = tiling_.UndoCut(design_mode_);
  while (static_cast<int>(panes_.size()) > tiling_.SlotCount()) panes_.pop_back();
  if (done) LayoutPanes();
  return done;
}

void TPaneScreen::OnlyOne(TChildPanel* pane) {
  TChildPanel* solo = Pane(0);
  if (!pane || !solo) return;
  // A pane on screen 0 is the single pane itself, so its button leads back to the remembered
  // screen.
  if (pane->gScreenId != 0) {
    // Remembers the screen to return to.
    FOldScreenId = tiling_.CurrentScreen();
    solo->gChartDCPos = pane->gChartDCPos;
    solo->set_gTypeOfWidget(pane->gTypeOfWidget());
    solo->gPanelCaption = pane->gPanelCaption;
    solo->gColorRegim = pane->gColorRegim;
    solo->AddSource(pane->gStrSRC);
    solo->UpDateToolPanel();
    solo->Tool().Button(T_ONLY_ONE).set_gState(true);
    DesignModeOn(false);
    SetCurrentScreen(0);
    solo->raise();
  } else {
    SetCurrentScreen(FOldScreenId);
    solo->hide();
  }
  if (FChangeScreen) FChangeScreen();
}

bool TPaneScreen::BuildPanelFromCfg(const TChildView& r) {
  const std::string where = "pane " + std::to_string(r.panel_id);
  if (r.screen_id < 1) {
    LogError(kPaneScreenUnit, "BuildPanelFromCfg", where + ": screen id below 1, record skipped");
    return false;
  }
  // Ids must be at least 1 and not yet used by a tile.
  if (r.panel_id < 1 || tiling_.PaneIndexById(r.panel_id) >= 0) {
    LogError(kPaneScreenUnit, "BuildPanelFromCfg", where + ": pane id not unique, record skipped");
    return false;
  }
  TTile tile;
  tile.id = r.panel_id;
  tile.screen = r.screen_id;
  tile.pos = PanePos(r);
  tile.move = r.panel_move_side;
  for (int32_t* part : {&tile.pos.widthPart, &tile.pos.heightPart}) {
    // For example, a share of 0 or 150 becomes 100.
    if (*part < 1 || *part > 100) {
      LogWarning(kPaneScreenUnit, "BuildPanelFromCfg", where + ": size share outside 1..100 taken as 100");
      *part = 100;
    }
  }
  // The bounds keep only the stored corner; the size stays 0 until layout.
  tile.bounds = RectOfSize(r.panel_left, r.panel_top, 0, 0);
  const int slot = tiling_.AppendStored(tile);
  TChildPanel* p = CreatePane(slot, r.screen_id);
  p->move(r.panel_left, r.panel_top);
  SyncPane(slot);
  // Values above CH_DC_TOP fall back to CH_DC_RIGHT.
  p->gChartDCPos = r.panel_chart_dc_pos <= CH_DC_TOP ? static_cast<TChartDCPosition>(r.panel_chart_dc_pos)
                                                      : CH_DC_RIGHT;
  p->gPanelCaption = QString::fromStdString(r.panel_caption.utf8());
  p->gColorRegim = r.panel_color_regim == R_PAIR_COLOR ? R_PAIR_COLOR : R_MULTI_COLOR;
  if (r.panel_widget_type > V_CHART)
    LogWarning(kPaneScreenUnit, "BuildPanelFromCfg", where + ": unknown view taken as digits");
  p->set_gTypeOfWidget(r.panel_widget_type <= V_CHART ? static_cast<TWidgetType>(r.panel_widget_type)
                                                      : V_DIGITAL);
  p->AddSource(r.panel_src.str());
  // Stays hidden until its screen becomes current.
  p->hide();
  return true;
}

bool TPaneScreen::GetChildPaneDescription(TChildView& r, int slot) const {
  const TChildPanel* p = Pane(slot);
  if (!p || !tiling_.HasPane(slot)) return false;
  const TTile& t = tiling_.Tile(slot);
  // The record is reset first, so any field not set here keeps its default.
  r = TChildView{};
  r.panel_id = t.id;
  r.screen_id = t.screen;
  r.panel_caption.assign_utf8(p->gPanelCaption.toStdString());
  // The sources are cut by TPaneSource::Cut before they are stored.
  r.panel_src.assign(TPaneSource::Cut(p->gStrSRC));
  r.panel_left = p->x();
  r.panel_top = p->y();
  r.panel_move_side = t.move;
  SetPanePos(r, t.pos);
  r.panel_widget_type = p->gTypeOfWidget();
  r.panel_color_regim = p->gColorRegim;
  r.panel_chart_dc_pos = static_cast<uint8_t>(p->gChartDCPos);
  return true;
}

// A new pane's record: digits view, multi-colour, chart scale on the right, default position.
TChildView TPaneScreen::NewScreenRecord(int32_t panel_id, int32_t screen) {
  TChildView r;
  r.panel_id = panel_id;
  r.screen_id = screen;
  SetPanePos(r, TPosPanel{});
  r.panel_widget_type = V_DIGITAL;
  r.panel_color_regim = R_MULTI_COLOR;
  r.panel_chart_dc_pos = static_cast<uint8_t>(CH_DC_RIGHT);
  return r;
}

bool TPaneScreen::SimpleDestroyChildPanel(int slot) {
  // Only the last slot can be removed this way, and only when the tiling agrees.
  if (slot != SlotCount() - 1 || !tiling_.RemoveLast(slot)) return false;
  panes_.pop_back();
  return true;
}
