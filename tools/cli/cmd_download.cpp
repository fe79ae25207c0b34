// korvalis-cli download: a logger's archive or journal over Ethernet or RS-485, stored as the
// remote export panel stores it (scrambled, under "Export_to_db") or converted to CSV files.
// Progress bar on a terminal; Ctrl-C cancels the transfer and removes its files.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "archive_db/DB_var.h"
#include "archive_db/channel_list.h"
#include "archive_db/db_crypt.h"
#include "devices/DownloadFiles.h"
#include "export/csv_convert.h"
#include "export/csv_format.h"
#include "platform/BaseDir.h"
#include "tools/cli/ArgParse.h"
#include "tools/cli/HistorySend.h"
#include "tools/cli/LinkOpen.h"
#include "tools/cli/StopSignals.h"

namespace {

// The command's name, handed to OpenAndProbe and SendToHistory for their messages.
constexpr char kName[] = "download";

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "korvalis-cli download: %s\n", message.c_str());
  return code;
}

// Logger time (seconds read without a time zone) as "mm_dd-hh_nn" or "YYYY-MM-DD hh:mm:ss".
std::string TimeText(int32_t seconds, bool for_name) {
  // gmtime_r applies no zone offset, matching logger time read without a zone: 90061 gives
  // "01_02-01_01" for a name and "1970-01-02 01:01:01" otherwise.
  const std::time_t t = seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, for_name ? "%m_%d-%H_%M" : "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// What the link reported, waited for by the command's thread.
struct TOutcome {
  std::mutex m;
  std::condition_variable cv;
  // Each flag marks one kind of reply as arrived: ranges with arch for the archive's stores, range
  // with interval for the journal, file when the download is written.
  bool ranges = false, range = false, file = false;
  std::string error;
  TArch_time_ranges arch{};
  TTime_Interval interval{};
  // Stays -1 until the link reports progress; WaitOutcome draws it as 0.
  int32_t progress = -1;
  std::string caption;
  // Reset by every Note, so WaitOutcome's quiet time-out counts from the last report of any kind,
  // not from the request.
  std::chrono::steady_clock::time_point last_event = std::chrono::steady_clock::now();

  // Notifies under the lock: the waiter may return and free this object as soon as it sees
  // the change, so nothing may touch it after the lock is released.
  template <typename F>
  void Note(F f) {
    std::lock_guard l(m);
    f();
    last_event = std::chrono::steady_clock::now();
    cv.notify_all();
  }
  // Each callback records its reply through Note; the leading generation number is ignored.
  TDownloadSession::TSink Sink() {
    TDownloadSession::TSink s;
    // One download per run: no earlier generation can arrive.
    s.ranges = [this](uint32_t, const TArch_time_ranges* r) {
      Note([&] { ranges = true, arch = *r; });
    };
    s.range = [this](uint32_t, TTime_Interval r) { Note([&] { range = true, interval = r; }); };
    // A non-empty reason ends the current wait with that text; the error code is not kept.
    s.error = [this](uint32_t, TReciveErrorCod, const std::string& why) {
      Note([&] { error = why; });
    };
    s.progress = [this](uint32_t, int32_t v) { Note([&] { progress = v; }); };
    s.caption = [this](uint32_t, const std::string& c) { Note([&] { caption = c; }); };
    s.file = [this](uint32_t) { Note([&] { file = true; }); };
    return s;
  }
};

struct TDownloadArgs {
  bool archive = true;
  bool list_ranges = false;
  std::optional<int64_t> store_id, from, to;
  std::vector<int> channels;
  bool csv = false;
  TExpType kind = ET_CSV_CHANNEL;
  TCsvDateFormat date_format = DATE_TIME_MSEC;
  TCsvStyle style = TCsvStyle::kPlain;
  std::string out;
  // Empty means no history send; ParseDownloadArgs fills it only together with --archive.
  std::string pg;  // also send an archive to this PostgreSQL history
};

// Takes the command's own options; the rest belongs to the link. Empty on success.
std::string ParseDownloadArgs(cli::Args& args, TDownloadArgs& d) {
  // Comparing the two flags rejects both given and neither given in one check.
  const bool archive = args.Flag("archive"), journal = args.Flag("journal");
  d.list_ranges = args.Flag("ranges");
  d.csv = args.Flag("csv");
  const auto store = args.Option("store-id"), from = args.Option("from"), to = args.Option("to");
  const auto channels = args.Option("channels"), kind = args.Option("kind");
  const auto date_format = args.Option("date-format"), out = args.Option("out");
  const auto style = args.Option("csv-style");
  const auto pg = args.Option("pg");
  if (archive == journal) return "give one of --archive and --journal";
  if (pg && !archive) return "--pg goes with --archive";
  if (pg) d.pg = *pg;
  d.archive = archive;
  int64_t v = 0;
  if (store) {
    // The store number goes through ParseTime and is only range-checked against negatives here;
    // whether the logger holds it is checked after the ranges arrive.
    if (!cli::ParseTime(*store, v) || v < 0) return "--store-id: a store number";
    d.store_id = v;
  }
  if (from) {
    if (!cli::ParseTime(*from, v)) return "--from: not a time: " + *from;
    d.from = v;
  }
  if (to) {
    if (!cli::ParseTime(*to, v)) return "--to: not a time: " + *to;
    d.to = v;
  }
  // Only checked when both ends are given; a single end is not compared with what the logger
  // holds.
  if (d.from && d.to && *d.from > *d.to) return "--from is after --to";
  if (channels && !archive_db::ParseChannelList(*channels, kMaxArchChannels, d.channels))
    return "--channels: a list of up to 48 channel numbers 1..48 such as 1,2,5";
  if (kind) {
    if (*kind == "channel")
      d.kind = ET_CSV_CHANNEL;
    else if (*kind == "group")
      d.kind = ET_CSV_GROUP;
    else
      return "--kind: channel or group";
  }
  // CSV layout options without --csv are refused, while --out, --from and --to serve both the
  // stored file and the CSV files.
  if ((kind || date_format || style) && !d.csv)
    return "--kind, --date-format and --csv-style go with --csv";
  if (style && !ParseCsvStyle(*style, d.style)) return std::string(kCsvStyleUsage);
  if (date_format && !ParseDateFormat(*date_format, d.date_format))
    return "--date-format: DATE_TIME_MSEC, DATE_TIME, DATETIME, DATETIME_MSEC or DATETIMEMSEC";
  if (out) {
    if (out->empty()) return "--out: a folder";
    d.out = *out;
  }
  // An empty text is the success signal RunDownload tests.
  return {};
}

// The clamp only bounds the bar: 150 draws 30 '#' but still prints 150; "\033[K" erases what a
// longer earlier caption left on the line.
void ShowProgress(bool tty, int percent, const std::string& caption) {
  if (!tty) return;
  const int filled = std::clamp(percent, 0, 100) * 30 / 100;
  std::fprintf(
      stderr, "\r[%s%s] %3d%% %s\033[K", std::string(static_cast<std::size_t>(filled), '#').c_str(),
      std::string(static_cast<std::size_t>(30 - filled), ' ').c_str(), percent, caption.c_str());
  std::fflush(stderr);
}

// Waits until `done` holds, the user interrupts, the connection is lost or nothing was heard
// of the link for `quiet`; an empty text when `done` held.
template <typename P>
std::string WaitOutcome(TOutcome& o, cli::TCliLink& link, std::chrono::milliseconds quiet, bool tty,
                        P done) {
  // o.m is held except inside wait_for, so each pass reads the outcome consistently with Note. The
  // link's error is checked first and wins over done.
  std::unique_lock l(o.m);
  // Starts below progress's initial -1, so the first pass always draws the bar.
  int shown = -2;
  std::string shown_caption;
  while (true) {
    if (!o.error.empty()) return o.error;
    if (done()) return {};
    if (cli::TStopSignals::Flag()) return "interrupted";
    if (link.ConnectionLost()) return "the connection to the logger was lost";
    if (std::chrono::steady_clock::now() - o.last_event > quiet)
      return "time-out: the logger did not answer within " + std::to_string(quiet.count()) + " ms";
    if (o.progress != shown || o.caption != shown_caption) {
      shown = o.progress;
      shown_caption = o.caption;
      ShowProgress(tty, std::max(0, shown), shown_caption);
    }
    // Wakes at least every 100 ms so Ctrl-C, a lost connection and the quiet time-out are noticed
    // when the link reports nothing.
    o.cv.wait_for(l, std::chrono::milliseconds(100));
  }
}

// Creates the temporary folder and returns the first numbered name for which neither the name nor
// its ".tdb" exists: with _1 taken, temp_db_SERIAL_2.
std::string TempName(const std::string& serial) {
  const std::string folder = platform::BasePath(platform::kTempFilesFolder);
  platform::EnsureDir(folder);
  namespace fs = std::filesystem;
  for (int n = 1;; ++n) {
    const std::string name = folder + "/temp_db_" + serial + "_" + std::to_string(n);
    if (!fs::exists(name) && !fs::exists(name + ".tdb")) return name;
  }
}

// The error code is swallowed, so removing a file that was never written is not a failure.
void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

int RunDownload(const std::vector<std::string>& raw) {
  cli::Args args(raw);
  TDownloadArgs d;
  if (const std::string bad = ParseDownloadArgs(args, d); !bad.empty())
    return Fail(cli::kExitUsage, bad);
  cli::TProbeInfo info;
  int exit_code = cli::kExitOk;
  TOutcome o;  // outlives the link, whose threads report into it until the link is gone
  auto link = cli::OpenAndProbe(args, kName, info, exit_code);
  if (!link) return exit_code;
  cli::TCliDownload calls;
  cli::TCliError error;
  // The sink is bound before any request so no reply can arrive unrecorded.
  if (!link->OpenDownload(o.Sink(), calls, error)) return Fail(cli::kExitFailure, error.message);
  const std::string serial = SafeNamePart(info.serial);
  // The transfer waits at least 35000 ms of silence: a 5000 ms time-out gives 35000, a 60000 ms
  // one gives 60000. The short range request below uses the plain time-out.
  const auto quiet = std::chrono::milliseconds(std::max(link->timeout_ms, 35000));
  const bool tty = ::isatty(STDERR_FILENO) == 1;

  // Handlers are installed only from here to the function's end; every later wait and the
  // conversion check the flag.
  const cli::TStopSignals stop;

  // 1. What the logger holds.
  calls.request_range(d.archive ? cmd_ARCHIVE_TIME : cmd_JOURNAL_TIME);
  // No bar for the range request: tty is passed as false.
  std::string why = WaitOutcome(o, *link, std::chrono::milliseconds(link->timeout_ms), false,
                                [&] { return d.archive ? o.ranges : o.range; });
  // The interrupted exit code when the flag is set, the failure code for any other reason.
  if (!why.empty()) return Fail(cli::TStopSignals::Flag() ? cli::kExitInterrupted : cli::kExitFailure, why);
  TTime_Interval range{};
  int32_t store = 0;
  {
    // The link's threads may still write into o, so its fields are read under o.m.
    std::lock_guard l(o.m);
    // With --ranges the stores or the journal's interval are printed and the command ends without
    // downloading.
    if (d.list_ranges) {
      if (d.archive) {
        for (int i = 0; i < o.arch.range_count; ++i) {
          const TArch_range& r = o.arch.range_list[i];
          std::printf("store %d: %s .. %s\n", r.store_id, TimeText(r.time_from, false).c_str(),
                      TimeText(r.time_to, false).c_str());
        }
      } else {
        std::printf("journal: %s .. %s\n", TimeText(o.interval.time_from, false).c_str(),
                    TimeText(o.interval.time_to, false).c_str());
      }
      return cli::kExitOk;
    }
    if (d.archive) {
      // -1 when a store was asked for and not found; without --store-id the first listed store,
      // index 0, is used. Should several entries share the id, the last one is chosen.
      int found = d.store_id ? -1 : 0;
      for (int i = 0; d.store_id && i < o.arch.range_count; ++i)
        if (o.arch.range_list[i].store_id == *d.store_id) found = i;
      if (found < 0)
        return Fail(cli::kExitFailure, "the logger holds no store " + std::to_string(*d.store_id));
      store = o.arch.range_list[found].store_id;
      range = {o.arch.range_list[found].time_from, o.arch.range_list[found].time_to};
    } else {
      range = o.interval;
    }
  }

  // 2. The file for the chosen range and channels.
  TDownloadParams p;
  p.arch_store_id = store;
  // A given --from or --to replaces that end of the held range, and fromChanged/toChanged tell the
  // link which ends the user set.
  p.time_from = d.from ? static_cast<int32_t>(*d.from) : range.time_from;
  p.time_to = d.to ? static_cast<int32_t>(*d.to) : range.time_to;
  p.fromChanged = d.from.has_value();
  p.toChanged = d.to.has_value();
  // An empty list means every channel 1..kMaxExportChannels.
  if (d.channels.empty())
    for (int c = 1; c <= kMaxExportChannels; ++c) d.channels.push_back(c);
  p.exp_ch.channels_count = static_cast<int32_t>(d.channels.size());
  for (std::size_t i = 0; i < d.channels.size(); ++i)
    p.exp_ch.ch_id[i] = static_cast<uint8_t>(d.channels[i]);
  // p.path has no extension; the finished download is the ".tdb" beside it, and both are cleaned
  // up below.
  p.path = TempName(serial);
  const std::string tdb = p.path + ".tdb";
  // The parameters must be set before the data request that uses them.
  calls.set_params(p);
  calls.request_data(d.archive ? cmd_ARCHIVE_DATA_START : cmd_JOURNAL_DATA_START);
  why = WaitOutcome(o, *link, quiet, tty, [&] { return o.file; });
  if (tty) std::fprintf(stderr, "\n");
  if (!why.empty()) {
    // On any failure the logger is told to cancel and both temporary files are removed before the
    // exit.
    calls.cancel(d.archive ? cmd_ARCHIVE_CANCEL : cmd_JOURNAL_CANCEL);
    RemoveQuietly(p.path);
    RemoveQuietly(tdb);
    return Fail(cli::TStopSignals::Flag() ? cli::kExitInterrupted : cli::kExitFailure, why);
  }
  // On success only the ".tdb" is kept; the extension-less file goes.
  RemoveQuietly(p.path);

  // 3. Sent to the history, stored for the user, or converted.
  int result = cli::kExitOk;
  // The history result is kept, but storing or converting still runs, and a later failure replaces
  // it.
  if (!d.pg.empty()) result = cli::SendToHistory(kName, d.pg, tdb, serial);
  if (!d.csv) {
    // Stored copies go under Export_to_db, or --out, in a folder per serial.
    const std::string root = d.out.empty() ? platform::BasePath(platform::kExportDbFolder) : d.out;
    const std::string folder = root + "/" + serial;
    if (!platform::EnsureDir(folder)) {
      result = Fail(cli::kExitFailure, "cannot create folder " + folder);
    } else {
      // For example copy_a_SERIAL_01_02-01_01_01_03-00_00.rad; UniqueFileName then picks a name no
      // existing file has.
      const std::string name = folder + "/" + (d.archive ? "copy_a_" : "copy_j_") + serial + "_" +
                               TimeText(p.time_from, true) + "_" + TimeText(p.time_to, true) +
                               (d.archive ? ".rad" : ".rjd");
      const std::string dest = platform::UniqueFileName(name);
      std::string err;
      // The copy is scrambled with the current key; its path is printed only when storing worked.
      if (db_crypt::StoreScrambledCopy(tdb, dest, db_crypt::CurrentScrambleKey(), &err)) {
        std::printf("%s\n", dest.c_str());
      } else {
        result = Fail(cli::kExitFailure, "cannot store " + dest + ": " + err);
      }
    }
  } else {
    TConvertOptions c;
    c.file = tdb;
    c.kind = d.kind;
    c.date_format = d.date_format;
    c.style = d.style;
    c.out_dir = d.out;
    // --from and --to go to the converter too, so the CSV files keep to the user's bounds.
    c.from = d.from;
    c.to = d.to;
    if (!d.archive) {
      // The journal's CSV file is named after the database: a name of its own that no earlier
      // CSV file has, never the temporary file's.
      const std::string root =
          d.out.empty() ? platform::BasePath(platform::kExportCsvFolder) : d.out;
      // The CSV name is chosen first and the ".tdb" renamed to its stem so the converter names the
      // journal file after it; a failed rename falls back to the temporary name.
      const std::string csv =
          platform::UniqueFileName(root + "/Dev" + serial + "_J_" + TimeText(p.time_from, true) +
                                   "-" + TimeText(p.time_to, true) + ".csv");
      const std::string stem = std::filesystem::path(csv).stem().string();
      c.file = std::filesystem::path(p.path).replace_filename(stem + ".tdb").string();
      std::error_code ec;
      std::filesystem::rename(tdb, c.file, ec);
      if (ec) c.file = tdb;
    }
    // No progress callback here, but Ctrl-C still stops the conversion through the flag.
    const TConvertResult r = ConvertToCsv(c, nullptr, &cli::TStopSignals::Flag());
    // The ".tdb" the converter read is removed, whether it was renamed or not.
    RemoveQuietly(c.file);
    for (const std::string& f : r.files) std::printf("%s\n", f.c_str());
    if (r.status != TConvertStatus::kOk)
      result =
          Fail(r.status == TConvertStatus::kCancelled ? cli::kExitInterrupted : cli::kExitFailure,
               r.message);
  }
  std::fflush(stdout);
  // Every path that reaches here removes the downloaded ".tdb", whether it was stored, converted
  // or failed.
  RemoveQuietly(tdb);
  return result;
}

}  // namespace

