#pragma once
// Packed records shared by the download links, the archive files and the export engine: a
// logger time interval, an export channel list and the archive ranges a logger reports.
// Times are signed 32-bit seconds since 1970-01-01 00:00, logger time, no zone conversion.
#include <cstdint>

#pragma pack(push, 1)

struct TTime_Interval {
  int32_t time_from;
  int32_t time_to;
};
static_assert(sizeof(TTime_Interval) == 8);

// A time interval chosen by the user, with which of its ends were changed.
struct TUser_Time_Interval {
  TTime_Interval time_interval;
  bool change_from;
  bool change_to;
};
static_assert(sizeof(TUser_Time_Interval) == 10);

inline constexpr int kMaxExportChannels = 48;

struct Texp_channels {
  int32_t channels_count;
  uint8_t ch_id[kMaxExportChannels];
};
static_assert(sizeof(Texp_channels) == 52);

inline constexpr int kMaxArchRanges = 32;

struct TArch_range {
  int32_t store_id;
  int32_t time_from;
  int32_t time_to;
};

// The image of reply 209. `range_count` is bounded to kMaxArchRanges when it arrives.
struct TArch_time_ranges {
  int32_t state;
  int32_t range_count;
  TArch_range range_list[kMaxArchRanges];
};
static_assert(sizeof(TArch_time_ranges) == 392);

#pragma pack(pop)
