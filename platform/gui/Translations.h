#pragma once
// Russian texts for Qt's own dialogs and buttons (message boxes, file dialogs, context menus).
class QCoreApplication;

namespace platform::gui {

// Loads Qt's Russian catalogue from the Qt translations folder and installs it on app.
// Idempotent. False when the catalogue cannot be found or loaded; Qt then speaks English.
bool InstallRussianTranslations(QCoreApplication& app);

}  // namespace platform::gui
