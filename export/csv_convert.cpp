/*
 * Converts one archive or journal database to CSV. It checks the path and the requested range,
 * then opens the database with the engine the file name suggests, switching once to the other
 * engine when the database reports the other kind. It then sets the range, channels, layout and
 * output, and starts the engine's worker thread. Worker callbacks pass progress and completion
 * through a mutex-guarded relay to the calling thread, which reports progress and forwards a stop
 * request until the worker ends. The result is then read from the engine.
 */
#include "export/csv_convert.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "export/db_archive_exp.h"
#include "export/db_journal_exp.h"

namespace {

// The kind a file's name suggests: tried first; its content decides.
bool JournalByName(const std::string& path) {
  // A dot before the last slash belongs to a folder name, so "dir.x/file" has no extension and is
  // first tried as an archive.
  auto dot = path.find_last_of('.');
  auto slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  // Only A to Z are lowered, so ".RJD" and ".Rjd" also match.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".rjd";
}

std::unique_ptr<TDB_export> MakeEngine(bool journal, const std::string& path) {
  if (journal) return std::make_unique<TDB_Journal_exp>(path);
  return std::make_unique<TDB_Archive_exp>(path);
}

TConvertResult Fail(TConvertStatus status, std::string message) {
  TConvertResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

// Progress and the end of the worker, handed from the worker to the waiting thread.
struct TRelay {
  std::mutex m;
  std::condition_variable cv;
  bool changed = false;
  bool done = false;
};

}  // namespace

TConvertResult ConvertToCsv(const TConvertOptions& o,
                            const std::function<void(int percent)>& progress,
                            const std::atomic<bool>* stop) {
  struct stat st {};
  if (o.file.empty() || ::stat(o.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(TConvertStatus::kNoFile, "no such file: " + o.file);
  if (o.from && o.to && *o.from > *o.to)
    return Fail(TConvertStatus::kEmptyRange, "empty range: the start lies after the end");

  // The kind is the database's own, whatever the name says (a journal renamed without
  // ".rjd" converts as a journal).
  bool journal = JournalByName(o.file);
  std::unique_ptr<TDB_export> engine = MakeEngine(journal, o.file);
  // Checked before Open_db, so a file that is too short or unreadable is reported as damaged
  // without trying to open it.
  if (!engine->FileReadable())
    return Fail(TConvertStatus::kDamaged,
                o.file + ": not a readable archive or journal database (damaged or too short)");
  if (!engine->Open_db()) {
    const TDBType found = engine->DB_type();
    // When the engine reports the kind the name did not suggest, the file is reopened once with
    // the other engine, and a second failure is reported as damaged.
    const TDBType other = journal ? T_ARCHIVE_DB : T_JOURNAL_DB;
    if (found == other) {
      journal = !journal;
      engine.reset();
      engine = MakeEngine(journal, o.file);
      if (!engine->Open_db())
        return Fail(TConvertStatus::kDamaged, "cannot read the database " + o.file);
    } else if (engine->firstErrCode() == DB_ERR_CODE::kMasterTime) {
      return Fail(TConvertStatus::kWrongKind,
                  o.file + ": a database layout this program does not read");
    } else {
      return Fail(TConvertStatus::kDamaged,
                  o.file + ": not a readable archive or journal database (damaged or empty)");
    }
  }

  const TTime_Interval file_range = engine->Time_Interval();
  // A missing bound takes the file's own: with a file range of 1000 .. 2000 and only to = 1500
  // given, the export covers 1000 .. 1500.
  const int64_t from = o.from.value_or(file_range.time_from);
  const int64_t to = o.to.value_or(file_range.time_to);
  // Rejected only when the range does not touch the file's range at all; a partial overlap is
  // clipped below.
  if (from > file_range.time_to || to < file_range.time_from)
    return Fail(TConvertStatus::kOutsideRange, "the range lies outside the file's range " +
                                                   std::to_string(file_range.time_from) + " .. " +
                                                   std::to_string(file_range.time_to));
  if (from > to)
    return Fail(TConvertStatus::kEmptyRange, "empty range: the start lies after the end");
  // Clipping keeps both ends inside the file's range before the casts: from = 500 and to = 1500 on
  // a file of 1000 .. 2000 become 1000 .. 1500.
  engine->Set_User_Interval(
      TTime_Interval{static_cast<int32_t>(std::max<int64_t>(from, file_range.time_from)),
                     static_cast<int32_t>(std::min<int64_t>(to, file_range.time_to))});

  if (!journal) {
    // The cast holds because, for journal false, MakeEngine always builds a TDB_Archive_exp.
    auto* arch = static_cast<TDB_Archive_exp*>(engine.get());
    if (!o.channels.empty()) {
      Texp_channels chosen{};
      // Each requested channel must be one the archive lists. A repeated number is kept once, and
      // numbers beyond kMaxArchChannels are dropped without an error.
      for (int ch : o.channels) {
        bool known = false;
        for (int i = 0; i < arch->Channels().channels_count; ++i)
          known = known || arch->Channels().ch_id[i] == ch;
        if (!known)
          return Fail(TConvertStatus::kBadChannel,
                      "channel " + std::to_string(ch) + " is not in the archive");
        bool dup = false;
        for (int i = 0; i < chosen.channels_count; ++i) dup = dup || chosen.ch_id[i] == ch;
        if (!dup && chosen.channels_count < kMaxArchChannels)
          chosen.ch_id[chosen.channels_count++] = static_cast<uint8_t>(ch);
      }
      arch->SetUser_Channels(chosen);
    }
  }
  engine->SetCsvTimeFormat(o.date_format);
  engine->SetCsvStyle(o.style);
  // A journal always exports as ET_CSV_JOURNAL. An archive uses ET_CSV_GROUP only when asked, and
  // ET_CSV_CHANNEL for any other kind.
  engine->SetExportType(journal ? ET_CSV_JOURNAL
                                : (o.kind == ET_CSV_GROUP ? ET_CSV_GROUP : ET_CSV_CHANNEL));
  if (!o.out_dir.empty()) engine->SetOutputRoot(o.out_dir);
  engine->SetSliceMs(o.slice_ms);

  TRelay relay;
  std::atomic<bool> stopped{false};
  // A stop request is served at the end of the slice that sees it, as the dialog's stop is.
  engine->onShowProgress = [&relay, &stopped, stop](TDB_export* e) {
    if (stop && stop->load() && !stopped.exchange(true)) e->StopExport();
    std::lock_guard lock(relay.m);
    relay.changed = true;
    relay.cv.notify_one();
  };
  engine->onThreadDone = [&relay](TDB_export*) {
    std::lock_guard lock(relay.m);
    relay.done = true;
    relay.cv.notify_one();
  };
  // The callbacks hold references to relay and stopped, so nothing between here and WaitForEnd may
  // return.
  engine->Start_exp_thread();
  for (;;) {
    bool done = false, changed = false;
    {
      std::unique_lock lock(relay.m);
      // The 100 ms timeout lets the loop poll stop even while the worker reports no progress.
      relay.cv.wait_for(lock, std::chrono::milliseconds(100),
                        [&] { return relay.changed || relay.done; });
      done = relay.done;
      changed = relay.changed;
      // Cleared under the lock, so a signal arriving after this point is seen on the next turn.
      relay.changed = false;
    }
    // Called outside the lock, so a slow progress callback does not hold up the worker's
    // callbacks.
    if (changed && progress) progress(engine->Exp_progress());
    if (stop && stop->load() && !stopped.exchange(true)) engine->StopExport();
    if (done) break;
  }
  engine->WaitForEnd();

  TConvertResult r;
  r.journal = journal;
  r.files = engine->WrittenFiles();
  r.lines = engine->LinesWritten();
  r.range = engine->User_Interval().time_interval;
  const std::string error = engine->ErrorText();
  // Cancellation is checked first, so a stopped export reports kCancelled even when the engine
  // also holds an error. Files and lines are filled in for each of these outcomes.
  if (stopped.load()) {
    r.status = TConvertStatus::kCancelled;
    r.message = "cancelled; the files written so far are kept";
  } else if (!error.empty() || engine->errCode() != 0) {
    r.status = TConvertStatus::kWriteFailed;
    r.message = "export failed: " +
                (error.empty() ? "error code " + std::to_string(engine->errCode()) : error);
  } else if (r.lines == 0) {
    r.status = TConvertStatus::kEmptyRange;
    r.message = "no data in the range " + std::to_string(r.range.time_from) + " .. " +
                std::to_string(r.range.time_to);
  } else if (progress) {
    // 100 is reported only for a successful export that wrote data.
    progress(100);
  }
  return r;
}
