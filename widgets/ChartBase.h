#pragma once
// The trend widget of a pane: the chart, one counter per trend, the discrete strip with its
// history; lays them out and pulls new values from the channel buffers.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "live/CycleBuff.h"
#include "live/DeviceRecords.h"
#include "widgets/ChartGeometry.h"
#include "widgets/ChartView.h"
#include "widgets/DigCounter.h"
#include "widgets/Widget_panel.h"

// The buffers handed to the trend widget: trends 1 … 8, then relays and discrete inputs.
struct TDataSourse {
  TCycleBuff* chann_src_ptr[kMaxTrends] = {};
  TCycleBuff* di_src_ptr[kMaxDiscretePens] = {};
};

class TChartBase : public TWidget_panel {
 public:
  TChartBase(QWidget* owner, std::span<const TDigitalInf> inputs,
             std::span<const TDigitalInf> relays, std::span<const TChanInf> channels,
             TChartDCPosition position, TChartOrientation orientation);
  ~TChartBase() override;

  void SetDataSource(const TDataSourse& source);
  // Called for each data arrival: counters, discrete pens and chart take the newest values.
  void UpdateValue();
  // Wall clock in milliseconds since 1970 (tests set their own).
  std::function<int64_t()> Clock;

  int TrendCount() const { return static_cast<int>(counters_.size()); }
  int DiscreteCount() const { return static_cast<int>(pens_.size()); }
  const TChartLayout& Layout() const { return layout_; }
  TChartView& Chart() { return *chart_; }
  TDigCounter& Counter(int i) { return *counters_[static_cast<std::size_t>(i)]; }
  const TDigialPen& DiscretePen(int i) const { return pens_[static_cast<std::size_t>(i)]; }

 protected:
  void ResizeHandler() override;
  void PaintContent() override;

 private:
  void PaintDiscreteStrip();

  TChartDCPosition position_;
  TChartOrientation orientation_;
  std::vector<TChanInf> channels_;  // settings of the trends
  std::unique_ptr<TChartView> chart_;
  std::vector<std::unique_ptr<TDigCounter>> counters_;
  std::vector<TDigialPen> pens_;
  std::vector<TCycleBuff*> channel_buffers_;
  std::vector<TCycleBuff*> discrete_buffers_;
  TChartLayout layout_;
  std::vector<uint8_t> history_;  // scratch for one pen's history
};
