#pragma once
// Archives the history tests send, with every sample they hold, and the history read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "PgTestServer.h"
#include "archive_db/fixture/archive_fixture.h"
#include "history/PgConn.h"

namespace history_test {

// channel, time in ms, revision, raw (::kMissingSample when missing)
using TRow = std::tuple<int32_t, int64_t, int32_t, int32_t>;

// Every sample of the content, one row per (channel, time), sorted.
inline std::vector<TRow> RowsOf(const fixture::ArchiveContent& c) {
  std::vector<TRow> rows;
  for (const fixture::Segment& s : c.segments)
    for (std::size_t i = 0; i < s.samples.size(); ++i)
      rows.emplace_back(
          s.chan_id,
          int64_t{s.create_sec} * 1000 + s.create_msec + static_cast<int64_t>(i) * s.period_ms,
          s.rev_id, s.samples[i]);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// `channels` channels, `segments` segments each of `per_segment` samples at 1 s, one day
// apart, revision 2 from the second segment of channel 1 on, a missing sample now and then.
inline fixture::ArchiveContent Content(int channels, int segments, int per_segment,
                                       int32_t start = 1765000000) {
  fixture::ArchiveContent c;
  for (int ch = 1; ch <= channels; ++ch) {
    c.revisions.push_back({ch, 1, 0, "Канал " + std::to_string(ch), "°C", -50, 150, 0, ch % 3});
    if (ch == 1) c.revisions.push_back({1, 2, 0, "Давление", "кПа", 0, 1000, 0, 2});
  }
  for (int seg = 0; seg < segments; ++seg) {
    for (int ch = 1; ch <= channels; ++ch) {
      fixture::Segment s;
      s.chan_id = ch;
      s.rev_id = (ch == 1 && seg > 0) ? 2 : 1;
      s.create_sec = start + seg * 86400;
      s.create_msec = 250 * (ch % 4);
      s.close_sec = s.create_sec + per_segment;
      s.period_ms = 1000;
      for (int i = 0; i < per_segment; ++i)
        s.samples.push_back((i + ch) % 97 == 0 ? ::kMissingSample
                                               : (i * 37 + ch * 1000 + seg) % 200001 - 100000);
      c.segments.push_back(std::move(s));
    }
  }
  return c;
}

inline void Write(const std::string& path, const fixture::ArchiveContent& c,
                  const std::string& serial = "7654321",
                  const std::vector<std::string>& extra_sql = {}) {
  fixture::WriteOptions o;
  o.extra_sql = extra_sql;
  o.scrambled = true;
  o.trailer = fixture::Trailer{"Korvalis", serial};
  std::string error;
  ASSERT_TRUE(fixture::WriteArchive(path, c, o, &error)) << error;
}

// The samples of one serial as the history holds them, sorted.
inline std::vector<TRow> HistoryRows(const std::string& conninfo, const std::string& serial) {
  history::TPgConn conn;
  EXPECT_TRUE(conn.Connect(conninfo)) << conn.Error();
  history::TPgResult r = conn.Query(
      "SELECT channel, (extract(epoch FROM time) * 1000)::bigint, revision, raw"
      " FROM korvalis_samples WHERE serial = $1 ORDER BY channel, time",
      {serial.c_str()});
  EXPECT_TRUE(r.Ok()) << r.Error();
  std::vector<TRow> rows;
  for (int i = 0; i < r.Rows(); ++i)
    rows.emplace_back(static_cast<int32_t>(r.Int(i, 0)), r.Int(i, 1),
                      static_cast<int32_t>(r.Int(i, 2)),
                      r.IsNull(i, 3) ? ::kMissingSample : static_cast<int32_t>(r.Int(i, 3)));
  return rows;
}

inline int64_t Count(const std::string& conninfo, const char* sql) {
  history::TPgConn conn;
  EXPECT_TRUE(conn.Connect(conninfo)) << conn.Error();
  history::TPgResult r = conn.Query(sql);
  EXPECT_TRUE(r.Ok()) << r.Error();
  return r.Rows() ? r.Int(0, 0) : -1;
}

// Rows of the samples table, 0 before the sender made it.
inline int64_t RowsSoFar(const std::string& conninfo) {
  history::TPgConn conn;
  if (!conn.Connect(conninfo)) return 0;
  history::TPgResult r = conn.Query("SELECT count(*) FROM korvalis_samples");
  return r.Ok() && r.Rows() ? r.Int(0, 0) : 0;
}

// The first row where two sorted row lists part, for a failure message.
inline std::string FirstDifference(const std::vector<TRow>& got, const std::vector<TRow>& want) {
  auto text = [](const TRow& r) {
    return "(" + std::to_string(std::get<0>(r)) + ", " + std::to_string(std::get<1>(r)) + ", " +
           std::to_string(std::get<2>(r)) + ", " + std::to_string(std::get<3>(r)) + ")";
  };
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i])
      return "row " + std::to_string(i) + ": " + text(got[i]) + " vs " + text(want[i]);
  return "sizes " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
}

// Stops the server when the test program ends, before static objects go.
class PgServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { PgTestServer::StopForGood(); }
};
inline const auto* const kPgServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgServerEnvironment);

#define HISTORY_SERVER(server)                                             \
  std::string server##_why;                                                \
  ::history_test::PgTestServer* server = PgTestServer::Get(&server##_why); \
  ASSERT_NE(server, nullptr) << server##_why

}  // namespace history_test
