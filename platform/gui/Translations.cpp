#include "platform/gui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

namespace platform::gui {

bool InstallRussianTranslations(QCoreApplication& app) {
  // One catalogue per application object; it goes with the application.
  static QPointer<QTranslator> translator;
  if (translator != nullptr) return true;
  auto loaded = std::make_unique<QTranslator>();
  if (!loaded->load(QStringLiteral("qtbase_ru"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  if (!app.installTranslator(loaded.get())) return false;
  // Parented to the application, so it lives exactly as long as the strings it serves.
  loaded->setParent(&app);
  translator = loaded.release();
  return true;
}

}  // namespace platform::gui
