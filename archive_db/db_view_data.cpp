/*
 * Serves an archive viewer for one archive file. Open_db checks that the file is an archive and
 * loads its time range and channel list. Two TLineEngine instances then do the building: one
 * builds a screen cache around a start time, the other builds print data over a user range, part
 * by part. The caller sets the channels with SetTaskChannels and the start with SetgStart_time
 * before calling UpdateViewCash. RequestNewCash starts the print data anew, and UpdatePrintCash
 * adds further parts until PrintFinished; after each build the engine's channel group is refreshed
 * and the matching revision descriptions are read.
 */
#include "archive_db/db_view_data.h"

#include <algorithm>
#include <cstring>

#include "archive_db/db_function.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::string_view kDbViewDataUnit = "db_view_data";
}

TDB_View::TDB_View(const std::string& path) {
  Create(path);
  PrepareForReading();
  FBD_Type = T_ARCHIVE_DB;
  FTimeFormat = tf_SHORT;
  // Seconds -1 marks the start as the end of the file until SetgStart_time changes it.
  FStart_t = {-1, -1};
}

TDB_View::~TDB_View() {
  FinalizeWorkData();
  EndReading();
  Close_db();
}

bool TDB_View::PrepareForReading() { return PrepareFileForReading(FSerial_num, "db_export_base"); }

bool TDB_View::EndReading() {
  RestoreFileStatus();
  return true;
}

bool TDB_View::Open_db() {
  if (!TDB_base::Open_db()) {
    SetErrCode(DB_ERR_CODE::kTables);
    return false;
  }
  TDBType type = T_NONE_DB;
  if (!RecognizeDBType(type)) return false;
  // Only archive files can be viewed; any other kind closes the file with kOtherKind.
  if (type != T_ARCHIVE_DB) {
    SetErrCode(DB_ERR_CODE::kOtherKind);
    Close_db();
    return false;
  }
  if (!Get_Time_Interval()) {
    LogError(kDbViewDataUnit, "Open_db", "failed to get time interval");
    SetErrCode(DB_ERR_CODE::kTimeRange);
    Close_db();
    return false;
  }
  if (!GetChannelsOfDB()) {
    LogError(kDbViewDataUnit, "Open_db", "failed to get channels of db");
    Close_db();
    return false;
  }
  return FDB_open;
}

bool TDB_View::Get_Time_Interval() {
  if (!FDB_open) {
    LogError(kDbViewDataUnit, "Get_Time_Interval", "DB is closed - exit function");
    return false;
  }
  TArchBounds b;
  if (!GetArchiveBounds(db, b) || !b.samples) {
    LogError(kDbViewDataUnit, "Get_Time_Interval",
             "Failed to get archive MIN date for export" + (b.error.empty() ? "" : ": " + b.error));
    return false;
  }
  FFirst_ms = b.first_ms;
  FLast_ms = b.last_ms;
  // The user print range is reset to the whole file on each open.
  FTime_Interval = ArchiveFileRange(b);
  FUserInterval = FTime_Interval;
  LogInfo(kDbViewDataUnit, "Get_Time_Interval", "Set time interval");
  return true;
}

bool TDB_View::GetChannelsOfDB() {
  TArchChannelList list;
  if (!ReadChannelList(db, list) || list.channels.channels_count == 0) {
    LogError(kDbViewDataUnit, "GetChannelsOfDB", "Failed to get channels count: " + list.error);
    return false;
  }
  FChannels = list.channels;
  FChannelsStr = ChannelNamesText(list.names);
  return true;
}

void TDB_View::SetgStart_time(const Tarch_time& t) {
  // Other starts are clamped to the file range, with milliseconds reset to 0 when clamped. With a
  // range of 100..200 seconds, 50 becomes {100, 0} and 250 becomes {200, 0}.
  if (t.sec_t == -1) {
    FStart_t = t;  // the end of the file, resolved when the cache is built
  } else if (t.sec_t < FTime_Interval.time_from) {
    FStart_t = {FTime_Interval.time_from, 0};
  } else if (t.sec_t > FTime_Interval.time_to) {
    FStart_t = {FTime_Interval.time_to, 0};
  } else {
    FStart_t = t;
  }
}

bool TDB_View::SetTaskChannels(const int32_t* channels, int count) {
  // A count out of range leaves the task unchanged; entries past count keep their previous values.
  if (count < 1 || count > kMaxViewChannels) return false;
  FExecute_task.channels_count = count;
  for (int i = 0; i < count; ++i) FExecute_task.ch_index[i] = channels[i];
  return true;
}

bool TDB_View::ReadRevisions(const Tchannels_rev_id& group, TRevision_data& out) {
  out = {};
  out.channels_count = group.channels_count;
  bool ok = true;
  for (int i = 0; i < group.channels_count; ++i) {
    TArch_chan_sett& sett = out.rev_ch_sett[i];
    if (get_chan_rev(db, group.ch_id[i], group.ch_rev_id[i], sett)) continue;
    // A described channel without a segment in the cache shows its newest description.
    int64_t newest = 0;
    // ok is placed last so that the fallback still runs for every channel after an earlier
    // failure, while any single failure keeps the result false. Only revision 0 falls back:
    // channel 3 with revision 0 and no matching description reads MAX(Rev_id) for channel 3 and
    // uses that revision.
    ok = group.ch_rev_id[i] == 0 &&
         QueryInt64(db,
                    "SELECT MAX(Rev_id) FROM chan_rev WHERE Chan_id = " +
                        std::to_string(group.ch_id[i]) + ";",
                    newest) &&
         get_chan_rev(db, group.ch_id[i], static_cast<int32_t>(newest), sett) && ok;
  }
  if (!ok) LogError(kDbViewDataUnit, "UpdateViewCash", "failed to get revision data");
  return ok;
}

