/*
 * Archive engine built on TDB_export. Create marks the expected kind as archive.
 * Get_Time_Interval, reached through Open_db, reads the file's bounds and channel list.
 * Set_exp_settings copies the user's range, channels and serial into the writer parameters and,
 * for group export, forms and prepares the period groups. Exec_Export then runs one slice of the
 * chosen writer on each ExportStep of the worker, and ReleaseWork closes any writer records still
 * open after the worker loop.
 */
#include "export/db_archive_exp.h"

#include <algorithm>

#include "export/arch_db_function.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kDbArchiveExpUnit = "db_archive_exp";

}  // namespace

TDB_Archive_exp::TDB_Archive_exp(const std::string& path) { Create(path); }

void TDB_Archive_exp::Create(const std::string& path) {
  // The base Create resets the flags, serial and work record. The kind is set afterwards so that
  // CheckDBType in Open_db compares the file against archive.
  TDB_export::Create(path);
  SetClassDBType(T_ARCHIVE_DB);
}

bool TDB_Archive_exp::Get_Time_Interval() {
  constexpr std::string_view kRoutine = "Get_Time_Interval";
  if (!FDB_open || !db) {
    LogError(kDbArchiveExpUnit, kRoutine, "DB is closed - exit function");
    return false;
  }
  TArchBounds bounds;
  if (!GetArchiveBounds(db, bounds)) {
    LogError(kDbArchiveExpUnit, kRoutine,
             "Failed to get archive MIN date for export" +
                 (bounds.error.empty() ? "" : ": " + bounds.error));
    return false;
  }
  // The user range is reset to the whole file with both change flags false, so a range chosen
  // before this call is discarded.
  const TTime_Interval range = ArchiveFileRange(bounds);
  FTime_Interval = range;
  FUser_Interval = TUser_Time_Interval{range, false, false};
  LogInfo(kDbArchiveExpUnit, kRoutine, "Set time interval to export archive data");

  TArchChannelList list;
  if (!ReadChannelList(db, list)) {
    LogError(kDbArchiveExpUnit, kRoutine, "Failed to get channels for export: " + list.error);
    return false;
  }
  // Names and channels come from the same list so they keep one order. SetChannels also overwrites
  // the user's channel choice with all channels.
  FChNameList = list.names;
  FChNames = ChannelNamesText(list.names);
  const Texp_channels channels = list.channels;
  SetChannels(channels);
  LogInfo(kDbArchiveExpUnit, kRoutine, "Set channels settings to export archive data");
  return true;
}

void TDB_Archive_exp::SetCsvTimeFormat(TCsvDateFormat format) {
  Fexp_params.date_format = NormaliseDateFormat(format);
}

bool TDB_Archive_exp::Set_exp_settings() {
  constexpr std::string_view kRoutine = "Set_exp_settings";
  // Takes the range left by Set_User_Interval, or the whole file from Get_Time_Interval, so it
  // must run after the file was opened.
  Fexp_params.time_from = FUser_Interval.time_interval.time_from;
  Fexp_params.time_to = FUser_Interval.time_interval.time_to;
  Fexp_params.fromChanged = FUser_Interval.change_from;
  Fexp_params.toChanged = FUser_Interval.change_to;
  // The serial becomes part of folder and file names: only letters, digits and "-" reach them.
  // The serial field holds its first 8 characters; the name rule applies to those.
  Fexp_params.serial.assign(SanitiseSerial(std::string_view(FSerial_num).substr(0, 8), 8));
  Fexp_params.exp_ch = FUser_Channels;
  LogInfo(kDbArchiveExpUnit, kRoutine, "channels params: " + ChannelListText(Fexp_params.exp_ch));
  // Per-channel export needs nothing more; only group export builds its groups here.
  if (FExportType != ET_CSV_GROUP) return true;

  // The group record is set to ask for its first group, starting at group id 0.
  FWorkExpGroup.common_state = G_NEED_GROUP;
  FWorkExpGroup.cur_group_id = 0;
  if (!form_exp_group_to_csv(db, db_table::kArchive, Fexp_params, FTaskGroup, FSearchIndex)) {
    LogError(kDbArchiveExpUnit, kRoutine, "Failed to form export groups");
    FWorkExpGroup.out.error =
        std::string("cannot form the period groups of the archive: ") + sqlite3_errmsg(db);
    // With ET_OFF, Exec_Export takes its default branch, so the worker stops on its first step
    // without writing.
    FExportType = ET_OFF;
    return false;
  }
  LogInfo(kDbArchiveExpUnit, kRoutine, "form export group DONE");
  if (!prepare_export_groups(Fexp_params, FTaskGroup, FExpParamsOne)) {
    LogError(kDbArchiveExpUnit, kRoutine, "Failed to prepare export groups");
    FWorkExpGroup.out.error = "the archive holds no samples in the range";
    FExportType = ET_OFF;
    return false;
  }
  LogInfo(kDbArchiveExpUnit, kRoutine, "prepare export group DONE");
  LogInfo(kDbArchiveExpUnit, kRoutine, "group settings: " + GroupListText(FTaskGroup));
  return true;
}

void TDB_Archive_exp::Exec_Export() {
  switch (FExportType) {
    case ET_CSV_CHANNEL:
      // A writer failure records kErrArchiveWriter and stops. A writer whose state reached E_OFF
      // has finished every file.
      if (!export_data_to_csv(db, Fexp_params, FWork_csv)) {
        SetErrCode(kErrArchiveWriter);
        FNeedStopExport.store(true);
      } else if (FWork_csv.state == E_OFF) {
        FNeedStopExport.store(true);
      }
      return;
    case ET_CSV_GROUP: {
      const bool ok =
          main_export_group_to_csv(db, db_table::kArchive, Fexp_params, FWork_csv_one,
                                   FExpParamsOne, FWorkExpGroup, FTaskGroup, FSearchIndex);
      // Group progress is copied into FWork_csv because the worker reports progress from
      // FWork_csv.progress.
      FWork_csv.progress = FWorkExpGroup.progress;
      if (!ok) {
        SetErrCode(kErrArchiveWriter);
        FNeedStopExport.store(true);
      } else if (FWorkExpGroup.common_state == G_OFF) {
        LogInfo(kDbArchiveExpUnit, "Exec_Export", "Stop group export");
        // Marking FWork_csv E_OFF also makes the base ReleaseWork skip it, since group export
        // writes through FWork_csv_one.
        FWork_csv.state = E_OFF;
        FNeedStopExport.store(true);
      }
      return;
    }
    default:
      FNeedStopExport.store(true);
      return;
  }
}

// Stores the writer's raw progress value as it is, with no percentage conversion, then raises
// onShowProgress through the base.
void TDB_Archive_exp::UpdateProgress(TExportThread* sender, int value) {
  FExp_progress.store(value);
  TDB_export::UpdateProgress(sender, value);
}

void TDB_Archive_exp::ReleaseWork() {
  TDB_export::ReleaseWork();
  // Runs on the worker after its loop: the base record first, then the group and single-file
  // records if left mid-way. E_START means the single-file record never started, so it is not
  // finalised. Abandon is called on its file in every case.
  if (FWorkExpGroup.state != E_OFF) finalize_export_of_group(FWorkExpGroup);
  if (FWork_csv_one.state != E_OFF && FWork_csv_one.state != E_START)
    finalize_exp_csv_struct(FWork_csv_one);
  FWork_csv_one.file_csv.Abandon();
}
