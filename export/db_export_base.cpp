/*
 * Shared export engine and its worker thread. Start_exp_thread fills the output settings, calls
 * Set_exp_settings and starts a TExportThread. Its Execute calls ExportStep and reports progress
 * until FNeedStopExport is set, then runs ReleaseWork, Close_db and the work-done notification.
 * The stop flag is the signal between threads: subclasses set it when their writer ends or fails,
 * and StopExport and StopAndWait set it from outside. Results are read through Outputs once the
 * worker has ended.
 */
#include "export/db_export_base.h"

#include "export/arch_db_function.h"
#include "platform/BaseDir.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::string_view kDbExportBaseUnit = "db_export_base";
}

// --- TExportThread ---

TExportThread::~TExportThread() {
  // Joining a thread from itself throws in std::thread, so when the last reference is dropped on
  // the worker it detaches instead.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

void TExportThread::Start() {
  // The lambda captures this, so the object must outlive the thread; the engine joins it in
  // StopAndWait before destruction.
  thread_ = std::thread([this] { Execute(); });
}

void TExportThread::CancelExport() { FDB_Class->FNeedStopExport.store(true); }

void TExportThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TExportThread::Execute() {
  TDB_export* e = FDB_Class;
  // Each ExportStep writes one time slice and returns, so the flag is checked once per slice.
  // Progress is reported after every step, including the last.
  while (!e->FNeedStopExport.load()) {
    e->ExportStep();
    DoUpdateProgress();
  }
  // Cleanup runs on the worker, so files are closed and the database released before onWorkDone
  // fires.
  e->ReleaseWork();
  e->Close_db();
  DoWorkDone();
}

void TExportThread::DoUpdateProgress() {
  if (onUpdateProgress) onUpdateProgress(this, FDB_Class->FWork_csv.progress);
}

void TExportThread::DoWorkDone() {
  if (onWorkDone) onWorkDone(this);
}

// --- TDB_export ---

TDB_export::TDB_export() : FOutRoot(platform::BasePath(platform::kExportCsvFolder)) {}

// By now the subclass part is already destroyed, which is why each subclass destructor calls
// StopAndWait first; this call only finds an ended worker.
TDB_export::~TDB_export() {
  StopAndWait();
  Fthread_ex.reset();
  EndReading();
}

void TDB_export::StopAndWait() {
  if (!Fthread_ex) return;
  // The worker sees the flag at its next check; Join then waits until ReleaseWork, Close_db and
  // WorkDone have run.
  FNeedStopExport.store(true);
  Fthread_ex->Join();
}

void TDB_export::Create(const std::string& path) {
  TDB_base::Create(path);
  FTh_work.store(false);
  FNeedStopExport.store(false);
  FSerial_num.clear();
  ResetExpCsvParams(FWork_csv);
  PrepareForReading();
  FTime_Interval = TTime_Interval{};
}

bool TDB_export::PrepareForReading() { return PrepareFileForReading(FSerial_num, "db_export_base"); }

bool TDB_export::EndReading() {
  RestoreFileStatus();
  return true;
}

void TDB_export::SetErrCode(int32_t code) {
  // Only the first code is kept. Example: a file of the wrong kind sets kOtherKind, and the
  // kTimeRange that Open_db adds afterwards does not replace it.
  if (FFirstErr == 0) FFirstErr = code;
  TDB_base::SetErrCode(code);
}

bool TDB_export::Open_db() {
  // The kind is recognised only on a successful open. If CheckDBType closes the file,
  // Get_Time_Interval then fails on the closed database and Open_db returns false.
  TDB_base::Open_db();
  if (FDB_open) RecognizeDBType(FBD_Type);
  CheckDBType();
  if (!Get_Time_Interval()) {
    LogError(kDbExportBaseUnit, "Open_db", "failed to get time interval");
    SetErrCode(DB_ERR_CODE::kTimeRange);
    Close_db();
    return false;
  }
  return FDB_open;
}

bool TDB_export::CheckDBType() {
  if (FDB_open && FBD_Type != FclassDB_Type) {
    SetErrCode(DB_ERR_CODE::kOtherKind);
    Close_db();
    return false;
  }
  return true;
}

void TDB_export::SetChannels(const Texp_channels& channels) {
  FChannels = channels;
  FUser_Channels = channels;
}

// Each end outside the file's range is replaced by the file's own. Example: file 1000..2000, user
// 500..1500 gives 1000..1500 with change_from false and change_to true. User 1200..2500 gives
// 1200..2000 with change_from true and change_to false.
void TDB_export::Set_User_Interval(const TTime_Interval& u) {
  const TTime_Interval& d = FTime_Interval;
  TTime_Interval r{};
  r.time_from =
      (u.time_from >= d.time_from && u.time_from <= d.time_to) ? u.time_from : d.time_from;
  r.time_to = (u.time_to < d.time_from || u.time_to > d.time_to) ? d.time_to : u.time_to;
  FUser_Interval.time_interval = r;
  FUser_Interval.change_from = r.time_from != d.time_from;
  FUser_Interval.change_to = r.time_to != d.time_to;
}

void TDB_export::Set_User_Interval(const TUser_Time_Interval& interval) {
  FUser_Interval = interval;
}

void TDB_export::SetOutputRoot(const std::string& root) { FOutRoot = root; }

void TDB_export::PrepareOutputs() {
  // The per-channel and single-file records get the same settings; the group record has its own
  // type, so it is set separately below.
  for (Texp_csv_params* w : {&FWork_csv, &FWork_csv_one}) {
    w->out.root = FOutRoot;
    w->out.style = FCsvStyle;
    w->slice_ms = FSliceMs;
  }
  FWorkExpGroup.out.root = FOutRoot;
  FWorkExpGroup.out.style = FCsvStyle;
  FWorkExpGroup.slice_ms = FSliceMs;
}

void TDB_export::Start_exp_thread() {
  // Fthread_ex is released only in the destructor, so a second start is refused even after the
  // first export finished.
  if (FTh_work.load() || Fthread_ex) {
    LogWarning(kDbExportBaseUnit, "TDB_export.Start_exp_thread", "an export already ran on this object");
    return;
  }
  PrepareOutputs();
  Set_exp_settings();
  const TTime_Interval& r = FUser_Interval.time_interval;
  LogInfo(kDbExportBaseUnit, "TDB_export.Start_exp_thread", "u_time_from: " + std::to_string(r.time_from));
  LogInfo(kDbExportBaseUnit, "TDB_export.Start_exp_thread", "u_time_to: " + std::to_string(r.time_to));
  LogInfo(kDbExportBaseUnit, "TDB_export.Start_exp_thread",
          std::string("u_change_from: ") + (FUser_Interval.change_from ? "TRUE" : "FALSE"));
  LogInfo(kDbExportBaseUnit, "TDB_export.Start_exp_thread",
          std::string("u_change_to: ") + (FUser_Interval.change_to ? "TRUE" : "FALSE"));
  Fthread_ex = std::make_unique<TExportThread>(this);
  // Both callbacks are invoked on the worker thread.
  Fthread_ex->onWorkDone = [this](TExportThread* sender) { WorkDone(sender); };
  Fthread_ex->onUpdateProgress = [this](TExportThread* sender, int value) {
    UpdateProgress(sender, value);
  };
  // Set before Start so ThreadWorking is already true when the worker could finish and clear it in
  // WorkDone.
  FTh_work.store(true);
  Fthread_ex->Start();
}

void TDB_export::UpdateProgress(TExportThread*, int) {
  if (onShowProgress) onShowProgress(this);
}

void TDB_export::StopExport() {
  if (FTh_work.load() && Fthread_ex) Fthread_ex->CancelExport();
}

void TDB_export::WorkDone(TExportThread*) {
  FTh_work.store(false);
  if (onThreadDone) onThreadDone(this);
}

void TDB_export::ReleaseWork() {
  // E_OFF means the writer already closed or dropped everything it held.
  if (FWork_csv.state == E_OFF) return;
  if (finalize_exp_csv_struct(FWork_csv))
    LogInfo(kDbExportBaseUnit, "Execute", "finalize exp csv struct");
  else
    LogError(kDbExportBaseUnit, "Execute", "failed to finalize exp csv struct");
}

void TDB_export::WaitForEnd() {
  if (Fthread_ex) Fthread_ex->Join();
}

// Files are concatenated in Outputs order. ErrorText likewise returns the first non-empty error in
// that order.
std::vector<std::string> TDB_export::WrittenFiles() const {
  std::vector<std::string> files;
  for (const TExportOutput* o : Outputs())
    files.insert(files.end(), o->files.begin(), o->files.end());
  return files;
}

int64_t TDB_export::LinesWritten() const {
  int64_t n = 0;
  for (const TExportOutput* o : Outputs()) n += o->lines_written;
  return n;
}

std::string TDB_export::ErrorText() const {
  for (const TExportOutput* o : Outputs())
    if (!o->error.empty()) return o->error;
  return {};
}
