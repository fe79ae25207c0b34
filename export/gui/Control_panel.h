#pragma once
// The run and close button strip at the bottom of the export dialogs.
#include <QString>
#include <functional>
#include <memory>

#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"

class TControl_panel : public TWidget_panel {
 public:
  TControl_panel(QWidget* owner, int height);
  ~TControl_panel() override;

  std::function<void(TControl_panel*)> onClose;
  std::function<void(TControl_panel*)> onRun;
  // Disables (true) or enables the run button.
  void DisableControl(bool enabled);
  // Cancel 5 px from the right and bottom edges, apply 5 px to its left.
  void SetControlPosition();
  void ChangeButtonCaption(const QString& close_caption);
  TBaseButton& btnClose() { return *FbtnClose; }
  TBaseButton& btnRun() { return *FbtnRun; }

 protected:
  void ResizeHandler() override;

 private:
  std::unique_ptr<TBaseButton> FbtnClose;
  std::unique_ptr<TBaseButton> FbtnRun;
};

class Tcmd_arch_exp_panel : public TControl_panel {
 public:
  explicit Tcmd_arch_exp_panel(QWidget* owner) : TControl_panel(owner, 70) {}
};

class Tcmd_jour_exp_panel : public TControl_panel {
 public:
  explicit Tcmd_jour_exp_panel(QWidget* owner) : TControl_panel(owner, 50) {}
};
