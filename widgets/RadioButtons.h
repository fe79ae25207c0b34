#pragma once
// A framed group of round choice buttons.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/Widget_panel.h"

class TCustomRadioButton : public TWidget_panel {
 public:
  TCustomRadioButton(QWidget* owner, const QString& caption, int position);

  QString gButtonCaption;
  bool gChecked() const { return checked_; }
  void set_gChecked(bool checked);
  int Position() const { return position_; }
  std::function<void(TCustomRadioButton*)> onClickEvent;

  // The circle and the dot inside it.
  CanvasRect CircleRect() const;
  CanvasRect DotRect() const;

 protected:
  void PaintContent() override;
  void Click() override;

 private:
  bool checked_ = false;
  int position_;
};

class TRadioButtonPanel : public TWidget_panel {
 public:
  // No choice made.
  TRadioButtonPanel(QWidget* owner, const QString& items, const QString& caption);
  TRadioButtonPanel(QWidget* owner, int current, const QString& items, const QString& caption);
  ~TRadioButtonPanel() override;

  QString gGroupCaption;
  const QString& gItems() const { return items_; }
  // Captions joined by "|"; rebuilds the buttons (none checked).
  void set_gItems(const QString& items);
  int gCurId() const { return cur_id_; }
  // Checks that button and unchecks the others; -1 or a position outside the items leaves none.
  void set_gCurId(int id);
  std::function<void(TRadioButtonPanel*, int)> onSelectionChange;

  int Count() const { return static_cast<int>(buttons_.size()); }
  TCustomRadioButton& Button(int i) { return *buttons_[static_cast<std::size_t>(i)]; }

 protected:
  void PaintContent() override;
  void ResizeHandler() override;

 private:
  void Arrange();
  void ButtonClicked(TCustomRadioButton* button);

  QString items_;
  int cur_id_ = -1;
  std::vector<std::unique_ptr<TCustomRadioButton>> buttons_;
};
