/*
 * Exercises the screen settings dialog: it is built from a "|"-separated list of names and a
 * screen count, and then driven through its row operations (Down, Delete, Add, Copy, Rename).
 * ApplyPlan turns those edits into a list of TScreenOp steps. The tests replay that list on
 * FakeWorkspace, which starts with two panes per screen, and check which panes end up on each
 * screen number. Other tests check button geometry, enable states, the button pictures and the
 * Apply and Close callbacks.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "workspace/DialogImages.h"
#include "workspace/ScreenSettingsDlg.h"

namespace {

// A workspace reduced to what the screen steps touch: panes with a screen, a source and a
// reorder mark. RemoveScreen keeps the other screens' numbers; moves take only unmarked panes.
struct FakeWorkspace {
  // mark is set on every pane that a MOVE or ADD step touched in the current Run, so a later MOVE
  // naming its new screen leaves it alone. In a swap of 1 and 2, the steps MOVE 1→2 then MOVE 2→1
  // would otherwise carry screen 1's panes straight back.
  struct Pane {
    int screen;
    std::string source;
    bool mark = false;
  };
  std::vector<Pane> panes;
  void Run(const std::vector<TScreenOp>& plan) {
    // Marks are cleared at the start of each Run, so every pane can be moved once per plan.
    for (Pane& p : panes) p.mark = false;
    for (const TScreenOp& op : plan) {
      switch (op.kind) {
        case TScreenOp::REMOVE:
          // Only the panes of op.screen go; the other screens keep their numbers until a later
          // MOVE renumbers them.
          std::erase_if(panes, [&](const Pane& p) { return p.screen == op.screen; });
          break;
        case TScreenOp::MOVE:
          for (Pane& p : panes)
            if (p.screen == op.screen && !p.mark) {
              p.screen = op.other;
              p.mark = true;
            }
          break;
        case TScreenOp::ADD_NEW:
          // A new screen gets one pane with an empty source, marked so that a later MOVE in the
          // same plan does not carry it off.
          panes.push_back({op.screen, "", true});
          break;
        case TScreenOp::ADD_COPY: {
          // Copies are gathered first and appended after the loop, because appending to panes
          // while iterating over it would invalidate the loop. The copies take op.other's sources
          // as they stand at this step of the plan.
          std::vector<Pane> copies;
          for (const Pane& p : panes)
            if (p.screen == op.other) copies.push_back({op.screen, p.source, true});
          panes.insert(panes.end(), copies.begin(), copies.end());
          break;
        }
      }
    }
  }
  std::map<int, std::vector<std::string>> ByScreen() const {
    std::map<int, std::vector<std::string>> m;
    // Sources are grouped in pane order, and std::map keeps the screen numbers ascending for
    // comparison.
    for (const Pane& p : panes) m[p.screen].push_back(p.source);
    return m;
  }
};

class ScreenDlgTest : public ::testing::Test {
 protected:
  QList<QIcon> images_ = dialog_images::MakeScreenDialogImages();
  std::unique_ptr<TScreenSettingsDlg> dlg_;
  FakeWorkspace ws_;
  // Rebuilds the dialog and the workspace. Screen s gets panes "a<s>" and "b<s>", so a test can
  // tell which original screen's panes landed where.
  void Make(const QString& names, int count) {
    dlg_ = std::make_unique<TScreenSettingsDlg>(nullptr, images_, names, count);
    ws_.panes.clear();
    for (int s = 1; s <= count; ++s) {
      ws_.panes.push_back({s, "a" + std::to_string(s)});
      ws_.panes.push_back({s, "b" + std::to_string(s)});
    }
  }
  TScreenSettTable& T() { return dlg_->src_table(); }
};

TEST_F(ScreenDlgTest, LayoutAndPictures) {
  Make(QStringLiteral("Котёл|Насосы|"), 2);
  EXPECT_EQ(images_.size(), dialog_images::kScreenDialogImageCount);
  // Geometry is compared as fixed pixel rectangles, for example the table at x 5, y 45, 350 by
  // 250.
  EXPECT_EQ(T().geometry(), QRect(5, 45, 350, 250));
  EXPECT_EQ(dlg_->cBtnUp->geometry(), QRect(440, 45, 50, 50));
  EXPECT_EQ(dlg_->cBtnDel->geometry(), QRect(440, 285, 50, 50));
  EXPECT_EQ(dlg_->cBtnRename->geometry(), QRect(5, 300, 180, 50));
  EXPECT_EQ(dlg_->cBtnCopy->gImageIndex(TToolImageButton::kDisabled), 12);
  EXPECT_EQ(T().RowItem(0), QStringLiteral("Котёл"));
  // The first row is selected when the dialog opens, so Up starts disabled and Down enabled.
  EXPECT_FALSE(dlg_->cBtnUp->isEnabled());
  EXPECT_TRUE(dlg_->cBtnDown->isEnabled());
  // The four looks of a picture differ.
  for (int b = 0; b < 24; b += 4)
    for (int l = 1; l < 4; ++l)
      EXPECT_NE(images_[b].pixmap(48).toImage(), images_[b + l].pixmap(48).toImage()) << b << " " << l;
}

TEST_F(ScreenDlgTest, SwappingScreensExchangesTheirPanesAndNames) {
  Make(QStringLiteral("A|B|C|"), 3);
  // gCur_id follows the moved row, from 0 to 1.
  dlg_->Down();  // row 0 (A) goes down
  EXPECT_EQ(dlg_->gCur_id(), 1);
  EXPECT_EQ(dlg_->gOrderedNames(), QStringLiteral("B|A|C|"));
  // The plan must swap the two screens' panes. This relies on the workspace's marks, which keep
  // the panes moved to screen 2 from being sent back.
  ws_.Run(dlg_->ApplyPlan());
  auto m = ws_.ByScreen();
  EXPECT_EQ(m[1], (std::vector<std::string>{"a2", "b2"}));
  EXPECT_EQ(m[2], (std::vector<std::string>{"a1", "b1"}));
  EXPECT_EQ(m[3], (std::vector<std::string>{"a3", "b3"}));
}

TEST_F(ScreenDlgTest, DeletingTheMiddleScreenRenumbersTheLastAndSelectsTheNearestRow) {
  Make(QStringLiteral("A|B|C|"), 3);
  T().set_gCur_index(1);
  // With A|B|C and row 1 selected, deleting leaves A|C|. The selection stays at index 1, which is
  // now C.
  dlg_->Delete();
  EXPECT_EQ(dlg_->gOrderedNames(), QStringLiteral("A|C|"));
  EXPECT_EQ(dlg_->gCur_id(), 1);  // the row that took its place
  T().set_gCur_index(1);
  dlg_->Delete();
  EXPECT_EQ(dlg_->gCur_id(), 0);  // the last row went: the one before it
  // With one row left, Delete is disabled, and calling it anyway leaves that row in place.
  EXPECT_FALSE(dlg_->cBtnDel->isEnabled());
  dlg_->Delete();  // one screen stays
  EXPECT_EQ(T().RowCount(), 1);
  ws_.Run(dlg_->ApplyPlan());
  auto m = ws_.ByScreen();
  // Only screen 1 survives, still holding its original panes a1 and b1.
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m[1], (std::vector<std::string>{"a1", "b1"}));
}

TEST_F(ScreenDlgTest, DeleteThenAddGivesANewEmptyScreenNotAnOldOne) {
  Make(QStringLiteral("A|B|C|"), 3);
  T().set_gCur_index(0);
  dlg_->Delete();
  dlg_->Add();
  // The added row is named ЭКРАН_3. Its step in the plan must give screen 3 a single empty pane
  // rather than screen C's old panes, which move to 2.
  EXPECT_EQ(dlg_->gOrderedNames(), QStringLiteral("B|C|ЭКРАН_3|"));
  ws_.Run(dlg_->ApplyPlan());
  auto m = ws_.ByScreen();
  EXPECT_EQ(m[1], (std::vector<std::string>{"a2", "b2"}));
  EXPECT_EQ(m[2], (std::vector<std::string>{"a3", "b3"}));
  EXPECT_EQ(m[3], (std::vector<std::string>{""}));
}

TEST_F(ScreenDlgTest, CopyTakesTheScreenAsItWasWhenTheDialogOpened) {
  Make(QStringLiteral("A|B|"), 2);
  T().set_gCur_index(0);
  dlg_->Copy();  // a copy of A
  // The copy row's label names its source by its 1-based number, while GetCopyFromId gives the
  // 0-based source row, here 0.
  EXPECT_EQ(T().RowItem(2), QStringLiteral("ЭКРАН_3 copy of 1"));
  EXPECT_EQ(dlg_->GetCopyFromId(2), 0);
  T().set_gCur_index(2);
  dlg_->UpdateButtons();
  // Copy is disabled while a copy row is selected.
  EXPECT_FALSE(dlg_->cBtnCopy->isEnabled());  // a copy is not copied again
  // Then A and B swap in the same Apply: the copy still shows A's panes.
  T().set_gCur_index(0);
  dlg_->Down();
  // Even after A moves to screen 2, the copy on screen 3 holds a1 and b1, the panes A had when the
  // dialog opened.
  ws_.Run(dlg_->ApplyPlan());
  auto m = ws_.ByScreen();
  EXPECT_EQ(m[1], (std::vector<std::string>{"a2", "b2"}));
  EXPECT_EQ(m[2], (std::vector<std::string>{"a1", "b1"}));
  EXPECT_EQ(m[3], (std::vector<std::string>{"a1", "b1"}));
}

TEST_F(ScreenDlgTest, DeletingTheSourceDeletesItsCopies) {
  Make(QStringLiteral("A|B|"), 2);
  T().set_gCur_index(0);
  dlg_->Copy();
  T().set_gCur_index(0);
  dlg_->Delete();
  EXPECT_EQ(dlg_->gOrderedNames(), QStringLiteral("B|"));
  // The copy row went with its source, so the plan has no ADD_COPY: only REMOVE of screen 1 and
  // MOVE of 2 to 1, written as {kind, screen, other}.
  EXPECT_EQ(dlg_->ApplyPlan(), (std::vector<TScreenOp>{{TScreenOp::REMOVE, 1, 0},
                                                       {TScreenOp::MOVE, 2, 1}}));
}

TEST_F(ScreenDlgTest, RenameThroughTheTextDialogIsCutToTwentyCharacters) {
  Make(QStringLiteral("A|B|"), 2);
  T().set_gCur_index(1);
  // Rename opens a text dialog that the screen dialog holds; a second Rename while it is open
  // returns the same dialog.
  dlg_->Rename();
  ASSERT_NE(dlg_->dlgName(), nullptr);
  TTextEditDlg* d = dlg_->dlgName();
  EXPECT_EQ(d->Edit().text(), QStringLiteral("B"));
  EXPECT_EQ(d->Edit().maxLength(), 20);
  dlg_->Rename();  // open already: the same dialog
  EXPECT_EQ(dlg_->dlgName(), d);
  d->Edit().setText(QStringLiteral("Очень длинное название экрана"));
  // The editor's maximum length of 20 cuts the longer name as it is set.
  EXPECT_EQ(d->Edit().text().size(), 20);
  // Apply writes the cut name into the selected row and the dialog releases its text dialog.
  d->ApplyButton().click();
  EXPECT_EQ(dlg_->gOrderedNames(), QStringLiteral("A|Очень длинное назван|"));
  EXPECT_EQ(dlg_->dlgName(), nullptr);
  // A name with the separator in it cannot break the list.
  T().RenameSelected(QStringLiteral("X|Y"));
  EXPECT_EQ(dlg_->gOrderedNames(), QStringLiteral("A|XY|"));
}

TEST_F(ScreenDlgTest, ApplyAndCancelRaiseTheirEvents) {
  Make(QStringLiteral("A|"), 1);
  int applied = 0, closed = 0;
  dlg_->FonApply = [&](TScreenSettingsDlg*) { ++applied; };
  dlg_->FonClosePanel = [&](TScreenSettingsDlg*) { ++closed; };
  // Ok raises FonApply and Cancel raises FonClosePanel, once each. Neither edits rows, so the plan
  // is empty.
  dlg_->cBtnOk->click();
  dlg_->cBtnCancel->click();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(dlg_->ApplyPlan().empty());
}

}  // namespace
