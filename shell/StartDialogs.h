#pragma once
// The two small dialogs of the settings files, drawn inside the main window: the start
// parameters dialog (start regime and save regime) on the settings dialog base, and the
// start-up choice dialog with its three buttons.
#include <QPushButton>

#include <array>
#include <functional>

#include "config/SettingsRecords.h"
#include "widgets/Widget_panel.h"

class QLabel;
class QRadioButton;
class QGroupBox;

// A settings dialog: theme background, a caption strip, Apply and Cancel at the bottom right.
class TBaseSettingsDlg : public TWidget_panel {
 public:
  static constexpr int kButtonWidth = 100;
  static constexpr int kButtonHeight = 30;

  explicit TBaseSettingsDlg(QWidget* owner);

  std::function<void(TBaseSettingsDlg*)> FonApply;
  std::function<void(TBaseSettingsDlg*)> FonClosePanel;

  void set_gApplyEnabled(bool enabled);
  void SetCaption(const QString& caption);
  QPushButton* ApplyButton() const { return apply_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* CaptionLabel() const { return caption_; }

 protected:
  // Places Apply at the right edge minus 5 and Cancel left of it, both 5 above the bottom.
  virtual void ButtonLayout();
  virtual void Apply();
  virtual void Close();
  void ResizeHandler() override;

 private:
  QLabel* caption_;
  QPushButton* apply_;
  QPushButton* cancel_;
};

class TStartSettingsDlg : public TBaseSettingsDlg {
 public:
  // Starts at the given settings; the choices change only the dialog's copy until Apply.
  TStartSettingsDlg(QWidget* owner, const TAppStartSett& current);

  const TAppStartSett& gStartSett() const { return sett_; }
  QRadioButton* RegimeButton(int index) const { return regime_[index]; }
  QRadioButton* SaveButton(int index) const { return save_[index]; }
  QGroupBox* RegimeGroup() const { return regime_group_; }
  QGroupBox* SaveGroup() const { return save_group_; }

 private:
  TAppStartSett sett_;
  QGroupBox* regime_group_;
  QGroupBox* save_group_;
  std::array<QRadioButton*, 3> regime_{};
  std::array<QRadioButton*, 2> save_{};
};

// Asks how to start: the current configuration, an empty one, or a file.
class TSelectStartCGFDlg : public TWidget_panel {
 public:
  explicit TSelectStartCGFDlg(QWidget* owner);

  // The button pressed: 0 current, 1 empty, 2 a file.
  std::function<void(TSelectStartCGFDlg*, int)> FSelectWay;
  QPushButton* Button(int index) const { return buttons_[index]; }
  QLabel* CaptionLabel() const { return caption_; }

 protected:
  void ResizeHandler() override;

 private:
  QLabel* caption_;
  std::array<QPushButton*, 3> buttons_{};
};
