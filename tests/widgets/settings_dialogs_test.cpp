// The pane settings dialog and its parts: edges of the painted buttons, the line picker, the
// reorderable lists, the channel table and the radio group.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>

#include "tests/widgets/WidgetTestUtil.h"
#include "widgets/ChildSettingsDlg.h"
#include "widgets/GridToMoveItems.h"
#include "widgets/PaintBtn.h"
#include "widgets/RadioButtons.h"
#include "widgets/TrendSettDlg.h"

using platform::gui::HexColor;
using platform::gui::kBlack;
using platform::gui::kWhite;
using widget_test::PixelAt;

namespace {

// Paints one windowless button on a grey board.
QImage PaintOnBoard(const TPaintButton& b, int w = 40, int h = 40) {
  // The grey fill shows through wherever the button paints nothing, which the edge test checks
  // just outside its rect.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&image);
  Canvas c(&p);
  b.Paint(c);
  // The canvas is let go of and the painter ended before the image is handed back.
  c.Detach();
  p.end();
  return image;
}

// Every button the dialog's picker shows, as the user sees it.
struct Picker {
  // Colour E74C3C is index 0 of TColorMap; width 2 and visible are the values the tests start
  // from.
  TColorLineSett sett{HexColor(0xE74C3C), 2, true};
  int repaints = 0;
  TTrendSettDlg dlg;
  // sett must be declared before dlg, since members are built in declaration order and dlg is
  // built from it; the tests read the dialog's edits back from this sett.
  explicit Picker(bool box = true) : dlg(nullptr, box, sett, CanvasPoint{0, 0}) {
    widget_test::Resize(dlg, 240, 200);
    // repaints counts each onNeedRepaint call, the dialog's request for a redraw.
    dlg.onNeedRepaint = [this](TTrendSettDlg*) { ++repaints; };
  }
  void Click(const TPaintButton& b) {
    const CanvasRect& r = b.Rect();
    // Press and release at the integer centre of the button's rect, as a mouse click would.
    dlg.LeftDown((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    dlg.LeftUp((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
};

}  // namespace

TEST(PaintButtonEdges, RaisedLoweredAndNone) {
  struct Case {
    TPStyle style;
    TColor top_left, bottom_right;
  } cases[] = {{psRaised, kWhite, kBlack}, {psLowered, kBlack, kWhite},
               {psNone, HexColor(0x336699), HexColor(0x336699)}};
  for (const Case& c : cases) {
    // Widths 1 and 3 check that every edge line of the width takes the edge colour.
    for (int line : {1, 3}) {
      TPaintButton b;
      // SetBounds gives left, top, width, height: the rect covers x 5–34 and y 5–24, which the
      // pixel checks rely on.
      b.SetBounds(5, 5, 30, 20);
      b.Color = HexColor(0x336699);
      b.Style = c.style;
      b.LineWidth = line;
      const QImage img = PaintOnBoard(b);
      SCOPED_TRACE(testing::Message() << "style " << c.style << " width " << line);
      for (int d = 0; d < line; ++d) {
        EXPECT_EQ(PixelAt(img, 20, 5 + d), c.top_left);       // top edge
        EXPECT_EQ(PixelAt(img, 5 + d, 15), c.top_left);       // left edge
        EXPECT_EQ(PixelAt(img, 20, 24 - d), c.bottom_right);  // bottom edge
        EXPECT_EQ(PixelAt(img, 34 - d, 15), c.bottom_right);  // right edge
      }
      EXPECT_EQ(PixelAt(img, 20, 5 + line), HexColor(0x336699));  // face inside the edges
      EXPECT_EQ(PixelAt(img, 4, 15), HexColor(0x808080));         // nothing outside Rect
      EXPECT_EQ(PixelAt(img, 35, 15), HexColor(0x808080));
    }
  }
}

TEST(PaintButtonEdges, HitIsStrictlyInside) {
  TPaintButton b;
  b.SetBounds(10, 10, 20, 20);
  // The bounds 10 and 30 themselves miss; only points strictly between them hit.
  EXPECT_TRUE(b.Hit(11, 11));
  EXPECT_TRUE(b.Hit(29, 29));
  EXPECT_FALSE(b.Hit(10, 20));
  EXPECT_FALSE(b.Hit(30, 20));
  EXPECT_FALSE(b.Hit(20, 30));
}

TEST(TrendPicker, ColourCellUnderAPoint) {
  Picker p;
  // Cells of a 240 × 200 picker are 57 × 31 from (5, 5): the grid ends at x 233 and y 191.
  struct Case {
    // Index is row · 4 + column: (100, 40) lies in column 95/57 = 1 and row 35/31 = 1, giving 5;
    // (232, 190) gives 5 · 4 + 3 = 23; x 233 and y 191 are already outside.
    int x, y, index;
  } cases[] = {{100, 40, 5}, {5, 5, 0},     {232, 190, 23}, {62, 5, 1},  {61, 36, 4},
               {4, 40, -1},  {100, 4, -1},  {233, 40, -1},  {100, 191, -1},
               {-3, 40, -1}, {100, -20, -1}, {500, 500, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.dlg.ColorIndexAt(c.x, c.y), c.index) << c.x << "," << c.y;
  }
}

TEST(TrendPicker, ReleaseInTheColourViewPicksTheCellAndOutsideIsIgnored) {
  Picker p;
  // The colour button only switches views and asks for no repaint.
  p.Click(p.dlg.ColorButton());
  ASSERT_EQ(p.dlg.gView(), tsCOLOR);
  EXPECT_EQ(p.repaints, 0);
  // A release left of or below the grid used to pick a cell of the first column or a row
  // past the last: nothing happens now.
  for (auto [x, y] : {std::pair{2, 40}, {100, 2}, {100, 197}, {237, 100}, {-40, -40}}) {
    p.dlg.LeftUp(x, y);
    EXPECT_EQ(p.dlg.gView(), tsCOLOR);
    EXPECT_EQ(p.sett.color, HexColor(0xE74C3C));
  }
  EXPECT_EQ(p.repaints, 0);
  // Cell 5 sets the colour, returns to the base view and repaints once.
  p.dlg.LeftUp(100, 40);
  EXPECT_EQ(p.sett.color, HexColor(0x00BFFF));
  EXPECT_EQ(p.dlg.gView(), tsBASE);
  EXPECT_EQ(p.repaints, 1);
}

TEST(TrendPicker, WidthStaysWithinOneToFiveAndIsReportedOnRelease) {
  Picker p;
  // Every click asks for a repaint, even the four past the limit of 5.
  for (int i = 0; i < 7; ++i) p.Click(p.dlg.UpButton());
  EXPECT_EQ(p.sett.width, 5);
  EXPECT_EQ(p.repaints, 7);
  for (int i = 0; i < 7; ++i) p.Click(p.dlg.DownButton());
  EXPECT_EQ(p.sett.width, 1);
  // Pressed looks lowered; a release anywhere raises it again and reports the width.
  const CanvasRect& up = p.dlg.UpButton().Rect();
  // The width changes on the press, from 1 to 2; with the release these add one repaint to the 14
  // of the clicks, giving 15.
  p.dlg.LeftDown(up.Left + 5, up.Top + 5);
  EXPECT_EQ(p.dlg.UpButton().Style, psLowered);
  EXPECT_EQ(p.sett.width, 2);
  p.dlg.LeftUp(120, 180);
  EXPECT_EQ(p.dlg.UpButton().Style, psRaised);
  EXPECT_EQ(p.repaints, 15);
}

TEST(TrendPicker, ShowHideBoxOnlyWhenAsked) {
  Picker with_box;
  with_box.Click(with_box.dlg.BoxButton());
  EXPECT_FALSE(with_box.sett.visible);
  EXPECT_EQ(with_box.repaints, 1);
  with_box.Click(with_box.dlg.BoxButton());
  EXPECT_TRUE(with_box.sett.visible);

  Picker no_box(false);
  // Without the box the button does nothing and requests no repaint.
  no_box.Click(no_box.dlg.BoxButton());
  EXPECT_TRUE(no_box.sett.visible);
  EXPECT_EQ(no_box.repaints, 0);
}

TEST(TrendPicker, LowPickerMovesItsButtons) {
  Picker p;
  EXPECT_EQ(p.dlg.DownButton().Rect(), RectOfSize(30, 100, 25, 25));
  EXPECT_EQ(p.dlg.UpButton().Rect(), RectOfSize(185, 100, 25, 25));
  EXPECT_EQ(p.dlg.BoxButton().Rect(), RectOfSize(5, 170, 50, 25));
  // At 120 pixels high the box button moves up to y 35 and "-" and "+" move to the top right.
  widget_test::Resize(p.dlg, 240, 120);
  EXPECT_EQ(p.dlg.BoxButton().Rect(), RectOfSize(5, 35, 50, 25));
  EXPECT_EQ(p.dlg.DownButton().Rect(), RectOfSize(150, 5, 25, 25));
  EXPECT_EQ(p.dlg.UpButton().Rect(), RectOfSize(210, 5, 25, 25));
}

TEST(TrendPicker, SettingsViewShowsTheLineInItsColourAndWidth) {
  Picker p;
  p.sett.width = 4;
  p.sett.color = HexColor(0x99FF77);
  const QImage img = widget_test::Render(p.dlg);
  EXPECT_EQ(PixelAt(img, 15, 15), HexColor(0x99FF77));  // the colour button
  // The colour button is drawn lowered, dark on its top-left and light on its bottom-right edges.
  EXPECT_EQ(PixelAt(img, 5, 15), kBlack);               // lowered: dark top-left edge
  EXPECT_EQ(PixelAt(img, 29, 15), kWhite);
  // Line from "-" right + 5 (60) to "+" left − 5 (180), 4 rows around the middle (112).
  const QRect ink = widget_test::InkBox(img, ThemeColors[0], QRect(58, 100, 125, 25));
  EXPECT_EQ(ink, QRect(QPoint(60, 110), QPoint(179, 113)));
  EXPECT_EQ(PixelAt(img, 0, 100), kWhite);  // border "1111"
}

TEST(GridToMoveItems, MovesFollowTheCurrentRow) {
  TGridToMoveItems g(nullptr, QStringLiteral("|"), QStringLiteral("A|B|C|"));
  // Items are split on the separator, one row each; the current row starts at 0.
  ASSERT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.gCur_index(), 0);
  // Moving the first row up or the last row down changes nothing.
  g.MoveItem(SHIFT_UP);
  EXPECT_EQ(g.gOrderedSrc(), QStringLiteral("A|B|C|"));
  g.set_gCur_index(2);
  g.MoveItem(SHIFT_DOWN);
  EXPECT_EQ(g.gOrderedSrc(), QStringLiteral("A|B|C|"));
  g.set_gCur_index(1);
  // The current row follows the moved item, so the second SHIFT_DOWN is at the last row and does
  // nothing.
  g.MoveItem(SHIFT_DOWN);
  g.MoveItem(SHIFT_DOWN);
  EXPECT_EQ(g.gOrderedSrc(), QStringLiteral("A|C|B|"));
  EXPECT_EQ(g.gCur_index(), 2);
  TPointerDinArray order;
  EXPECT_EQ(g.GetOrderPtr(order), 3);
  // GetOrderPtr returns the row count and fills in each row's original item position.
  EXPECT_EQ(order, (TPointerDinArray{0, 2, 1}));
  // Every row keeps its item's position in a data role.
  EXPECT_EQ(g.model()->index(1, 0).data(TGridToMoveItems::kItemPositionRole).toInt(), 2);
  EXPECT_EQ(g.model()->index(1, 0).data().toString(), QStringLiteral("C"));
  g.set_gCur_index(3);
  // Out-of-range current rows are ignored, leaving 2.
  g.set_gCur_index(-1);
  EXPECT_EQ(g.gCur_index(), 2);

  TGridToMoveItems empty(nullptr, QStringLiteral("|"), QString());
  // An empty source has no current row, and moves do nothing.
  EXPECT_EQ(empty.gCur_index(), -1);
  empty.MoveItem(SHIFT_DOWN);
  EXPECT_EQ(empty.gOrderedSrc(), QString());
}

TEST(GridToMoveItems, CopiesGoWithTheRowTheyCopy) {
  TGridToMoveItems g(nullptr, QStringLiteral("|"), QStringLiteral("Экран1|Экран2|"));
  // AddItem appends the name with the given number; AddCopy also names the source row counting
  // from 1, so row 0 shows as "copy of 1".
  g.AddItem(QStringLiteral("Экран"), 3);
  g.AddCopy(QStringLiteral("Экран"), 4, 0);
  g.AddCopy(QStringLiteral("Экран"), 5, 0);
  EXPECT_EQ(g.gSourceStr(), QStringLiteral("Экран1|Экран2|Экран3|Экран4 copy of 1|Экран5 copy of 1|"));
  EXPECT_EQ(g.RowCount(), 5);
  // Only a copy knows its source row; a plain row or one past the end answers −1.
  EXPECT_EQ(g.GetIdToCopyFrom(3), 0);
  EXPECT_EQ(g.GetIdToCopyFrom(2), -1);
  EXPECT_EQ(g.GetIdToCopyFrom(9), -1);
  // Deleting row 0 also deletes the two rows copied from it.
  g.DeleteItem(0);
  EXPECT_EQ(g.gOrderedSrc(), QStringLiteral("Экран2|Экран3|"));
  EXPECT_EQ(g.GetIdToCopyFrom(1), -1);
  // A row past the end is ignored.
  g.DeleteItem(7);
  EXPECT_EQ(g.RowCount(), 2);
}

namespace {

// Three analog entries: colour 3 width 2, colour 5 width 1, and colour −1 width 2.
const QString kThree = QStringLiteral("1;0;0;3;2|1;0;1;5;1|2;0;7;-1;2|");

}  // namespace

TEST(ChannelTable, NamesTravelWithTheirItems) {
  // Two names for three items are not used: the rows fall back to numbered default names counting
  // from 1.
  TChannelSettTable two_names(nullptr, QStringLiteral("T1|T2|"), QStringLiteral("|"), kThree);
  EXPECT_EQ(two_names.ItemName(0), QStringLiteral("Канал 1"));
  EXPECT_EQ(two_names.ItemName(2), QStringLiteral("Канал 3"));

  TChannelSettTable t(nullptr, QStringLiteral("Давление|Температура|Расход|"), QStringLiteral("|"),
                      kThree);
  ASSERT_EQ(t.RowCount(), 3);
  // With the current row 0, SHIFT_DOWN swaps the first two rows, and names and entries move
  // together.
  t.MoveItem(SHIFT_DOWN);
  EXPECT_EQ(t.model()->index(1, 0).data().toString(), QStringLiteral("Давление"));
  EXPECT_EQ(t.model()->index(0, 0).data().toString(), QStringLiteral("Температура"));
  EXPECT_EQ(t.gOrderedSrc(), QStringLiteral("1;0;1;5;1|1;0;0;3;2|2;0;7;-1;2|"));
}

TEST(ChannelTable, WithoutAnalogItemsThereAreNoRows) {
  // Only analog entries get rows, so relays and inputs alone leave the table empty and every
  // action here a no-op.
  TChannelSettTable t(nullptr, QString(), QStringLiteral("|"), QStringLiteral("1;1;0|1;2;3|"));
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_EQ(t.gCur_index(), -1);
  t.MoveItem(SHIFT_DOWN);
  t.SelectCell(1, 0);
  EXPECT_EQ(t.Picker(), nullptr);
}

TEST(ChannelTable, PickerEditsColourAndWidthOfTheRowsItem) {
  TChannelSettTable t(nullptr, QString(), QStringLiteral("|"), kThree);
  widget_test::Resize(t, 400, 250);
  t.MoveItem(SHIFT_DOWN);  // row 1 now shows item 0
  // SelectCell takes column then row; column 1 opens the picker for the item shown in that row.
  t.SelectCell(1, 1);
  TTrendSettDlg* picker = t.Picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->parentWidget(), &t);
  EXPECT_EQ(picker->pos(), QPoint(100, 30));
  // The table's picker has no show/hide box and starts from the item's colour index and width.
  EXPECT_FALSE(picker->HasBox());
  EXPECT_EQ(picker->Settings().color, TColorMap().GetColorByIndex(3));
  EXPECT_EQ(picker->Settings().width, 2);
  // "+" then a colour: fields 3 and 4 of item 0 follow.
  const CanvasRect up = picker->UpButton().Rect();
  picker->LeftDown(up.Left + 3, up.Top + 3);
  // Press and release on "+" raise the width from 2 to 3; a release alone on the colour button
  // switches views, and (100, 40) picks index 5.
  picker->LeftUp(up.Left + 3, up.Top + 3);
  picker->LeftUp(10, 10);  // the colour button opens the colour view
  picker->LeftUp(100, 40);
  EXPECT_EQ(t.gOrderedSrc(), QStringLiteral("1;0;1;5;1|1;0;0;5;3|2;0;7;-1;2|"));
  EXPECT_EQ(t.ItemColorIndex(0), 5);

  // Another cell of column 1 closes the first picker and opens one for its own item.
  t.SelectCell(1, 2);
  ASSERT_NE(t.Picker(), nullptr);
  EXPECT_NE(t.Picker(), picker);
  EXPECT_EQ(t.EditedItem(), 2);
  // Item 2's colour −1 is shown as index 0.
  EXPECT_EQ(t.Picker()->Settings().color, TColorMap().GetColorByIndex(0));
  // Leaving the picker closes it; it is freed at the next turn of the event loop.
  QPointer<TTrendSettDlg> first(picker), second(t.Picker());
  // Both pickers must be gone after one turn of the loop, the first since the second replaced it.
  t.Picker()->OnMouseLeave(t.Picker());
  EXPECT_EQ(t.Picker(), nullptr);
  widget_test::RunEventLoopOnce();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
}

TEST(ChannelTable, CellsShowNameSwatchAndLine) {
  TChannelSettTable t(nullptr, QStringLiteral("Давление|Температура|Расход|"), QStringLiteral("|"),
                      kThree);
  widget_test::Resize(t, 400, 250);
  t.set_gCur_index(1);
  const QImage img = widget_test::Render(t);
  // The middle of row 1, one and a half rows down.
  const int row1 = TGridToMoveItems::kRowHeight + TGridToMoveItems::kRowHeight / 2;
  // x 195 lies in column 0, which shows the selected colour on the current row and the cell colour
  // elsewhere.
  EXPECT_EQ(PixelAt(img, 195, row1), t.gColors.SelectedCellColor);
  EXPECT_EQ(PixelAt(img, 195, 12), t.gColors.CellColor);
  // Column 1 (from 200, 195 wide): the swatch in its left third, the line right of it.
  EXPECT_EQ(PixelAt(img, 230, 12), TColorMap().GetColorByIndex(3));
  EXPECT_EQ(PixelAt(img, 230, row1), TColorMap().GetColorByIndex(5));
  // The line sits one pixel above the row centre used for the swatch checks.
  EXPECT_EQ(PixelAt(img, 330, 11), TColorMap().GetColorByIndex(3));
  EXPECT_EQ(PixelAt(img, 330, row1 - 1), TColorMap().GetColorByIndex(5));
  EXPECT_EQ(PixelAt(img, 230, row1 + TGridToMoveItems::kRowHeight),
            TColorMap().GetColorByIndex(0));  // colour -1 shows the first colour
}

TEST(RadioGroup, ChoiceChecksOneButton) {
  TRadioButtonPanel g(nullptr, QStringLiteral("справа|снизу|сверху"), QStringLiteral("Позиция"));
  widget_test::Resize(g, 400, 150);
  ASSERT_EQ(g.Count(), 3);
  EXPECT_EQ(g.gCurId(), -1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(g.Button(i).gChecked());
    // h = round((150 − 30) / 3) − 1 = 39.
    EXPECT_EQ(g.Button(i).geometry(), QRect(15, 20 + i * 39, 370, 39));
  }
  int chosen = -1;
  g.onSelectionChange = [&](TRadioButtonPanel*, int pos) { chosen = pos; };
  g.set_gCurId(0);
  // The button's OnClick is cleared, yet the click below still selects it, so selection does not
  // depend on that handler.
  g.Button(2).OnClick = nullptr;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&g.Button(2), &press);
  QApplication::sendEvent(&g.Button(2), &release);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(g.gCurId(), 2);
  EXPECT_FALSE(g.Button(0).gChecked());
  EXPECT_TRUE(g.Button(2).gChecked());
  // An id past the last button gives −1 and unchecks every button.
  g.set_gCurId(3);
  EXPECT_EQ(g.gCurId(), -1);
  EXPECT_FALSE(g.Button(2).gChecked());
  // A checked button: the circle's ring and the dot in the accent colour.
  TCustomRadioButton& b = g.Button(1);
  b.set_gChecked(true);
  const QImage img = widget_test::Render(b);
  const CanvasRect dot = b.DotRect();
  EXPECT_EQ(PixelAt(img, (dot.Left + dot.Right) / 2, (dot.Top + dot.Bottom) / 2), ThemeColors[8]);
  // The circle is inset 4 pixels in the 39-pixel-high button, from 4 to 35.
  EXPECT_EQ(b.CircleRect(), (CanvasRect{4, 4, 35, 35}));
}

namespace {

TImageList MoveButtonPictures() {
  TImageList images;
  // 17 pictures in different reds, so each one the dialog uses can be told apart.
  for (int i = 0; i < 17; ++i) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(i * 10, 0, 0));
    images.push_back(img);
  }
  return images;
}

struct Dialog {
  // applied and closed count the dialog's callbacks; messages collects what it would show the
  // user.
  int applied = 0, closed = 0;
  QStringList messages;
  TChildSettingsDlg dlg;
  Dialog(const QString& source, TChartDCPosition pos = CH_DC_RIGHT)
      : dlg(nullptr, MoveButtonPictures(), pos, QString(),
            TChildPanelSettings{QStringLiteral("Котёл 1"), source}) {
    dlg.onApply = [this](TChildSettingsDlg*) { ++applied; };
    dlg.onClosePanel = [this](TChildSettingsDlg*) { ++closed; };
    dlg.ShowMessage = [this](const QString& m) { messages.push_back(m); };
  }
};

}  // namespace

