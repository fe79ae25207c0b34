#pragma once
// The digit view of one analog channel in a pane (name, value in the seven-segment face,
// unit) and the lamp of one relay or discrete input.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "live/DevSubscribeMap.h"
#include "widgets/PaintPanel.h"

// Rectangles of the name, unit and value parts of a digit view of size W × H.
struct TDCLayout {
  CanvasRect name_rect, unit_rect, value_rect;
};
// The sizes below which a part cuts its text. A name part lower than its minimum is raised
// to it; a unit part is raised too while the value keeps its minimum. Otherwise the unit
// gives up its own row, so the caption is never cut to make room for it: it shares the value
// row at its left when the row is wide enough for both texts, and is left out (height 0)
// when it is not.
struct TDCMinSizes {
  int name = 0, unit = 0, value = 0;  // heights
  int unit_width = 0, value_width = 0;
};
TDCLayout DCLayout(int width, int height, int name_part, int unit_part, int unit_position,
                   const TDCMinSizes& min = {});

class TWidgetDC : public TMyPanel {
 public:
  explicit TWidgetDC(QWidget* owner);
  ~TWidgetDC() override;

  QString gName = QStringLiteral("Channal");
  QString gUnit = QStringLiteral("ед.");
  double gminOfScale = 0;
  double gmaxOfScale = 100;
  uint8_t gPointPos = 0;
  uint8_t gCountOfBits = 4;
  uint8_t gUnitPosition = 0;  // 0 unit under the name, 1 unit at the bottom
  int16_t gNamePanelPart = 20;
  int16_t gValuePanelPart = 60;
  int16_t gUnitPanelPart = 20;

  const QString& gValue() const { return value_; }
  // The value text; the value part shows it at once and keeps it across layouts.
  void set_gValue(const QString& text);
  // Formats `value` with the channel's decimals and digits and shows it.
  void SetChannelValue(double value);
  // Refreshes the name and unit texts and repaints the value part.
  void SetSettingsOfDC();
  // Lays the parts out for the current size.
  void LayoutParts();
  // The part sizes below which texts are cut, and the least height that shows the name and
  // the value uncut.
  TDCMinSizes MinSizes() const;
  int MinimumHeight() const;

  TMyPanel& NamePart() { return *name_part_; }
  TMyPanel& ValuePart() { return *value_part_; }
  TMyPanel& UnitPart() { return *unit_part_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateSizingText();

  QString value_ = QStringLiteral("- - - -");
  TDCLayout layout_;  // as of the last layout
  std::unique_ptr<TMyPanel> name_part_;
  std::unique_ptr<TMyPanel> value_part_;
  std::unique_ptr<TMyPanel> unit_part_;
};

// Text position of a lamp's label in its 23-pixel strip.
CanvasPoint DigitalLabelPoint(int width, int alignment, int text_width, int text_height);

class TWidgetDigital : public QWidget {
 public:
  TWidgetDigital(QWidget* owner, TDigitalType type);

  QString gText = QStringLiteral("1");
  TColor gColor;
  QString gFontName = QStringLiteral("Tahoma");
  int gFontSize = 12;
  TColor gFontColor = platform::gui::kWhite;
  TColor gFontBrush;
  platform::gui::FontStyle gFontStyle;
  int gTextAlligment = 2;  // taLeftJustify 0, taRightJustify 1, taCenter 2
  TColor gBorderColor = platform::gui::kWhite;
  TDigitalType TypeOfWidget;
  TColor gValueColor;
  bool gHasValue = false;
  bool gValue = false;

  // A state byte from a buffer: 0 and 1 are states, anything else (or no byte) is unknown.
  void SetState(bool present, uint8_t byte);
  void PaintTo(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Canvas canvas_;  // kept between paints: its font and text measures stay cached
};
