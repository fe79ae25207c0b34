#pragma once
// The line engine of the archive viewer: walks the segments of up to eight channels through
// SQLite blob reads, takes the sample times of one main channel as line times and places the
// other channels' values on those lines, interpolating between samples where needed.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive_db/DB_var.h"
#include "platform/DateTime.h"

inline constexpr int kCacheLines = 10000;
inline constexpr int32_t kMinMainPeriod = 100;
inline constexpr int32_t kMaxMainPeriod = 300000;
// The earliest and the latest line time a logger time (32-bit seconds) can hold.
inline constexpr int64_t kFirstLineMs = int64_t{INT32_MIN} * 1000;
inline constexpr int64_t kLastLineMs = int64_t{INT32_MAX} * 1000 + 999;
// Rows around a time bound that may still belong to other channels' segments.
inline constexpr int64_t kRowMargin = 48;


struct Texec_task {
  int32_t channels_count = 0;
  int32_t ch_index[kMaxArchChannels] = {};
  int32_t rec_limit = kCacheLines;
};

struct Tmain_chan_info {
  int32_t chan_id = 0;
  int32_t period = 0;
};

struct Tarch_channels_cash {
  int32_t channels_count = 0;
  std::array<std::vector<double>, kMaxViewChannels> chan;  // rec_limit values each
  // Decimal places of each value: those of the description revision its sample (for an
  // interpolated value, the later sample) was recorded under.
  std::array<std::vector<int8_t>, kMaxViewChannels> point_pos;
};

// A line's values and their decimal places, one per cache column.
struct TLineValues {
  std::array<double, kMaxViewChannels> value{};
  std::array<int8_t, kMaxViewChannels> point_pos{};
};

struct Tarch_union_cash {
  int32_t rec_count = 0;
  int32_t cursor_id = -1;
  Tmain_chan_info main_chan_inf;
  std::vector<Tarch_time> ch_time;
  Tarch_channels_cash data;
  void Reset(int lines);
};

struct Tchannels_rev_id {
  int32_t channels_count = 0;
  int32_t ch_id[kMaxViewChannels] = {};
  int32_t ch_rev_id[kMaxViewChannels] = {};
  bool need_reset = false;
};

enum TDataDirection { DFORWARD = 0, BACKWARD = 1 };

// Milliseconds since 1970 of a logger time and back.
inline int64_t ArchMs(const Tarch_time& t) { return int64_t{t.sec_t} * 1000 + t.msec_t; }
Tarch_time ArchTimeFromMs(int64_t ms);

// Row-id bounds from the start of the rows: the largest Id whose first-sample second is at or
// before t (Id order is recording order); first or last Id when t lies outside. False when the
// table cannot be read.
bool find_row_at_time(sqlite3* db, int64_t t_sec, int64_t& row_id);

// A reader's sample time t brought onto the main period grid through the previous line:
// the nearest grid point at or after t going forwards, at or before t going backwards. The
// remainder is taken with floor division, so a negative distance aligns the same way.
int64_t AlignToLineGrid(int64_t t, int64_t line, int64_t period, TDataDirection dir);

class TChannelReader;

// Builds caches of lines for one task. Holds its readers between print parts.
class TLineEngine {
 public:
  TLineEngine();
  ~TLineEngine();
  TLineEngine(const TLineEngine&) = delete;
  TLineEngine& operator=(const TLineEngine&) = delete;

  // Screen cache around t (ms): about half a cache of lines before t, the rest from there on.
  // The cursor is the first line at or after t, else the last line.
  bool BuildScreen(sqlite3* db, const Texec_task& task, int64_t t_ms, Tarch_union_cash& cash);

  // Print data over [from_ms, to_ms]: Init places the readers, each part continues them.
  bool InitPrint(sqlite3* db, const Texec_task& task, int64_t from_ms, int64_t to_ms);
  bool BuildPrintPart(Tarch_union_cash& cash, bool& finished);
  bool PrintReady() const { return print_ready_; }

  // Channel and revision of every reader after the last build; need_reset when they changed.
  void UpdateGroup(Tchannels_rev_id& group) const;
  void Release();
  // After a failed build: why the archive could not be read (SQLite's message), or empty
  // when the build failed for want of data.
  const std::string& Error() const { return error_; }

 private:
  bool Setup(sqlite3* db, const Texec_task& task);
  // Places every reader at its sample at t (kFromFirstSegments: at its first sample in
  // recording order) and reads it.
  static constexpr int64_t kFromFirstSegments = INT64_MIN;
  bool PlaceReaders(int64_t t_ms, TDataDirection dir);
  // Places every reader at its first segment and chooses the main channel there.
  bool PlaceAtFirstSegments();
  int ChooseMain(int64_t t_ms, bool print);
  // Next line time after (forward) or before (backward) the previous one; false at the end.
  bool NextLineTime(TDataDirection dir);
  // Going backwards only the line times matter: readers just move past the line.
  void SkipLineBackward();
  void LineValues(TLineValues& values);
  void StoreLine(Tarch_union_cash& cash, const TLineValues& values);
  // True once a reader met a database failure; keeps its message in error_.
  bool Failed();
  bool ReadFailed(std::string_view routine);

  sqlite3* db_ = nullptr;
  std::vector<std::unique_ptr<TChannelReader>> readers_;
  int main_ = -1;
  int32_t main_period_ = 0;
  int64_t line_ = 0;       // time of the current line (ms)
  int64_t prev_line_ = 0;  // the line before it; beyond every time at a span's first line
  bool first_line_ = true;
  int64_t print_from_ = 0, print_to_ = 0;
  bool print_ready_ = false;
  int print_limit_ = kCacheLines;
  std::string error_;
};