TEST(ChildSettingsDialog, ApplyGivesCaptionOrderAndCounterPosition) {
  Dialog d(kThree, CH_DC_BOTTOM);
  EXPECT_EQ(d.dlg.CaptionEdit().text(), QStringLiteral("Котёл 1"));
  // CH_DC_BOTTOM shows as button 1 of the group; button 2 below selects CH_DC_TOP.
  EXPECT_EQ(d.dlg.PositionGroup().gCurId(), 1);
  EXPECT_TRUE(d.dlg.Table().isEnabled());
  EXPECT_TRUE(d.dlg.UpButton().isEnabled());
  d.dlg.CaptionEdit().setText(QStringLiteral("Очень длинная подпись панели котла номер один"));
  d.dlg.Table().set_gCur_index(2);
  // Up moves the current row 2 to row 1, which the applied source reflects.
  d.dlg.UpButton().onClick(&d.dlg.UpButton());
  d.dlg.PositionGroup().Button(2).onClickEvent(&d.dlg.PositionGroup().Button(2));
  EXPECT_EQ(d.dlg.gDCPos(), CH_DC_TOP);
  d.dlg.ApplyButton().click();
  EXPECT_EQ(d.applied, 1);
  // The caption is kept to its first 32 characters.
  EXPECT_EQ(d.dlg.gSettings().caption, QStringLiteral("Очень длинная подпись панели кот"));
  EXPECT_EQ(d.dlg.gSettings().source, QStringLiteral("1;0;0;3;2|2;0;7;-1;2|1;0;1;5;1|"));
  d.dlg.CancelButton().click();
  EXPECT_EQ(d.closed, 1);
  EXPECT_TRUE(d.messages.isEmpty());
}

