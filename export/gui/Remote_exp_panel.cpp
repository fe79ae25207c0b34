/*
 * The shared flow of the dialogs that download from a device. RunCmd picks a free temporary path,
 * fills the request and passes it on through Fsend_exp_params with FDownloading set.
 * SendCmdToConvert then switches to the ".tdb" file and either stores it as a scrambled archive
 * copy or opens it in the engine from MakeEngine and starts the conversion thread.
 * ShowDownloadError and CloseCmd end a download. FTmpPath and FKeepTmp decide what
 * Delete_temp_files removes.
 */
#include "export/gui/Remote_exp_panel.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "archive_db/db_crypt.h"
#include "devices/DownloadFiles.h"
#include "platform/BaseDir.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "logging/logger_unit.h"

namespace fs = std::filesystem;

namespace {

// Errors are swallowed: a path that cannot be checked counts as absent.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::u8path(path), ec);
}

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(fs::u8path(path), ec);
  // A missing file also gives true, since remove reports no error for it.
  return !ec;
}

std::string MonthDayHourMinute(int32_t seconds) {
  const platform::CivilTime t = platform::CivilFromUnix(seconds);
  char buf[32];
  // Month_day-hour_minute, for example "03_14-09_05".
  std::snprintf(buf, sizeof buf, "%02d_%02d-%02d_%02d", t.month, t.day, t.hour, t.minute);
  return buf;
}

}  // namespace

std::string SafeSerial(std::string_view serial) { return SafeNamePart(serial); }

std::string FreeFileName(const std::string& stem, const std::string& ext) {
  return platform::UniqueFileName(stem + ext);
}

std::string StoredArchiveStem(const std::string& safe_serial, int32_t from, int32_t to) {
  // Example: serial S gives "copy_a_S_03_14-09_05_03_15-10_00".
  return "copy_a_" + safe_serial + "_" + MonthDayHourMinute(from) + "_" + MonthDayHourMinute(to);
}

std::string JournalCsvStem(const std::string& safe_serial, int32_t from, int32_t to) {
  return "Dev" + safe_serial + "_J_" + MonthDayHourMinute(from) + "-" + MonthDayHourMinute(to);
}

TRemoteExpPanel::TRemoteExpPanel(QWidget* owner) : TBase_export_panel(owner) {}

// The derived panels delete the files in their own destructors: the log names their unit, which
// is no longer there once this one runs.
TRemoteExpPanel::~TRemoteExpPanel() = default;

void TRemoteExpPanel::BuildRemote(int height, const QString& caption) {
  FCaption = caption;
  resize(width(), height);
  // The 500 px archive dialog puts the strip at 430; any other height puts it at 250.
  CreateControlPanel(height == 500 ? 430 : 250);
  CreateStatusLine();
  BuildControls(TTime_Interval{0, 0});
  // The time panel and the run button wait until a range is shown.
  SetVisibleForTimePanel(false);
  FControl_panel->DisableControl(false);
}

void TRemoteExpPanel::ShowTimeIntervalpanel(const TTime_Interval& range) {
  if (!FTime_panel) return;
  set_gTimeInterval(range);
  FTime_panel->set_gUnixInterval(range);
  SetVisibleForTimePanel(true);
  // Enabling is skipped while an export runs.
  if (!FExport_state && FControl_panel) FControl_panel->DisableControl(true);
  update();
}

