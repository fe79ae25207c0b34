/*
 * Builds a choice field in three layers. TSingle_select_grid paints the choices row by row and
 * turns a left-button release into a choice index. TFocus_select_panel wraps a grid sized to its
 * rows and reports a choice only after a single-shot timer. TSelectTextPanel shows the current
 * choice under an optional caption; on a click it opens a list over itself, takes the list's
 * choice in ChoiceMade and frees the list. DropList clears a list's handlers and deletes it at a
 * later event loop turn, since the list may still be inside its own callback.
 */
#include "widgets/SelectTextPanel.h"

#include <QMouseEvent>

#include <algorithm>

#include "widgets/FieldList.h"


// --- grid ---

TSingle_select_grid::TSingle_select_grid(QWidget* owner, const QString& choices, int columns)
    : TWidget_panel(owner),
      gCellColorOn(ThemeColors[10]),
      gCellColorOff(ThemeColors[4]),
      choices_(FieldList(choices, QStringLiteral(";"))),
      columns_(std::max(columns, 1)) {
  gColor = ThemeColors[4];
}

// The columns share the width less one pixel for each of the columns − 1 lines between them. Width
// 200 with 3 columns gives (200 − 3 + 1) / 3 = 66, so cells start at 0, 67 and 134.
int TSingle_select_grid::ColumnWidth() const {
  return columns_ == 1 ? width() - 2 : (width() - columns_ + 1) / columns_;
}

CanvasRect TSingle_select_grid::CellRect(int column, int row) const {
  return RectOfSize(column * (ColumnWidth() + kLine), row * (kRowHeight + kLine), ColumnWidth(),
                    kRowHeight);
}

// Divides by the cell pitch to find column and row: with 66-wide columns, x = 70 gives column 70 /
// 67 = 1. Points past the cell's own right or bottom edge fall on a line.
int TSingle_select_grid::ChoiceAt(int x, int y) const {
  if (x < 0 || y < 0) return -1;
  const int column = x / (ColumnWidth() + kLine);
  const int row = y / (kRowHeight + kLine);
  if (column >= columns_ || row >= Rows()) return -1;
  const CanvasRect r = CellRect(column, row);
  if (x >= r.Right || y >= r.Bottom) return -1;  // on a grid line
  // Numbering is row-major and the last row may be partly empty, so indexes at or past Count are
  // misses.
  const int choice = column + row * columns_;
  return choice < Count() ? choice : -1;
}

void TSingle_select_grid::ClickAt(int x, int y) {
  const int choice = ChoiceAt(x, y);
  if (choice < 0) return;
  gCur_id = choice;
  update();
  if (onSelect_line) onSelect_line(this);
}

void TSingle_select_grid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    ClickAt(p.x(), p.y());
  }
  TWidget_panel::mouseReleaseEvent(event);
}

// set_gFontSize turns the helper's automatic sizing off, so every cell is drawn at size 12. The
// chosen cell gets the on color and white text, and cells past the last choice are left unpainted.
void TSingle_select_grid::PaintContent() {
  Canvas& c = canvas();
  TTextOut text(c);
  text.Margins().BoundMargins(5, 0, 3, 0);
  for (int row = 0; row < Rows(); ++row) {
    for (int column = 0; column < columns_; ++column) {
      const int choice = column + row * columns_;
      if (choice >= Count()) continue;
      const CanvasRect r = CellRect(column, row);
      const bool on = choice == gCur_id;
      c.SetBrush(on ? gCellColorOn : gCellColorOff);
      c.FillRect(r);
      c.SetFont(gFontName, 12, on ? platform::gui::kWhite : platform::gui::kBlack);
      c.SetBrushClear();
      text.set_gFontSize(12);
      text.TextToCanvas(choices_[choice], r, taVerticalCenter, taLeftJustify);
    }
  }
  c.SetBrush(gColor);
}

// --- list ---

TFocus_select_panel::TFocus_select_panel(QWidget* owner, const QString& choices, int columns)
    : TFocus_panel(owner), grid_(this, choices, columns) {
  gColor = ThemeColors[4];
  // Height is one 21-pixel pitch per row: 5 choices in 2 columns make 3 rows, which is 63 pixels.
  resize(owner != nullptr ? owner->width() : 200,
         (TSingle_select_grid::kRowHeight + TSingle_select_grid::kLine) * grid_.Rows());
  grid_.setGeometry(0, 0, width(), height());
  grid_.show();
  delivery_.setSingleShot(true);
  delivery_.setInterval(kDeliveryDelayMs);
  QObject::connect(&delivery_, &QTimer::timeout, [this] { Deliver(); });
  // Records the choice, then (re)starts the timer. A second click within the pause restarts it, so
  // only the last choice is delivered, and only once. value() yields an empty text for an index
  // outside the choices.
  grid_.onSelect_line = [this](TSingle_select_grid* g) {
    gId = g->gCur_id;
    gText = g->Choices().value(gId);
    delivery_.start();
  };
}

TFocus_select_panel::~TFocus_select_panel() { delivery_.stop(); }

void TFocus_select_panel::Deliver() {
  if (onSelectText) onSelectText(this);
}

void TFocus_select_panel::DeliverPending() {
  if (!delivery_.isActive()) return;
  delivery_.stop();
  Deliver();
}

// --- choice field ---

