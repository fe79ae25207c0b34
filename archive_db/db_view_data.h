#pragma once
// TDB_View: the archive viewer's access to one archive file: its range and channels, the
// screen cache around a chosen time and the print data over a chosen range.
#include <string>

#include "archive_db/arch_db_query_exec.h"
#include "archive_db/db_base.h"

enum TStrTimeFormat { tf_SHORT = 0, tf_LONG = 1 };
enum TBorderArchState { F_BEGIN = 0, F_PREVIOUS = 1, F_CURRENT = 2 };

class TDB_View : public TDB_base {
 public:
  explicit TDB_View(const std::string& path);
  ~TDB_View() override;

  bool PrepareForReading() override;
  bool EndReading() override;
  bool Open_db() override;

  // Start time of the screen cache, clamped to the file range; seconds -1 means "the end".
  void SetgStart_time(const Tarch_time& t);
  const Tarch_time& gStart_time() const { return FStart_t; }
  // Channels of the caches: up to eight channel numbers.
  bool SetTaskChannels(const int32_t* channels, int count);
  Texec_task& ExecuteTask() { return FExecute_task; }

  bool UpdateViewCash();
  Tarch_time GetgCurTime() const;

  // Print range (seconds, inclusive) and its parts.
  void SetUserInterval(const TTime_Interval& interval) { FUserInterval = interval; }
  const TTime_Interval& UserInterval() const { return FUserInterval; }
  // Moves the screen cache's cursor to `row`, kept within the cache; false without rows.
  bool SetCursorId(int32_t row);
  bool RequestNewCash();
  bool UpdatePrintCash();
  bool PrintFinished() const { return FPrintFinished; }
  void FinalizeWorkData();

  const std::string& SerialNum() const { return FSerial_num; }
  const TTime_Interval& Time_Interval() const { return FTime_Interval; }
  int64_t LastSampleMs() const { return FLast_ms; }
  const Texp_channels& Channels() const { return FChannels; }
  const std::string& ChannelsStr() const { return FChannelsStr; }
  TStrTimeFormat TimeFormat() const { return FTimeFormat; }
  TBorderArchState BorderState() const { return FBorder_State; }
  const Tarch_union_cash& ViewCash() const { return FUnion_data; }
  const Tarch_union_cash& PrintCash() const { return FUnion_print_data; }
  const Tchannels_rev_id& ChGroup() const { return FCh_group; }
  const Tchannels_rev_id& PrintGroup() const { return FPrint_group; }
  const TRevision_data& RevisionArr() const { return FRevisionArr; }
  const TRevision_data& RevisionPrintArr() const { return FRevisionPrintArr; }
  bool PrintDataOn() const { return FPrintDataOn; }
  // After UpdateViewCash, RequestNewCash or UpdatePrintCash failed: SQLite's message when the
  // archive could not be read (a damaged file), empty when there was just no data.
  const std::string& ReadError() const { return FReadError; }

 private:
  bool Get_Time_Interval();
  bool GetChannelsOfDB();
  bool InitWorkPrintData();
  bool ReadRevisions(const Tchannels_rev_id& group, TRevision_data& out);

  std::string FSerial_num;
  TTime_Interval FTime_Interval{0, 0};
  int64_t FFirst_ms = 0, FLast_ms = 0;
  Texp_channels FChannels{};
  std::string FChannelsStr;
  TDBType FBD_Type = T_ARCHIVE_DB;
  Tarch_time FStart_t{-1, -1};
  TBorderArchState FBorder_State = F_BEGIN;
  Tchannels_rev_id FCh_group, FPrint_group;
  TStrTimeFormat FTimeFormat = tf_SHORT;
  TLineEngine FWork_data_build;
  TLineEngine FWork_print_build;
  bool FPrintDataOn = false;
  bool FPrintFinished = false;
  Texec_task FExecute_task;
  TRevision_data FRevisionArr{}, FRevisionPrintArr{};
  Tarch_union_cash FUnion_data, FUnion_print_data;
  TTime_Interval FUserInterval{0, 0};
  std::string FReadError;
};
