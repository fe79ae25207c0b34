// korvalis-cli history --pg CONNINFO --logger SERIAL [--from T] [--to T] [--channels LIST]
// korvalis-cli send --pg CONNINFO FILE...
// The PostgreSQL history: its samples printed as the per-channel CSV files give them, and
// archive files sent to it.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "archive_db/DB_var.h"
#include "archive_db/channel_list.h"
#include "export/arch_db_function.h"
#include "export/csv_format.h"
#include "history/PgConn.h"
#include "history/PgHistory.h"
#include "platform/SystemSettings.h"
#include "tools/cli/ArgParse.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/HistorySend.h"

namespace {

// Writes the message to stderr with the subcommand name in front, and returns the usage exit code
// so that callers can simply `return Usage(...)`.
int Usage(const char* command, const std::string& message) {
  std::fprintf(stderr, "korvalis-cli %s: %s\n", command, message.c_str());
  return cli::kExitUsage;
}

// The description as the CSV writers read it from a file, so the heading texts are theirs.
TArch_chan_sett Description(const history::THistoryChannel& c) {
  // The struct is value-initialized, so bytes after a shorter name or unit stay zero. A longer
  // name or unit is cut to the size of the array.
  TArch_chan_sett d{};
  d.chan_id = c.channel;
  std::memcpy(d.name, c.name.data(), std::min(c.name.size(), sizeof d.name));
  std::memcpy(d.unit, c.unit.data(), std::min(c.unit.size(), sizeof d.unit));
  d.scale_min = c.scale_low;
  d.scale_max = c.scale_high;
  d.point_pos = c.decimals;
  return d;
}

int RunHistory(const std::vector<std::string>& raw) {
  cli::Args args(raw);
  const auto pg = args.Option("pg"), logger = args.Option("logger");
  const auto from = args.Option("from"), to = args.Option("to");
  const auto list = args.Option("channels");
  if (!args.Error().empty()) return Usage("history", args.Error());
  // A file argument is refused rather than ignored, because the history is chosen by the logger's
  // serial number alone.
  if (!args.Positionals().empty()) return Usage("history", "no file is read: give --logger");
  if (!pg || !logger || logger->empty()) return Usage("history", "give --pg and --logger");
  history::THistoryQuery q;
  q.serial = *logger;
  // Both time parses share v. Each successful parse copies v into its optional bound, so an option
  // that is left out leaves that end of the range open.
  int64_t v = 0;
  if (from) {
    if (!cli::ParseTime(*from, v)) return Usage("history", "--from: not a time: " + *from);
    q.from_sec = v;
  }
  if (to) {
    if (!cli::ParseTime(*to, v)) return Usage("history", "--to: not a time: " + *to);
    q.to_sec = v;
  }
  // This is checked only when both bounds are given. Equal bounds are accepted and select a single
  // second.
  if (q.from_sec && q.to_sec && *q.from_sec > *q.to_sec)
    return Usage("history", "--from is after --to");
  if (list) {
    std::vector<int> channels;
    // A list that does not parse stops the command with the usage code before any connection is
    // made.
    if (!archive_db::ParseChannelList(*list, kMaxArchChannels, channels))
      return Usage("history", "--channels: a list of up to 48 channel numbers such as 1,2,5");
    q.channels.assign(channels.begin(), channels.end());
  }
  history::TPgConn conn;
  std::map<history::TChannelKey, history::THistoryChannel> descs;
  // Thanks to short-circuiting, ReadChannels runs only after a successful Connect. Either failure
  // prints conn.Error() beside the connection string as MaskConninfo returns it.
  if (!conn.Connect(*pg) || !history::ReadChannels(conn, q.serial, descs)) {
    std::fprintf(stderr, "korvalis-cli history: %s: %s\n", history::MaskConninfo(*pg).c_str(),
                 conn.Error().c_str());
    return cli::kExitFailure;
  }
  const platform::SystemFormat& sys = platform::GetSystemFormat();
  TCsvTimeWriter times(DATE_TIME_MSEC, sys);
  const std::string prefix(times.HeaderPrefix());
  std::string out;
  // Starting at {-1, -1} makes the first sample write a heading, unless that sample carries this
  // very key.
  history::TChannelKey current{-1, -1};
  int pp = 0;
  const bool ok = history::ReadSamples(conn, q, [&](const history::THistorySample& s) {
    // A heading for each channel and each change of its revision, as the writer gives.
    if (history::TChannelKey{s.channel, s.revision} != current) {
      // A heading is written whenever the channel or revision differs from the previous sample.
      // Samples that alternate between channels therefore repeat their headings.
      current = {s.channel, s.revision};
      const auto it = descs.find(current);
      // If no description is found, a default THistoryChannel is used with only its channel number
      // set. The heading still shows the right number.
      history::THistoryChannel c;
      if (it != descs.end()) c = it->second;
      c.channel = s.channel;
      const TArch_chan_sett d = Description(c);
      out += prefix + std::to_string(d.chan_id) + ":" + DescriptionName(d, false) + "\n" + prefix +
             DescriptionUnit(d, false) + "\n" + prefix +
             DescriptionRange(d, sys.decimal_separator) + "\n";
      // The clamped point position applies to every sample until the next heading.
      pp = ClampPointPos(d.point_pos);
    }
    times.Append(out, s.time_ms);
    out += ';';
    // A sample with no raw value is written as kMissingSample.
    AppendGeneralSample(out, s.raw.value_or(kMissingSample), pp, sys.decimal_separator);
    out += '\n';
    // Output is buffered and written to stdout once it passes 65536 bytes. This bounds memory use
    // on long ranges.
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    return true;
  });
  // The buffered rest is written even when reading failed. Stdout then holds every sample read
  // before the failure, and the error goes to stderr afterwards.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (!ok) {
    std::fprintf(stderr, "korvalis-cli history: reading the history failed: %s\n",
                 conn.Error().c_str());
    return cli::kExitFailure;
  }
  return cli::kExitOk;
}

