#pragma once
// A small picker for a trend line's colour, width and visibility, drawn inside its owner.
#include <QString>

#include <functional>

#include "widgets/PaintBtn.h"
#include "widgets/Widget_panel.h"

// The line settings a picker edits in place; the caller owns them.
struct TColorLineSett {
  TColor color = 0;
  int width = 1;  // 1 … 5
  bool visible = true;
};

enum TViewRegim { tsBASE, tsCOLOR };

class TTrendSettDlg : public TFocus_panel {
 public:
  static constexpr int kMinWidth = 1;
  static constexpr int kMaxWidth = 5;
  static constexpr int kColorColumns = 4;
  static constexpr int kColorRows = 6;

  // With the show/hide box.
  TTrendSettDlg(QWidget* owner, TColorLineSett& settings, CanvasPoint position);
  // With or without the box (the channel table's picker has none).
  TTrendSettDlg(QWidget* owner, bool with_box, TColorLineSett& settings, CanvasPoint position);

  std::function<void(TTrendSettDlg*)> onNeedRepaint;

  TViewRegim gView() const { return view_; }
  bool HasBox() const { return with_box_; }
  const TColorLineSett& Settings() const { return sett_; }
  const TPaintButton& ColorButton() const { return color_btn_; }
  const TPaintButton& DownButton() const { return down_btn_; }
  const TPaintButton& UpButton() const { return up_btn_; }
  const TPaintButton& BoxButton() const { return box_btn_; }

  // The colour cell (0 … 23) under a point of the colour view, or -1 outside every cell.
  int ColorIndexAt(int x, int y) const;
  // The left button pressed and released at a point of the picker.
  void LeftDown(int x, int y);
  void LeftUp(int x, int y);

 protected:
  void PaintContent() override;
  void ResizeHandler() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Arrange();
  void PaintSettings();
  void PaintColors();
  void Changed();

  TColorLineSett& sett_;
  bool with_box_;
  TViewRegim view_ = tsBASE;
  TPaintButton color_btn_, down_btn_, up_btn_, box_btn_;
  bool width_pressed_ = false;
};
