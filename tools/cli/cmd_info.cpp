// korvalis-cli info FILE [--json] [--events [N]]: what an archive or journal file holds: kind,
// serial, time range, rows and, for archives, every channel with its revisions; for journals
// with --events, the events with their readable texts.
#include <cstdio>
#include <string>

#include "archive_db/db_crypt.h"
#include "archive_db/db_inspect.h"
#include "platform/DateTime.h"
#include "tools/cli/CliCommand.h"

namespace {

std::string TimeText(int64_t ms) {
  int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return platform::FormatCivil("yyyy-mm-dd hh:nn:ss.zzz",
                               platform::CivilFromUnix(sec, static_cast<int>(ms - sec * 1000)));
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* KindText(TDBType kind) {
  return kind == T_ARCHIVE_DB ? "archive" : kind == T_JOURNAL_DB ? "journal" : "none";
}

void PrintText(const std::string& path, const TDatabaseInfo& info) {
  std::printf("file:    %s\n", path.c_str());
  std::printf("kind:    %s (%s)\n", KindText(info.kind), info.scrambled ? "scrambled" : "plain");
  std::printf("serial:  %s (from the %s)\n", info.serial.c_str(),
              info.serial_from_trailer ? "trailer" : "file name");
  std::printf("range:   %s .. %s (logger time)\n", TimeText(info.first_ms).c_str(),
              TimeText(info.last_ms).c_str());
  std::printf("rows:    %lld (Id %lld .. %lld)\n", static_cast<long long>(info.row_count),
              static_cast<long long>(info.min_id), static_cast<long long>(info.max_id));
  if (info.kind != T_ARCHIVE_DB) return;
  std::printf("channels: %zu\n", info.channels.size());
  for (const auto& c : info.channels) {
    std::string periods;
    for (int32_t p : c.periods_ms)
      periods += (periods.empty() ? "" : ", ") + std::to_string(p) + " ms";
    std::printf("  channel %d, periods: %s\n", c.chan_id,
                periods.empty() ? "none" : periods.c_str());
    for (const auto& r : c.revisions)
      std::printf("    rev %d: name \"%s\", unit \"%s\", scale %g .. %g, decimals %d\n", r.rev_id,
                  r.name.c_str(), r.unit.c_str(), r.scale_min, r.scale_max, r.decimals);
  }
}

void PrintJson(const std::string& path, const TDatabaseInfo& info) {
  std::printf(
      "{\"file\": %s, \"kind\": \"%s\", \"scrambled\": %s, \"serial\": %s, \"serial_source\": "
      "\"%s\",\n",
      Json(path).c_str(), KindText(info.kind), info.scrambled ? "true" : "false",
      Json(info.serial).c_str(), info.serial_from_trailer ? "trailer" : "file name");
  std::printf(" \"first_ms\": %lld, \"last_ms\": %lld, \"first\": \"%s\", \"last\": \"%s\",\n",
              static_cast<long long>(info.first_ms), static_cast<long long>(info.last_ms),
              TimeText(info.first_ms).c_str(), TimeText(info.last_ms).c_str());
  std::printf(" \"rows\": %lld, \"min_id\": %lld, \"max_id\": %lld, \"channels\": [",
              static_cast<long long>(info.row_count), static_cast<long long>(info.min_id),
              static_cast<long long>(info.max_id));
  for (std::size_t i = 0; i < info.channels.size(); ++i) {
    const auto& c = info.channels[i];
    std::printf("%s\n  {\"chan_id\": %d, \"periods_ms\": [", i ? "," : "", c.chan_id);
    for (std::size_t k = 0; k < c.periods_ms.size(); ++k)
      std::printf("%s%d", k ? ", " : "", c.periods_ms[k]);
    std::printf("], \"revisions\": [");
    for (std::size_t k = 0; k < c.revisions.size(); ++k) {
      const auto& r = c.revisions[k];
      std::printf(
          "%s{\"rev_id\": %d, \"name\": %s, \"unit\": %s, \"scale_min\": %.17g, \"scale_max\": "
          "%.17g, "
          "\"decimals\": %d}",
          k ? ", " : "", r.rev_id, Json(r.name).c_str(), Json(r.unit).c_str(), r.scale_min,
          r.scale_max, r.decimals);
    }
    std::printf("]}");
  }
  std::printf("]}\n");
}

void PrintEvents(const std::vector<TJournalLine>& lines) {
  for (const auto& l : lines) {
    std::printf("event %lld %s code %d: %s\n", static_cast<long long>(l.id),
                TimeText(int64_t{l.event.sec_time} * 1000 + l.event.msec).c_str(), l.event.code,
                l.text_ok ? ("\"" + l.text + "\"").c_str() : "(no text)");
  }
}

int RunInfo(const std::vector<std::string>& raw) {
  cli::Args args(raw);
  bool json = args.Flag("json");
  bool events = args.Flag("events");
  if (!args.Error().empty()) {
    std::fprintf(stderr, "korvalis-cli info: %s\n", args.Error().c_str());
    return cli::kExitUsage;
  }
  auto files = args.Positionals();
  if (files.size() != 1) {
    std::fprintf(stderr, "korvalis-cli info: give exactly one .rad, .rjd or .tdb file\n");
    return cli::kExitUsage;
  }
  std::string key_problem;
  db_crypt::CurrentScrambleKey(&key_problem);
  if (!key_problem.empty())
    std::fprintf(stderr, "korvalis-cli info: warning: %s\n", key_problem.c_str());
  TDB_inspect dbi(files[0]);
  if (!dbi.FileReadable()) {
    std::fprintf(
        stderr,
        "korvalis-cli info: %s: cannot be read as a database file (missing, unreadable, or too "
        "short to be a scrambled database)\n",
        files[0].c_str());
    return cli::kExitFailure;
  }
  if (!dbi.Open_db()) {
    std::fprintf(stderr, "korvalis-cli info: %s: error %d: %s\n", files[0].c_str(), dbi.errCode(),
                 DbErrorText(dbi.errCode()));
    return cli::kExitFailure;
  }
  if (json) {
    PrintJson(files[0], dbi.Info());
  } else {
    PrintText(files[0], dbi.Info());
  }
  if (events && !json && dbi.Info().kind == T_JOURNAL_DB) {
    std::vector<TJournalLine> lines;
    if (!dbi.ReadJournalEvents(lines, 100000)) {
      std::fprintf(stderr, "korvalis-cli info: %s: the journal events cannot be read\n",
                   files[0].c_str());
      return cli::kExitFailure;
    }
    PrintEvents(lines);
  }
  return cli::kExitOk;
}

}  // namespace

KORVALIS_CLI_COMMAND("info", "FILE [--json] [--events]",
                     "kind, serial, time range and channels of an archive or journal file",
                     RunInfo);
