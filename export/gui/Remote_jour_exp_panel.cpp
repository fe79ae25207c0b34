/*
 * The remote journal dialog's own steps: it lays out the journal controls, puts the serial into
 * the parameter record, makes a journal export engine for the downloaded database, and before the
 * conversion renames that database after the first free CSV name. The engine's progress fills the
 * upper half of the bar.
 */
#include "export/gui/Remote_jour_exp_panel.h"

#include <filesystem>

#include "platform/BaseDir.h"
#include "platform/Cp1251.h"
#include "logging/logger_unit.h"

TRemoteJourExpPanel::TRemoteJourExpPanel(QWidget* owner) : TRemoteExpPanel(owner) {
  FDlgType = DLG_JOURNAL;
  FTypeSource = QStringLiteral("*.CSV;");
  BuildRemote(300, QStringLiteral("Импорт данных журнала"));
  LayOutJournalExport();
}

TRemoteJourExpPanel::~TRemoteJourExpPanel() {
  ReleaseEngine();
  Delete_temp_files();
}

void TRemoteJourExpPanel::CreateControlPanel(int top) {
  InstallControlPanel(std::make_unique<Tcmd_jour_exp_panel>(this), top);
}

void TRemoteJourExpPanel::TypeChanged(int index) {
  ChooseJournalType(index);
}

bool TRemoteJourExpPanel::FillParams() {
  // Only the first 8 characters of the serial go into the record: "AB123456789" becomes
  // "AB123456".
  Fexp_params.serial.assign_utf8(FSerialNumber.substr(0, 8));
  return true;
}

std::unique_ptr<TDB_export> TRemoteJourExpPanel::MakeEngine(const std::string& path) const {
  return std::make_unique<TDB_Journal_exp>(path);
}

void TRemoteJourExpPanel::OnEngineProgress(int value) {
  // The engine's 0..100 becomes 50..100: 40 shows as 70.
  TBase_export_panel::OnEngineProgress(value / 2 + 50);
}

void TRemoteJourExpPanel::NameDatabaseForConversion() {
  namespace fs = std::filesystem;
  // The CSV name is the first free one in the export CSV folder; if the stem's ".csv" exists,
  // stem_2.csv is tried, and so on.
  const std::string csv = FreeFileName(
      platform::BasePath(platform::kExportCsvFolder) + "/" +
          JournalCsvStem(SafeSerial(FSerialNumber), Fexp_params.time_from, Fexp_params.time_to),
      ".csv");
  // The CSV file's name without folder and ".csv", beside the temporary file.
  const std::string stem = csv.substr(csv.rfind('/') + 1, csv.size() - csv.rfind('/') - 5);
  // The stem is cut out of the CSV path as the part after its last "/" without the 4 characters of
  // ".csv", then put beside the temporary file: "/t/x.tdb" becomes "/t/" + stem + ".tdb".
  const std::string to = FTmpPath.substr(0, FTmpPath.rfind('/') + 1) + stem + ".tdb";
  std::error_code ec;
  if (fs::exists(fs::u8path(to), ec)) return;  // keeps the temporary name, replaces nothing
  fs::rename(fs::u8path(FTmpPath), fs::u8path(to), ec);
  // On a failed rename FTmpPath keeps the old name, so the later steps still find the file.
  if (ec) {
    LogWarning(Unit(), "NameDatabaseForConversion",
               "cannot rename " + FTmpPath + ": " + ec.message());
    return;
  }
  FTmpPath = to;
}
