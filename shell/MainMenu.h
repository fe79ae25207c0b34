#pragma once
// The main window's menu bar: the four top-level menus and their commands. A command is
// shown disabled until the window binds a handler to it.
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

enum class TMainMenuCommand {
  MM_LOAD_SETTINGS,
  MM_SAVE_SETTINGS,
  MM_SAVE_SETTINGS_AS,
  MM_RESET_SETTINGS,
  MM_ROLL_BACK,
  MM_START_PARAMS,
  MM_OPEN_RECORDING,
  MM_CONVERT_ARCHIVE,
  MM_CONVERT_JOURNAL,
  MM_SCREEN_MANAGEMENT,
  MM_ABOUT,
  MM_PG_HISTORY,
};
inline constexpr int kMainMenuCommandCount = 12;

class TMainMenu : public QObject {
 public:
  // Fills bar, which keeps ownership of the menus and actions; commands chosen after this
  // object is gone do nothing.
  explicit TMainMenu(QMenuBar& bar);
  TMainMenu(const TMainMenu&) = delete;
  TMainMenu& operator=(const TMainMenu&) = delete;

  // Runs handler when the command is chosen and enables the command. Binding again replaces
  // the handler; an empty handler unbinds and disables the command.
  void Bind(TMainMenuCommand command, std::function<void()> handler);

  // Enables or disables the top-level menus together; commands keep their own state.
  void SetTopLevelEnabled(bool enabled);

  QAction* Action(TMainMenuCommand command) const;
  int TopLevelCount() const { return static_cast<int>(menus_.size()); }
  QMenu* TopLevel(int index) const;

 private:
  struct Slot {
    QAction* action = nullptr;
    std::function<void()> handler;
  };

  std::array<QMenu*, 4> menus_{};
  std::array<Slot, kMainMenuCommandCount> slots_{};
};
