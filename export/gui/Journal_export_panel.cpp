/*
 * The journal import dialog builds its control strip, status line and file chooser, then opens the
 * chosen journal file in a journal engine. On request it runs the engine's export thread.
 */
#include "export/gui/Journal_export_panel.h"

#include "logging/logger_unit.h"

namespace {
constexpr const char* kJournalExportPanelUnit = "Journal_export_panel";
}

TJournal_exp_panel::TJournal_exp_panel(QWidget* owner, const QString& path)
    : TBase_export_panel(owner) {
  FDlgType = DLG_JOURNAL;
  FPresetPath = path;
  FCaption = QStringLiteral("Импорт данных журнала");
  resize(500, 300);
  CreateControlPanel(250);
  CreateStatusLine();
  BuildForFile(
      QStringLiteral("Выбор файла журнала регистратора Ф5310:"),
      ExportFileFilter(QStringLiteral("Файл журнала событий Ф5310"), QStringLiteral(".rjd")));
  // After a failed build the run button is disabled and the journal layout is skipped.
  if (FError_Flag) {
    FControl_panel->DisableControl(false);
    return;
  }
  LayOutJournalExport();
}

TJournal_exp_panel::~TJournal_exp_panel() { ReleaseEngine(); }

bool TJournal_exp_panel::OpenDBAndGetInfo() {
  // The unit and engine names are passed only for the log.
  return OpenEngine(std::make_unique<TDB_Journal_exp>(FPathToData), kJournalExportPanelUnit, "FDB_JOUR");
}

void TJournal_exp_panel::CreateControlPanel(int top) {
  InstallControlPanel(std::make_unique<Tcmd_jour_exp_panel>(this), top);
}

void TJournal_exp_panel::TypeChanged(int index) {
  ChooseJournalType(index);
}

void TJournal_exp_panel::RunCmd() {
  // No second run while one is in progress, after an error, or before an engine is open.
  if (FExport_state || FError_Flag || !FEngine) return;
  TBase_export_panel::RunCmd();
  FEngine->Start_exp_thread();
}
