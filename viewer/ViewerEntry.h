#pragma once
// Entry points of the viewer for the program's start: an archive named on the command line
// opens in the viewer; "--pdf OUT.pdf FILE.rad [--from T] [--to T] [--channels 1,2,5]" writes
// the printout without a window.
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class TBaseArchPanel;

namespace viewer {

// True when the arguments ask for the PDF printout (call before the application object is
// made: the printout needs no screen).
bool IsPdfCommand(int argc, char** argv);
// Writes the printout; 0 on success, 2 for bad arguments, 3 for a file that cannot be opened,
// 4 when nothing could be printed. Messages go to standard error.
int RunPdfCommand(const std::vector<std::string>& args);
// True when the arguments ask for "--csv OUT_DIR FILE.rad [--from T] [--to T] [--channels ...]":
// the range and channels as CSV files (one per channel, the style last chosen in the export
// dialog), without a window; exit codes as for --pdf (4: nothing to write).
bool IsCsvCommand(int argc, char** argv);
int RunCsvCommand(const std::vector<std::string>& args);
// Opens `path` in the viewer with its first channels shown; false when it cannot be opened
// (the viewer has said why).
bool ShowArchiveFile(TBaseArchPanel& v, const QString& path);

}  // namespace viewer
