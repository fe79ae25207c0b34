#pragma once
// The program's own fonts, registered for this process only, and the family names the
// code asks for.
//
// Faces behind the names (embedded copies carry names of their own, because an embedded
// face whose family equals an installed font's loses to the installed one):
//   "Digital-7 Mono"       -> "Korvalis Seg7"         seven-segment digits
//   "Digital-7 MonoItalic" -> "Korvalis Seg7 Italic"  the same, slanted
//   "GOST type B"          -> "Korvalis GOST"         drafting letters, GOST 2.304-81 type B
//   "Tahoma"               -> an installed Cyrillic sans face (DejaVu Sans and kin), unless
//                             a real Tahoma is installed
// The seven-segment faces have no "," glyph, and their "." has zero advance width: it is
// drawn over the right edge of the preceding digit cell, so whoever displays numbers places
// the point (and maps "," to ".") itself.
#include <QString>

namespace platform::gui {

inline const QString kDigitalFamily = QStringLiteral("Digital-7 Mono");
inline const QString kDigitalItalicFamily = QStringLiteral("Digital-7 MonoItalic");
inline const QString kGostFamily = QStringLiteral("GOST type B");
inline const QString kTahomaFamily = QStringLiteral("Tahoma");

// Families of the embedded faces.
inline const QString kEmbeddedSeg7Family = QStringLiteral("Korvalis Seg7");
inline const QString kEmbeddedSeg7ItalicFamily = QStringLiteral("Korvalis Seg7 Italic");
inline const QString kEmbeddedGostFamily = QStringLiteral("Korvalis GOST");

// Registers the embedded faces and maps the names above onto them. Needs a
// QGuiApplication; call on the GUI thread. Idempotent: faces already registered are not
// added again. True when all three faces are available.
bool RegisterEmbeddedFonts();

}  // namespace platform::gui
