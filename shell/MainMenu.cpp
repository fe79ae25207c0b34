/*
 * Builds the main menu bar from fixed tables of top-level menus and commands, with every command
 * disabled until a handler is bound. Each command owns one slot, indexed by its enum value, that
 * pairs its action with its handler. A triggered action calls whatever handler its slot holds at
 * that moment, so binding late or rebinding needs no new connection.
 */
#include "shell/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// separator_before puts a dividing line above the item within its menu.
struct MenuItem {
  TMainMenuCommand command;
  int menu;  // index into kTopLevel
  const char* name;
  const char* caption;
  bool separator_before;
};

const char* const kTopLevel[] = {"Файл", "Данные", "Вид", "Помощь"};
const char* const kTopLevelNames[] = {"mnFile", "mnData", "mnView", "mnHelp"};

// In menu order.
const MenuItem kItems[] = {
    {TMainMenuCommand::MM_LOAD_SETTINGS, 0, "miLoadSettings", "Загрузить настройки", false},
    {TMainMenuCommand::MM_SAVE_SETTINGS, 0, "miSaveSettings", "Сохранить настройки", false},
    {TMainMenuCommand::MM_SAVE_SETTINGS_AS, 0, "miSaveSettingsAs", "Сохранить настройки как...",
     false},
    {TMainMenuCommand::MM_RESET_SETTINGS, 0, "miResetSettings", "Сбросить настройки", true},
    {TMainMenuCommand::MM_ROLL_BACK, 0, "miRollBack", "Откат к предыдущей версии настроек", false},
    {TMainMenuCommand::MM_START_PARAMS, 0, "miStartParams", "Параметры запуска", true},
    {TMainMenuCommand::MM_OPEN_RECORDING, 0, "miOpenRecording", "Открыть запись...", true},
    {TMainMenuCommand::MM_CONVERT_ARCHIVE, 1, "miConvertArchive", "Конвертация файла архива *.rad",
     false},
    {TMainMenuCommand::MM_CONVERT_JOURNAL, 1, "miConvertJournal", "Конвертация файла журнала *.rjd",
     false},
    {TMainMenuCommand::MM_PG_HISTORY, 1, "miPgHistory", "Центральный архив PostgreSQL...", true},
    {TMainMenuCommand::MM_SCREEN_MANAGEMENT, 2, "miScreenManagement", "Управление экранами", false},
    {TMainMenuCommand::MM_ABOUT, 3, "miAbout", "О программе", false},
};
// Only the count is checked; the table must also list each command exactly once, since Bind and
// Action rely on every slot having its action.
static_assert(std::size(kItems) == kMainMenuCommandCount);

// Commands index slots_ directly, so the table sets menu order while slot order follows the enum:
// MM_PG_HISTORY is the last slot but the third Data item.
int Index(TMainMenuCommand command) { return static_cast<int>(command); }

}  // namespace

TMainMenu::TMainMenu(QMenuBar& bar) {
  for (size_t i = 0; i < menus_.size(); ++i) {
    menus_[i] = bar.addMenu(QString::fromUtf8(kTopLevel[i]));
    menus_[i]->setObjectName(QString::fromLatin1(kTopLevelNames[i]));
  }
  for (const MenuItem& item : kItems) {
    QMenu* menu = menus_[item.menu];
    if (item.separator_before) menu->addSeparator();
    QAction* action = menu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    action->setEnabled(false);
    Slot& slot = slots_[Index(item.command)];
    slot.action = action;
    // The slot sits in a fixed std::array member, so the captured reference stays valid; the menu
    // object is the connection's context, which drops the call once it is destroyed.
    connect(action, &QAction::triggered, this, [&slot] {
      // A copy: the handler may rebind its own command.
      if (auto handler = slot.handler) handler();
    });
  }
}

void TMainMenu::Bind(TMainMenuCommand command, std::function<void()> handler) {
  Slot& slot = slots_[Index(command)];
  slot.handler = std::move(handler);
  slot.action->setEnabled(static_cast<bool>(slot.handler));
}

void TMainMenu::SetTopLevelEnabled(bool enabled) {
  for (QMenu* menu : menus_) menu->menuAction()->setEnabled(enabled);
}

QAction* TMainMenu::Action(TMainMenuCommand command) const { return slots_[Index(command)].action; }

QMenu* TMainMenu::TopLevel(int index) const {
  // An index outside 0..3 gives null instead of reading past the array.
  return index >= 0 && index < TopLevelCount() ? menus_[index] : nullptr;
}
