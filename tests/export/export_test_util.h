/*
 * Shared base for the export tests. Before each test ExportTest sets fixed decimal, time-separator
 * and long-time values, and after each test it resets them. It also maps names into a scratch home
 * and writes archive and journal fixtures, failing on any write error. RunExport wires an engine's
 * progress and done callbacks, opens it and applies the settings. It then starts the worker
 * thread, blocks until the done callback has run and WaitForEnd returns, and only then copies the
 * results. Rev, Seg and Ramp build fixture rows in one call each.
 */
#pragma once
// Shared pieces of the export tests: a scratch base folder with fixed system separators, a
// runner that drives an engine the way a panel does and waits for its end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DamagedPages.h"
#include "TempHome.h"
#include "archive_db/fixture/archive_fixture.h"
#include "export/db_archive_exp.h"
#include "export/db_journal_exp.h"
#include "platform/SystemSettings.h"

namespace export_test {

// 2021-03-05 10:15:00 logger time.
inline constexpr int32_t kT0 = 1614939300;

class ExportTest : public ::testing::Test {
 protected:
  // With fixed values, expected texts do not depend on the machine's locale. TearDown undoes them
  // so later tests see the system's own values again.
  void SetUp() override {
    platform::SystemFormat f;
    f.decimal_separator = ',';
    f.time_separator = ':';
    f.long_time_format = "hh:nn:ss";
    platform::SetSystemFormat(f);
  }
  void TearDown() override { platform::ResetSystemFormat(); }

  std::string Root() const { return home_.file("Export_to_csv"); }
  std::string Path(const std::string& name) const { return home_.file(name); }
  std::string Read(const std::string& relative) const {
    return testing_support::ReadFile(Root() + "/" + relative);
  }
  // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test keeps
  // running after a failed write.
  void WriteArchive(const std::string& name, const fixture::ArchiveContent& content,
                    fixture::WriteOptions options = {}) {
    std::string error;
    ASSERT_TRUE(fixture::WriteArchive(Path(name), content, options, &error)) << error;
  }
  void WriteJournal(const std::string& name, const fixture::JournalContent& content,
                    fixture::WriteOptions options = {}) {
    std::string error;
    ASSERT_TRUE(fixture::WriteJournal(Path(name), content, options, &error)) << error;
  }

  testing_support::TempHome home_;
};

struct RunSettings {
  TExpType kind = ET_CSV_CHANNEL;
  TCsvDateFormat format = DATETIME;
  std::optional<TTime_Interval> range;  // through the dialog's clamping setter
  std::vector<int> channels;            // empty = all
  int32_t slice_ms = kDefaultSliceMs;
  // Called on the worker after each slice (the engine and the slice number).
  std::function<void(TDB_export&, int)> on_progress;
};

// The fields keep their defaults whenever opening fails, because RunExport returns before starting
// the export. db_open_after records whether the engine still holds the database once the run has
// ended.
struct RunResult {
  bool opened = false;
  int32_t err = 0;
  int done_count = 0;
  int slices = 0;
  std::vector<int> progress;
  std::vector<std::string> files;
  int64_t lines = 0;
  std::string error;
  bool db_open_after = true;
};

// Opens, configures and runs one export to its end, as a panel does.
inline RunResult RunExport(TDB_export& engine, const RunSettings& s) {
  // m and cv are shared between the callbacks, which run on the engine's worker, and this thread
  // waiting below. Both callbacks capture r by reference, so r must outlive the run, which the
  // wait ensures.
  RunResult r;
  std::mutex m;
  std::condition_variable cv;
  engine.onShowProgress = [&](TDB_export* e) {
    std::lock_guard lock(m);
    r.progress.push_back(e->Exp_progress());
    ++r.slices;
    if (s.on_progress) s.on_progress(*e, r.slices);
  };
  engine.onThreadDone = [&](TDB_export*) {
    std::lock_guard lock(m);
    ++r.done_count;
    cv.notify_all();
  };
  // On a failed open the engine's error code is kept and no thread is started.
  r.opened = engine.Open_db();
  r.err = engine.errCode();
  if (!r.opened) return r;
  if (s.range) engine.Set_User_Interval(*s.range);
  // A channel list is applied only to archive engines and is ignored for journals. Each number is
  // stored as one byte in ch_id.
  if (auto* arch = dynamic_cast<TDB_Archive_exp*>(&engine); arch && !s.channels.empty()) {
    Texp_channels ch{};
    for (int c : s.channels) ch.ch_id[ch.channels_count++] = static_cast<uint8_t>(c);
    arch->SetUser_Channels(ch);
  }
  engine.SetCsvTimeFormat(s.format);
  engine.SetExportType(s.kind);
  engine.SetSliceMs(s.slice_ms);
  engine.Start_exp_thread();
  {
    std::unique_lock lock(m);
    // The predicate covers a done callback that fires before this wait begins, and spurious
    // wakeups too. Results are read only after WaitForEnd has also returned.
    cv.wait(lock, [&] { return r.done_count > 0; });
  }
  engine.WaitForEnd();
  r.err = engine.errCode();
  r.files = engine.WrittenFiles();
  r.lines = engine.LinesWritten();
  r.error = engine.ErrorText();
  r.db_open_after = engine.isDB_open();
  return r;
}

inline fixture::ChannelRevision Rev(int ch, int rev, std::string name, std::string unit, double low,
                                    double high, int decimals) {
  fixture::ChannelRevision r;
  r.chan_id = ch;
  r.rev_id = rev;
  r.name = std::move(name);
  r.unit = std::move(unit);
  r.scale_low = low;
  r.scale_high = high;
  r.decimals = decimals;
  return r;
}

// msec defaults to 0, so a segment starts on a whole second unless a test passes a value.
inline fixture::Segment Seg(int ch, int rev, int32_t start, int32_t close, int32_t period,
                            std::vector<int32_t> samples, int32_t msec = 0) {
  fixture::Segment s;
  s.chan_id = ch;
  s.rev_id = rev;
  s.create_sec = start;
  s.create_msec = msec;
  s.close_sec = close;
  s.period_ms = period;
  s.samples = std::move(samples);
  return s;
}

// Samples 0, 1, 2, ... n-1 plus an offset.
inline std::vector<int32_t> Ramp(int n, int32_t offset = 0) {
  std::vector<int32_t> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = offset + i;
  return v;
}

}  // namespace export_test
