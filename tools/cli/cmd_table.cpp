// korvalis-cli table FILE.rad [--at TIME[.fff]] [--channels LIST] [--lines N]
//                             [--print [--from TIME] [--to TIME]] [--json]
// The lines of the archive table as the viewer builds them: from a time (the screen cache,
// cursor line marked), or over a range (the print data, built part after part).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive_db/channel_list.h"
#include "archive_db/db_crypt.h"
#include "archive_db/db_view_data.h"
#include "platform/DateTime.h"
#include "helpers/DeviceText.h"
#include "helpers/TimeStamps.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/JsonOut.h"
#include "tools/cli/TextWidth.h"

namespace {

// Prints the message under the command's name on stderr and returns the usage exit code, so every
// argument check can end with `return Usage(...)`.
int Usage(const std::string& message) {
  std::fprintf(stderr, "korvalis-cli table: %s\n", message.c_str());
  return cli::kExitUsage;
}

// The logger parser's result is also held to the 32-bit range, because RunTable narrows these
// seconds to int32_t for the view.
bool ParseTime(const std::string& text, int64_t& seconds) {
  return platform::ParseLoggerTime(text, seconds) && seconds >= INT32_MIN && seconds <= INT32_MAX;
}

// A time with an optional fraction of a second after its seconds ("1614939900.3",
// "2021-03-05 10:25:00.300"): at most three digits, read as milliseconds.
bool ParseTimeMs(const std::string& text, int64_t& seconds, int32_t& ms) {
  ms = 0;
  std::string whole = text;
  const std::size_t dot = text.rfind('.');
  if (dot != std::string::npos) {
    const std::string fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 3 ||
        fraction.find_first_not_of("0123456789") != std::string::npos)
      return false;
    // Pads the fraction to three digits before reading it: ".3" becomes "300" and ".05" becomes
    // "050", read as 300 and 50 ms.
    ms = std::stoi((fraction + "00").substr(0, 3));
    whole = text.substr(0, dot);
    // A fraction belongs to the seconds: seconds since 1970, or a date and time that gives
    // its seconds.
    if (whole.empty() || whole.back() < '0' || whole.back() > '9') return false;
    // Text made only of digits and '-' goes on as a count of seconds; any other text needs exactly
    // two ':', so the fraction follows a full hh:mm:ss.
    const bool count = whole.find_first_not_of("-0123456789") == std::string::npos;
    if (!count && std::count(whole.begin(), whole.end(), ':') != 2) return false;
  }
  return ParseTime(whole, seconds);
}

// Converts to int32_t only after the shared list parser has accepted at most kMaxViewChannels
// numbers; on failure `channels` is left as it was.
bool ParseList(const std::string& text, std::vector<int32_t>& channels) {
  std::vector<int> numbers;
  if (!archive_db::ParseChannelList(text, kMaxViewChannels, numbers)) return false;
  channels.assign(numbers.begin(), numbers.end());
  return true;
}

std::string TimeText(const Tarch_time& t) {
  return platform::FormatCivil("yyyy-mm-dd hh:nn:ss.zzz",
                               platform::CivilFromUnix(t.sec_t, t.msec_t));
}

// kNoLineValue marks a line with no value for the channel and prints as "-". Decimals are clamped
// to 0..9, so an out-of-range point position still gives a bounded precision. Example: -0.04 with
// 1 decimal prints "-0.0", all of whose rest is "0" and ".", so "0.0" is returned.
std::string ValueText(double v, int decimals) {
  if (v == kNoLineValue) return "-";
  if (std::isnan(v)) return "NaN";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 9), v);
  // A small negative value that rounds to zero is shown as zero, not "-0".
  if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1)) return buf + 1;
  return buf;
}

// The whole fixed-size name field is passed, so the decoder decides where the name ends.
std::string ChannelName(const TArch_chan_sett& s) {
  return DecodeDeviceTextUtf8(reinterpret_cast<const uint8_t*>(s.name), sizeof s.name);
}

// The table as text, or, with --json, as one JSON object written at the end.
class TTableOut {
 public:
  explicit TTableOut(bool json) : json_(json) {}

  // Must run before Lines. With JSON it records the file, one entry per channel from the revision
  // settings and the empty "lines" array that Lines appends to; with text it prints the heading
  // row and keeps each column's width. Example: a heading "3:Т" gives a 14-column column, a
  // 20-column heading a 20-column one.
  void Header(const std::string& file, const Tarch_union_cash& c, const TRevision_data& revs) {
    if (json_) {
      out_["file"] = file;
      cli::Json channels = cli::Json::array();
      for (int i = 0; i < c.data.channels_count; ++i) {
        const auto& s = revs.rev_ch_sett[i];
        // Copies: the record is packed, its fields cannot be bound to references.
        channels.push_back({{"channel", static_cast<int32_t>(s.chan_id)},
                            {"name", ChannelName(s)},
                            {"decimals", static_cast<int32_t>(s.point_pos)}});
      }
      out_["channels"] = std::move(channels);
      out_["lines"] = cli::Json::array();
      return;
    }
    std::printf("  %-23s", "time");
    // Padded by terminal columns, not bytes: names are Cyrillic. A column is as wide as its
    // heading, 14 columns at the least.
    widths_.clear();
    for (int i = 0; i < c.data.channels_count; ++i) {
      const auto& s = revs.rev_ch_sett[i];
      const std::string heading = std::to_string(s.chan_id) + ":" + ChannelName(s);
      widths_.push_back(std::max<std::size_t>(14, cli::DisplayWidth(heading)));
      std::printf(" %s", cli::PadLeft(heading, widths_.back()).c_str());
    }
    std::printf("\n");
  }

