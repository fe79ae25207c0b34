// korvalis-icons OUTDIR: writes the button pictures as PNG files with alpha, at 1x and 2x,
// and the resource list (icons.qrc) that embeds them. Run it after changing the artwork:
//   korvalis-icons resources/icons
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

#include "platform/ProgramArgs.h"
#include "tools/icons/IconArt.h"

namespace {
constexpr const char* kUsage =
    "usage: korvalis-icons OUTDIR\n"
    "Writes the button pictures at 1x and 2x as PNG files under OUTDIR/toolbar and OUTDIR/dialog,\n"
    "with the resource list OUTDIR/icons.qrc (OUTDIR is resources/icons for the program).\n";
}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp(argc, argv))
    return platform::AnswerHelpOrRefuseOptions("korvalis-icons", kUsage, argc, argv);
  QGuiApplication app(argc, argv);
  // Qt has taken its own options out of argv by now.
  if (const int rc = platform::AnswerHelpOrRefuseOptions("korvalis-icons", kUsage, argc, argv);
      rc >= 0)
    return rc;
  if (argc != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QFile qrc(out.filePath(QStringLiteral("icons.qrc")));
  if (!out.mkpath(QStringLiteral("toolbar")) || !out.mkpath(QStringLiteral("dialog")) ||
      !qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    std::fprintf(stderr, "korvalis-icons: cannot write into %s\n", argv[1]);
    return 1;
  }
  QTextStream list(&qrc);
  list << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/icons\">\n";
  for (const icon_art::TIcon& icon : icon_art::Icons()) {
    for (int scale : {1, 2}) {
      const QString file = icon_art::FileName(icon, scale);
      if (!icon_art::Render(icon, scale).save(out.filePath(file), "PNG")) {
        std::fprintf(stderr, "korvalis-icons: cannot write %s\n", qPrintable(file));
        return 1;
      }
      list << "    <file>" << file << "</file>\n";
    }
  }
  list << "  </qresource>\n</RCC>\n";
  std::printf("%zu pictures written at 1x and 2x into %s\n", icon_art::Icons().size(), argv[1]);
  return 0;
}
