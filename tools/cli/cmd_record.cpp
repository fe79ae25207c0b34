// korvalis-cli record: keeps every value of one or more loggers (Ethernet and RS-485 mixed) in
// recording files until SIGTERM or SIGINT, or until --seconds have passed.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "history/PgConn.h"
#include "history/PgSender.h"
#include "platform/BaseDir.h"
#include "recorder/Recorder.h"
#include "tools/cli/HistorySend.h"
#include "tools/cli/LinkOpen.h"

namespace {

constexpr const char* kUsage =
    "(--tcp HOST:PORT | --serial PORT --baud RATE --address A)... [--out DIR] [--seconds N] "
    "[--period MS] [--timeout MS] [--pg CONNINFO]";

// How long a stop waits for the history to take what was recorded; the rest is sent by the
// next run or by korvalis-cli send, from the files.
constexpr auto kHistoryDrain = std::chrono::seconds(10);

std::atomic<bool> g_stop{false};
void OnStop(int) { g_stop = true; }

int Usage(const std::string& message) {
  std::fprintf(stderr, "korvalis-cli record: %s\nusage: korvalis-cli record %s\n", message.c_str(),
               kUsage);
  return cli::kExitUsage;
}

// The option name of "--name" or "--name=value"; "" for anything else.
std::string OptionName(const std::string& word) {
  if (word.rfind("--", 0) != 0) return {};
  return word.substr(2,
                     word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
}

// Splits the arguments into one group per logger (a link option with the --baud and --address
// after it) and the options of the whole recording.
bool SplitLoggers(const std::vector<std::string>& arguments,
                  std::vector<std::vector<std::string>>& loggers, std::vector<std::string>& rest,
                  std::string& error) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const std::string name = OptionName(word);
    if (name.empty()) {
      error = "unexpected argument '" + word + "'";
      return false;
    }
    std::vector<std::string>* into = &rest;
    if (name == "tcp" || name == "serial") {
      loggers.emplace_back();
      into = &loggers.back();
    } else if (name == "baud" || name == "address") {
      if (loggers.empty() || OptionName(loggers.back().front()) != "serial") {
        error = "--" + name + " belongs after the --serial it describes";
        return false;
      }
      into = &loggers.back();
    } else if (name != "out" && name != "seconds" && name != "period" && name != "timeout" &&
               name != "pg") {
      error = "unknown option " + word;
      return false;
    }
    into->push_back(word);
    if (word.find('=') == std::string::npos && i + 1 < arguments.size())
      into->push_back(arguments[++i]);
  }
  if (loggers.empty()) {
    error = "no logger given: " + cli::LinkUsage();
    return false;
  }
  // Each serial link owns its port: two on one port would fight over it.
  std::vector<std::string> ports;
  for (const auto& group : loggers) {
    if (OptionName(group.front()) != "serial") continue;
    const std::string& first = group.front();
    const std::string port = first.find('=') != std::string::npos
                                 ? first.substr(first.find('=') + 1)
                             : group.size() > 1 ? group[1]
                                                : std::string();
    if (std::find(ports.begin(), ports.end(), port) != ports.end()) {
      error = "one logger per serial port can be recorded: " + port + " is given twice";
      return false;
    }
    ports.push_back(port);
  }
  return true;
}

bool ParseNumber(const std::optional<std::string>& text, int low, int high, int& out) {
  if (!text) return true;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), out);
  return ec == std::errc() && end == text->data() + text->size() && out >= low && out <= high;
}

recorder::TLoggerDescription DescriptionOf(const cli::TProbeInfo& info) {
  recorder::TLoggerDescription d;
  d.channels = info.channels;
  // A link that does not report the relay count: every relay is kept.
  d.relay_count = info.relay_count >= 0 ? info.relay_count : kRelayCount;
  return d;
}

