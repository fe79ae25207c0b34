#include "platform/gui/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include "resources/Resources.h"

namespace platform::gui {
namespace {

struct EmbeddedFace {
  const char* resource;
  const QString& family;  // family the face file declares
  const QString& alias;   // family the program's code asks for
  bool registered = false;
};

// Installed faces that draw Cyrillic and look close enough to stand in for "Tahoma".
const QStringList& TahomaStandIns() {
  static const QStringList faces{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                 QStringLiteral("Noto Sans"), QStringLiteral("FreeSans")};
  return faces;
}

bool RegisterFace(EmbeddedFace& face) {
  if (face.registered) return true;
  const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(face.resource));
  if (id < 0) return false;
  if (!QFontDatabase::applicationFontFamilies(id).contains(face.family)) {
    // A face file that declares another family would leave the alias pointing nowhere.
    QFontDatabase::removeApplicationFont(id);
    return false;
  }
  QFont::removeSubstitutions(face.alias);
  QFont::insertSubstitution(face.alias, face.family);
  face.registered = true;
  return true;
}

}  // namespace

bool RegisterEmbeddedFonts() {
  korvalis_resources::InitResources();
  static EmbeddedFace faces[] = {
      {korvalis_resources::kSeg7Font, kEmbeddedSeg7Family, kDigitalFamily},
      {korvalis_resources::kSeg7ItalicFont, kEmbeddedSeg7ItalicFamily, kDigitalItalicFamily},
      {korvalis_resources::kGostFont, kEmbeddedGostFamily, kGostFamily},
  };
  static const bool tahoma_mapped = [] {
    QFont::insertSubstitutions(kTahomaFamily, TahomaStandIns());
    // The archive chart's pause bands ask for this misspelt family: give it the same faces.
    QFont::insertSubstitutions(QStringLiteral("Tachoma"), TahomaStandIns());
    return true;
  }();
  (void)tahoma_mapped;

  bool all = true;
  for (EmbeddedFace& face : faces) all = RegisterFace(face) && all;
  return all;
}

}  // namespace platform::gui
