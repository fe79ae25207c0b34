/*
 * Builds and lays out the display widgets of one pane from its source line. AddSource parses the
 * line into analog channels, relays and inputs, and sizes buffers_ in the order analog, relays,
 * inputs. It then asks the owner through onAskForSrcPtr to fill those buffers and calls
 * CreateWidgets, which builds digit views, bars with lamps, or a chart. ShowWidgets places the
 * widgets and applies channel settings once after each build, and UpdateValueForWidgets pushes the
 * newest buffer values into them on every call. gWidgetCreateTF ties these together: clearing it
 * makes the next CreateWidgets destroy and rebuild everything, while leaving it set only re-lays
 * out. The pane takes every mouse event itself: a left press starts an edge drag or toggles the
 * tool strip, and design mode adds the drag strips and the context menu.
 */
#include "widgets/ChildPanel.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <limits>

#include "logging/logger_unit.h"
#include "widgets/ChartBase.h"
#include "widgets/ColorCollections.h"
#include "widgets/PaneSource.h"
#include "widgets/WidgetsDC.h"
#include "widgets/WidgetsDiagram.h"

using platform::gui::HexColor;

namespace {

// Pixel width of the right and bottom drag strips; ShowBands, ShowWidgets and the drag bands all
// use it, so the visible strip, the space kept free and the grab area match.
constexpr int kDragBand = 30;

// A coloured strip over the pane's widgets: the drag bands of design mode.
class TBandPanel : public TWidget_panel {
 public:
  // Mouse events pass through the strip, so a press on it still reaches the pane's MouseDown,
  // which starts the drag; the strip stays hidden until ShowBands shows it in design mode.
  explicit TBandPanel(QWidget* owner) : TWidget_panel(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    gColor = ThemeColors[8];
    hide();
  }
};

// Content widgets only show values: the pane takes every mouse event (tool strip toggle, edge
// drag, context menu) wherever it falls.
void DisplayOnly(QWidget& w) { w.setAttribute(Qt::WA_TransparentForMouseEvents); }

void Place(QWidget& w, const CanvasRect& r) { w.setGeometry(r.Left, r.Top, r.Width(), r.Height()); }

QString Utf8(const auto& packed) { return QString::fromStdString(packed.utf8()); }

}  // namespace

// The tool strip starts hidden, centred horizontally and 50 px above the bottom edge. The menu is
// built only for a positive screen id, and ContextMenu checks that id again.
TChildPanel::TChildPanel(QWidget* owner, int first_image, const TImageList& images,
                         int screen_id)
    : TWidget_panel(owner),
      gScreenId(screen_id),
      tool_(std::make_unique<TChildPanelTool>(this, first_image, images)),
      caption_text_(canvas()),
      drag_(this) {
  gColor = HexColor(0x2C3E50);
  content_fills_panel_ = true;
  tool_->hide();
  tool_->onToolAction = [this](TChildPanelTool*, TToolAct act) { ToolAction(act); };
  tool_->onNeedToHide = [this](TActiveToolPanel*) { tool_->hide(); };
  tool_->move(width() / 2 - tool_->width() / 2, height() - 50);
  // The end of an edge drag is reported only through onSizePanel, and only when a handler is set.
  drag_.OnDragEnded = [this](QSize) {
    if (onSizePanel) onSizePanel(this);
  };
  if (screen_id > 0) BuildMenu();
  // Slot 0 becomes the bottom strip and slot 1 the right strip in ShowBands.
  for (int i = 0; i < 2; ++i) bands_[static_cast<std::size_t>(i)] = std::make_unique<TBandPanel>(this);
}

TChildPanel::~TChildPanel() {
  DestroyWidgets();
  menu_.reset();
  tool_.reset();
}

void TChildPanel::BuildMenu() {
  menu_ = std::make_unique<QMenu>();
  // Each action carries its short name as object name and reports it to MenuAction, so a new entry
  // also needs a branch there.
  auto add = [this](QMenu* to, const QString& text, const char* name) {
    QAction* a = to->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, this, [this, a] { MenuAction(a->objectName()); });
  };
  add(menu_.get(), QStringLiteral("Разделить по вертикали"), "cutV");
  add(menu_.get(), QStringLiteral("Разделить по горизонтали"), "cutH");
  QMenu* view = menu_->addMenu(QStringLiteral("Вид отображения"));
  add(view, QStringLiteral("Цифры"), "subDC");
  add(view, QStringLiteral("Гистограммы"), "subDM");
  add(view, QStringLiteral("График"), "subCh");
  add(menu_.get(), QStringLiteral("Источники данных"), "src");
}

