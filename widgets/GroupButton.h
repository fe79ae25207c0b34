#pragma once
// A row of flat buttons of which exactly one is selected (a segmented choice).
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/Widget_panel.h"

enum TGroupBtnStyle { gr_btn_style1 = 0, gr_btn_style2 = 1 };

class TGroupButton : public TWidget_panel {
 public:
  explicit TGroupButton(QWidget* owner);

  int gIndex = 0;
  TGroupBtnStyle gButtonStyle = gr_btn_style1;
  bool gChecked = false;
  std::function<void(TGroupButton*, int)> onChangeIndex;

 protected:
  void PaintContent() override;
  void Click() override;
};

// Positions of the buttons of a multi-button panel.
struct TMultiButtonLayout {
  int panel_width = 0;
  int button_width = 0;
  std::vector<int> lefts;
};
// With auto_size the panel width follows the widest caption; buttons share the width.
TMultiButtonLayout MultiButtonLayout(int panel_width, int items, int left_margin,
                                     int item_margin, int widest_caption, bool auto_size);

class TMultiButtonPanel : public TWidget_panel {
 public:
  // `items`: captions separated by ";".
  TMultiButtonPanel(QWidget* owner, const QString& items);
  ~TMultiButtonPanel() override;

  int ItemCount() const { return static_cast<int>(buttons_.size()); }
  int gItemIndex() const { return item_index_; }
  // Selects an item (0 … count − 1) without raising onChangeIndex; other values are ignored.
  void set_gItemIndex(int index);
  TGroupBtnStyle gButtonStyle() const { return style_; }
  void set_gButtonStyle(TGroupBtnStyle style);
  void set_gColor(TColor color);
  TOrientation gOrientation = orHorisontal;
  bool gAutoSize = true;
  int gLeftMargin = 0;
  int gTopMargin = 0;
  int gItemMargin = 0;
  std::function<void(TMultiButtonPanel*)> onChangeIndex;

  TGroupButton& Button(int i) { return *buttons_[static_cast<std::size_t>(i)]; }
  // Lays the buttons out (and sizes the panel with gAutoSize).
  void Arrange();

 protected:
  void ResizeHandler() override;

 private:
  void ButtonClicked(TGroupButton* button, int index);
  void MarkChecked();

  std::vector<std::unique_ptr<TGroupButton>> buttons_;
  int item_index_ = 0;
  TGroupBtnStyle style_ = gr_btn_style1;
  bool arranging_ = false;
};
