#pragma once
// The pane settings dialog: caption, order, colour and width of the analog channels, and where
// the trend widget puts its counters.
#include <QString>

#include <functional>
#include <memory>

#include "widgets/Buttons.h"
#include "widgets/ChartGeometry.h"
#include "widgets/GridToMoveItems.h"
#include "widgets/PaneSource.h"
#include "widgets/RadioButtons.h"
#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"

// The settings the dialog edits.
struct TChildPanelSettings {
  static constexpr int kCaptionMax = 32;
  static constexpr int kSourceMax = kSourceLineMax;
  QString caption;
  QString source;  // the pane's analog source items
};

// Decides whether an edited source line can be stored in a pane record.
using TSourceLineCheck = std::function<bool(const QString& source)>;

class TChildSettingsDlg : public TWidget_panel {
 public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 520;
  // Pictures of the move buttons in the image list: up 14 (13 disabled), down 16 (15).
  static constexpr int kUpImage = 14;
  static constexpr int kDownImage = 16;

  TChildSettingsDlg(QWidget* owner, const TImageList& images, TChartDCPosition position,
                    const QString& names, const TChildPanelSettings& settings);
  ~TChildSettingsDlg() override;

  std::function<void(TChildSettingsDlg*)> onApply;
  std::function<void(TChildSettingsDlg*)> onClosePanel;
  // Checks an edited source before it is applied: by default whether the pane record keeps
  // every entry of it.
  TSourceLineCheck gSourceFits;
  // Tells the user why the settings were not applied (a message box unless replaced).
  std::function<void(const QString&)> ShowMessage;

  const TChildPanelSettings& gSettings() const { return settings_; }
  TChartDCPosition gDCPos() const { return dc_pos_; }

  // "Применить": false (and a message) when the selection would not fit the pane record.
  bool Apply();
  void Cancel();

  TBaseEdit& CaptionEdit() { return *caption_; }
  TChannelSettTable& Table() { return *table_; }
  TIcon_btn& UpButton() { return *up_; }
  TIcon_btn& DownButton() { return *down_; }
  TRadioButtonPanel& PositionGroup() { return *position_; }
  TBaseButton& ApplyButton() { return *apply_; }
  TBaseButton& CancelButton() { return *cancel_; }

  static QString TooLongMessage();

 protected:
  void PaintContent() override;

 private:
  TChildPanelSettings settings_;
  TChartDCPosition dc_pos_;
  std::unique_ptr<TBaseEdit> caption_;
  std::unique_ptr<TChannelSettTable> table_;
  std::unique_ptr<TIcon_btn> up_;
  std::unique_ptr<TIcon_btn> down_;
  std::unique_ptr<TRadioButtonPanel> position_;
  std::unique_ptr<TBaseButton> apply_;
  std::unique_ptr<TBaseButton> cancel_;
};