void TChildPanel::MenuAction(const QString& name) {
  if (name == QLatin1String("cutV") || name == QLatin1String("cutH")) {
    // Set before onCutPanel is called: 0 for a vertical cut, 1 for a horizontal one.
    gCutDirection = name == QLatin1String("cutV") ? 0 : 1;
    if (onCutPanel) onCutPanel(this);
  } else if (name == QLatin1String("subDC")) {
    ChooseView(V_DIGITAL);
  } else if (name == QLatin1String("subDM")) {
    ChooseView(V_BAR);
  } else if (name == QLatin1String("subCh")) {
    ChooseView(V_CHART);
  } else if (name == QLatin1String("src")) {
    if (onSourcePanel) onSourcePanel(this);
  }
}

// Clearing gWidgetCreateTF makes CreateWidgets destroy the old widgets and build ones of the new
// type; with the flag still set it would only lay out the old widgets again.
void TChildPanel::ChooseView(TWidgetType type) {
  set_gTypeOfWidget(type);
  gWidgetCreateTF = false;
  CreateWidgets();
}

void TChildPanel::ToolAction(TToolAct act) {
  switch (act) {
    case T_VIEW_A: ChooseView(V_DIGITAL); break;
    case T_VIEW_B: ChooseView(V_BAR); break;
    case T_VIEW_C: ChooseView(V_CHART); break;
    case T_ONLY_ONE:
      if (onOnlyOne) onOnlyOne(this);
      break;
    case T_SETTINGS:
      if (onCallSettDlg) onCallSettDlg(this);
      break;
    case T_SOURCE:
      if (onSourcePanel) onSourcePanel(this);
      break;
  }
}

// Leaving design mode cancels a running drag; ShowWidgets then lays out again, because the strips
// no longer take space.
void TChildPanel::set_DesignModeTF(bool on) {
  design_mode_ = on;
  drag_.enabled = on;
  if (!on) drag_.Cancel();
  ShowWidgets();
  update();
}

void TChildPanel::ShowBands() {
  // Returns early when the strip panels do not exist yet.
  if (!bands_[0] || !bands_[1]) return;
  const int w = width(), h = height();
  TWidget_panel& bottom = *bands_[0];
  TWidget_panel& right = *bands_[1];
  // The bottom strip spans the full width and the right strip the full height, so they overlap in
  // the corner; the tool strip is raised last to stay above both.
  bottom.setGeometry(0, h - kDragBand, w, kDragBand);
  right.setGeometry(w - kDragBand, 0, kDragBand, h);
  bottom.setVisible(design_mode_ && gMoveSide.sBottom);
  right.setVisible(design_mode_ && gMoveSide.sRight);
  bottom.raise();
  right.raise();
  tool_->raise();
}

void TChildPanel::set_gTypeOfWidget(TWidgetType type) {
  type_ = type;
  UpDateToolPanel();
}

void TChildPanel::UpDateToolPanel() { tool_->SetView(type_); }

std::string TChildPanel::gChannelsSrc() const { return TPaneSource::AnalogEntries(gStrSRC); }

// Only the analog entries are replaced; the relay and input entries already in gStrSRC are kept.
void TChildPanel::set_gChannelsSrc(const std::string& analog) {
  gStrSRC = TPaneSource::ReplaceAnalog(gStrSRC, analog);
}

QString TChildPanel::gChannelNames() const {
  QString names;
  // Every name, the last included, is followed by '|'; with no channels the result is empty.
  for (const TChanInf& c : channels_) names += Utf8(c.ChanSettings.name_of_channel) + QLatin1Char('|');
  return names;
}

void TChildPanel::set_gToolBarShow(bool show) {
  if (show) {
    tool_->Arrange(width(), height());
    tool_->show();
    tool_->raise();
  } else {
    tool_->hide();
  }
}

bool TChildPanel::HasDevId(int dev) const { return TPaneSource::HasDevice(gStrSRC, dev); }

