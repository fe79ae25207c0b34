#pragma once
// The counter beside a trend chart (index square, colour swatch, name, unit and value) and the
// state of one discrete channel on the chart's discrete strip.
#include <QString>
#include <cstdint>
#include <string>

#include "live/DevSubscribeMap.h"
#include "widgets/Widget_panel.h"

enum TDigCounterType { DIG_SIMPLE = 0, DIG_CHART = 1 };

// Section shares (percent of the height) and rectangles of a counter of size W × H.
struct TDigCounterLayout {
  int value_part = 0, name_part = 0, unit_part = 0;
  CanvasRect name_rect, unit_rect, value_rect;
};
// A name part lower than `min_name` (the height its text needs uncut) is raised to it, and the
// value part gives up the difference.
TDigCounterLayout DigCounterLayout(int width, int height, int value_part, int min_name = 0);

class TDigCounter : public TWidget_panel {
 public:
  // With a ready sample text.
  TDigCounter(QWidget* owner, const std::string& sample, const QString& unit, const QString& name,
              TColor color, int index);
  // The sample is built from the channel's digits and scale.
  TDigCounter(QWidget* owner, int point_pos, int count_of_bits, double scale_max, double scale_min,
              const QString& unit, const QString& name, TColor color, int index);

  const QString& gValue() const { return value_; }
  // Stores the text and repaints.
  void set_gValue(const QString& text);
  int gValuePart() const { return layout_.value_part; }
  void set_gValuePart(int percent);

  TDigCounterType CounterType() const { return type_; }
  const TDigCounterLayout& Layout() const { return layout_; }
  int NameFontSize() const { return name_size_; }
  int UnitFontSize() const { return unit_size_; }
  // Size the value is drawn at: the size fitted to the sample, smaller when the text shown
  // is wider than the sample.
  int ShownValueFontSize();
  const QString& SampleText() const { return sample_; }
  TColor ValueColor() const { return value_color_; }

 protected:
  void ResizeHandler() override;
  void PaintContent() override;

 private:
  void ApplyLayout();
  CanvasRect NameTextRect() const;

  QString value_ = QStringLiteral("----");
  QString name_;
  QString unit_;
  QString sample_;
  TColor value_color_;
  int index_;
  TDigCounterType type_;
  int value_part_ = 60;
  TDigCounterLayout layout_;
  TColor name_color_;
  TColor unit_color_;
  QString value_font_;
  QString name_font_ = QStringLiteral("tahoma");
  int name_size_ = 12, unit_size_ = 12, value_size_ = 12, index_size_ = 12;
  QString shown_for_;  // text whose size is cached in shown_size_
  int shown_size_ = 0;
  int shown_from_ = -1;
};

// One discrete channel on a trend chart's strip.
class TDigialPen {
 public:
  TDigialPen(int number, TDigitalType type);

  int Number() const { return number_; }
  TDigitalType Type() const { return type_; }
  TColor Color() const { return color_; }
  bool HasValue() const { return has_value_; }
  uint8_t Value() const { return value_; }
  void SetValue(uint8_t value);
  void ClearValue() { has_value_ = false; }
  // Bytes above 2 (and an empty buffer) mean "no value known".
  void SetFromByte(bool present, uint8_t byte);
  QString Label() const { return QString::number(number_ + 1); }

 private:
  int number_;
  TDigitalType type_;
  TColor color_;
  bool has_value_ = false;
  uint8_t value_ = 0;
};
