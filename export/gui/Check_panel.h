#pragma once
// A square check box drawn by the program: a black frame inside when set.
#include <functional>

#include "widgets/Widget_panel.h"

class TCheck_panel : public TWidget_panel {
 public:
  explicit TCheck_panel(QWidget* owner);

  bool gValue() const { return FValue; }
  // Sets the value and repaints without raising onChange.
  void set_gValue(bool value);
  int gSize() const { return FSize; }
  // Width and height both.
  void set_gSize(int size);
  std::function<void(TCheck_panel*)> onChange;

  // The outer and inner squares of the mark (inset by a quarter and by half of the size).
  CanvasRect OuterMark() const;
  CanvasRect InnerMark() const;

 protected:
  void PaintContent() override;
  void Click() override;

 private:
  bool FValue = false;
  int FSize = 30;
};
