/*
 * Builds the trend widget from a chart view, one digital counter per trend (at most kMaxTrends)
 * and up to kMaxDiscretePens discrete pens. SetDataSource pairs buffers with trends and pens by
 * index. UpdateValue then reads each buffer's newest sample, formats the counter texts, sets the
 * pens' states and passes the clock to the chart. ResizeHandler recomputes the layout with
 * ChartLayout and places the chart and the counters. PaintContent fills the area around the chart
 * and draws the discrete strip with each pen's history.
 */
#include "widgets/ChartBase.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

#include "live/DevSubscribeMap.h"
#include "widgets/DigitText.h"

using platform::gui::kWhite;

TChartBase::TChartBase(QWidget* owner, std::span<const TDigitalInf> inputs,
                       std::span<const TDigitalInf> relays, std::span<const TChanInf> channels,
                       TChartDCPosition position, TChartOrientation orientation)
    : TWidget_panel(owner),
      Clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      position_(position),
      orientation_(orientation) {
  gColor = ThemeColors[0];
  content_fills_panel_ = true;
  // Channels beyond kMaxTrends are dropped. channels_, counters_ and the chart all use this one
  // count, so counter i always belongs to channel i.
  const std::size_t trends = std::min<std::size_t>(channels.size(), kMaxTrends);
  channels_.assign(channels.begin(), channels.begin() + static_cast<std::ptrdiff_t>(trends));
  chart_ = std::make_unique<TChartView>(this, channels_, orientation, static_cast<int>(trends));
  chart_->gColor = ThemeColors[0];

  TColorMap colors;
  for (std::size_t i = 0; i < trends; ++i) {
    const TChannel_settings& s = channels_[i].ChanSettings;
    counters_.push_back(std::make_unique<TDigCounter>(
        this, MakeSampleValueText(s.scale_min, s.scale_max, s.count_of_bits, s.point_pos),
        QString::fromStdString(s.unit_of_measure.utf8()),
        QString::fromStdString(s.name_of_channel.utf8()),
        colors.GetColorByIndex(channels_[i].ColorId), static_cast<int>(i) + 1));
  }
  // Relays take pen slots before inputs, so with 12 relays no input gets a pen. di_src_ptr must
  // list buffers in this same order, because SetDataSource matches them to pens by index.
  for (const TDigitalInf& r : relays) {
    if (pens_.size() >= kMaxDiscretePens) break;
    pens_.emplace_back(r.ChanID, D_RELAY);
  }
  for (const TDigitalInf& d : inputs) {
    if (pens_.size() >= kMaxDiscretePens) break;
    pens_.emplace_back(d.ChanID, D_DIGITAL_IN);
  }
  ResizeHandler();
}

TChartBase::~TChartBase() = default;

void TChartBase::SetDataSource(const TDataSourse& source) {
  // Only as many pointers as there are counters and pens are copied. Null entries are kept and
  // skipped on every read.
  channel_buffers_.assign(source.chann_src_ptr, source.chann_src_ptr + counters_.size());
  discrete_buffers_.assign(source.di_src_ptr, source.di_src_ptr + pens_.size());
  // A chart of relays and inputs alone still needs its time lines: they follow the first
  // discrete buffer then.
  TCycleBuff* fallback = nullptr;
  for (TCycleBuff* b : discrete_buffers_) {
    if (b != nullptr) {
      fallback = b;
      break;
    }
  }
  // The chart picks the first non-null channel buffer as its reference and uses the fallback only
  // when all of them are null. It also restarts its time lines, so samples already in the buffers
  // get no time labels.
  chart_->SetDataSource(channel_buffers_, fallback);
}

void TChartBase::UpdateValue() {
  for (std::size_t i = 0; i < counters_.size() && i < channel_buffers_.size(); ++i) {
    TCycleBuff* b = channel_buffers_[i];
    if (b == nullptr) continue;
    double v = std::numeric_limits<double>::quiet_NaN();
    b->copy_cur(&v);  // an empty buffer leaves NaN: "----"
    const TChannel_settings& s = channels_[i].ChanSettings;
    counters_[i]->set_gValue(
        QString::fromStdString(ChannelValueText(s.point_pos, s.count_of_bits, v)));
  }
  for (std::size_t i = 0; i < pens_.size() && i < discrete_buffers_.size(); ++i) {
    TCycleBuff* b = discrete_buffers_[i];
    if (b == nullptr) continue;
    uint8_t byte = 3;
    // present comes from copy_cur, so an empty buffer marks the pen as having no value, whatever
    // byte is left.
    const bool present = b->copy_cur(&byte);
    pens_[i].SetFromByte(present, byte);
  }
  // Clock is read once per update. The chart stamps every sample gained since its previous update
  // with this one time.
  chart_->UpdateValues(Clock());
  // The chart and the counters repaint themselves (a counter only when its text changed);
  // of the widget's own painting only the discrete strip follows the values.
  if (!pens_.empty()) {
    const CanvasRect& d = layout_.discrete;
    update(d.Left, d.Top, d.Width(), d.Height());
  }
}

