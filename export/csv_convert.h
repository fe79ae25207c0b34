#pragma once
// Converts one archive or journal file to CSV files with the export engine, as the export
// dialog does, for scripts and the command line: checks the file, range and channels, runs
// the worker, relays progress to the calling thread and honours a stop request.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/export_types.h"

struct TConvertOptions {
  std::string file;
  std::optional<int64_t> from, to;  // logger times; a missing bound is the file's own
  std::vector<int> channels;        // channel numbers stored in the archive; empty = all
  TExpType kind = ET_CSV_CHANNEL;   // ET_CSV_CHANNEL or ET_CSV_GROUP (journals ignore it)
  TCsvDateFormat date_format = DATE_TIME_MSEC;
  TCsvStyle style = TCsvStyle::kPlain;
  std::string out_dir;  // the "Export_to_csv" folder; empty = the one under the base folder
  int32_t slice_ms = kDefaultSliceMs;
};

enum class TConvertStatus {
  kOk,
  kNoFile,        // missing or unreadable file
  kWrongKind,     // an archive or journal layout this program does not read
  kDamaged,       // the database cannot be read
  kEmptyRange,    // from after to, or no data in the range
  kOutsideRange,  // the range does not meet the file's range
  kBadChannel,    // a channel the archive does not hold
  kWriteFailed,   // the export failed (folder, file, database read)
  kCancelled,
};

struct TConvertResult {
  TConvertStatus status = TConvertStatus::kOk;
  std::string message;             // one line for the user, empty on success
  std::vector<std::string> files;  // every file written, also after a failure
  int64_t lines = 0;
  bool journal = false;
  TTime_Interval range{};  // the range exported
};

// progress(percent) runs on the calling thread after each slice; the export stops soon after
// *stop becomes true.
TConvertResult ConvertToCsv(const TConvertOptions& options,
                            const std::function<void(int percent)>& progress,
                            const std::atomic<bool>* stop);
