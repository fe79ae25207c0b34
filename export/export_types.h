#pragma once
// Records and enumerations of the CSV export: the user's range and channel choice, the export
// kinds and time layouts, the parameters of an archive export and the progress records the
// writers keep between time slices.
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive_db/DB_var.h"
#include "archive_db/id_order.h"
#include "export/csv_file.h"
#include "platform/Cp1251.h"

inline constexpr int kMaxExportGroups = 12;
// Revision id a writer holds before it has read any description: no stored revision has it,
// so the first segment always brings its description (a stored revision may be 0).
inline constexpr int32_t kNoRevision = -1;
// Length of one writing slice: progress and stop requests are served between slices.
inline constexpr uint32_t kDefaultSliceMs = 1000;

enum TExpType : uint8_t {
  ET_OFF,
  ET_CSV_JOURNAL,
  ET_CSV_CHANNEL,
  ET_CSV_GROUP,
  ET_CSV_UNION,
  ET_DB_JOURNAL,
  ET_DB_ARCHIVE
};

enum TCsvDateFormat : uint8_t { DATE_TIME_MSEC, DATE_TIME, DATETIME, DATETIME_MSEC, DATETIMEMSEC };

// How the text of a CSV file is written. kPlain: the separators of the system, names in code
// page 1251, two-digit years. kSpreadsheetRu: what a spreadsheet in a Russian locale reads as
// numbers and dates: decimal comma, "dd.mm.yyyy" and "hh:mm:ss", UTF-8 with a byte order mark,
// a missing sample left empty.
enum class TCsvStyle : uint8_t { kPlain, kSpreadsheetRu };

enum Texp_states : uint8_t { E_START, E_REV, E_DATA, E_FIN, E_OFF };

enum Tgroup_exp_states : uint8_t { G_OFF, G_WORK, G_NEED_GROUP, G_NEED_CHANNELS, G_FIN };

#pragma pack(push, 1)

struct Tpair_search_time_index {
  int32_t index_from;
  int32_t index_to;
};
static_assert(sizeof(Tpair_search_time_index) == 8);

struct TPeriodGroup {
  int32_t period;  // ms
  Texp_channels channels;
};
static_assert(sizeof(TPeriodGroup) == 56);

struct TPeriodGroups {
  int32_t group_count;
  TPeriodGroup prGroup[kMaxExportGroups];
};
static_assert(sizeof(TPeriodGroups) == 4 + 12 * 56);

struct Tparams_for_arch_data_export {
  int32_t arch_store_id;
  int32_t time_from;
  int32_t time_to;
  platform::PackedString<255> path;
  bool fromChanged;
  bool toChanged;
  platform::PackedString<8> serial;
  TCsvDateFormat date_format;
  Texp_channels exp_ch;
};
static_assert(sizeof(Tparams_for_arch_data_export) == 332);
static_assert(offsetof(Tparams_for_arch_data_export, path) == 12);
static_assert(offsetof(Tparams_for_arch_data_export, fromChanged) == 268);
static_assert(offsetof(Tparams_for_arch_data_export, serial) == 270);
static_assert(offsetof(Tparams_for_arch_data_export, date_format) == 279);
static_assert(offsetof(Tparams_for_arch_data_export, exp_ch) == 280);

#pragma pack(pop)

// Where a writer puts its files and what it has written; shared by both archive writers and
// the journal writer.
struct TExportOutput {
  std::string root;  // the "Export_to_csv" folder
  TCsvStyle style = TCsvStyle::kPlain;
  bool folder_made = false;        // the device folder was made by this export
  std::vector<std::string> files;  // every file created, in order
  int64_t lines_written = 0;       // data lines (not headers or gap markers)
  std::string error;               // first failure, in words, for the command line
};

// Progress record of one CSV writer (per-channel archive writer or journal writer).
struct Texp_csv_params {
  Texp_states state = E_START;
  int32_t chan_index = 0;
  sqlite3_stmt* pSt_csv = nullptr;
  sqlite3_blob* p_blob = nullptr;
  int32_t blob_row_id = 0;  // 0 = no blob open
  int32_t cur_rec_id = -1;  // next record number, or next sample index in the open segment
  int32_t cur_rev_id = kNoRevision;
  int32_t point_pos = 0;
  TCsvFile file_csv;
  bool file_open = false;
  bool stop_flag = false;
  bool cancel_flag = false;
  bool error_flag = false;
  int32_t progress = 0;

  // The segment whose blob is open, so that a slice may stop inside it and the next one
  // resume at cur_rec_id.
  int64_t seg_start_ms = 0;
  int32_t seg_period = 0;
  int32_t seg_count = 0;
  int32_t slice_ms = kDefaultSliceMs;
  TExportOutput out;
  TIdOrder id_order;  // of the statement's rows (one channel's segments, or the events)
};

// Releases the statement, blob and file of a progress record and clears it for a new export;
// point_pos, slice_ms and the output folder are kept.
void ResetExpCsvParams(Texp_csv_params& work);

// One channel of a group file.
struct TGroupChannelReader {
  int32_t ch_id = 0;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_blob* blob = nullptr;
  int32_t blob_row_id = 0;
  int32_t index = -2;  // -2 nothing read yet, -1 segment used up
  int32_t rev_id = kNoRevision;
  TArch_chan_sett desc{};
  int64_t seg_start_ms = 0;
  int32_t seg_count = 0;
  double value = 0;
  int32_t raw = 0;
  int64_t time_ms = 0;
  bool online = true;
  bool exhausted = false;
  TIdOrder id_order;  // of the channel's segment rows
  // Samples read ahead from the blob: [buf_first, buf_first + buf_count).
  int32_t buf_first = 0;
  int32_t buf_count = 0;
  std::array<int32_t, 256> buf{};
};

// Progress record of the group writer.
struct Texp_csv_group {
  Tgroup_exp_states common_state = G_OFF;
  int32_t cur_group_id = 0;
  Texp_states state = E_OFF;
  int32_t period = 0;
  int64_t cur_line_ms = 0;
  bool have_line = false;  // cur_line_ms holds a line written or passed over
  int32_t chan_count = 0;
  const Tparams_for_arch_data_export* p_exp_param = nullptr;
  std::array<TGroupChannelReader, kMaxArchChannels> ch_reader{};
  TCsvFile file_csv;
  bool file_open = false;
  bool need_sett_row = false;
  bool error_flag = false;
  int32_t slice_ms = kDefaultSliceMs;
  int32_t progress = 0;
  TExportOutput out;
};
