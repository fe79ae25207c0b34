/*
 * Turns the program's arguments into a TCommandLine and opens the files it names in a shown
 * window. ParseCommandLine reads the arguments left to right and returns at the first unknown
 * option or at "--demo-settings" without a value, with `error` set and the rest unread.
 * OpenCommandLineFiles then acts on what was parsed.
 */
#include "shell/CommandLine.h"

#include "shell/Unit1.h"

TCommandLine ParseCommandLine(const QStringList& args) {
  TCommandLine out;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
      out.help = true;
    } else if (a == QStringLiteral("--demo-settings")) {
      if (i + 1 >= args.size()) {
        out.error = QStringLiteral("--demo-settings needs ports");
        return out;
      }
      // The pre-increment takes the value as well, so for "--demo-settings 5020,5021" the ports
      // string is not read again as a file name.
      out.demo_ports = args[++i];
    } else if (a.startsWith(QLatin1Char('-'))) {
      out.error = QStringLiteral("unknown option ") + a;
      return out;
    } else if (a.endsWith(QStringLiteral(".rad"), Qt::CaseInsensitive)) {
      // Only the last .rad and the last .rjd are kept, since each replaces the one before; every
      // other argument is gathered in `others`.
      out.archive = a;
    } else if (a.endsWith(QStringLiteral(".rjd"), Qt::CaseInsensitive)) {
      out.journal = a;
    } else {
      out.others << a;
    }
  }
  return out;
}

const char* ProgramUsage() {
  return "usage: korvalis-pc [FILE.rad | FILE.rjd]\n"
         "       korvalis-pc --pdf OUT.pdf FILE.rad [--from T] [--to T] [--channels 1,2,5]\n"
         "       korvalis-pc --csv OUT_DIR FILE.rad [--from T] [--to T] [--channels 1,2,5]\n"
         "       korvalis-pc --demo-settings PORT,PORT\n"
         "FILE.rad opens the archive in the viewer; FILE.rjd opens the journal conversion with\n"
         "that file chosen. --pdf writes the printout of an archive without a window (T is\n"
         "seconds since 1970 or \"YYYY-MM-DD hh:mm:ss\", logger time; the channels are the\n"
         "file's channel numbers, the first ones by default). --csv writes the same range and\n"
         "channels as CSV files under OUT_DIR, in the style last chosen in the export dialog.\n"
         "--demo-settings writes the demo\n"
         "workspace for simulated loggers on those loopback TCP ports and ends.\n";
}

void OpenCommandLineFiles(TForm1& window, const TCommandLine& line) {
  if (!line.archive.isEmpty()) window.OpenArchiveView(line.archive);
  if (!line.journal.isEmpty()) window.OpenFileConversion(false, line.journal);
  // Each unopenable file gets its own message, and only when the window has a ShowMessage handler
  // set; otherwise it is passed over without a word.
  for (const QString& file : line.others)
    if (window.ShowMessage)
      window.ShowMessage(QStringLiteral("Файл не открыт: ") + file +
                         QStringLiteral(" (открываются архивы .rad и журналы .rjd)"));
}
