/*
 * Implements the screen dialog and its one-line rename dialog. TScreenSettTable holds the screen
 * names by item id and shows them as reorderable rows, and copies_ records which new ids copy
 * which source. Each side button of TScreenSettingsDlg calls one table operation and then
 * UpdateButtons. Rename opens a TTextEditDlg whose Apply writes the name back into the table.
 * ApplyPlan compares the final row order of ids with the count at opening to list the remove, move
 * and add steps.
 */
#include "workspace/ScreenSettingsDlg.h"

#include <QIcon>

#include <algorithm>

#include "widgets/ColorCollections.h"

namespace {

const QString kNamePrefix = QStringLiteral("ЭКРАН_");

void FontOf(QWidget& w, int size) {
  QFont f = w.font();
  f.setFamily(QStringLiteral("Tahoma"));
  f.setPointSize(size);
  w.setFont(f);
}

// Apply and Cancel at the bottom right, as the settings dialogs have them.
void PlaceDialogButtons(QWidget& owner, QWidget& apply, QWidget& cancel) {
  // With an owner 500 wide, Apply starts at x 395 and Cancel at x 290, leaving 5 px between and
  // around them.
  const int w = 100, h = 30;
  apply.setGeometry(owner.width() - 5 - w, owner.height() - 5 - h, w, h);
  cancel.setGeometry(owner.width() - 10 - 2 * w, owner.height() - 5 - h, w, h);
}

}  // namespace

// --- TScreenSettTable ---

TScreenSettTable::TScreenSettTable(QWidget* owner, const QString& names, int screen_count)
    : TGridToMoveItems(owner, QStringLiteral("|"), QString()), FNamesSrc(names) {
  // Exactly one row per screen: missing names get the default, extra ones are not screens.
  const QStringList given = names.split(QLatin1Char('|'));
  // A negative count gives no rows; names past screen_count are ignored, and each name is cut to
  // kNameMax.
  for (int i = 0; i < std::max(0, screen_count); ++i) {
    QString name = i < given.size() ? given[i].trimmed() : QString();
    if (name.isEmpty()) name = kNamePrefix + QString::number(i + 1);
    AppendItem(name.left(kNameMax), ItemCount() + 1);
  }
  // Ids below initial_count_ are the workspace's screens as they were at opening; ApplyPlan treats
  // any larger id as new.
  initial_count_ = RowCount();
  FScreenCount = RowCount();
  // The current row is -1 only when the table is empty.
  cur_index_ = RowCount() > 0 ? 0 : -1;
  SyncModel();
}

void TScreenSettTable::SelectCell(int column, int row) {
  TGridToMoveItems::SelectCell(column, row);
  // Runs after the base class has moved the selection, so the dialog's handler sees the new row.
  if (onSelect) onSelect();
}

void TScreenSettTable::AddScreen() {
  // With 3 screens the new name is "ЭКРАН_4".
  const int k = FScreenCount + 1;
  // The new row's id is the new name's place in the list of all names, never an id in use.
  if (!AppendItem(kNamePrefix + QString::number(k), ItemCount() + 1)) return;
  // Reached only when AppendItem succeeded; a failed append leaves the count unchanged.
  FScreenCount = RowCount();
  RefreshRows();
  // When nothing was selected, the first row becomes current.
  if (cur_index_ < 0) SetCurrent(0);
}

void TScreenSettTable::CopyScreen() {
  const int row = gCur_index();
  // A copy of a copy is refused, so every copy points at a row that is not itself a copy.
  if (row < 0 || row >= RowCount() || IsCopyRow(row)) return;
  const int from = ItemOfRow(row);
  const int k = FScreenCount + 1;
  // The item count before the append; it is recorded in copies_ together with the source id, so
  // GetIdToCopyFrom can find the source later.
  const int id = ItemCount();
  if (!AppendItem(kNamePrefix + QString::number(k) + QStringLiteral(" copy of ") +
                      QString::number(from + 1),
                  id + 1))
    return;
  // With 3 screens, copying item 0 adds "ЭКРАН_4 copy of 1".
  copies_.push_back(TCopyScreenDesc{id, from});
  FScreenCount = RowCount();
  RefreshRows();
}