// Registers "download" with its usage line, summary, runner and per-option help.
KORVALIS_CLI_COMMAND(
    "download",
    "(--tcp HOST:PORT | --serial COMn|DEVICE --baud RATE --address A) (--archive | --journal) "
    "[--ranges] [--store-id N] [--from T] [--to T] [--channels LIST] "
    "[--csv [--kind channel|group] [--date-format F] [--csv-style plain|spreadsheet-ru]] "
    "[--out DIR] [--timeout MS] [--pg CONNINFO]",
    "downloads a logger's archive or journal: --ranges lists what it holds; otherwise the file "
    "is stored (scrambled, under Export_to_db/SERIAL) or converted to CSV, and the paths printed; "
    "--pg also sends an archive's samples to a PostgreSQL history",
    RunDownload,
    "archive: download the archive (channel values)\n"
    "journal: download the journal (events)\n"
    "ranges: only list the archive stores or the journal's time range the logger holds\n"
    "store-id: the archive store, a number as --ranges lists it; default: the first store\n"
    "from: the first time, seconds since 1970 or \"YYYY-MM-DD hh:mm:ss\" (logger time); "
    "default: the start of what the logger holds\n"
    "to: the last time, as --from; default: the end of what the logger holds\n"
    "channels: archive channels 1..48, comma-separated; default: all 48\n"
    "csv: convert the file to CSV files instead of storing it\n"
    "kind: with --csv, channel (a file per channel) or group (a file per group of channels); "
    "default: channel\n"
    "date-format: with --csv, the layout of the date and time columns (DATE_TIME_MSEC, "
    "DATE_TIME, DATETIME, DATETIME_MSEC or DATETIMEMSEC); default: DATE_TIME_MSEC\n"
    "csv-style: with --csv, plain or spreadsheet-ru (also excel-ru): what a spreadsheet in a "
    "Russian locale opens as numbers and dates (decimal comma, dd.mm.yyyy, UTF-8 with a byte "
    "order mark); default: plain\n"
    "out: the folder the file goes under; default: Export_to_db (Export_to_csv with --csv) in "
    "the base folder\n"
    "pg: also send an archive's samples to this PostgreSQL history (with --archive; libpq "
    "connection string, no password: use ~/.pgpass); default: none\n");