void TChildPanel::RemoveDevFromSourceLine(int dev) {
  gStrSRC = TPaneSource::RemoveDevice(gStrSRC, dev);
}

void TChildPanel::AddSource(const std::string& line) {
  // The line is recoloured first and every list is cleared, so a later return leaves no entries
  // from an earlier source.
  gStrSRC = TPaneSource::AssignColors(line, "AddSource");
  channels_.clear();
  relays_.clear();
  inputs_.clear();
  devices_.clear();
  buffers_.clear();
  // AssignColors already dropped (and logged) the bad items.
  const std::vector<TSourceItem> items = TPaneSource::Parse(gStrSRC, "AddSource");
  if (items.empty()) {
    DestroyWidgets();
    update();
    return;
  }
  for (const TSourceItem& item : items) {
    // Each device is listed once, in order of first appearance.
    if (std::find(devices_.begin(), devices_.end(), item.dev) == devices_.end())
      devices_.push_back(item.dev);
    if (item.kind == SRC_ANALOG) {
      TChanInf c{};
      c.DeviceID = item.dev;
      c.ChanID = item.index;
      c.ColorId = item.color;
      c.LineWidth = item.width;
      c.ChanSettings.chan_id = static_cast<uint8_t>(item.index);
      // Analog channels start here with scale_max 100 and count_of_bits 4.
      c.ChanSettings.scale_max = 100;
      c.ChanSettings.count_of_bits = 4;
      channels_.push_back(c);
    } else {
      const TDigitalInf d{static_cast<int16_t>(item.dev), static_cast<int16_t>(item.index)};
      (item.kind == SRC_RELAY ? relays_ : inputs_).push_back(d);
    }
  }
  // The buffers are held analog first, then relays, then inputs, whatever the line's order.
  const std::vector<TSourceItem> ordered = TPaneSource::OrderByKind(items);
  // One null slot per item, filled by the owner in OrderByKind order. For a line "relay, analog,
  // input", buffers_[0] is the analog buffer, [1] the relay and [2] the input. Slots left null are
  // skipped by UpdateValueForWidgets.
  buffers_.assign(ordered.size(), nullptr);
  if (onAskForSrcPtr) onAskForSrcPtr(this, buffers_, TPaneSource::SubscribeText(ordered));
  gWidgetCreateTF = false;
  CreateWidgets();
  update();
}

// Also resets digital_part_, so the next layout starts without a lamp area until LampLayout sets
// it again.
void TChildPanel::DestroyWidgets() {
  chart_.reset();
  dcs_.clear();
  bars_.clear();
  lamps_.clear();
  gWidgetCreateTF = false;
  digital_part_ = 0;
}

void TChildPanel::CreateWidgets() {
  // With no sources at all nothing is built or laid out.
  if (channels_.empty() && relays_.empty() && inputs_.empty()) return;
  if (!gWidgetCreateTF) {
    const bool was_hidden = isHidden();
    // Hidden during the rebuild and shown again afterwards only if it was visible before.
    hide();
    DestroyWidgets();
    if (onAskChannelsSettings) onAskChannelsSettings(this);
    switch (type_) {
      case V_DIGITAL:
      case V_BAR:
        for (std::size_t i = 0; i < channels_.size(); ++i) {
          if (type_ == V_DIGITAL) {
            dcs_.push_back(std::make_unique<TWidgetDC>(this));
            DisplayOnly(*dcs_.back());
            dcs_.back()->show();
          } else {
            bars_.push_back(std::make_unique<TWidgetDiagram>(this));
            DisplayOnly(*bars_.back());
            bars_.back()->show();
          }
        }
        for (const auto* group : {&relays_, &inputs_}) {
          for (const TDigitalInf& d : *group) {
            lamps_.push_back(
                std::make_unique<TWidgetDigital>(this, group == &relays_ ? D_RELAY : D_DIGITAL_IN));
            // Lamp labels count from one: ChanID 0 shows "1".
            lamps_.back()->gText = QString::number(d.ChanID + 1);
            DisplayOnly(*lamps_.back());
            lamps_.back()->show();
          }
        }
        break;
      case V_CHART: {
        chart_ = std::make_unique<TChartBase>(this, inputs_, relays_, channels_, gChartDCPos,
                                              CH_VERTICAL);
        chart_->gColor = ThemeColors[0];
        TDataSourse source;
        // The first analog buffers, up to kMaxTrends, feed the trends; the rest, relays then
        // inputs, feed the discrete pens up to kMaxDiscretePens. With 3 analog channels and 2
        // relays, buffers_[0..2] become trends and [3..4] discrete pens.
        const std::size_t analog = channels_.size();
        for (std::size_t i = 0; i < std::min<std::size_t>(analog, kMaxTrends); ++i)
          source.chann_src_ptr[i] = buffers_[i];
        for (std::size_t i = 0; i < std::min<std::size_t>(buffers_.size() - analog, kMaxDiscretePens); ++i)
          source.di_src_ptr[i] = buffers_[analog + i];
        chart_->SetDataSource(source);
        DisplayOnly(*chart_);
        chart_->show();
        break;
      }
    }
    gWidgetCreateTF = true;
    // Cleared so that the next ShowWidgets applies channel settings to the new widgets.
    settings_applied_ = false;
    if (!was_hidden) show();
  }
  ShowWidgets();
}