bool TScreenSettTable::CanDeleteSelected() const {
  const int row = gCur_index();
  if (row < 0 || row >= RowCount()) return false;
  const int id = ItemOfRow(row);
  // Counts the selected row plus every row copied from its item. With 3 rows, one of them a copy
  // of the selected row, going is 2 and the delete is allowed.
  int going = 1;
  for (int r = 0; r < RowCount(); ++r)
    if (r != row && GetIdToCopyFrom(r) == id) ++going;
  return going < RowCount();
}

void TScreenSettTable::DeleteScreen() {
  if (!CanDeleteSelected()) return;
  DeleteItem(gCur_index());  // the selection stays on an existing row
  FScreenCount = RowCount();
}

void TScreenSettTable::RenameSelected(const QString& name) {
  const int row = gCur_index();
  if (row < 0) return;
  const int id = ItemOfRow(row);
  QString clean = name.left(kNameMax);
  // Removing the separator keeps source_, which is split on it, in step with items_.
  clean.remove(separator_);  // the separator cannot be part of a name
  if (clean.trimmed().isEmpty()) return;
  // items_ is indexed by item id, not by row, so the selected row is first mapped through
  // ItemOfRow.
  items_[id] = clean;
  source_.clear();
  // source_ is rebuilt from scratch with each name followed by the separator, the same form as the
  // names passed in.
  for (const QString& item : items_) source_ += item + separator_;
  RefreshRows();
}

// --- TTextEditDlg ---

TTextEditDlg::TTextEditDlg(QWidget* owner, const QString& caption, const QString& text,
                           int max_length)
    : TWidget_panel(owner), gText(text.left(max_length)), caption_(caption) {
  gColor = ThemeColors[0];
  gBorderColor = ThemeColors[1];
  gBorder = QStringLiteral("1111");
  resize(kWidth, kHeight);
  // The edit's max length limits what can be typed; the initial text was already cut to the same
  // length.
  edit_ = std::make_unique<TBaseEdit>(this);
  FontOf(*edit_, 12);
  edit_->setMaxLength(max_length);
  edit_->setText(gText);
  edit_->setGeometry(5, 45, kWidth - 10, 30);
  apply_ = std::make_unique<TBaseButton>(this, QStringLiteral("Применить"));
  cancel_ = std::make_unique<TBaseButton>(this, QStringLiteral("Отмена"));
  const int w = 100, h = 30;
  // These buttons are 4 px shorter than in the other dialogs and sit 2 px lower.
  apply_->setGeometry(kWidth - 5 - w, kHeight - 5 - h + 2, w, h - 4);
  cancel_->setGeometry(kWidth - 10 - 2 * w, kHeight - 5 - h + 2, w, h - 4);
  QObject::connect(apply_.get(), &QPushButton::clicked, [this] { Apply(); });
  QObject::connect(cancel_.get(), &QPushButton::clicked, [this] { Cancel(); });
  // Pressing Enter in the edit applies, just like the Apply button.
  QObject::connect(edit_.get(), &QLineEdit::returnPressed, [this] { Apply(); });
}

void TTextEditDlg::StartPos() {
  edit_->setFocus();
  edit_->selectAll();
}

void TTextEditDlg::Apply() {
  // FonApply reads gText, so it is set before the callback runs; Cancel leaves gText unchanged.
  gText = edit_->text().left(edit_->maxLength());
  if (FonApply) FonApply(this);
}

void TTextEditDlg::Cancel() {
  if (FonClosePanel) FonClosePanel(this);
}

void TTextEditDlg::PaintContent() {
  Canvas& c = canvas();
  c.SetFont(QStringLiteral("Tahoma"), 12, ThemeColors[1]);
  const CanvasRect r = RectOfSize(5, 5, width() - 10, 35);
  // Centres the caption in a strip 35 px high at the top.
  c.TextOut(r.Left + (r.Width() - c.TextWidth(caption_)) / 2,
            r.Top + (r.Height() - c.TextHeight(caption_)) / 2, caption_);
}

// --- TScreenSettingsDlg ---

