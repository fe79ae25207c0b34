// korvalis-cli convert: an archive or journal file to CSV files, as the export dialog writes
// them. Progress bar on a terminal, Ctrl-C stops like the dialog's stop button.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "archive_db/channel_list.h"
#include "archive_db/DB_var.h"
#include "export/csv_convert.h"
#include "export/csv_format.h"
#include "platform/DateTime.h"
#include "tools/cli/ArgParse.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/StopSignals.h"

namespace {

using cli::ParseTime;

// Reports a bad argument on stderr with the command's prefix and returns the usage exit code, so
// every check below ends the command before any file is opened.
int Usage(const std::string& message) {
  std::fprintf(stderr, "korvalis-cli convert: %s\n", message.c_str());
  return cli::kExitUsage;
}

// All options are fetched before args.Error() is checked once, so a malformed option is reported
// before the file argument is looked at.
int RunConvert(const std::vector<std::string>& raw) {
  cli::Args args(raw);
  TConvertOptions o;
  const auto from = args.Option("from");
  const auto to = args.Option("to");
  const auto channels = args.Option("channels");
  const auto kind = args.Option("kind");
  const auto date_format = args.Option("date-format");
  const auto out = args.Option("out");
  const auto style = args.Option("csv-style");
  if (!args.Error().empty()) return Usage(args.Error());
  const auto files = args.Positionals();
  // Zero files and two or more files both end with the usage code.
  if (files.size() != 1) return Usage("give exactly one .rad, .rjd or .tdb file");
  o.file = files[0];
  // One scratch value serves --from and --to; each option is stored only after ParseTime accepts
  // it, so an option left out keeps the value TConvertOptions starts with.
  int64_t t = 0;
  if (from) {
    if (!ParseTime(*from, t)) return Usage("--from: not a time: " + *from);
    o.from = t;
  }
  if (to) {
    if (!ParseTime(*to, t)) return Usage("--to: not a time: " + *to);
    o.to = t;
  }
  // The channel numbers are checked against kMaxArchChannels by ParseChannelList, which fills
  // o.channels only for an accepted list.
  if (channels && !archive_db::ParseChannelList(*channels, kMaxArchChannels, o.channels))
    return Usage("--channels: a list of channel numbers such as 1,2,5");
  // Without --kind the kind TConvertOptions starts with is kept; any word other than channel or
  // group is a usage error.
  if (kind) {
    if (*kind == "channel")
      o.kind = ET_CSV_CHANNEL;
    else if (*kind == "group")
      o.kind = ET_CSV_GROUP;
    else
      return Usage("--kind: channel or group");
  }
  if (date_format && !ParseDateFormat(*date_format, o.date_format))
    return Usage(
        "--date-format: DATE_TIME_MSEC, DATE_TIME, DATETIME, DATETIME_MSEC or DATETIMEMSEC");
  if (style && !ParseCsvStyle(*style, o.style)) return Usage(std::string(kCsvStyleUsage));
  if (out) {
    // An empty --out is refused rather than taken as the default folder.
    if (out->empty()) return Usage("--out: a folder");
    o.out_dir = *out;
  }

  // The bar is drawn only when stderr is a terminal, so redirected output gets no carriage-return
  // lines.
  const bool tty = ::isatty(STDERR_FILENO) == 1;
  // Starts at -1 so the first reported percent always draws and a repeated percent is skipped; it
  // also tells the line after the conversion whether a bar was drawn.
  int shown = -1;
  auto progress = [&](int percent) {
    if (!tty || percent == shown) return;
    shown = percent;
    // The bar is 30 columns wide: 45% gives 45 * 30 / 100 = 13 '#' and 17 spaces, and '\r' redraws
    // it in place.
    const int filled = percent * 30 / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(30 - filled), ' ').c_str(), percent);
    std::fflush(stderr);
  };
  TConvertResult r;
  {
    // The handlers live only for this block: ConvertToCsv gets the flag and can stop on Ctrl-C,
    // and the earlier handlers are back before the results are printed.
    const cli::TStopSignals stop;
    r = ConvertToCsv(o, progress, &cli::TStopSignals::Flag());
  }
  // Ends the bar's line so the messages below start on a fresh line.
  if (tty && shown >= 0) std::fprintf(stderr, "\n");

  // The paths of the written files go to stdout whatever the status, so a cancelled or failed run
  // still lists what it left; messages go to stderr.
  for (const std::string& f : r.files) std::printf("%s\n", f.c_str());
  std::fflush(stdout);
  // kCancelled maps to the interrupted exit code and every status other than kOk and kCancelled to
  // failure.
  switch (r.status) {
    case TConvertStatus::kOk:
      std::fprintf(stderr, "done: %lld %s in %zu file(s)\n", static_cast<long long>(r.lines),
                   r.journal ? "events" : "lines", r.files.size());
      return cli::kExitOk;
    case TConvertStatus::kCancelled:
      std::fprintf(stderr, "korvalis-cli convert: %s\n", r.message.c_str());
      return cli::kExitInterrupted;
    default:
      std::fprintf(stderr, "korvalis-cli convert: %s\n", r.message.c_str());
      return cli::kExitFailure;
  }
}

}  // namespace

// Registers the command under "convert" with its usage line, summary, runner and per-option help.
KORVALIS_CLI_COMMAND("convert",
                     "FILE [--from T] [--to T] [--channels 1,2,5] [--kind channel|group] "
                     "[--date-format DATE_TIME_MSEC|DATE_TIME|DATETIME|DATETIME_MSEC|DATETIMEMSEC] "
                     "[--csv-style plain|spreadsheet-ru] [--out DIR]",
                     "converts an archive (.rad), journal (.rjd) or downloaded (.tdb) file to CSV "
                     "files; T is seconds since 1970 or \"YYYY-MM-DD hh:mm:ss\" (logger time)",
                     RunConvert,
                     "FILE: the archive (.rad), journal (.rjd) or downloaded (.tdb) file\n"
                     "from: the first time exported, seconds since 1970 or \"YYYY-MM-DD hh:mm:ss\" "
                     "(logger time); default: the file's first time\n"
                     "to: the last time exported, as --from; default: the file's last time\n"
                     "channels: the archive's channel numbers, comma-separated; default: all\n"
                     "kind: channel (a CSV file per channel) or group (a file per group of "
                     "channels); default: channel; journals ignore it\n"
                     "date-format: the layout of the date and time columns; default: "
                     "DATE_TIME_MSEC\n"
                     "csv-style: plain, or spreadsheet-ru (also excel-ru): what a spreadsheet in a "
                     "Russian locale opens as numbers and dates (decimal comma, dd.mm.yyyy, UTF-8 "
                     "with a byte order mark, a missing sample left empty); default: plain\n"
                     "out: the folder the CSV files go under; default: Export_to_csv in the base "
                     "folder\n");