TEST(ChildSettingsDialog, UnchangedSettingsComeBackAsTheyWere) {
  Dialog d(kThree);
  // Apply returns true when the settings are accepted.
  ASSERT_TRUE(d.dlg.Apply());
  EXPECT_EQ(d.dlg.gSettings().source, kThree);
  EXPECT_EQ(d.dlg.gSettings().caption, QStringLiteral("Котёл 1"));
  EXPECT_EQ(d.dlg.gDCPos(), CH_DC_RIGHT);
}

TEST(ChildSettingsDialog, EmptySourceDisablesTheTableAndButtons) {
  Dialog d{QString()};
  EXPECT_FALSE(d.dlg.Table().isEnabled());
  EXPECT_FALSE(d.dlg.UpButton().isEnabled());
  EXPECT_FALSE(d.dlg.DownButton().isEnabled());
  EXPECT_FALSE(d.dlg.DownButton().gState());  // the disabled picture
  ASSERT_TRUE(d.dlg.Apply());
  // Apply still succeeds and gives the empty source back.
  EXPECT_EQ(d.dlg.gSettings().source, QString());
}

TEST(ChildSettingsDialog, RefusesASelectionWhoseSourceWouldNotFit) {
  // 21 entries of 12 characters fit (252); colour 23 instead of 5 lengthens an entry by one,
  // and six of them make a line of 258 whose last entry the pane record could not keep.
  QString source;
  for (int i = 0; i < 21; ++i) source += QStringLiteral("10;0;%1;5;2|").arg(10 + i);
  // Each entry "10;0;NN;5;2|" is 12 characters: 21 · 12 = 252.
  ASSERT_EQ(source.size(), 252);
  Dialog d(source);
  ASSERT_TRUE(d.dlg.Apply());
  EXPECT_EQ(d.applied, 1);
  TChannelSettTable& t = d.dlg.Table();
  for (int row = 0; row < 6; ++row) {
    // Row r shows entry r, since nothing was moved; the first release opens the colour view, the
    // second picks colour 23.
    t.SelectCell(1, row);
    t.Picker()->LeftUp(10, 10);
    t.Picker()->LeftUp(200, 180);  // colour 23
  }
  EXPECT_EQ(t.gOrderedSrc().size(), 258);
  // Apply refuses, reports TooLongMessage through ShowMessage once and does not call onApply
  // again.
  EXPECT_FALSE(d.dlg.Apply());
  EXPECT_EQ(d.applied, 1);
  ASSERT_EQ(d.messages.size(), 1);
  EXPECT_EQ(d.messages[0], TChildSettingsDlg::TooLongMessage());
  EXPECT_EQ(d.dlg.gSettings().source, source);  // the last applied settings are kept
  // Back to colour 5 on one entry: 257 characters, the last separator dropped, fits again.
  t.SelectCell(1, 0);
  t.Picker()->LeftUp(10, 10);
  t.Picker()->LeftUp(100, 40);
  t.SelectCell(1, 1);
  t.Picker()->LeftUp(10, 10);
  t.Picker()->LeftUp(100, 40);
  // Two entries back at colour 5 give 258 − 2 = 256 characters; with the final "|" dropped that is
  // 255, the most that fits.
  ASSERT_TRUE(d.dlg.Apply());
  EXPECT_EQ(d.dlg.gSettings().source.size(), 255);
  EXPECT_FALSE(d.dlg.gSettings().source.endsWith(QLatin1Char('|')));
}
