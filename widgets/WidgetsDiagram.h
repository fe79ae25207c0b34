#pragma once
// The bar graph of one analog channel: a bar against a labelled scale rounded outward, with a
// small digit view of the same channel above it.
#include <QString>

#include <cstdint>
#include <memory>

#include "widgets/DiagramScale.h"
#include "widgets/PaintPanel.h"
#include "widgets/WidgetsDC.h"

struct TDiagramLayout {
  CanvasRect dc_rect;     // the digit view
  CanvasRect scale_rect;  // the scale strip
  CanvasRect graph_rect;  // everything under the digit view
};
// `min_dc` is the height the digit view needs to show its name and value uncut; it gets that
// much (up to half the widget) when its share is lower.
TDiagramLayout DiagramLayout(int width, int height, int dc_part, int margin_top,
                             int margin_bottom, int min_dc = 0);

class TWidgetDiagram : public TMyPanel {
 public:
  explicit TWidgetDiagram(QWidget* owner);
  ~TWidgetDiagram() override;

  int16_t gDCPart = 20;
  int16_t gMarginTop = 15;
  int16_t gMarginBottom = 18;
  TColor gScaleColor;
  TColor gValueDColor;
  double gminOfScale = 0;
  double gmaxOfScale = 100;
  uint8_t gPointPos = 0;
  uint8_t gCountOfBits = 4;
  QString gUnit;
  QString gName;

  double gValueD() const { return value_; }
  // The current value (NaN: no value); repaints.
  void set_gValueD(double value);
  // Lays out the digit view and the scale and recomputes the scale.
  void ResizeDiagram();
  void testScale() { ResizeDiagram(); }

  const TDiagramLayout& Layout() const { return layout_; }
  const TDiagramScale& Scale() const { return scale_; }
  // Height of the bar in pixels for the current value.
  int BarHeight() const { return bar_height_; }
  TWidgetDC& DigitView() { return *dc_; }

 protected:
  void PaintExtra(Canvas& canvas) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateBar();
  void DrawLabel(Canvas& canvas, const QString& text, const CanvasRect& rect);

  std::unique_ptr<TWidgetDC> dc_;
  double value_;
  TDiagramLayout layout_;
  TDiagramScale scale_;
  int bar_height_ = 0;
  int label_height_ = 16;
  int min_label_size_ = 6;
  int text_margin_ = 2;
};