bool TDB_View::UpdateViewCash() {
  if (!FDB_open) {
    LogError(kDbViewDataUnit, "UpdateViewCash", "DB is closed - exit function");
    return false;
  }
  if (FExecute_task.channels_count <= 0) {
    LogError(kDbViewDataUnit, "UpdateViewCash", "channels count in task = 0");
    return false;
  }
  // Seconds -1: from the latest sample of any channel.
  int64_t t = FStart_t.sec_t == -1 ? std::min(FLast_ms, kLastLineMs) : ArchMs(FStart_t);
  FBorder_State = F_CURRENT;
  FReadError.clear();
  // FReadError was cleared just above, so it reports only this build's error.
  if (!FWork_data_build.BuildScreen(db, FExecute_task, t, FUnion_data)) {
    FReadError = FWork_data_build.Error();
    LogError(kDbViewDataUnit, "UpdateViewCash", "failed to build cash");
    return false;
  }
  // The group is refreshed from the engine before revisions are read, so the revisions match the
  // channels in the new cache.
  FWork_data_build.UpdateGroup(FCh_group);
  bool ok = ReadRevisions(FCh_group, FRevisionArr);
  // A main channel period below one second needs the long time format: 500 ms gives tf_LONG and
  // 1000 ms gives tf_SHORT. This is set even when reading the revisions failed.
  FTimeFormat = FUnion_data.main_chan_inf.period < 1000 ? tf_LONG : tf_SHORT;
  return ok;
}

bool TDB_View::SetCursorId(int32_t row) {
  if (FUnion_data.rec_count <= 0) return false;
  // With 10 rows, row 15 becomes 9 and row -3 becomes 0.
  FUnion_data.cursor_id = std::clamp(row, 0, FUnion_data.rec_count - 1);
  return true;
}

Tarch_time TDB_View::GetgCurTime() const {
  // A cursor outside the cache gives {-1, -1}.
  if (FUnion_data.cursor_id < 0 || FUnion_data.cursor_id >= FUnion_data.rec_count) return {-1, -1};
  return FUnion_data.ch_time[static_cast<std::size_t>(FUnion_data.cursor_id)];
}

bool TDB_View::InitWorkPrintData() {
  // Rejects a reversed range and a range lying wholly outside the file; a range that only partly
  // overlaps the file is accepted.
  if (FUserInterval.time_from > FUserInterval.time_to ||
      FUserInterval.time_to < FTime_Interval.time_from ||
      FUserInterval.time_from > FTime_Interval.time_to) {
    LogError(kDbViewDataUnit, "InitWorkPrintData", "wrong user interval");
    return false;
  }
  // The start is raised to the file's first second, and the end gets +999 ms so its whole last
  // second is included. A user range of 100..105 over a file starting at 102 gives 102000..105999
  // ms.
  int64_t from = int64_t{std::max(FUserInterval.time_from, FTime_Interval.time_from)} * 1000;
  int64_t to = int64_t{FUserInterval.time_to} * 1000 + 999;
  FPrintFinished = false;
  // FPrintDataOn records whether the print engine is ready; UpdatePrintCash reinitialises it while
  // this is false.
  FPrintDataOn = FWork_print_build.InitPrint(db, FExecute_task, from, to);
  if (!FPrintDataOn) FReadError = FWork_print_build.Error();
  return FPrintDataOn;
}

bool TDB_View::RequestNewCash() {
  FReadError.clear();
  // Releasing first makes printing restart from the start of the user range instead of continuing
  // after the last part.
  FWork_print_build.Release();
  FPrintDataOn = false;
  if (!InitWorkPrintData()) {
    LogError(kDbViewDataUnit, "RequestNewCash", "failed to init word data for print cash");
    return false;
  }
  if (!UpdatePrintCash()) {
    LogError(kDbViewDataUnit, "RequestNewCash", "failed to update print cash");
    return false;
  }
  return true;
}

bool TDB_View::UpdatePrintCash() {
  if (!FDB_open) {
    LogError(kDbViewDataUnit, "UpdatePrintCash", "DB is closed - exit function");
    return false;
  }
  if (!FPrintDataOn && !InitWorkPrintData()) {
    LogError(kDbViewDataUnit, "UpdatePrintCash", "failed to init word data for print cash");
    return false;
  }
  // Each successful call adds the next part to FUnion_print_data; FPrintFinished tells the caller
  // when the range is done.
  if (!FWork_print_build.BuildPrintPart(FUnion_print_data, FPrintFinished)) {
    FReadError = FWork_print_build.Error();
    LogError(kDbViewDataUnit, "BuildPrintDataForward",
             "wrong value for main channel: main channel = " +
                 std::to_string(FUnion_print_data.main_chan_inf.chan_id));
    // Releasing and clearing FPrintDataOn after a failure makes the next call start over through
    // InitWorkPrintData.
    FWork_print_build.Release();
    FPrintDataOn = false;
    return false;
  }
  FWork_print_build.UpdateGroup(FPrint_group);
  return ReadRevisions(FPrint_group, FRevisionPrintArr);
}

void TDB_View::FinalizeWorkData() {
  // Releases both engines, which were built on db; the destructor calls this before EndReading and
  // Close_db.
  FWork_data_build.Release();
  FWork_print_build.Release();
  FPrintDataOn = false;
}