void TChartBase::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  // layout_ depends on the size and both counts, so it is rebuilt on every resize. UpdateValue and
  // PaintContent use the last one built.
  layout_ = ChartLayout(width(), height(), TrendCount(), DiscreteCount(), position_);
  const CanvasRect& s = layout_.scale;
  const CanvasRect& d = layout_.data;
  // The chart widget spans the scale and the data field together. Its scale and data rects are in
  // its own coordinates, with the data field starting right below the scale (at y 70 for a 70-row
  // scale).
  chart_->setGeometry(s.Left, s.Top, s.Width(), s.Height() + d.Height());
  chart_->set_gScaleRect(RectOfSize(0, 0, s.Width(), s.Height()));
  chart_->set_gChartDataRect(RectOfSize(0, s.Height(), s.Width(), d.Height()));
  for (std::size_t i = 0; i < counters_.size() && i < layout_.counter_rects.size(); ++i) {
    const CanvasRect& r = layout_.counter_rects[i];
    counters_[i]->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  }
}

void TChartBase::PaintContent() {
  Canvas& c = canvas();
  c.SetBrush(gColor);
  // The chart paints its own area: fill what lies around it.
  const CanvasRect whole = RectOfSize(0, 0, width(), height());
  // The chart runs from the scale's top to the data field's bottom. The four fills cover the bands
  // above, below, left and right of it, so the chart's area is never painted over here.
  const CanvasRect chart{layout_.scale.Left, layout_.scale.Top, layout_.scale.Right,
                         layout_.data.Bottom};
  c.FillRect({whole.Left, whole.Top, whole.Right, chart.Top});
  c.FillRect({whole.Left, chart.Bottom, whole.Right, whole.Bottom});
  c.FillRect({whole.Left, chart.Top, chart.Left, chart.Bottom});
  c.FillRect({chart.Right, chart.Top, whole.Right, chart.Bottom});
  c.SetPen(kWhite);
  c.FrameRect(layout_.discrete);
  if (!pens_.empty()) PaintDiscreteStrip();
}

void TChartBase::PaintDiscreteStrip() {
  Canvas& c = canvas();
  TTextOut& text = PanelText();
  const CanvasRect& strip = layout_.discrete;
  const int top = strip.Top;
  c.SetPen(kWhite);
  // The top kChartScaleHeight rows of the strip hold labels and state boxes. In every layout the
  // strip's top equals the scale's top, so the history rows below line up with the chart's data
  // rows.
  c.FrameRect(RectOfSize(strip.Left, top, strip.Width(), kChartScaleHeight));
  c.SetFont(gFontName, 10, kWhite);
  text.set_gFontSize(10);
  const int history_rows = strip.Height() - kChartScaleHeight;
  for (std::size_t i = 0; i < pens_.size(); ++i) {
    const TDigialPen& pen = pens_[i];
    // Each pen takes a 20-pixel column, and the line at x + 20 separates it from the next.
    const int x = strip.Left + kDiscretePenWidth * static_cast<int>(i);
    c.SetPen(kWhite);
    c.Line(x + 20, top, x + 20, strip.Bottom);
    c.SetBrush(gColor);
    text.TextToCanvas(pen.Label(), RectOfSize(x, top + 35, 19, 35), taVerticalCenter, taCenter);

    const CanvasRect box = RectOfSize(x, top + 1, 19, 35);
    // With a value, the box is filled in the pen's colour. A value of 0 is then hollowed by a 9 ×
    // 25 fill in the background colour, which leaves a 5-pixel border. Without a value, only the
    // outline is drawn.
    if (pen.HasValue()) {
      c.SetBrush(pen.Color());
      c.FillRect(box);
      if (pen.Value() == 0) {
        c.SetBrush(gColor);
        c.FillRect(RectOfSize(x + 5, top + 6, 9, 25));
      }
    } else {
      c.SetPen(pen.Color());
      c.FrameRect(box);
    }

    TCycleBuff* b = i < discrete_buffers_.size() ? discrete_buffers_[i] : nullptr;
    if (b == nullptr || history_rows <= 0) continue;
    const int32_t count = b->Count();
    // At most history_rows + 1 samples are read. When that is the whole buffer (got == count), its
    // oldest sample is left out. With 50 rows and count 10: got 10, 9 drawn. With count 1000: got
    // 51, and DiscreteBars cuts the bars to 50 rows.
    const int32_t wanted = std::min(count, history_rows + 1);
    // Sized to at least one element, so history_.data() is never taken from an empty vector.
    history_.resize(static_cast<std::size_t>(std::max(wanted, 1)));
    const int32_t got = b->copy_last(history_.data(), wanted);
    // Newest first; the buffer's oldest sample is not drawn.
    const int usable = got == count ? got - 1 : got;
    // copy_last yields samples oldest first, as the chart's own reading of the buffers assumes.
    // Reversing them puts the newest first, as DiscreteBars expects, and usable then cuts off the
    // last element, which is the oldest.
    std::reverse(history_.begin(), history_.begin() + got);
    c.SetBrush(pen.Color());
    for (const TDiscreteBar& bar : DiscreteBars(std::span(history_.data(), static_cast<std::size_t>(std::max(usable, 0))), history_rows)) {
      c.FillRect(RectOfSize(x + bar.x_offset, top + kChartScaleHeight + bar.first_row, bar.width,
                            bar.rows));
    }
  }
}
