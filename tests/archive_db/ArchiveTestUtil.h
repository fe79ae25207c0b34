#pragma once
// Helpers shared by the archive database tests: small archives built with the fixture
// writer, and a snapshot of a file's bytes and modification time.
#include <sys/stat.h>

#include <string>

#include "TempHome.h"
#include "archive_db/fixture/archive_fixture.h"

namespace archive_test {

// Bytes and modification time of a file: reading must leave both as they were.
struct FileSnapshot {
  std::string bytes;
  long long mtime_ns = 0;
  static FileSnapshot Take(const std::string& path) {
    FileSnapshot s;
    s.bytes = testing_support::ReadFile(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
      s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
  }
  bool operator==(const FileSnapshot&) const = default;
};

inline std::vector<int32_t> Ramp(int n, int32_t first, int32_t step) {
  std::vector<int32_t> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = first + i * step;
  return v;
}

inline fixture::ChannelRevision Rev(int32_t chan, int32_t rev, std::string name,
                                    int32_t decimals = 1) {
  fixture::ChannelRevision r;
  r.chan_id = chan;
  r.rev_id = rev;
  r.name = std::move(name);
  r.unit = "°C";
  r.decimals = decimals;
  return r;
}

inline fixture::Segment Seg(int32_t chan, int32_t create_sec, int32_t period_ms,
                            std::vector<int32_t> samples, int32_t close_sec = -1, int32_t rev = 1) {
  fixture::Segment s;
  s.chan_id = chan;
  s.rev_id = rev;
  s.create_sec = create_sec;
  s.period_ms = period_ms;
  s.close_sec = close_sec < 0
                    ? create_sec + static_cast<int32_t>(samples.size() *
                                                        static_cast<std::size_t>(period_ms) / 1000)
                    : close_sec;
  s.samples = std::move(samples);
  return s;
}

// 2020-01-01 00:00:00 UTC: a whole-day logger time, so local-zone mistakes show as offsets.
inline constexpr int32_t kT0 = 1577836800;

// A closed segment whose first sample lies ms milliseconds after kT0.
inline fixture::Segment SegMs(int32_t chan, int64_t ms, int32_t period_ms,
                              std::vector<int32_t> samples) {
  auto s = Seg(chan, static_cast<int32_t>(kT0 + ms / 1000), period_ms, std::move(samples));
  s.create_msec = static_cast<int32_t>(ms % 1000);
  return s;
}

// Two channels (1000 ms and 500 ms), 20 samples each, channel 1 named "T1".
inline fixture::ArchiveContent SmallArchive() {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "T1"), Rev(2, 1, "P2", 2)};
  content.segments = {Seg(1, kT0, 1000, Ramp(20, 100, 10)), Seg(2, kT0, 500, Ramp(40, 0, 5))};
  return content;
}

inline fixture::WriteOptions Scrambled(bool scrambled) {
  fixture::WriteOptions o;
  o.scrambled = scrambled;
  return o;
}

}  // namespace archive_test
