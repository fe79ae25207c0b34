#pragma once
// The start-up choice: a panel drawn inside the main window with the three ways to start
// (the current settings, an empty workspace, a chosen settings file).
#include <QFrame>

#include <array>
#include <functional>

class QPushButton;

class TStartChoicePanel : public QFrame {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 130;

  explicit TStartChoicePanel(QWidget* owner);

  // The index of the button pressed: 0 current, 1 empty, 2 choose a file.
  std::function<void(int)> onChoice;
  QPushButton* Button(int index) const { return buttons_[static_cast<size_t>(index)]; }

 private:
  std::array<QPushButton*, 3> buttons_{};
};
