#pragma once
// The chart area of the trend widget: percent scale with ticks, pen markers, grid, time lines
// with their labels and the trend lines, newest sample at the top.
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "live/CycleBuff.h"
#include "live/DeviceRecords.h"
#include "widgets/ChartGeometry.h"
#include "widgets/ChartTimeLine.h"
#include "widgets/Widget_panel.h"

// One analog trend pen.
class TScalePen {
 public:
  TScalePen(int number, double scale_max, double scale_min, int width, TColor color);

  int Number() const { return number_; }
  TColor Color() const { return color_; }
  int Width() const { return width_; }
  bool HasValue() const { return has_value_; }
  double Value() const { return value_; }
  double Position() const { return position_; }
  double LastPosition() const { return last_position_; }
  int Level = 0;
  // NaN marks the pen as having no value and keeps the last known position.
  void SetValue(double value);
  // Position of any value (the last known position for NaN), the pen unchanged.
  double GetPenPointPosition(double value) const;
  QString Label() const { return QString::number(number_); }

 private:
  int number_;
  TColor color_;
  int width_;
  bool has_value_ = false;
  double value_ = 0;
  double position_ = 0;
  double last_position_ = 0;
  double scale_min_;
  double scale_max_;
};

enum TScaleFormat { sf_PERCENT, sf_VALUE };

class TChartView : public TWidget_panel {
 public:
  TChartView(QWidget* owner, std::span<const TChanInf> channels, TChartOrientation orientation,
             int trends);

  // The trend buffers, one per trend (entries may be empty). The time lines follow the first
  // of them, or `fallback` (a discrete buffer) when the chart has no trend buffer.
  void SetDataSource(std::span<TCycleBuff* const> buffers, TCycleBuff* fallback = nullptr);
  // Takes the newest values and moves the time lines by the samples gained; repaints.
  void UpdateValues(int64_t now_ms);

  const CanvasRect& gScaleRect() const { return scale_rect_; }
  const CanvasRect& gChartDataRect() const { return data_rect_; }
  void set_gScaleRect(const CanvasRect& r) { scale_rect_ = r; }
  void set_gChartDataRect(const CanvasRect& r) { data_rect_ = r; }

  int TrendCount() const { return static_cast<int>(pens_.size()); }
  const TScalePen& Pen(int i) const { return pens_[static_cast<std::size_t>(i)]; }
  const TChartTimeLine& TimeLine() const { return time_line_; }
  // Marker x and stacking level of each pen for the current values.
  std::vector<int> MarkerXs() const;
  std::vector<int> Levels() const;
  // Left edges of the markers' boxes (stacked pens beside the first of their group).
  std::vector<int> MarkerLefts() const;
  // The texts of the percent scale and where they go, in the scale font.
  struct TScaleLabel {
    QString text;
    CanvasRect rect;
    int size;  // font size
  };
  static constexpr int kLabelFontSize = 12;
  static constexpr int kUnitFontSize = 10;
  std::vector<TScaleLabel> ScaleLabels() const;
  // Text of a time label.
  static QString TimeLabel(int64_t time_ms);

  TColor gScaleColor = platform::gui::kWhite;
  TColor gGridColor;

  // The chart keeps its last picture and, when only new samples arrived, scrolls the data
  // field down by their number of rows and paints only what changed: the scale with the pen
  // markers, the newest rows and the rows at the bottom edge. Anything else that changes the
  // picture (size, pixel ratio, rectangles, colours, font, buffers, a jump of more than half the
  // field) is noticed and painted whole; callers that change something else call this.
  void InvalidatePicture() { picture_valid_ = false; }
  // Paints as the screen does: from the kept picture when it can be brought up to date, else
  // in full. PaintTo always paints in full.
  void PaintKept(QPainter& painter);
  // Whether the last PaintKept painted the whole picture (tests).
  bool LastPaintWasFull() const { return last_paint_full_; }

 protected:
  void PaintContent() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the kept picture was painted from; a difference means a full repaint.
  struct TPictureKey {
    int width = 0, height = 0;
    double ratio = 0;
    CanvasRect scale, data;
    TColor color, grid, scale_color;
    QString font;
    std::vector<TCycleBuff*> buffers;
    TCycleBuff* reference = nullptr;
    bool operator==(const TPictureKey&) const = default;
  };
  // What a marker looks like, to skip repainting an unchanged scale.
  struct TMarkerState {
    int x = 0, left = 0;
    bool has_value = false;
    bool operator==(const TMarkerState&) const = default;
  };
  struct TRowBand {
    int from = 0, to = 0;  // data field rows [from, to)
  };
  TPictureKey PictureKey(double ratio) const;
  std::vector<TMarkerState> MarkerStates() const;
  // Rows each trend draws for the current buffers (0 for a trend without buffer).
  std::vector<int> TrendRows() const;
  // The bands of data rows to repaint after the picture scrolled by `gained` rows, or false
  // when the whole picture must be painted.
  bool ChangedBands(uint64_t gained, const std::vector<TChartTimeLine::Line>& lines,
                    const std::vector<int>& rows, std::vector<TRowBand>& bands) const;
  bool InBands(int from, int to) const;
  void PaintTimeLines();
  void PaintScale();
  void PaintMarkers();
  void PaintTrends();

  TChartOrientation orientation_;
  TScaleFormat format_ = sf_PERCENT;
  std::vector<TScalePen> pens_;
  std::vector<TCycleBuff*> buffers_;
  CanvasRect scale_rect_;
  CanvasRect data_rect_;
  TChartTimeLine time_line_;
  TCycleBuff* reference_ = nullptr;  // the buffer the time lines follow
  std::vector<CanvasPoint> points_;  // scratch for one run of a trend line
  std::vector<CanvasPoint> lines_;   // scratch for batches of lines
  std::vector<CanvasRect> spans_;    // scratch for the pixel spans of one trend

  // The kept picture and what it shows.
  QImage picture_;
  bool picture_valid_ = false;
  bool last_paint_full_ = true;
  TPictureKey picture_key_;
  std::vector<uint64_t> picture_counts_;  // push counts of the buffers when painted
  uint64_t picture_reference_count_ = 0;
  std::vector<TChartTimeLine::Line> picture_lines_;
  std::vector<int> picture_rows_;
  std::vector<TMarkerState> picture_markers_;
  // The trends' samples for one paint, read once so that the picture and the push counts kept
  // with it agree even while a link thread pushes new values.
  struct TTrendSnapshot {
    uint64_t pushed = 0;  // the buffer's push count when copied
    int32_t count = 0;
    int32_t got = 0;
    std::vector<double> samples;  // the newest samples, oldest first
  };
  void TakeSnapshot();
  std::vector<TTrendSnapshot> snapshot_;
  bool snapshot_taken_ = false;  // PaintKept took it: the paint it makes uses the same
  bool snapshot_torn_ = false;   // a writer kept pushing while it was copied
  // During a partial paint, the data rows that are painted (empty: all of them).
  std::vector<TRowBand> bands_;
  bool paint_scale_ = true;  // false: the scale and markers are unchanged on the picture
};
