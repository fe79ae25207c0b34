// korvalis-cli info FILE [--json] [--events [N]]: what an archive or journal file holds: kind,
// serial, time range, rows and, for archives, every channel with its revisions; for journals
// with --events, the events with their readable texts.
#include <cstdio>
#include <string>

#include "archive_db/db_crypt.h"
#include "archive_db/db_inspect.h"
#include "platform/DateTime.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/JsonOut.h"

namespace {

// Splits ms into whole seconds, rounded toward minus infinity, and a 0..999 remainder, so times
// before 1970 stay correct. For example, -1500 ms gives sec = -((1500 + 999) / 1000) = -2 and msec
// = -1500 + 2000 = 500, which is 1969-12-31 23:59:58.500.
std::string TimeText(int64_t ms) {
  int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return platform::FormatCivil("yyyy-mm-dd hh:nn:ss.zzz",
                               platform::CivilFromUnix(sec, static_cast<int>(ms - sec * 1000)));
}

const char* KindText(TDBType kind) {
  // Any kind other than an archive or a journal prints as "none".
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
  // Journals stop after the rows line; only archives list their channels and revisions.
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
  // Unlike PrintText, "channels" is emitted for every kind of file, not only for archives.
  cli::Json channels = cli::Json::array();
  for (const auto& c : info.channels) {
    cli::Json revisions = cli::Json::array();
    for (const auto& r : c.revisions)
      revisions.push_back({{"rev_id", r.rev_id},
                           {"name", r.name},
                           {"unit", r.unit},
                           {"scale_min", r.scale_min},
                           {"scale_max", r.scale_max},
                           {"decimals", r.decimals}});
    channels.push_back(
        {{"chan_id", c.chan_id}, {"periods_ms", c.periods_ms}, {"revisions", std::move(revisions)}});
  }
  cli::WriteJson({{"file", path},
                  {"kind", KindText(info.kind)},
                  {"scrambled", info.scrambled},
                  {"serial", info.serial},
                  {"serial_source", info.serial_from_trailer ? "trailer" : "file name"},
                  {"first_ms", info.first_ms},
                  {"last_ms", info.last_ms},
                  {"first", TimeText(info.first_ms)},
                  {"last", TimeText(info.last_ms)},
                  {"rows", info.row_count},
                  {"min_id", info.min_id},
                  {"max_id", info.max_id},
                  {"channels", std::move(channels)}},
                 1);
}

void PrintEvents(const std::vector<TJournalLine>& lines) {
  for (const auto& l : lines) {
    // sec_time is widened to int64_t before it is multiplied by 1000, so large second counts do
    // not overflow. The temporary quoted string lives until the end of the full expression, so its
    // c_str() stays valid during the printf.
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
  // The key is looked up only for its report. A problem is printed as a warning, and the
  // inspection goes on.
  db_crypt::CurrentScrambleKey(&key_problem);
  if (!key_problem.empty())
    std::fprintf(stderr, "korvalis-cli info: warning: %s\n", key_problem.c_str());
  TDB_inspect dbi(files[0]);
  // FileReadable is checked before Open_db, so a missing or truncated file gets its own message
  // instead of an error code.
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
  // --events is ignored together with --json and for archive files.
  if (events && !json && dbi.Info().kind == T_JOURNAL_DB) {
    std::vector<TJournalLine> lines;
    // If this fails, the summary has already been printed, but the exit code is still failure.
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
                     RunInfo,
                     "FILE: the archive (.rad), journal (.rjd) or downloaded (.tdb) file\n"
                     "json: one JSON object instead of text\n"
                     "events: for a journal, also every event with its text\n");