void TChildPanel::ApplyChannelSettings() {
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const TChannel_settings& s = channels_[i].ChanSettings;
    // Copies one channel's settings by index; a bar gets them twice, once for itself and once for
    // its digit view. Channels without a matching widget, as in chart view, are skipped, yet the
    // flag is still set.
    auto apply = [&](auto& w) {
      w.gName = Utf8(s.name_of_channel);
      w.gUnit = Utf8(s.unit_of_measure);
      w.gminOfScale = s.scale_min;
      w.gmaxOfScale = s.scale_max;
      w.gPointPos = s.point_pos;
      w.gCountOfBits = s.count_of_bits;
    };
    if (i < dcs_.size()) {
      apply(*dcs_[i]);
      dcs_[i]->SetSettingsOfDC();
    }
    if (i < bars_.size()) {
      apply(*bars_[i]);
      apply(bars_[i]->DigitView());
      bars_[i]->ResizeDiagram();
      bars_[i]->DigitView().SetSettingsOfDC();
    }
  }
  settings_applied_ = true;
}

void TChildPanel::SetColorOfWidgets() {
  LogInfo("ChildPanel", "SetColorOfWidgets", "CALL SET COLOR");
  const TColorMap colors;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    // In R_PAIR_COLOR mode every channel uses colour index 1; otherwise each uses its own ColorId.
    const TColor c = gColorRegim == R_PAIR_COLOR ? colors.GetColorByIndex(1)
                                                 : colors.GetColorByIndex(channels_[i].ColorId);
    if (i < dcs_.size()) {
      dcs_[i]->ValuePart().gFontColor = c;
      dcs_[i]->ValuePart().update();
    }
    if (i < bars_.size()) {
      bars_[i]->gValueDColor = c;
      bars_[i]->DigitView().ValuePart().gFontColor = c;
      bars_[i]->update();
    }
  }
}

void TChildPanel::ShowWidgets() {
  // In design mode the drag bands keep their strips free, so no value hides under them.
  const bool design = design_mode_ && drag_.enabled;
  // In design mode each shown strip takes kDragBand from the size: a 400×300 pane with both strips
  // lays out in 370×270.
  const int w = width() - (design && gMoveSide.sRight ? kDragBand : 0);
  const int h = height() - (design && gMoveSide.sBottom ? kDragBand : 0);
  const int c = CaptionHeight(), m = gMarginPanel;
  if (gWidgetCreateTF) {
    if (!settings_applied_) ApplyChannelSettings();
    if (type_ == V_CHART) {
      // The chart fills the area below the caption inside the margin m on every side.
      if (chart_) Place(*chart_, RectOfSize(m, c + m, w - 2 * m, h - c - 2 * m));
    } else {
      // LampLayout reports the height the lamps take in part, which is left out of the grid height
      // a. When it returns nothing, the lamps keep their places and digital_part_ keeps its old
      // value.
      if (const auto lamps = LampLayout(w, h, c, static_cast<int>(lamps_.size()))) {
        for (std::size_t i = 0; i < lamps_.size(); ++i) Place(*lamps_[i], lamps->lamps[i]);
        digital_part_ = lamps->part;
      }
      const int a = h - c - digital_part_;
      const int n = static_cast<int>(channels_.size());
      const auto cells = type_ == V_DIGITAL ? DigitGrid(w, a, c, n, m) : BarGrid(w, a, c, n, m);
      if (cells) {
        // Widgets beyond the number of grid cells are not placed.
        for (std::size_t i = 0; i < dcs_.size() && i < cells->size(); ++i) Place(*dcs_[i], (*cells)[i]);
        for (std::size_t i = 0; i < bars_.size() && i < cells->size(); ++i) Place(*bars_[i], (*cells)[i]);
      }
      SetColorOfWidgets();
    }
  }
  // The tool strip is arranged over the full pane size, strips included, and only while it is
  // shown.
  if (tool_->isVisibleTo(this)) tool_->Arrange(width(), height());
  ShowBands();
}