int64_t Ms(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

int RunRecord(const std::vector<std::string>& arguments) {
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> rest;
  std::string why;
  if (!SplitLoggers(arguments, groups, rest, why)) return Usage(why);
  cli::Args args(rest);
  const auto out = args.Option("out");
  const auto seconds_text = args.Option("seconds");
  const auto period_text = args.Option("period");
  const auto timeout = args.Option("timeout");
  const auto pg = args.Option("pg");
  if (!args.Error().empty()) return Usage(args.Error());
  int seconds = 0, period = 1000;
  if (!ParseNumber(seconds_text, 1, 1 << 30, seconds))
    return Usage("bad --seconds '" + *seconds_text + "': a number above 0 expected");
  // The archive readers take sample periods of 100 ms to 5 minutes.
  if (!ParseNumber(period_text, recorder::TRecorder::kMinPeriodMs,
                   recorder::TRecorder::kMaxPeriodMs, period))
    return Usage("bad --period '" + *period_text + "': 100..300000 ms expected");
  if (pg && pg->empty()) return Usage("--pg: an empty connection string");

  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a failed write, reported as such

  recorder::TRecorderOptions options;
  options.folder = out ? *out : platform::BasePath("records");
  options.on_failure = [](const std::string& text) {
    std::fprintf(stderr, "korvalis-cli record: %s\n", text.c_str());
    std::fflush(stderr);
    g_stop = true;
  };
  recorder::TRecorder recording(options);
  if (!recording.Start(&why)) {
    std::fprintf(stderr, "korvalis-cli record: %s\n", why.c_str());
    return cli::kExitFailure;
  }

  // The recording files are the history's spool: the sender passes over the folder while
  // the recorder commits, and catches up on whatever an earlier run left unsent.
  std::unique_ptr<history::TPgSender> sender;
  if (pg) {
    history::TPgSenderOptions sender_options;
    sender_options.conninfo = *pg;
    sender = std::make_unique<history::TPgSender>(sender_options);
    sender->AddFolder(options.folder);
    sender->Start();
    std::fprintf(stderr, "korvalis-cli record: sending the recordings to the history %s\n",
                 history::MaskConninfo(*pg).c_str());
    std::fflush(stderr);
  }

  std::vector<std::unique_ptr<cli::TCliLink>> links;
  auto stop_links = [&] { links.clear(); };  // no value arrives after this
  for (auto& group : groups) {
    if (timeout) group.push_back("--timeout=" + *timeout);
    cli::Args link_args(group);
    cli::TCliError error;
    auto link = cli::OpenLink(link_args, error);
    cli::TProbeInfo info;
    if (link && !link->Probe(info, error)) link.reset();
    if (!link) {
      std::fprintf(stderr, "korvalis-cli record: %s\n", error.message.c_str());
      stop_links();
      return error.exit_code;
    }
    const int id = recording.AddLogger(info.serial, period);
    recording.Describe(id, DescriptionOf(info));
    cli::TCliLink* raw = link.get();
    link->on_link_state = [&recording, id](bool up) {
      if (!up) recording.MarkLost(id);
    };
    link->on_configuration = [&recording, id, raw] {
      cli::TProbeInfo now;
      if (raw->CurrentConfiguration(now)) recording.Describe(id, DescriptionOf(now));
    };
    auto sink = [&recording, id](const cli::TPollValues& v) {
      recording.Push(id, Ms(v.time), v.channels, v.relays, v.inputs);
    };
    if (!link->StartPolling(period, sink, error)) {
      std::fprintf(stderr, "korvalis-cli record: %s\n", error.message.c_str());
      stop_links();
      return cli::kExitFailure;
    }
    std::fprintf(stderr, "korvalis-cli: %s: recording serial %s into %s\n",
                 link->Describe().c_str(), info.serial.c_str(), options.folder.c_str());
    std::fflush(stderr);
    links.push_back(std::move(link));
  }

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!g_stop && (seconds == 0 || std::chrono::steady_clock::now() < end))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop_links();
  recording.Stop();
  if (sender) {
    // What the recorder committed last still goes; a database that is down costs only the
    // wait, never data.
    if (!sender->WaitSynced(kHistoryDrain)) {
      const std::string why_not = sender->LastError();
      std::fprintf(stderr,
                   "korvalis-cli record: the history lacks part of the recording (%s); the next "
                   "run or korvalis-cli send sends it\n",
                   why_not.empty() ? "time-out" : why_not.c_str());
    }
    sender->Stop();
  }
  if (recording.Failed()) return cli::kExitFailure;
  std::fprintf(stderr, "korvalis-cli record: stopped; the recordings are in %s\n",
               options.folder.c_str());
  return cli::kExitOk;
}

const cli::Registrar kRecord{
    {"record", kUsage,
     "records every value of one or more loggers into archive files until stopped", RunRecord,
     "tcp: repeat for more loggers\n"
     "serial: followed by its --baud and --address; one logger per port\n"
     "baud: for the --serial before it\n"
     "address: for the --serial before it\n"
     "out: the folder the recordings go under (a folder per serial number); default: records "
     "in the base folder\n"
     "seconds: stop after this many seconds; default: until SIGTERM or SIGINT\n"
     "period: the polling period in milliseconds, 100..300000; default: 1000\n"
     "pg: also send the recordings to a PostgreSQL history, libpq connection string (key=value "
     "or postgresql:// URI; no password: use ~/.pgpass); a database that is down loses nothing, "
     "the next run or send catches up\n",
     true}};

}  // namespace