  // Each value with the decimal places of the revision it was recorded under.
  void Lines(const Tarch_union_cash& c, bool mark_cursor) {
    // chan[k][i] is channel k's value on line i and point_pos[k][i] the decimals in force for that
    // line, so one column may change precision from line to line.
    for (int i = 0; i < c.rec_count; ++i) {
      const bool cursor = mark_cursor && i == c.cursor_id;
      if (json_) {
        cli::Json values = cli::Json::array();
        for (int k = 0; k < c.data.channels_count; ++k) {
          const double v = c.data.chan[k][i];
          // A missing value becomes JSON null, not the marker number.
          values.push_back(v == kNoLineValue ? cli::Json() : cli::Json(v));
        }
        cli::Json line = {{"time", TimeText(c.ch_time[i])}};
        // Only the screen table carries a "cursor" key; print lines have none.
        if (mark_cursor) line["cursor"] = cursor;
        line["values"] = std::move(values);
        out_["lines"].push_back(std::move(line));
        continue;
      }
      std::printf("%c %-23s", cursor ? '>' : ' ', TimeText(c.ch_time[i]).c_str());
      for (int k = 0; k < c.data.channels_count; ++k) {
        // Falls back to 14 columns when there are more channels than headings Header measured.
        const std::size_t width = k < static_cast<int>(widths_.size()) ? widths_[k] : 14;
        std::printf(" %s",
                    cli::PadLeft(ValueText(c.data.chan[k][i], c.data.point_pos[k][i]), width)
                        .c_str());
      }
      std::printf("\n");
    }
  }

  // Text was printed line by line already; only JSON mode has something left to write, the whole
  // object built by Header and Lines.
  void Finish() {
    if (json_) cli::WriteJson(out_, 1);
  }

 private:
  bool json_;
  cli::Json out_ = cli::Json::object();
  std::vector<std::size_t> widths_;  // of the text columns, from the heading
};

// What the archive could not give: SQLite's message when reading failed.
std::string Reason(const TDB_View& view, const std::string& otherwise) {
  // A non-empty read error from the view takes the place of the caller's generic text.
  return view.ReadError().empty() ? otherwise : "reading the archive failed: " + view.ReadError();
}

