#pragma once
// Window buttons drawn by the program: a caption button, a picture button with on and off
// pictures, and a caption with a state lamp or state picture.
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

#include "widgets/Widget_panel.h"

// Pictures of an owner, addressed by index.
using TImageList = std::vector<QImage>;

// Rectangle parts used by the buttons.
CanvasRect LeftPercent(const CanvasRect& r, int percent);
CanvasRect RightPercent(const CanvasRect& r, int percent);
CanvasRect CentredSquare(const CanvasRect& r);
CanvasRect Shrunk(const CanvasRect& r, int by);

class TWidget_btn : public TWidget_panel {
 public:
  explicit TWidget_btn(QWidget* owner);

  std::function<void(TWidget_btn*)> onClick;
  const CanvasRect& CaptionRect() const { return caption_rect_; }

 protected:
  void ResizeHandler() override;
  void PaintContent() override;
  void Click() override;
  // Paints as a caption button: background, border, caption.
  void PaintButton();
  CanvasRect caption_rect_;
  TTextOut btn_text_;
};

class TIcon_btn : public TWidget_btn {
 public:
  TIcon_btn(QWidget* owner, int off_index, int on_index, const TImageList& images);

  bool gState() const { return state_; }
  void set_gState(bool state);
  bool gPairIcon = true;
  // The square the picture is stretched into.
  CanvasRect PictureRect() const { return CentredSquare(Shrunk(RectOfSize(0, 0, width(), height()), 3)); }

 protected:
  void PaintContent() override;
  void Click() override;

 private:
  bool state_ = false;
  QImage on_;
  QImage off_;
};

enum TIndicatorColorStyle { cr_GreenRed = 0, cr_BlueWhite = 1, cr_RedYellowGreen = 2 };
enum TIndicatorShapeStyle { sh_Ellipse = 0, sh_Square = 1 };

class TIndicator_btn : public TWidget_btn {
 public:
  // A lamp.
  TIndicator_btn(QWidget* owner, TIndicatorShapeStyle shape, TIndicatorColorStyle colors);
  // A state picture.
  TIndicator_btn(QWidget* owner, int off_index, int on_index, const TImageList& images);
  // A state picture with a sub-state picture.
  TIndicator_btn(QWidget* owner, int sub_off_index, int sub_on_index, int sub_disabled_index,
                 int off_index, int on_index, const TImageList& images);

  bool gState() const { return state_; }
  bool gSubState() const { return sub_state_; }
  void set_gState(bool v);
  void set_gSubState(bool v);
  TIndicatorColorStyle gColorStyle() const { return color_style_; }
  void set_gColorStyle(TIndicatorColorStyle style);
  TIndicatorShapeStyle gShapeStyle = sh_Ellipse;
  bool gUnderLine = false;

  // The lamp colour for the current states.
  TColor LampColor() const;
  CanvasRect LampRect() const;

 protected:
  void PaintContent() override;

 private:
  bool state_ = false;
  bool sub_state_ = false;
  TIndicatorColorStyle color_style_ = cr_GreenRed;
  TColor on_color_ = 0, off_color_ = 0, sub_color_ = 0;
  bool icon_style_ = false;
  bool sub_icon_ = false;
  QImage on_, off_, sub_on_, sub_off_, sub_disabled_;
};
