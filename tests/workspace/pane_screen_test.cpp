// A workspace-sized screen of panes: splits through the panes' menus, edge drags, undo, the
// solo view and the round trip through the settings records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QResizeEvent>

#include <cstring>
#include <vector>

#include "widgets/PaneSource.h"
#include "workspace/PaneScreen.h"

namespace {

// Sends the resize event directly, with the old size in it, so the screen lays out its panes at
// once.
void Resize(QWidget& w, int width, int height) {
  const QSize old = w.size();
  w.resize(width, height);
  QResizeEvent event(w.size(), old);
  QApplication::sendEvent(&w, &event);
}

// Each test starts with screen 1 current in design mode. Its one pane is in slot 1; slot 0 holds
// the pane the solo view shows.
struct Workspace : ::testing::Test {
  TImageList images = MakePaneToolImages();
  std::unique_ptr<TPaneScreen> screen;
  int undo_raised = 0, change_raised = 0;

  std::unique_ptr<TPaneScreen> MakeScreen() {
    auto s = std::make_unique<TPaneScreen>(nullptr, images, 0);
    // Counts the callbacks: FCanUndoCut is raised once per split, and FChangeScreen once per
    // switch to or from the solo view.
    s->FCanUndoCut = [this] { ++undo_raised; };
    s->FChangeScreen = [this] { ++change_raised; };
    Resize(*s, 1000, 600);
    return s;
  }
  void SetUp() override {
    screen = MakeScreen();
    screen->DesignModeOn(true);
    screen->AddScreenPane(1);
    screen->SetCurrentScreen(1);
  }
  QRect Geometry(int slot) const { return screen->Pane(slot)->geometry(); }
  // Direction 0 splits side by side ("cutV"), and any other value splits one above the other
  // ("cutH").
  void Split(int slot, int direction) {
    screen->Pane(slot)->MenuAction(direction == 0 ? QStringLiteral("cutV") : QStringLiteral("cutH"));
  }
};

TEST_F(Workspace, SplitFromTheMenuAndDragAnEdge) {
  Split(1, 0);
  ASSERT_EQ(screen->SlotCount(), 3);
  EXPECT_EQ(undo_raised, 1);
  // Splitting the full 1000-pixel pane side by side gives two panes 500 wide, with each edge bound
  // to the other pane.
  EXPECT_EQ(Geometry(1), QRect(0, 0, 500, 600));
  EXPECT_EQ(Geometry(2), QRect(500, 0, 500, 600));
  EXPECT_TRUE(screen->Pane(2)->isVisibleTo(screen.get()));
  EXPECT_TRUE(screen->Pane(1)->gMoveSide.sRight);
  EXPECT_EQ(screen->Pane(1)->posPanel.rightIndex, screen->Pane(2)->panelID);

  // The user dragged the right edge of the left pane to 700 pixels.
  screen->Pane(1)->resize(700, 600);
  // Resizing and then calling onSizePanel stands for the end of a drag: 700 of 1000 pixels gives a
  // width share of 70.
  screen->Pane(1)->onSizePanel(screen->Pane(1));
  EXPECT_EQ(screen->Pane(1)->posPanel.widthPart, 70);
  EXPECT_EQ(Geometry(2), QRect(700, 0, 300, 600));
  // Too far: the right pane keeps 50 pixels.
  screen->Pane(1)->resize(999, 600);
  screen->Pane(1)->onSizePanel(screen->Pane(1));
  EXPECT_EQ(Geometry(2).width(), 50);
  // The drag limits the rubber band the same way.
  QSize min, max;
  // The limits are 50 and 1000 - 50 = 950 pixels.
  screen->Pane(1)->EdgeDrag().OnDragLimits(min, max);
  EXPECT_EQ(min.width(), 50);
  EXPECT_EQ(max.width(), 950);

  // After a workspace resize, the two widths still fill the 800 pixels.
  Resize(*screen, 800, 600);
  EXPECT_EQ(Geometry(1).width() + Geometry(2).width(), 800);
}

TEST_F(Workspace, UndoRemovesTheNewPaneOnlyInDesignMode) {
  Split(1, 1);
  // Undo removes the new pane and gives pane 1 the whole screen back; a second undo finds nothing,
  // since only the last split is kept.
  EXPECT_TRUE(screen->UndoCut());
  EXPECT_EQ(screen->SlotCount(), 2);
  EXPECT_EQ(screen->Pane(2), nullptr);
  EXPECT_EQ(Geometry(1), QRect(0, 0, 1000, 600));
  EXPECT_FALSE(screen->UndoCut());

  Split(1, 1);
  // Outside design mode, undo is refused and the new pane stays.
  screen->DesignModeOn(false);
  EXPECT_FALSE(screen->UndoCut());
  EXPECT_EQ(screen->SlotCount(), 3);
}

TEST_F(Workspace, SoloViewAndBack) {
  Split(1, 0);
  screen->Pane(2)->gPanelCaption = QStringLiteral("Насос");
  screen->Pane(2)->AddSource("1;0;0;-1;-1|1;1;2");
  screen->Pane(2)->ChooseView(V_BAR);
  // The solo view switches to screen 0 and copies the pane's sources, view and caption into the
  // solo pane in slot 0.
  screen->OnlyOne(screen->Pane(2));
  EXPECT_EQ(screen->gCurScreenId(), 0);
  EXPECT_EQ(change_raised, 1);
  TChildPanel* solo = screen->Pane(0);
  EXPECT_TRUE(solo->isVisibleTo(screen.get()));
  EXPECT_FALSE(screen->Pane(1)->isVisibleTo(screen.get()));
  EXPECT_FALSE(screen->Pane(2)->isVisibleTo(screen.get()));
  EXPECT_EQ(solo->geometry(), QRect(0, 0, 1000, 600));
  EXPECT_EQ(solo->gStrSRC, screen->Pane(2)->gStrSRC);
  EXPECT_EQ(solo->gTypeOfWidget(), V_BAR);
  EXPECT_EQ(solo->BarCount(), 1);
  EXPECT_EQ(solo->gPanelCaption, QStringLiteral("Насос"));
  EXPECT_FALSE(screen->DesignMode()) << "the solo view leaves design mode";
  // Splitting the solo pane adds no slot.
  screen->SplitPane(solo);
  EXPECT_EQ(screen->SlotCount(), 3) << "the solo pane is never split";

  // Calling OnlyOne on the solo pane goes back to screen 1, where the panes keep their earlier
  // geometry.
  screen->OnlyOne(solo);
  EXPECT_EQ(screen->gCurScreenId(), 1);
  EXPECT_EQ(change_raised, 2);
  EXPECT_FALSE(solo->isVisibleTo(screen.get()));
  EXPECT_TRUE(screen->Pane(1)->isVisibleTo(screen.get()));
  EXPECT_EQ(Geometry(2), QRect(500, 0, 500, 600));
}

TEST_F(Workspace, SixPanesSplitResizedUndoneSavedAndLoaded) {
  Split(1, 0);  // 1 | 2
  Split(1, 1);  // 1 over 3
  Split(2, 1);  // 2 over 4
  Split(4, 0);  // 4 | 5
  Split(3, 0);  // 3 | 6
  Split(6, 1);  // 6 over 7: undone below
  // Slots are the solo pane, the first pane and six new panes: 1 + 1 + 6 = 8.
  ASSERT_EQ(screen->SlotCount(), 8);
  screen->Pane(1)->resize(620, 250);
  screen->Pane(1)->onSizePanel(screen->Pane(1));
  screen->Pane(4)->resize(250, 200);
  screen->Pane(4)->onSizePanel(screen->Pane(4));
  // Undo removes only the last split (pane 7), leaving slots 0 to 6.
  ASSERT_TRUE(screen->UndoCut());
  ASSERT_EQ(screen->SlotCount(), 7);

  // Index 0 is unused, because slot 0 is the solo pane and is not filled here.
  const char* sources[] = {"", "1;0;0;-1;-1|1;1;0", "2;0;3;4;2", "1;2;5", "1;0;1;-1;-1|2;0;1;-1;-1",
                           "3;1;7", "1;0;9;9;1"};
  for (int s = 1; s < 7; ++s) {
    TChildPanel* p = screen->Pane(s);
    p->gPanelCaption = QStringLiteral("Панель %1").arg(s);
    p->AddSource(sources[s]);
    // Slots 3 and 6 get the chart view, and the rest keep their default view.
    if (s % 3 == 0) p->ChooseView(V_CHART);
  }
  // Every pixel covered once, every pane at least 50 x 50.
  long area = 0;
  for (int s = 1; s < 7; ++s) {
    const QRect g = Geometry(s);
    EXPECT_GE(g.width(), 50);
    EXPECT_GE(g.height(), 50);
    area += static_cast<long>(g.width()) * g.height();
    for (int o = s + 1; o < 7; ++o) EXPECT_FALSE(g.intersects(Geometry(o))) << s << " and " << o;
  }
  EXPECT_EQ(area, 1000L * 600L);

  // Save as the settings file does (the solo pane is not stored), then load into a new screen.
  std::vector<TChildView> records;
  // Records are taken from slot 1 on; slot 7 no longer holds a pane, so asking for it fails.
  for (int s = 1; s < screen->SlotCount(); ++s) {
    TChildView r;
    ASSERT_TRUE(screen->GetChildPaneDescription(r, s));
    records.push_back(r);
  }
  TChildView none;
  EXPECT_FALSE(screen->GetChildPaneDescription(none, 7));
  // The records go through a byte buffer as a settings file would store them, so each record must
  // carry its data by value.
  std::vector<char> bytes(records.size() * sizeof(TChildView));
  std::memcpy(bytes.data(), records.data(), bytes.size());

  auto loaded = MakeScreen();
  for (std::size_t i = 0; i < records.size(); ++i) {
    TChildView r;
    std::memcpy(&r, bytes.data() + i * sizeof(TChildView), sizeof r);
    // Each record rebuilds one pane on a fresh screen; the screen is made current only after all
    // are built.
    ASSERT_TRUE(loaded->BuildPanelFromCfg(r));
  }
  loaded->SetCurrentScreen(1);
  ASSERT_EQ(loaded->SlotCount(), screen->SlotCount());
  for (int s = 1; s < 7; ++s) {
    const TChildPanel* a = screen->Pane(s);
    const TChildPanel* b = loaded->Pane(s);
    EXPECT_EQ(b->geometry(), a->geometry()) << "slot " << s;
    EXPECT_EQ(b->panelID, a->panelID);
    EXPECT_EQ(b->posPanel, a->posPanel);
    EXPECT_EQ(b->gMoveSide, a->gMoveSide);
    EXPECT_EQ(b->gStrSRC, a->gStrSRC);
    EXPECT_EQ(b->gPanelCaption, a->gPanelCaption);
    EXPECT_EQ(b->gTypeOfWidget(), a->gTypeOfWidget());
    EXPECT_TRUE(b->isVisibleTo(loaded.get()));
  }
  // Building panes from records leaves nothing to undo.
  EXPECT_FALSE(loaded->Tiling().CanUndo()) << "loading is no split to undo";
}

TEST_F(Workspace, RecordsAreCheckedAndCutAtWholeEntries) {
  TChildPanel* p = screen->Pane(1);
  p->gPanelCaption = QStringLiteral("Очень длинное название панели, больше 32 знаков");
  std::string line;
  // Each entry is 13 characters (for example "10;0;10;10;2|"), so 20 entries make 260, more than
  // the 255 a record stores.
  for (int i = 0; i < 20; ++i) line += "10;0;" + std::to_string(i + 10) + ";" + std::to_string(i + 10) + ";2|";
  p->AddSource(line);
  TChildView r;
  ASSERT_TRUE(screen->GetChildPaneDescription(r, 1));
  // The stored caption is cut to 32.
  EXPECT_EQ(r.panel_caption.size(), 32u);
  const std::string stored = r.panel_src.str();
  EXPECT_LE(stored.size(), 255u);
  // The stored source keeps only whole entries, as many as FittingEntries counts, and each one
  // still parses.
  EXPECT_EQ(static_cast<int>(TPaneSource::Entries(stored).size()), TPaneSource::FittingEntries(line));
  for (const std::string& e : TPaneSource::Entries(stored)) {
    TSourceItem item;
    EXPECT_TRUE(TPaneSource::ParseEntry(e, item)) << e;
  }

  // Out-of-range values are replaced when the pane is built: view type 9 becomes V_DIGITAL, chart
  // position 7 becomes CH_DC_RIGHT, and width share 0 becomes 100.
  TChildView bad = r;
  bad.panel_id = 40;
  bad.panel_widget_type = 9;
  bad.panel_chart_dc_pos = 7;
  TPosPanel pos = PanePos(bad);
  pos.widthPart = 0;
  SetPanePos(bad, pos);
  ASSERT_TRUE(screen->BuildPanelFromCfg(bad));
  TChildPanel* built = screen->Pane(screen->SlotCount() - 1);
  EXPECT_EQ(built->gTypeOfWidget(), V_DIGITAL);
  EXPECT_EQ(built->gChartDCPos, CH_DC_RIGHT);
  EXPECT_EQ(screen->Tiling().Tile(screen->SlotCount() - 1).pos.widthPart, 100);
  // A record is refused when its pane id is already on the screen, or when it names screen 0.
  EXPECT_FALSE(screen->BuildPanelFromCfg(bad)) << "a second pane with the same id";
  bad.panel_id = 41;
  bad.screen_id = 0;
  EXPECT_FALSE(screen->BuildPanelFromCfg(bad));
}

}  // namespace
