#pragma once
// A progress bar with the percentage written on it, and a panel with a caption above it.
#include <QString>

#include <memory>

#include "widgets/Widget_panel.h"

class TProgressWidget : public TWidget_panel {
 public:
  explicit TProgressWidget(QWidget* owner);

  int gProgress() const { return progress_; }
  // Limited to 0 … 100.
  void set_gProgress(int percent);
  TColor gProgressColor;
  bool gShowValue = true;
  // The bar at the current progress (empty at 0).
  CanvasRect BarRect() const;

 protected:
  void PaintContent() override;

 private:
  int progress_ = 0;
};

class TProgressPanel : public TWidget_panel {
 public:
  explicit TProgressPanel(QWidget* owner);
  ~TProgressPanel() override;

  void set_gCaption(const QString& caption);
  void set_gProgress(int percent);
  void set_gProgressWidth(int width);
  THorAlignment gBarAlignment = taCenter;
  TProgressWidget& Bar() { return *bar_; }

 protected:
  void PaintContent() override;
  void ResizeHandler() override;

 private:
  void Arrange();
  std::unique_ptr<TProgressWidget> bar_;
  int bar_width_ = 200;
};