void TRemoteExpPanel::RunCmd() {
  if (FExport_state || !FTime_panel || !FTime_panel->isVisibleTo(this)) return;
  SetStatus(QString(), false);
  if (!FillParams()) return;
  // The temporary file: the first free number for this serial.
  const std::string folder = platform::BasePath(platform::kTempFilesFolder);
  if (!MakeFolder(folder)) {
    LogInfo(Unit(), "DoExecuteExp", "FAILED to create temp folder: " + folder);
    SetStatus(QStringLiteral("Не удалось создать папку временных файлов: ") +
                  QString::fromStdString(folder),
              true);
    return;
  }
  const std::string stem = folder + "/temp_db_" + SafeSerial(FSerialNumber) + "_";
  std::string path;
  // Takes the first n for which neither the raw name nor its ".tdb" form exists: with
  // temp_db_S_1.tdb present, the path becomes temp_db_S_2.
  for (int n = 1;; ++n) {
    path = stem + std::to_string(n);
    if (!Exists(path) && !Exists(path + ".tdb")) break;
  }
  // The record holds the path in the system code page, 255 bytes at most: a path it cannot
  // carry whole would send the download elsewhere.
  const std::string cp = platform::Utf8ToCp1251(path);
  // The round trip fails for characters the code page lacks.
  if (cp.size() > 255 || platform::Cp1251ToUtf8(cp) != path) {
    LogError(Unit(), "DoExecuteExp", "temp file path does not fit the request: " + path);
    SetStatus(
        QStringLiteral("Путь к временному файлу слишком длинный: ") + QString::fromStdString(path),
        true);
    return;
  }
  FTmpPath = path;
  // The new file is deleted again unless a later failure keeps it.
  FKeepTmp = false;
  Fexp_params.path.assign(cp);
  const TUser_Time_Interval user = UserTimeInterval();
  Fexp_params.time_from = user.time_interval.time_from;
  Fexp_params.time_to = user.time_interval.time_to;
  Fexp_params.fromChanged = user.change_from;
  Fexp_params.toChanged = user.change_to;
  Fexp_params.date_format = FTimeFormatCsv;
  TBase_export_panel::RunCmd();
  set_gProgressCap(QString());
  // Set after the base RunCmd, so SendCmdToConvert and ShowDownloadError can tell a download from
  // a conversion.
  FDownloading = true;
  if (Fsend_exp_params) Fsend_exp_params(this, &Fexp_params);
}

void TRemoteExpPanel::ShowDownloadError(const QString& reason) {
  // A conversion under way is no longer the link's business.
  if (FExport_state && !FDownloading) return;
  LogError(Unit(), "ShowDownloadError", "download failed: " + reason.toStdString());
  // During a download the temporary files are deleted and the progress display is closed.
  if (FDownloading) {
    FDownloading = false;
    Delete_temp_files();
    FExport_state = false;
    ProgressMode(false);
  }
  // Also before any run: a refused range request leaves the dialog waiting otherwise.
  SetStatus(QStringLiteral("Ошибка загрузки: ") + reason, true);
}

void TRemoteExpPanel::SendCmdToConvert() {
  // Only a download under way is taken further; after a close or an error the report is ignored.
  if (!FDownloading) return;
  FDownloading = false;
  const char* routine = "StartConvertTmpFile";
  // The raw download is removed; the database to use is the ".tdb" file beside it.
  if (RemoveFile(FTmpPath)) LogInfo(Unit(), "UpdateTmpFile", "Delete compress temp file");
  FTmpPath += ".tdb";
  LogInfo(Unit(), "UpdateTmpFile", "Update path to temp db: " + FTmpPath);
  LogInfo(Unit(), routine, "SERIAL = " + FSerialNumber);
  if (!Exists(FTmpPath)) {
    EndWithStatus(QStringLiteral("Файл базы данных не получен"), true);
    return;
  }
  if (StoreInsteadOfConvert()) {
    StoreArchDBFile();
  } else {
    NameDatabaseForConversion();
    OpenDBAndConvert();
  }
}

