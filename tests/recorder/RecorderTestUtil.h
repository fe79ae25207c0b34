#pragma once
// Helpers for the recorder tests: a logger description, polls with known values, the files
// of a records folder and their rows read straight from SQLite.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "recorder/Recorder.h"

namespace recorder_test {

// 2020-01-01 00:00:00 UTC in ms.
inline constexpr int64_t kT0Ms = 1577836800000LL;

// Channels 1 and 2 on (1 and 2 decimals), the rest off; two relays.
inline recorder::TLoggerDescription TwoChannels(const std::string& name1 = "T1") {
  recorder::TLoggerDescription d;
  for (int c = 0; c < kChannelCount; ++c) {
    d.channels[c] = DefaultChannelSettings(static_cast<uint8_t>(c));
    d.channels[c].switch_on = c < 2;
    d.channels[c].point_pos = static_cast<uint8_t>(c + 1);
  }
  d.channels[0].name_of_channel.assign_utf8(name1);
  d.channels[1].name_of_channel.assign_utf8("P2");
  d.relay_count = 2;
  return d;
}

// Values of poll i: channel 1 = i / 10, channel 2 = -i / 100, relay 1 on odd polls.
struct Poll {
  TChannelsVal channels{};
  TRelayVal relays{};
  TDiInVal inputs{};
};
inline Poll PollNo(int i) {
  Poll p;
  p.channels.fill(NAN);
  p.channels[0] = i / 10.0;
  p.channels[1] = -i / 100.0;
  p.relays[0] = i % 2 == 1;
  p.inputs[11] = true;
  return p;
}

inline void PushPoll(recorder::TRecorder& r, int id, int64_t time_ms, int i) {
  const Poll p = PollNo(i);
  r.Push(id, time_ms, p.channels, p.relays, p.inputs);
}

// Recording files of analog channels (or of relays and inputs) under a folder, sorted.
inline std::vector<std::string> RecordFiles(const std::string& folder, bool discrete = false) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    const bool is_discrete = name.ends_with("_discrete.rad");
    if (e.is_regular_file() && name.ends_with(".rad") && is_discrete == discrete)
      out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// First column of each row of a query on a file, as text ("" on failure).
inline std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace recorder_test

#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "platform/DateTime.h"
#include "tests/tools/CliRun.h"

namespace recorder_test {

// One line of `korvalis-cli table --json`: its time text and a value per channel (none when
// the line has no value for it).
struct TableLine {
  std::string time;
  std::vector<std::optional<double>> values;
};

// The table of a file from its first line on; empty when the tool failed.
inline std::vector<TableLine> Table(const std::string& file, const std::string& channels,
                                    int lines = 400) {
  const CliRun r = RunCli("table '" + file + "' --at 0 --json --channels " + channels +
                          " --lines " + std::to_string(lines));
  std::vector<TableLine> out;
  if (r.code != 0) return out;
  const auto j = nlohmann::json::parse(r.out, nullptr, false);
  if (j.is_discarded()) return out;
  for (const auto& line : j["lines"]) {
    TableLine l;
    l.time = line["time"].get<std::string>();
    for (const auto& v : line["values"])
      l.values.push_back(v.is_null() ? std::nullopt : std::optional<double>(v.get<double>()));
    out.push_back(std::move(l));
  }
  return out;
}

struct Sample {
  int64_t ms = 0;
  double value = 0;
};

// The values a recording holds for channel `chan`, in time order, with their times.
inline std::vector<Sample> Recorded(const std::string& file, int chan) {
  std::vector<Sample> out;
  for (const auto& line : Table(file, std::to_string(chan), 10000)) {
    if (line.values.empty() || !line.values[0]) continue;
    platform::CivilTime c;
    std::sscanf(line.time.c_str(), "%d-%d-%d %d:%d:%d.%d", &c.year, &c.month, &c.day, &c.hour,
                &c.minute, &c.second, &c.msec);
    out.push_back({platform::UnixFromCivil(c) * 1000 + c.msec, *line.values[0]});
  }
  return out;
}

// Waits (bounded) until `done` holds; the recorder's writer runs on its own beat.
template <typename F>
bool WaitFor(F done, int max_ms = 10000) {
  for (int waited = 0; waited < max_ms; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace recorder_test
