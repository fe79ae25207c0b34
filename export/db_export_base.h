#pragma once
// The export engine shared by archive and journal exports: it is bound to one database file,
// checks its kind, holds the user's range, channels and export kind, and runs the CSV writers
// on a worker thread in time slices with progress and stop. Notifications are raised on the
// worker; receivers hand them to the user-interface thread (platform/UiQueue.h).
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive_db/db_base.h"
#include "export/export_types.h"

class TDB_export;

// The worker of one export. It holds a plain reference to its engine and ends by itself once
// the engine's work is done or stopped; the engine joins it before it is destroyed.
class TExportThread {
 public:
  using TNotify = std::function<void(TExportThread* sender)>;
  using TProgressEv = std::function<void(TExportThread* sender, int aValue)>;

  explicit TExportThread(TDB_export* engine) : FDB_Class(engine) {}
  ~TExportThread();
  TExportThread(const TExportThread&) = delete;
  TExportThread& operator=(const TExportThread&) = delete;

  void Start();
  void CancelExport();
  // Waits for the end of Execute (no-op on the worker itself or when not started).
  void Join();

  TNotify onWorkDone;
  TProgressEv onUpdateProgress;

 private:
  void Execute();
  void DoUpdateProgress();
  void DoWorkDone();

  TDB_export* FDB_Class;
  std::thread thread_;
};

// Error code of a failed archive writer (next to the database codes of DB_ERR_CODE).
inline constexpr int32_t kErrArchiveWriter = 6;

class TDB_export : public TDB_base {
 public:
  using TNotify = std::function<void(TDB_export* sender)>;

  ~TDB_export() override;

  void Create(const std::string& path) override;
  bool PrepareForReading() override;
  bool EndReading() override;
  bool Open_db() override;
  void SetErrCode(int32_t code) override;

  virtual void SetClassDBType(TDBType kind) { FclassDB_Type = kind; }
  virtual bool CheckDBType();
  virtual bool Get_Time_Interval() = 0;
  virtual void CopyChannels(Texp_channels& to) const { to = FChannels; }
  virtual void SetChannels(const Texp_channels& channels);
  virtual bool Set_exp_settings() = 0;
  virtual void SetExportType(TExpType type) { FExportType = type; }
  virtual TExpType GetExportType() const { return FExportType; }
  virtual void SetCsvTimeFormat(TCsvDateFormat format) = 0;
  virtual void ExportStep() = 0;
  virtual void Start_exp_thread();
  virtual void UpdateProgress(TExportThread* sender, int value);
  virtual void StopExport();

  // Clamps the range to the file's own and sets the change flags.
  void Set_User_Interval(const TTime_Interval& interval);
  // Takes the range and both flags as they are.
  void Set_User_Interval(const TUser_Time_Interval& interval);
  const TUser_Time_Interval& User_Interval() const { return FUser_Interval; }

  TDBType DB_type() const { return FBD_Type; }
  const std::string& serial_num() const { return FSerial_num; }
  void set_serial_num(const std::string& serial) { FSerial_num = serial; }
  const TTime_Interval& Time_Interval() const { return FTime_Interval; }
  const Texp_channels& defChannels() const { return FChannels; }
  int Exp_progress() const { return FExp_progress.load(); }
  TExpType gExportType() const { return GetExportType(); }
  bool NeedStopExport() const { return FNeedStopExport.load(); }
  bool ThreadWorking() const { return FTh_work.load(); }
  const Texp_csv_params& gWork_csv() const { return FWork_csv; }
  // The first error code of the last failure (Open_db ends every failure with 4; this keeps
  // the reason: 2, 3 or 8).
  int32_t firstErrCode() const { return FFirstErr; }

  TNotify onShowProgress;
  TNotify onThreadDone;

  // The "Export_to_csv" folder (default: under the base folder) and the slice length; set
  // before Start_exp_thread.
  void SetOutputRoot(const std::string& root);
  const std::string& OutputRoot() const { return FOutRoot; }
  void SetSliceMs(int32_t ms) { FSliceMs = ms; }
  void SetCsvStyle(TCsvStyle style) { FCsvStyle = style; }
  TCsvStyle CsvStyle() const { return FCsvStyle; }

  // Waits until the worker has ended (returns at once when none runs).
  void WaitForEnd();
  // Asks a running worker to stop and waits for its end. Every engine class calls it first
  // in its destructor, while the worker may still call that class's operations.
  void StopAndWait();
  // After the end of the worker: the files written, the data lines and the first failure.
  std::vector<std::string> WrittenFiles() const;
  int64_t LinesWritten() const;
  std::string ErrorText() const;

 protected:
  TDB_export();
  // Finalises the progress records after the worker loop (files closed, statements freed).
  virtual void ReleaseWork();
  virtual std::vector<const TExportOutput*> Outputs() const { return {&FWork_csv.out}; }
  void PrepareOutputs();

  TDBType FBD_Type = T_NONE_DB;
  TDBType FclassDB_Type = T_NONE_DB;
  std::string FSerial_num;
  TTime_Interval FTime_Interval{};
  Texp_channels FChannels{};
  std::atomic<int> FExp_progress{0};
  TExpType FExportType = ET_OFF;
  std::unique_ptr<TExportThread> Fthread_ex;
  std::atomic<bool> FTh_work{false};
  std::atomic<bool> FNeedStopExport{false};
  TUser_Time_Interval FUser_Interval{};
  Texp_channels FUser_Channels{};
  Texp_csv_params FWork_csv;
  TPeriodGroups FTaskGroup{};
  Tpair_search_time_index FSearchIndex{};
  Texp_csv_group FWorkExpGroup;
  Texp_csv_params FWork_csv_one;
  int32_t FFirstErr = 0;
  std::string FOutRoot;
  int32_t FSliceMs = kDefaultSliceMs;
  TCsvStyle FCsvStyle = TCsvStyle::kPlain;

 private:
  friend class TExportThread;
  void WorkDone(TExportThread* sender);
};
