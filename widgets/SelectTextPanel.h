#pragma once
// A choice field: a panel showing the chosen text that opens a list of the choices over
// itself when clicked.
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "widgets/Widget_panel.h"

// The grid of choices of the list: choice c + r × columns in column c of row r.
class TSingle_select_grid : public TWidget_panel {
 public:
  static constexpr int kRowHeight = 20;
  static constexpr int kLine = 1;  // the grid line between cells

  TSingle_select_grid(QWidget* owner, const QString& choices, int columns);

  int Columns() const { return columns_; }
  int Count() const { return static_cast<int>(choices_.size()); }
  int Rows() const { return (Count() + columns_ - 1) / columns_; }
  int ColumnWidth() const;
  const QStringList& Choices() const { return choices_; }
  CanvasRect CellRect(int column, int row) const;
  // The choice under a point, or -1 (outside the cells or past the last choice).
  int ChoiceAt(int x, int y) const;

  int gCur_id = -1;
  TColor gCellColorOn;
  TColor gCellColorOff;
  std::function<void(TSingle_select_grid*)> onSelect_line;

  // The left button released at a point of the grid.
  void ClickAt(int x, int y);

 protected:
  void PaintContent() override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStringList choices_;
  int columns_;
};

// The list: a grid of the choices that reports the chosen one after a short pause, so the
// chosen cell is seen lit before the list goes.
class TFocus_select_panel : public TFocus_panel {
 public:
  static constexpr int kDeliveryDelayMs = 200;

  TFocus_select_panel(QWidget* owner, const QString& choices, int columns);
  ~TFocus_select_panel() override;

  QString gText;
  int gId = -1;
  std::function<void(TFocus_select_panel*)> onSelectText;
  TSingle_select_grid& Grid() { return grid_; }

  bool ChoicePending() const { return delivery_.isActive(); }
  // Delivers a choice still waiting for its pause at once (the list is closing).
  void DeliverPending();
  // The pause before delivery (tests shorten it).
  void SetDeliveryDelay(int ms) { delivery_.setInterval(ms); }

 private:
  void Deliver();

  TSingle_select_grid grid_;
  QTimer delivery_;  // owned: it cannot fire once the list is freed
};

class TSelectTextPanel : public TWidget_panel {
 public:
  TSelectTextPanel(QWidget* owner, const QString& choices, const QString& caption, int columns);
  ~TSelectTextPanel() override;

  int gIndex() const { return index_; }
  // 0 … number of choices − 1: that choice becomes the shown text.
  void set_gIndex(int index);
  const QString& gSourceString() const { return source_; }
  void set_gSourceString(const QString& choices);
  void set_gAttrOfCaption(const TTextAttr& attr);
  void set_gAttrOfText(const TTextAttr& attr);
  QString ShownText() const { return text_; }
  int ChoiceCount() const { return static_cast<int>(choices_.size()); }

  std::function<void(TSelectTextPanel*, int)> onChangeIndex;
  std::function<void(TSelectTextPanel*)> onClose;

  // Opens the list over the panel (in the panel's parent).
  void OpenList();
  // Closes the list, delivering a choice it still holds.
  void CloseList();
  TFocus_select_panel* List() const { return list_.data(); }

 protected:
  void PaintContent() override;
  void Click() override;

 private:
  void ChoiceMade(TFocus_select_panel* list);
  void DropList();

  QString source_;
  QStringList choices_;
  int index_ = -1;
  QString text_;
  int columns_;
  TTextAttr caption_attr_;
  TTextAttr text_attr_;
  // Lives in the panel's parent, which may free it first.
  QPointer<TFocus_select_panel> list_;
};

// Opens the choice list of `choices` over `owner` at (x, y), `width` wide and as high as its
// rows: a choice goes to `chosen` and closes the list, as leaving it with the mouse does.
TFocus_select_panel* OpenChoiceList(QWidget* owner, const QString& choices, int x, int y,
                                    int width, std::function<void(const QString&)> chosen);