void TChildPanel::SetWorkColor() {
  gColor = HexColor(0x2C3E50);
  update();
}

void TChildPanel::UpdateValueForWidgets() {
  if (!gWidgetCreateTF) return;
  if (type_ == V_CHART) {
    // The chart reads its own buffers; the per-channel loop below is for the other views.
    if (chart_) chart_->UpdateValue();
    return;
  }
  const std::size_t analog = channels_.size();
  for (std::size_t i = 0; i < analog && i < buffers_.size(); ++i) {
    if (buffers_[i] == nullptr) continue;
    // v starts as NaN, so the widgets get NaN when copy_cur leaves it unchanged.
    double v = std::numeric_limits<double>::quiet_NaN();
    buffers_[i]->copy_cur(&v);
    if (i < bars_.size()) bars_[i]->set_gValueD(v);
    // Each widget repaints only what the new value changed (a digit view its value part).
    if (i < dcs_.size()) dcs_[i]->SetChannelValue(v);
  }
  for (std::size_t k = 0; k < lamps_.size() && analog + k < buffers_.size(); ++k) {
    // Lamp k reads buffer analog + k, since lamps_ and buffers_ both hold relays before inputs.
    TCycleBuff* b = buffers_[analog + k];
    if (b == nullptr) continue;
    // The lamp gets the copy_cur result as its present flag and the byte, which starts as
    // kDiscreteGap.
    uint8_t byte = kDiscreteGap;
    const bool present = b->copy_cur(&byte);
    lamps_[k]->SetState(present, byte);
  }
}

void TChildPanel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  ShowWidgets();
}

void TChildPanel::PaintContent() {
  Canvas& cv = canvas();
  const int w = width(), h = height();
  cv.SetBrush(gColor);
  // The whole panel is filled first; a caption, if set, is drawn bold at fixed size 12 in the top
  // kPaneCaptionHeight band.
  cv.FillRect(RectOfSize(0, 0, w, h));
  if (!gPanelCaption.isEmpty()) {
    cv.SetFont(gFontName, 12, ThemeColors[9], FontStyle{true, false, false});
    caption_text_.AutoFontSizeOn = false;
    caption_text_.set_gFontSize(12);
    caption_text_.TextToCanvas(gPanelCaption, RectOfSize(0, 0, w, kPaneCaptionHeight),
                               taVerticalCenter, taCenter);
  }
}

void TChildPanel::MouseDown(TMouseButton button, int x, int y) {
  if (button != mbLeft) return;
  // The bands are reread from gMoveSide on every press and move, so changed movable sides take
  // effect at once. A press on a band starts a drag and does not toggle the tool strip.
  drag_.bands = {gMoveSide.sRight, gMoveSide.sBottom, kDragBand};
  if (drag_.Press(x, y)) return;
  set_gToolBarShow(tool_->isHidden());
}

void TChildPanel::MouseMove(int x, int y, bool) {
  drag_.bands = {gMoveSide.sRight, gMoveSide.sBottom, kDragBand};
  drag_.Move(x, y);
}

void TChildPanel::MouseUp(TMouseButton button, int x, int y) {
  if (button == mbLeft) drag_.Release(x, y);
}

void TChildPanel::ContextMenu(int x, int y) {
  // Opens only in design mode, when the menu exists and the screen id is positive; the position is
  // mapped from pane to global coordinates.
  if (!design_mode_ || !menu_ || gScreenId <= 0) return;
  menu_->popup(mapToGlobal(QPoint(x, y)));
}