void TRemoteExpPanel::StoreArchDBFile() {
  const char* routine = "StoreArchDBFile";
  const std::string root = platform::BasePath(platform::kExportDbFolder);
  const std::string serial = SafeSerial(FSerialNumber);
  const std::string folder = root + "/" + serial;
  std::string target;
  std::string error;
  if (!MakeFolder(root)) {
    LogError(Unit(), routine, "Failed to create or find dir: [" + root + "]");
  } else if (!MakeFolder(folder)) {
    LogError(Unit(), routine, "Failed to create or find dir for dev: [" + folder + "]");
  } else {
    target = FreeFileName(
        folder + "/" + StoredArchiveStem(serial, Fexp_params.time_from, Fexp_params.time_to),
        ".rad");
    // The user's copy is kept in the scrambled form every stored archive has.
    if (db_crypt::StoreScrambledCopy(FTmpPath, target, db_crypt::CurrentScrambleKey(), &error)) {
      // On success the temporary database is removed and ExportFinished cleans up the rest.
      RemoveFile(FTmpPath);
      LogInfo(Unit(), routine, "Stored: [" + target + "]");
      EndWithStatus(QStringLiteral("Архив сохранён: ") + QString::fromStdString(target), false);
      ExportFinished(true);
      return;
    }
    LogError(Unit(), routine, "Failed to move file: [" + target + "] " + error);
  }
  // On any failure the temporary database is kept and its path shown, so the downloaded data stays
  // on disk.
  FKeepTmp = true;
  EndWithStatus(QStringLiteral("Не удалось сохранить архив, файл оставлен: ") +
                    QString::fromStdString(FTmpPath),
                true);
}

void TRemoteExpPanel::OpenDBAndConvert() {
  const char* routine = "OpenDBAndConvert";
  std::unique_ptr<TDB_export> engine = MakeEngine(FTmpPath);
  // The engine stays local until it is opened and configured. If a step fails, it is destroyed at
  // return and FEngine keeps its old value.
  BindEngine(*engine);
  if (engine->errCode() != 0) {
    LogError(
        Unit(), routine,
        std::string("Failed to create ") + EngineName() + ": " + std::to_string(engine->errCode()));
    FError_Flag = true;
    EndWithStatus(QStringLiteral("Не удалось открыть полученный файл"), true);
    return;
  }
  engine->set_serial_num(SafeSerial(FSerialNumber));
  if (!engine->Open_db()) {
    LogError(Unit(), routine, "Failed to open temp db: " + FTmpPath);
    FError_Flag = true;
    EndWithStatus(QStringLiteral("Не удалось открыть полученный файл"), true);
    return;
  }
  LogInfo(Unit(), routine, "Open db: " + FTmpPath);
  engine->SetExportType(FExportType);
  engine->SetCsvTimeFormat(FTimeFormatCsv);
  engine->SetCsvStyle(FCsvStyle);
  // Runs after Open_db, so the engine's file is already open.
  ConfigureEngine(*engine);
  FEngine = std::move(engine);
  set_gProgressCap(QStringLiteral("Конвертация данных"));
  FEngine->Start_exp_thread();
}

void TRemoteExpPanel::EndWithStatus(const QString& text, bool error) {
  // Used by each failure after the download and by a stored archive: state reset, progress off,
  // status shown, exit offered.
  FExport_state = false;
  ProgressMode(false);
  SetStatus(text, error);
  OfferExit();
}

void TRemoteExpPanel::ExportFinished(bool) {
  // Called on the user-interface thread after the worker's end: the engine can go, and the
  // database with it.
  ReleaseEngine();
  Delete_temp_files();
}

void TRemoteExpPanel::CloseCmd() {
  // Cleared first, so a download result arriving after the close is ignored by SendCmdToConvert.
  FDownloading = false;
  TBase_export_panel::CloseCmd();
}

void TRemoteExpPanel::Delete_temp_files() {
  if (FTmpPath.empty() || FKeepTmp) return;
  std::string tdb = FTmpPath;
  std::string raw = FTmpPath;
  // Works from either form: "…/temp_db_S_2.tdb" and "…/temp_db_S_2" both yield the same pair of
  // names.
  if (HasExtension(QString::fromStdString(raw), QStringLiteral(".tdb")))
    raw.resize(raw.size() - 4);
  else
    tdb += ".tdb";
  bool ok = true;
  bool any = false;
  for (const std::string& p : {raw, tdb}) {
    if (!Exists(p)) continue;
    any = true;
    // RemoveFile runs before the &&, so each file is tried even after a failure.
    ok = RemoveFile(p) && ok;
  }
  // Logs only when at least one of the files was there.
  if (any)
    LogInfo(Unit(), "Delete_temp_files",
            (ok ? "Temp files were deleted: " : "failed to delete temp files: ") + FTmpPath);
}
