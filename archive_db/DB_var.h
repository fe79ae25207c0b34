#pragma once
// Shared vocabulary of the archive and journal database files: kinds, error codes, time
// ranges, channel lists and the per-channel description records read from "chan_rev".
#include <cstddef>
#include <cstdint>

#include "records/ExchangeRecords.h"
#include "helpers/TimeStamps.h"  // Tarch_time

enum TDBType : int32_t { T_NONE_DB = 0, T_JOURNAL_DB = 1, T_ARCHIVE_DB = 2 };

// Error codes kept in TDB_base::FErrCode (unit "DB_ERR_CODE").
namespace DB_ERR_CODE {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kTables = 2;     // table list unreadable or of no known kind
inline constexpr int32_t kOtherKind = 3;  // a journal given to an archive user or the reverse
inline constexpr int32_t kTimeRange = 4;  // the time range cannot be read
inline constexpr int32_t kJournalWriter = 5;
inline constexpr int32_t kMasterTime = 8;  // main table of a layout the program does not read
}  // namespace DB_ERR_CODE

inline constexpr int kMaxArchChannels = kMaxExportChannels;  // channels an archive may hold
inline constexpr int kMaxViewChannels = 8;          // columns of a viewer cache
inline constexpr double kNoLineValue = -9999999.0;  // cache cell of a channel without value

#pragma pack(push, 1)

// TTime_Interval and Texp_channels are shared with the download links: records/ExchangeRecords.h.

// One row of "chan_rev" as the readers keep it. Name and unit are the raw 25-byte UTF-8
// fields of the file; DecodeDeviceText turns them into text.
struct TArch_chan_sett {
  int32_t chan_id;
  char name[25];
  char unit[25];
  uint8_t flag;
  double scale_min;
  double scale_max;
  int32_t carried;
  int32_t point_pos;
};
static_assert(sizeof(TArch_chan_sett) == 79);
static_assert(offsetof(TArch_chan_sett, scale_min) == 55);

struct TRevision_data {
  int32_t state;
  int32_t channels_count;
  TArch_chan_sett rev_ch_sett[kMaxViewChannels];
};

#pragma pack(pop)
