#pragma once
// The program's command line: the files it opens (an archive in the viewer, a journal in its
// conversion dialog, as the file manager passes them) and the few options it knows.
#include <QString>
#include <QStringList>

class TForm1;

struct TCommandLine {
  bool help = false;
  QString error;       // an unknown option or a missing value: the program says it and ends
  QString demo_ports;  // "--demo-settings PORT,PORT"
  QString archive;     // a ".rad" file
  QString journal;     // a ".rjd" file
  QStringList others;  // files of another kind: the window says it cannot open them
};

// `args` without the program's name (Qt's own options already taken out).
TCommandLine ParseCommandLine(const QStringList& args);
// The text "--help" prints.
const char* ProgramUsage();
// Opens the files the command line names in the shown window.
void OpenCommandLineFiles(TForm1& window, const TCommandLine& line);