int RunSend(const std::vector<std::string>& raw) {
  cli::Args args(raw);
  const auto pg = args.Option("pg");
  if (!args.Error().empty()) return Usage("send", args.Error());
  const auto files = args.Positionals();
  if (!pg || files.empty()) return Usage("send", "give --pg and one or more archive files");
  int result = cli::kExitOk;
  // Every file is sent even after an earlier one fails. The exit code is failure if any file
  // failed.
  for (const std::string& f : files)
    if (cli::SendToHistory("send", *pg, f) != cli::kExitOk) result = cli::kExitFailure;
  return result;
}

}  // namespace

KORVALIS_CLI_COMMAND(
    "history", "--pg CONNINFO --logger SERIAL [--from T] [--to T] [--channels LIST]",
    "prints a logger's samples from the PostgreSQL history as the per-channel CSV files give them "
    "(a heading per channel and revision, code page 1251)",
    RunHistory,
    "pg: libpq connection string (key=value or postgresql:// URI; no password: use ~/.pgpass)\n"
    "logger: the logger's serial number\n"
    "from: the first second, seconds since 1970 or \"YYYY-MM-DD hh:mm:ss\" (logger time); "
    "default: the first stored\n"
    "to: the last second, as --from; default: the last stored\n"
    "channels: channel numbers such as 1,2,5; default: all\n");
KORVALIS_CLI_COMMAND("send", "--pg CONNINFO FILE [FILE]",
                     "sends archive files (.rad, .tdb) to the PostgreSQL history; samples it "
                     "already holds are not added again",
                     RunSend,
                     "pg: libpq connection string (key=value or postgresql:// URI; no password: "
                     "use ~/.pgpass)\n"
                     "FILE: an archive (.rad) or downloaded (.tdb) file; more may follow\n");