TScreenSettingsDlg::TScreenSettingsDlg(QWidget* owner, const QList<QIcon>& images,
                                       const QString& names, int screen_count)
    : TWidget_panel(owner) {
  gColor = ThemeColors[0];
  gBorderColor = ThemeColors[1];
  gBorder = QStringLiteral("1111");
  resize(kWidth, kHeight);
  table_ = std::make_unique<TScreenSettTable>(this, names, screen_count);
  table_->setGeometry(5, 45, 350, 250);
  table_->setColumnWidth(0, 340);
  FontOf(*table_, 12);

  // One row per image button: the member field that receives the button, its y, the image index it
  // starts from, its tooltip and the member function to call on a click.
  struct TSideButton {
    TToolImageButton** button;
    int y, base;
    const char16_t* hint;
    void (TScreenSettingsDlg::*press)();
  };
  const TSideButton side_buttons[] = {
      {&cBtnUp, 45, 0, u"Переместить элемент вверх", &TScreenSettingsDlg::Up},
      {&cBtnDown, 105, 4, u"Переместить элемент вниз", &TScreenSettingsDlg::Down},
      {&cBtnAdd, 165, 8, u"Добавить новый экран", &TScreenSettingsDlg::Add},
      {&cBtnCopy, 225, 12, u"Создать копию экрана", &TScreenSettingsDlg::Copy},
      {&cBtnDel, 285, 16, u"Удалить экран", &TScreenSettingsDlg::Delete},
  };
  for (const TSideButton& s : side_buttons) {
    auto* b = new TToolImageButton(this, images, s.base);
    b->setGeometry(kWidth - 60, s.y, 50, 50);
    b->setToolTip(QString::fromUtf16(s.hint));
    // The member pointer is captured by value, so the handler no longer depends on the local
    // table.
    b->onClick = [this, press = s.press](TToolImageButton*) { (this->*press)(); };
    *s.button = b;
  }
  cBtnRename = new TBaseButton(this, QStringLiteral("Переименовать"));
  FontOf(*cBtnRename, 12);
  cBtnRename->setGeometry(5, 45 + 250 + 5, 180, 50);
  cBtnRename->setToolTip(QStringLiteral("Переименовать экран"));
  // The icon is set only when the list has an index 21; otherwise the button shows text alone.
  if (images.size() > 21) {
    cBtnRename->setIcon(QIcon(images[21]));
    cBtnRename->setIconSize(QSize(32, 32));
  }
  // Right-to-left layout puts the icon on the right of the text.
  cBtnRename->setLayoutDirection(Qt::RightToLeft);  // the picture on the right
  QObject::connect(cBtnRename, &QPushButton::clicked, [this] { Rename(); });
  cBtnOk = new TBaseButton(this, QStringLiteral("Применить"));
  cBtnCancel = new TBaseButton(this, QStringLiteral("Отмена"));
  PlaceDialogButtons(*this, *cBtnOk, *cBtnCancel);
  QObject::connect(cBtnOk, &QPushButton::clicked, [this] { Apply(); });
  QObject::connect(cBtnCancel, &QPushButton::clicked, [this] { Cancel(); });

  // Selecting a row renews the button states.
  QObject::connect(table_->model(), &QAbstractItemModel::modelReset, [this] { UpdateButtons(); });
  table_->onSelect = [this] { UpdateButtons(); };
  // Sets the starting enabled states for the initial selection.
  UpdateButtons();
}

TScreenSettingsDlg::~TScreenSettingsDlg() = default;

void TScreenSettingsDlg::UpdateButtons() {
  const int row = table_->gCur_index();
  const int count = table_->FScreenCount;
  // Delete needs at least two screens and a row whose removal, copies included, leaves at least
  // one row.
  cBtnDel->setEnabled(count >= 2 && table_->CanDeleteSelected());
  cBtnUp->setEnabled(row > 0);
  // Down is off on the last row and when nothing is selected; Up is off on the first row.
  cBtnDown->setEnabled(row >= 0 && row < count - 1);
  // Copy is off on copy rows, in line with CopyScreen's check.
  cBtnCopy->setEnabled(row >= 0 && !table_->IsCopyRow(row));
  cBtnRename->setEnabled(row >= 0);
}

void TScreenSettingsDlg::Up() {
  table_->MoveItem(SHIFT_UP);
  UpdateButtons();
}

void TScreenSettingsDlg::Down() {
  table_->MoveItem(SHIFT_DOWN);
  UpdateButtons();
}

