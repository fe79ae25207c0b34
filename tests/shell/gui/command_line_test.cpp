// The program's command line: what it accepts and refuses, and the files it names opened in the
// shown window (a journal in its conversion dialog with no file dialog asked).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempHome.h"
#include "archive_db/fixture/archive_fixture.h"
#include "export/gui/Base_export_panel.h"
#include "export/gui/Journal_export_panel.h"
#include "shell/CommandLine.h"
#include "shell/Unit1.h"
#include "tests/logging/LogInUse.h"
#include "viewer/BaseArchPanel.h"

// Table-driven check: each case's arguments go through ParseCommandLine, and the parsed help flag,
// archive, journal and demo ports are compared along with whether an error text was set.
TEST(CommandLine, WhatIsTakenAndWhatIsRefused) {
  struct Case {
    QStringList args;
    bool help;
    const char* archive;
    const char* journal;
    const char* demo;
    bool error;
  };
  // "J.RJD" lands in journal despite the upper-case name; "-h" keeps a file named beside it; a
  // trailing unknown option keeps the archive but sets an error; "notes.txt" is neither an error
  // nor an archive.
  const Case cases[] = {
      {{}, false, "", "", "", false},
      {{"a.rad"}, false, "a.rad", "", "", false},
      {{"J.RJD"}, false, "", "J.RJD", "", false},
      {{"--help"}, true, "", "", "", false},
      {{"-h", "a.rad"}, true, "a.rad", "", "", false},
      {{"--demo-settings", "7001,7002"}, false, "", "", "7001,7002", false},
      {{"--demo-settings"}, false, "", "", "", true},
      {{"--bogus"}, false, "", "", "", true},
      {{"a.rad", "-x"}, false, "a.rad", "", "", true},
      {{"notes.txt"}, false, "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const TCommandLine l = ParseCommandLine(c.args);
    EXPECT_EQ(l.help, c.help);
    EXPECT_EQ(l.archive, QString::fromUtf8(c.archive));
    EXPECT_EQ(l.journal, QString::fromUtf8(c.journal));
    EXPECT_EQ(l.demo_ports, QString::fromUtf8(c.demo));
    // Errors are carried as text, so only its emptiness is compared.
    EXPECT_EQ(!l.error.isEmpty(), c.error) << l.error.toStdString();
  }
  // A file of another kind goes to others, and the .rad beside it does not.
  EXPECT_EQ(ParseCommandLine({"notes.txt", "a.rad"}).others, QStringList{"notes.txt"});
}

TEST(CommandLine, AJournalNamedOnItOpensItsConversionWithThatFile) {
  testing_support::FreshLog();
  testing_support::TempHome home;
  const std::string path = home.file("events.rjd");
  ASSERT_TRUE(fixture::GenerateJournal(path, 20, 1'772'352'000, {}));
  int asked = 0;
  // The global chooser is swapped for one that counts calls and returns an empty path, so any file
  // dialog shows up in asked; the saved one is put back after the form's scope.
  TBase_export_panel::TFileChooser saved = TBase_export_panel::FileChooser();
  TBase_export_panel::FileChooser() = [&asked](QWidget*, const QString&, const QString&,
                                               const QString&) {
    ++asked;
    return QString();
  };
  {
    TForm1 form;
    std::vector<QString> said;
    form.ShowMessage = [&said](const QString& m) { said.push_back(m); };
    form.show();
    OpenCommandLineFiles(form, ParseCommandLine({QString::fromStdString(path), "notes.txt"}));
    // The file of another kind is named to the user; the journal still opens.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].contains("notes.txt")) << said[0].toStdString();
    auto* panel = dynamic_cast<TJournal_exp_panel*>(form.FileConversionPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Zero means the journal path reached the panel directly.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(panel->PathToData(), path);
    EXPECT_FALSE(panel->onError_flag());
    EXPECT_NE(panel->TimePanel(), nullptr);
    EXPECT_EQ(form.ArchViewer(), nullptr);
  }
  TBase_export_panel::FileChooser() = saved;
  testing_support::FreshLog();
}