TSelectTextPanel::TSelectTextPanel(QWidget* owner, const QString& choices,
                                   const QString& caption, int columns)
    : TWidget_panel(owner), columns_(std::max(columns, 1)) {
  gColor = ThemeColors[4];
  gBorder = QStringLiteral("0011");
  gBorderColor = platform::gui::kBlack;
  gCaption = caption;
  caption_attr_.gFont_auto_size = true;
  text_attr_.gFont_auto_size = true;
  text_attr_.gFont_bold = true;
  set_gSourceString(choices);
}

TSelectTextPanel::~TSelectTextPanel() {
  // The list goes with the panel; a choice it still holds is dropped with it.
  if (list_ != nullptr) {
    list_->onSelectText = nullptr;
    list_->OnMouseLeave = nullptr;
    delete list_;
    list_ = nullptr;
  }
}

// Index and text are cleared first, so with no choices the field shows nothing and gIndex is −1;
// set_gIndex(0) then does nothing.
void TSelectTextPanel::set_gSourceString(const QString& choices) {
  source_ = choices;
  choices_ = FieldList(choices, QStringLiteral(";"));
  index_ = -1;
  text_.clear();
  set_gIndex(0);
  update();
}

void TSelectTextPanel::set_gIndex(int index) {
  if (index < 0 || index >= ChoiceCount()) return;
  index_ = index;
  text_ = choices_[index];
  update();
}

void TSelectTextPanel::set_gAttrOfCaption(const TTextAttr& attr) {
  caption_attr_ = attr;
  update();
}

void TSelectTextPanel::set_gAttrOfText(const TTextAttr& attr) {
  text_attr_ = attr;
  update();
}

void TSelectTextPanel::Click() {
  OpenList();
  TWidget_panel::Click();
}

// Does nothing while a list is open or when there are no choices. The list goes in the parent, at
// the panel's position and width, so it can reach past the panel's bounds. Without a parent it
// opens inside the panel at (0, 0).
void TSelectTextPanel::OpenList() {
  if (list_ != nullptr || ChoiceCount() == 0) return;
  QWidget* host = parentWidget() != nullptr ? parentWidget() : this;
  list_ = new TFocus_select_panel(host, source_, columns_);
  const QPoint at = host == this ? QPoint(0, 0) : pos();
  list_->setGeometry(at.x(), at.y(), width(), list_->height());
  list_->Grid().setGeometry(0, 0, width(), list_->height());
  list_->Grid().gCur_id = index_;
  list_->onSelectText = [this](TFocus_select_panel* l) { ChoiceMade(l); };
  list_->OnMouseLeave = [this](TFocus_panel*) { CloseList(); };
  list_->show();
  list_->raise();
}

// Reads the id before dropping the list. onChangeIndex fires on every choice, also when the shown
// one is chosen again.
void TSelectTextPanel::ChoiceMade(TFocus_select_panel* list) {
  const int id = list->gId;
  DropList();
  set_gIndex(id);
  if (onChangeIndex) onChangeIndex(this, index_);
}

void TSelectTextPanel::DropList() {
  if (list_ == nullptr) return;
  // list_ is cleared before anything else, so a call that comes back here while the list hides
  // finds no list.
  TFocus_select_panel* l = list_.data();
  list_ = nullptr;
  l->onSelectText = nullptr;
  l->OnMouseLeave = nullptr;
  l->hide();
  // The list may be inside one of its own handlers: it goes at the next event loop turn.
  l->deleteLater();
}

void TSelectTextPanel::CloseList() {
  if (list_ == nullptr) return;
  // A choice made just before the mouse left is delivered now, not after the list is gone.
  list_->DeliverPending();
  // If a pending choice was just delivered, ChoiceMade has already dropped the list and this call
  // returns at once; onClose still fires.
  DropList();
  if (onClose) onClose(this);
}

void TSelectTextPanel::PaintContent() {
  Canvas& c = canvas();
  const CanvasRect all = RectOfSize(0, 0, width(), height());
  // set_gFontSize switches automatic sizing off, so the attribute's automatic flag has to be
  // applied after it.
  auto draw = [&](const QString& s, const TTextAttr& attr, const CanvasRect& r, TVertAlignment v) {
    c.SetFont(gFontName, attr.gFont_size, attr.gFont_color, FontStyle{attr.gFont_bold});
    c.SetBrushClear();
    TTextOut text(c);
    text.Margins().BoundMargins(3, 2, 3, 2);
    text.set_gFontSize(attr.gFont_size);
    text.AutoFontSizeOn = attr.gFont_auto_size;
    text.TextToCanvas(s, r, v, taCenter);
  };
  if (gCaption.isEmpty()) {
    draw(text_, text_attr_, all, taAlignBottom);
  } else {
    draw(gCaption, caption_attr_, RectPart(all, tpTopPart), taAlignTop);
    draw(text_, text_attr_, RectPart(all, tpBottomPart), taAlignBottom);
  }
  c.SetBrush(gColor);
}

// A choice passes the text on and frees the list at a later event loop turn. Leaving with the
// mouse frees it without a call, so the returned pointer is not to be kept past either.
TFocus_select_panel* OpenChoiceList(QWidget* owner, const QString& choices, int x, int y,
                                    int width, std::function<void(const QString&)> chosen) {
  auto* list = new TFocus_select_panel(owner, choices, 1);
  list->setGeometry(x, y, width, list->height());
  list->Grid().setGeometry(0, 0, width, list->height());
  list->onSelectText = [chosen = std::move(chosen)](TFocus_select_panel* l) {
    chosen(l->gText);
    l->deleteLater();
  };
  list->OnMouseLeave = [](TFocus_panel* l) { l->deleteLater(); };
  list->show();
  list->raise();
  return list;
}