void TScreenSettingsDlg::Add() {
  table_->AddScreen();
  UpdateButtons();
}

void TScreenSettingsDlg::Copy() {
  table_->CopyScreen();
  UpdateButtons();
}

void TScreenSettingsDlg::Delete() {
  table_->DeleteScreen();
  UpdateButtons();
}

void TScreenSettingsDlg::Rename() {
  // Without a selected row there is nothing to rename.
  if (table_->gCur_index() < 0) return;
  if (dlg_name_) {  // already open: to the front
    dlg_name_->raise();
    dlg_name_->StartPos();
    return;
  }
  // The edit opens with the selected name and accepts up to kNameMax characters.
  dlg_name_ = std::make_unique<TTextEditDlg>(this, QStringLiteral("Переименование экрана"),
                                             table_->SelectedName(), TScreenSettTable::kNameMax);
  dlg_name_->move(100, 100);
  dlg_name_->FonApply = [this](TTextEditDlg* d) {
    table_->RenameSelected(d->gText);
    // Closing inside the handler is safe only because CloseNameDialog defers the delete.
    CloseNameDialog();
  };
  // Cancel closes the dialog without touching the table.
  dlg_name_->FonClosePanel = [this](TTextEditDlg*) { CloseNameDialog(); };
  dlg_name_->show();
  dlg_name_->raise();
  dlg_name_->StartPos();
}

void TScreenSettingsDlg::CloseNameDialog() {
  // Freed after the handler that reported has returned.
  if (dlg_name_) dlg_name_.release()->deleteLater();
}

void TScreenSettingsDlg::Apply() {
  // The owner reads ApplyPlan or the ordered names inside FonApply; the dialog itself changes
  // nothing.
  if (FonApply) FonApply(this);
}

void TScreenSettingsDlg::Cancel() {
  if (FonClosePanel) FonClosePanel(this);
}

std::vector<TScreenOp> TScreenSettingsDlg::ApplyPlan() const {
  std::vector<TScreenOp> plan;
  TPointerDinArray order;
  // order[r] is the item id shown in row r; rows is their count.
  const int rows = table_->GetOrderPtr(order);
  const int n = table_->InitialCount();
  // Returns the row that shows item id, or -1 when that item was deleted.
  auto row_of = [&](int id) {
    const auto it = std::find(order.begin(), order.end(), id);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  };
  // Walks down from the highest id, so each removal leaves the numbers of the lower screens still
  // to be removed valid.
  for (int id = n - 1; id >= 0; --id)
    if (row_of(id) < 0) plan.push_back({TScreenOp::REMOVE, id + 1, 0});
  for (int r = 0; r < rows; ++r) {
    const int x = order[static_cast<std::size_t>(r)];
    // Each screen that stayed and now sits on another row gives a move from its old number to its
    // row number.
    if (x < n && x != r) plan.push_back({TScreenOp::MOVE, x + 1, r + 1});
  }
  // Example: with 3 screens and final order [2, 0, 3], where 3 copies 0, the plan is: remove 2,
  // move 3 to 1, move 1 to 2, then ADD_COPY 3 from 2.
  for (int r = 0; r < rows; ++r) {
    const int x = order[static_cast<std::size_t>(r)];
    if (x < n) continue;
    const int from = table_->GetIdToCopyFrom(r);
    // A copy of a screen made in this dialog copies an empty screen: a new one.
    if (from >= 0 && from < n && row_of(from) >= 0)
      plan.push_back({TScreenOp::ADD_COPY, r + 1, row_of(from) + 1});
    else
      plan.push_back({TScreenOp::ADD_NEW, r + 1, 0});
  }
  return plan;
}

void TScreenSettingsDlg::PaintContent() {
  Canvas& c = canvas();
  c.SetFont(QStringLiteral("Tahoma"), 14, ThemeColors[1]);
  const QString caption = QStringLiteral("Настройка экранов");
  // Centres the title in a strip 40 px high.
  const CanvasRect r = RectOfSize(5, 5, width() - 10, 40);
  c.TextOut(r.Left + (r.Width() - c.TextWidth(caption)) / 2,
            r.Top + (r.Height() - c.TextHeight(caption)) / 2, caption);
}
