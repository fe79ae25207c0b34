#pragma once
// The screen dialog: reorder, add, copy, delete and rename the workspace's screens on a list
// of names. Nothing changes in the workspace until Apply; the dialog then gives the steps
// that turn the screens as they were when it opened into the list (ApplyPlan).
#include <QList>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/GridToMoveItems.h"
#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"
#include "workspace/ImageButton.h"

// The screen list: item id i below the starting screen count stands for workspace screen
// i + 1; larger ids are screens made in the dialog.
class TScreenSettTable : public TGridToMoveItems {
 public:
  static constexpr int kNameMax = 20;

  // `names`: the names of screens 1 … screen_count, each followed by "|".
  TScreenSettTable(QWidget* owner, const QString& names, int screen_count);

  int FScreenCount = 0;
  QString FNamesSrc;
  int InitialCount() const { return initial_count_; }

  // "ЭКРАН_" + k, k = screen rows + 1, as a new row with a new id.
  void AddScreen();
  // A copy of the selected row (not itself a copy): "ЭКРАН_" + k + " copy of " + (id + 1).
  void CopyScreen();
  // Removes the selected row and its copies (with at least 2 rows); the selection goes to
  // the row now at its place, or to the last row.
  void DeleteScreen();
  // A delete keeps at least one row: false when the selected row and its copies are all.
  bool CanDeleteSelected() const;
  // Renames the item of the selected row (cut to 20 characters).
  void RenameSelected(const QString& name);
  QString SelectedName() const { return RowItem(gCur_index()); }
  bool IsCopyRow(int row) const { return GetIdToCopyFrom(row) >= 0; }
  QString gOrderedNames() const { return gOrderedSrc(); }
  // A row chosen with the mouse.
  std::function<void()> onSelect;
  void SelectCell(int column, int row) override;

 private:
  int initial_count_ = 0;
};

// A one-line text dialog: caption, a 20-character edit, Apply and Cancel.
class TTextEditDlg : public TWidget_panel {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 120;

  TTextEditDlg(QWidget* owner, const QString& caption, const QString& text, int max_length);

  std::function<void(TTextEditDlg*)> FonApply;
  std::function<void(TTextEditDlg*)> FonClosePanel;
  QString gText;
  void StartPos();
  void Apply();
  void Cancel();
  TBaseEdit& Edit() { return *edit_; }
  TBaseButton& ApplyButton() { return *apply_; }
  TBaseButton& CancelButton() { return *cancel_; }

 protected:
  void PaintContent() override;

 private:
  QString caption_;
  std::unique_ptr<TBaseEdit> edit_;
  std::unique_ptr<TBaseButton> apply_;
  std::unique_ptr<TBaseButton> cancel_;
};

// One step of applying the screen list to the workspace.
struct TScreenOp {
  enum TKind { REMOVE, MOVE, ADD_NEW, ADD_COPY };
  TKind kind;
  int screen;  // REMOVE: the screen; MOVE: from; ADD_*: the new screen's number
  int other;   // MOVE: to; ADD_COPY: the screen to copy (its number after the moves)
  bool operator==(const TScreenOp&) const = default;
};

class TScreenSettingsDlg : public TWidget_panel {
 public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 400;

  // `images`: the dialog pictures (24, see DialogImages.h); they must outlive the dialog.
  TScreenSettingsDlg(QWidget* owner, const QList<QIcon>& images, const QString& names,
                     int screen_count);
  ~TScreenSettingsDlg() override;

  std::function<void(TScreenSettingsDlg*)> FonApply;
  std::function<void(TScreenSettingsDlg*)> FonClosePanel;

  TScreenSettTable& src_table() { return *table_; }
  int gCur_id() const { return table_->gCur_index(); }
  QString gOrderedNames() const { return table_->gOrderedNames(); }
  int GetOrderPtr(TPointerDinArray& order) const { return table_->GetOrderPtr(order); }
  int GetCopyFromId(int row) const { return table_->GetIdToCopyFrom(row); }

  // The workspace steps, in order: removals (highest first; panes of other screens keep
  // their numbers meanwhile), moves of the screens that stayed, then the new screens and the
  // copies in row order. A copy copies its source as it was when the dialog opened: the
  // source's number after the moves.
  std::vector<TScreenOp> ApplyPlan() const;

  void Up();
  void Down();
  void Add();
  void Copy();
  void Delete();
  void Rename();
  void Apply();
  void Cancel();
  void UpdateButtons();

  TToolImageButton* cBtnUp = nullptr;
  TToolImageButton* cBtnDown = nullptr;
  TToolImageButton* cBtnAdd = nullptr;
  TToolImageButton* cBtnCopy = nullptr;
  TToolImageButton* cBtnDel = nullptr;
  TBaseButton* cBtnRename = nullptr;
  TBaseButton* cBtnOk = nullptr;
  TBaseButton* cBtnCancel = nullptr;
  TTextEditDlg* dlgName() const { return dlg_name_.get(); }

 protected:
  void PaintContent() override;

 private:
  void CloseNameDialog();

  std::unique_ptr<TScreenSettTable> table_;
  std::unique_ptr<TTextEditDlg> dlg_name_;
};