// Every option is checked before the file is opened. Then the view is opened, the channels are
// chosen, and either one screen cache is built around --at or the print cache is walked part by
// part over --from..--to. The exit code is success only when every requested channel was in the
// file.
int RunTable(const std::vector<std::string>& raw) {
  cli::Args args(raw);
  const bool print = args.Flag("print");
  const bool json = args.Flag("json");
  const auto at = args.Option("at");
  const auto from = args.Option("from");
  const auto to = args.Option("to");
  const auto list = args.Option("channels");
  const auto lines = args.Option("lines");
  // Error also reports any "--word" left unclaimed by the Flag and Option calls above, so all of
  // them must come before this check.
  if (!args.Error().empty()) return Usage(args.Error());
  const auto files = args.Positionals();
  if (files.size() != 1) return Usage("give exactly one archive file (.rad or .tdb)");
  // Any of --print, --from or --to selects the print table.
  const bool range_mode = print || from || to;
  if (range_mode && at)
    return Usage("--at belongs to the screen table; use --from/--to with --print");

  // 21 lines on screen and kCacheLines for print by default. The digit check and the 5-character
  // cap keep stoi from throwing; "99999" still reaches stoi and is then refused by the range
  // check.
  int limit = range_mode ? kCacheLines : 21;
  if (lines) {
    if (lines->empty() || lines->find_first_not_of("0123456789") != std::string::npos ||
        lines->size() > 5)
      return Usage("--lines takes a number from 1 to 10000");
    limit = std::stoi(*lines);
    if (limit < 1 || limit > kCacheLines) return Usage("--lines takes a number from 1 to 10000");
  }
  int64_t at_sec = -1, from_sec = 0, to_sec = 0;
  int32_t at_ms = 0;
  if (at && *at != "end" && !ParseTimeMs(*at, at_sec, at_ms))
    return Usage("bad time for --at: " + *at);
  if (from && !ParseTime(*from, from_sec)) return Usage("bad time for --from: " + *from);
  if (to && !ParseTime(*to, to_sec)) return Usage("bad time for --to: " + *to);
  std::vector<int32_t> channels;
  if (list && !ParseList(*list, channels))
    return Usage("--channels takes 1 to 8 channel numbers, e.g. 1,2,5");

  std::string key_problem;
  // A key problem is only a warning here; the file is still opened.
  db_crypt::CurrentScrambleKey(&key_problem);
  if (!key_problem.empty())
    std::fprintf(stderr, "korvalis-cli table: warning: %s\n", key_problem.c_str());
  TDB_View view(files[0]);
  if (!view.FileReadable()) {
    std::fprintf(stderr, "korvalis-cli table: %s: cannot be read as a database file\n",
                 files[0].c_str());
    return cli::kExitFailure;
  }
  if (!view.Open_db()) {
    // Code 0 after a failed open: the file has no readable channel descriptions.
    std::fprintf(stderr, "korvalis-cli table: %s: error %d: %s\n", files[0].c_str(), view.errCode(),
                 view.errCode() == DB_ERR_CODE::kNone
                     ? "the archive has no readable channel descriptions (\"chan_rev\")"
                     : DbErrorText(view.errCode()));
    return cli::kExitFailure;
  }
  const auto& all = view.Channels();
  // Without --channels, the file's first kMaxViewChannels channels are taken in the file's own
  // order.
  if (channels.empty()) {
    for (int i = 0; i < all.channels_count && i < kMaxViewChannels; ++i)
      channels.push_back(all.ch_id[i]);
  }
  // A channel the file does not describe is reported; the others still get their lines.
  std::vector<int32_t> present;
  for (int32_t ch : channels) {
    if (std::find(all.ch_id, all.ch_id + all.channels_count, ch) != all.ch_id + all.channels_count)
      present.push_back(ch);
    else
      std::fprintf(stderr, "korvalis-cli table: channel %d is not in %s\n", ch, files[0].c_str());
  }
  if (present.empty()) {
    std::fprintf(stderr, "korvalis-cli table: no lines: none of the channels is in the file\n");
    return cli::kExitFailure;
  }
  // Missing channels do not stop the output, but they turn the final exit code into a failure.
  const int done = present.size() == channels.size() ? cli::kExitOk : cli::kExitFailure;
  view.SetTaskChannels(present.data(), static_cast<int>(present.size()));
  // The line limit goes onto the task after the channels are set and before any cache is built.
  view.ExecuteTask().rec_limit = limit;

  if (!range_mode) {
    // Sets the cursor time that UpdateViewCash builds the screen lines around.
    view.SetgStart_time({static_cast<int32_t>(at_sec), at_sec == -1 ? -1 : at_ms});
    if (!view.UpdateViewCash()) {
      std::fprintf(stderr, "korvalis-cli table: %s\n",
                   Reason(view, "no lines for those channels at that time").c_str());
      return cli::kExitFailure;
    }
    TTableOut out(json);
    out.Header(files[0], view.ViewCash(), view.RevisionArr());
    out.Lines(view.ViewCash(), true);
    out.Finish();
    return done;
  }
  // Starts from the file's whole interval and replaces only the ends given, so --from alone runs
  // to the file's last time.
  TTime_Interval range = view.Time_Interval();
  if (from) range.time_from = static_cast<int32_t>(from_sec);
  if (to) range.time_to = static_cast<int32_t>(to_sec);
  view.SetUserInterval(range);
  if (!view.RequestNewCash()) {
    std::fprintf(stderr, "korvalis-cli table: %s\n",
                 Reason(view, "no print data for that range and those channels").c_str());
    return cli::kExitFailure;
  }
  TTableOut out(json);
  out.Header(files[0], view.PrintCash(), view.RevisionPrintArr());
  // RequestNewCash has already filled the first part; each pass prints the current part, then
  // stops or asks for the next. The heading was taken once, from the first part's revisions.
  while (true) {
    out.Lines(view.PrintCash(), false);
    if (view.PrintFinished()) break;
    if (!view.UpdatePrintCash()) {
      std::fprintf(stderr, "korvalis-cli table: %s\n",
                   Reason(view, "reading the archive failed part way").c_str());
      return cli::kExitFailure;
    }
  }
  out.Finish();
  return done;
}

}  // namespace

// The usage line given here is what main turns into this command's parser, and each "name: text"
// line of the help becomes that option's help.
KORVALIS_CLI_COMMAND(
    "table", "FILE [--at TIME[.fff]|end] [--channels LIST] [--lines N] [--print --from T1 --to T2] [--json]",
    "archive table lines as the viewer builds them (with --json: one JSON object)", RunTable,
    "FILE: the archive (.rad or downloaded .tdb)\n"
    "at: the cursor time of the screen table, seconds since 1970 or \"YYYY-MM-DD hh:mm:ss\" "
    "(logger time) with optional .fff milliseconds, or end; default: the file's first time\n"
    "channels: 1 to 8 of the file's channel numbers, comma-separated; default: its first 8\n"
    "lines: how many lines, 1..10000; default: 21 (10000 with --print)\n"
    "print: the print table over --from..--to instead of the screen table\n"
    "from: the print table's first time, as --at without .fff; default: the file's first time\n"
    "to: the print table's last time, as --from; default: the file's last time\n"
    "json: one JSON object instead of text\n");
