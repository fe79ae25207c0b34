#pragma once
// A pane of a screen: shows the channels of its source line as digit views, bar graphs or one
// trend widget (with lamps for relays and discrete inputs in the first two views), with a
// caption, a tool strip, design-mode edge dragging and a context menu; raises its events
// towards the workspace, which supplies channel settings and value buffers.
#include <QMenu>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "live/CycleBuff.h"
#include "live/DeviceRecords.h"
#include "widgets/Buttons.h"
#include "widgets/ChartGeometry.h"
#include "widgets/ChildPanelTool.h"
#include "widgets/EdgeDrag.h"
#include "config/PaneTypes.h"
#include "widgets/Widget_panel.h"

class TChartBase;
class TWidgetDC;
class TWidgetDiagram;
class TWidgetDigital;

class TChildPanel : public TWidget_panel {
 public:
  using TPaneEvent = std::function<void(TChildPanel*)>;
  // The buffers to fill, in the order of `subscribe_text` ("dev;kind;index|": analog items,
  // then relays, then discrete inputs).
  using TAskForSrcPtr = std::function<void(TChildPanel*, std::span<TCycleBuff*> buffers,
                                           const std::string& subscribe_text)>;

  TChildPanel(QWidget* owner, int first_image, const TImageList& images, int screen_id);
  ~TChildPanel() override;

  int gScreenId = 0;
  bool gScreenReorder = false;
  std::string gStrSRC;
  QString gPanelCaption;
  uint8_t gCutDirection = 0;
  TMoveSide gMoveSide;
  TPosPanel posPanel;
  int panelID = 0;
  int16_t gMarginPanel = 5;
  int16_t gMarginDC = 5;
  int16_t gVerticalPartDC = 65;
  TViewColorRegim gColorRegim = R_MULTI_COLOR;
  TChartDCPosition gChartDCPos = CH_DC_RIGHT;
  bool gWidgetCreateTF = false;
  QString gPathToCFG;

  bool DesignModeTF() const { return design_mode_; }
  void set_DesignModeTF(bool on);
  TWidgetType gTypeOfWidget() const { return type_; }
  // Stores the view and updates the tool strip only.
  void set_gTypeOfWidget(TWidgetType type);
  std::string gChannelsSrc() const;
  void set_gChannelsSrc(const std::string& analog);
  QString gChannelNames() const;
  int gUCCount() const { return static_cast<int>(channels_.size()); }
  int gURCount() const { return static_cast<int>(relays_.size()); }
  int gUDCount() const { return static_cast<int>(inputs_.size()); }
  int gDigitalPart() const { return digital_part_; }
  void set_gToolBarShow(bool show);

  // Replaces the sources (bad items are dropped and logged) and rebuilds the widgets.
  void AddSource(const std::string& line);
  void RemoveDevFromSourceLine(int dev);
  bool HasDevId(int dev) const;
  void CreateWidgets();
  void DestroyWidgets();
  void ShowWidgets();
  void SetWorkColor();
  void UpDateToolPanel();
  void UpdateValueForWidgets();
  // Chooses a view as the menu and the tool strip do: stores it and rebuilds.
  void ChooseView(TWidgetType type);

  // The workspace fills ChanSettings of each analog channel in onAskChannelsSettings.
  std::vector<TChanInf>& Channels() { return channels_; }
  const std::vector<TDigitalInf>& Relays() const { return relays_; }
  const std::vector<TDigitalInf>& Inputs() const { return inputs_; }
  const std::vector<int>& Devices() const { return devices_; }
  std::span<TCycleBuff* const> Buffers() const { return buffers_; }

  // Built widgets (empty when the view has none of that kind).
  int DigitViewCount() const { return static_cast<int>(dcs_.size()); }
  TWidgetDC& DigitView(int i) { return *dcs_[static_cast<std::size_t>(i)]; }
  int BarCount() const { return static_cast<int>(bars_.size()); }
  TWidgetDiagram& Bar(int i) { return *bars_[static_cast<std::size_t>(i)]; }
  int LampCount() const { return static_cast<int>(lamps_.size()); }
  TWidgetDigital& Lamp(int i) { return *lamps_[static_cast<std::size_t>(i)]; }
  TChartBase* Chart() { return chart_.get(); }
  TChildPanelTool& Tool() { return *tool_; }
  TEdgeDrag& EdgeDrag() { return drag_; }
  QMenu* ContextMenuWidget() { return menu_.get(); }
  // Runs the context-menu action with that object name ("cutV", "cutH", "subDC", "subDM",
  // "subCh", "src"), as a choice in the menu does.
  void MenuAction(const QString& name);

  TPaneEvent onCutPanel, onSizePanel, onSourcePanel, onOnlyOne, onCallSettDlg,
      onAskChannelsSettings, onDestroyPanel;
  TAskForSrcPtr onAskForSrcPtr;

 protected:
  void PaintContent() override;
  void ResizeHandler() override;
  void MouseDown(TMouseButton button, int x, int y) override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;
  void ContextMenu(int x, int y) override;

 private:
  void BuildMenu();
  void ApplyChannelSettings();
  void SetColorOfWidgets();
  void ToolAction(TToolAct act);
  void ShowBands();
  int CaptionHeight() const { return gPanelCaption.isEmpty() ? 0 : kPaneCaptionHeight; }

  bool design_mode_ = false;
  TWidgetType type_ = V_DIGITAL;
  int digital_part_ = 0;
  bool settings_applied_ = false;
  std::vector<TChanInf> channels_;
  std::vector<TDigitalInf> relays_;
  std::vector<TDigitalInf> inputs_;
  std::vector<int> devices_;
  std::vector<TCycleBuff*> buffers_;  // analog, then relays, then inputs

  std::vector<std::unique_ptr<TWidgetDC>> dcs_;
  std::vector<std::unique_ptr<TWidgetDiagram>> bars_;
  std::vector<std::unique_ptr<TWidgetDigital>> lamps_;  // relays first, then inputs
  std::unique_ptr<TChartBase> chart_;
  std::unique_ptr<TChildPanelTool> tool_;
  std::unique_ptr<QMenu> menu_;
  TTextOut caption_text_;
  TEdgeDrag drag_;
  std::array<std::unique_ptr<TWidget_panel>, 2> bands_;  // bottom and right drag bands
};
