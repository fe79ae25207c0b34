// The button family in its states.
#include <QPainter>

#include "tools/gallery/Gallery.h"
#include "widgets/Buttons.h"
#include "widgets/GroupButton.h"
#include "widgets/PaintBtn.h"

namespace gallery {

namespace {

// Two simple pictures standing in for an owner's image list.
TImageList SamplePictures() {
  TImageList list;
  // Each colour gives one 32 × 32 picture with a 24-pixel circle inset 4 pixels on every side, so
  // the list holds three pictures at indices 0, 1 and 2, in the order grey, blue, red.
  for (QColor color : {QColor(0x95, 0xA5, 0xA6), QColor(0x29, 0x80, 0xB9),
                       QColor(0xE7, 0x4C, 0x3C)}) {
    QImage img(32, 32, QImage::Format_ARGB32);
    // A new QImage starts with uninitialised pixels, so it is filled with transparent first and
    // only the circle shows.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(4, 4, 24, 24);
    list.push_back(img);
  }
  return list;
}

// Draws owner-drawn buttons on a plain panel.
class ButtonBoard : public TWidget_panel {
 public:
  // The board takes theme colour 4 as its background, the same colour the lamp and indicator
  // samples below use.
  explicit ButtonBoard(QWidget* owner) : TWidget_panel(owner) { gColor = ThemeColors[4]; }
  TDT_btn idle{CanvasRect{10, 10, 110, 40}};
  TDT_btn hover{CanvasRect{120, 10, 220, 40}};
  TPaintButton check;
  TPaintButton plain;

 protected:
  // The font is set once before any button paints, so all four buttons draw their captions in
  // Tahoma 10.
  void PaintContent() override {
    canvas().SetFont(QStringLiteral("Tahoma"), 10, 0);
    idle.Paint(canvas(), 10);
    hover.Paint(canvas(), 15);
    check.Paint(canvas());
    plain.Paint(canvas());
  }
};

}  // namespace

// Every widget is built without a parent, sized, put into its state and then saved; the braces and
// loop bodies destroy each one before the next is made.
void RenderButtons(Output& out) {
  const TImageList pictures = SamplePictures();
  {
    TWidget_btn b(nullptr);
    b.resize(140, 32);
    b.gColor = ThemeColors[5];
    b.gCaption = QStringLiteral("Подключить");
    out.Save(b, QStringLiteral("btn_caption"));
  }
  // One icon button per state gives two pictures, btn_icon_off and btn_icon_on, from the same
  // three-picture list.
  for (bool state : {false, true}) {
    TIcon_btn b(nullptr, 0, 1, pictures);
    b.resize(40, 40);
    b.set_gState(state);
    out.Save(b, state ? QStringLiteral("btn_icon_on") : QStringLiteral("btn_icon_off"));
  }
  // Each row sets the shape, colour style, main state and sub state of one lamp; the main state
  // also sets the underline.
  struct Lamp {
    const char* name;
    TIndicatorShapeStyle shape;
    TIndicatorColorStyle colors;
    bool state, sub;
  } lamps[] = {{"ind_green_red_off", sh_Ellipse, cr_GreenRed, false, false},
               {"ind_green_red_on", sh_Ellipse, cr_GreenRed, true, false},
               {"ind_blue_white_on", sh_Square, cr_BlueWhite, true, false},
               {"ind_ryg_sub_off", sh_Ellipse, cr_RedYellowGreen, true, false}};
  for (const Lamp& l : lamps) {
    TIndicator_btn b(nullptr, l.shape, l.colors);
    b.resize(220, 36);
    b.gColor = ThemeColors[4];
    b.gCaption = QStringLiteral("Логгер 1");
    b.gUnderLine = l.state;
    b.set_gState(l.state);
    b.set_gSubState(l.sub);
    out.Save(b, QString::fromLatin1(l.name));
  }
  {
    TIndicator_btn b(nullptr, 0, 1, 2, 0, 1, pictures);
    b.resize(220, 36);
    b.gColor = ThemeColors[4];
    b.gCaption = QStringLiteral("COM3 : 1");
    b.set_gState(true);
    out.Save(b, QStringLiteral("ind_pictures_sub"));
  }
  // One segmented panel per style, each with its second item (index 1) selected; Arrange runs
  // after the style and index are set and before the save.
  for (TGroupBtnStyle style : {gr_btn_style1, gr_btn_style2}) {
    TMultiButtonPanel panel(nullptr, QStringLiteral("Ethernet;RS-485;Файл"));
    panel.resize(10, 32);
    panel.set_gButtonStyle(style);
    panel.set_gItemIndex(1);
    panel.Arrange();
    out.Save(panel, style == gr_btn_style1 ? QStringLiteral("multi_style1")
                                           : QStringLiteral("multi_style2"));
  }
  ButtonBoard board(nullptr);
  board.resize(330, 50);
  board.idle.gCaption = QStringLiteral("Отмена");
  board.hover.gCaption = QStringLiteral("Применить");
  // CatchCursor reports through this flag; its value is not read afterwards.
  bool repaint = false;
  board.hover.set_gColorStyle(cmBlue);
  // The point (150, 20) lies inside the hover button's rectangle 120…220 × 10…40, so that button
  // is the one that catches the cursor.
  board.hover.CatchCursor(150, 20, repaint);
  // Both windowless buttons sit to the right of the two canvas buttons and inside the 330 × 50
  // board: the plain one ends at x = 265 + 55 = 320.
  board.check.SetBounds(235, 15, 20, 20);
  board.check.ChekStyle = true;
  board.check.Cheked = true;
  board.plain.SetBounds(265, 10, 55, 30);
  board.plain.Caption = QStringLiteral("Цвет");
  board.plain.Color = 0x00B9D2;
  out.Save(board, QStringLiteral("windowless_buttons"));
}

}  // namespace gallery
