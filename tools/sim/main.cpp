// korvalis-sim: plays loggers on loopback TCP ports, one port per logger, until interrupted.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/Rs485Line.h"
#include "tools/sim/TcpLoggerServer.h"

namespace {

// Set by the signal handler, polled by RunTcp and handed to RunRs485Line.
std::atomic<bool> g_stop{false};

// Only stores into the atomic flag; the waiting loops do the rest.
void OnSignal(int) { g_stop = true; }

struct SimConfig {
  int loggers = 1;
  int port = 0;  // first port; 0 = any free ports
  long serial = 1000001;
  int relays = 32;
  int seconds = 0;  // 0 = until interrupted
  sim::FaultOptions faults;
  std::string rs485;  // loggers of an RS-485 line instead of TCP ports
  std::string downloads;  // the loggers serve archives and journals, kept in this folder
  sim::DownloadFaults download_faults;
};

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: korvalis-sim [--loggers N] [--port FIRST] [--serial FIRST] [--relays N]\n"
               "                    [--seconds S] [--drop-after N] [--silent-after N]\n"
               "                    [--delay MS] [--corrupt-every N] [--corrupt-kind end|length]\n"
               "                    [--dribble MS] [--rs485 [ADDRESS:]RATE,...]\n"
               "                    [--ignore CODE:N] [--corrupt-request CODE] [--unasked-every N]\n"
               "                    [--repeat-config-packet N]   (Ethernet only)\n"
               "                    [--downloads DIR] [--download-fault KIND[:N]]...\n"
               "Plays N loggers on 127.0.0.1, one TCP port each (port 0: free ports), and prints\n"
               "one line per logger: \"logger I serial S tcp 127.0.0.1:PORT\".\n"
               "With --rs485: one RS-485 line on a pseudo-terminal with a logger per entry;\n"
               "prints \"rs485 line PATH\" (the port to open) and one line per logger.\n"
               "With --downloads: each logger serves an archive and a journal written into\n"
               "DIR/logger_SERIAL; download faults: skip:N, duplicate:N, not-ready:N,\n"
               "empty-ranges:N, drop-at:N (Ethernet), refuse, corrupt, truncate.\n");
}

// Accepts only a whole decimal number inside [low, high]: "12x", an empty text and an overflow
// (errno set) all fail, as does "-1" with low 0.
bool ParseInt(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == 0 && out >= low && out <= high;
}

// False with a message for a bad argument.
bool ParseArgs(int argc, char** argv, SimConfig& c) {
  // Each option takes the next argument as its value, so the index advances by two per option.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      std::exit(0);
    }
    // The option is named first: an unknown one is refused as unknown, not as one without value.
    const bool missing = i + 1 >= argc;
    const char* v = missing ? "" : argv[i + 1];
    long n = 0;
    bool ok = true;
    // An unknown kind still sets EndMarker, but ok is false and the argument is refused.
    if (a == "--corrupt-kind") {
      ok = !std::strcmp(v, "end") || !std::strcmp(v, "length");
      c.faults.corrupt_kind = !std::strcmp(v, "length") ? sim::CorruptKind::Length
                                                        : sim::CorruptKind::EndMarker;
    } else if (a == "--rs485") { c.rs485 = v;
    } else if (a == "--downloads") { c.downloads = v; ok = !c.downloads.empty();
    } else if (a == "--download-fault") { ok = sim::ParseDownloadFault(v, c.download_faults);
    } else if (a == "--loggers") { ok = ParseInt(v, 1, 1000, n); c.loggers = static_cast<int>(n);
    } else if (a == "--port") { ok = ParseInt(v, 0, 65535, n); c.port = static_cast<int>(n);
    } else if (a == "--serial") { ok = ParseInt(v, 0, 9999999, n); c.serial = n;
    } else if (a == "--relays") { ok = ParseInt(v, 0, 32, n); c.relays = static_cast<int>(n);
    } else if (a == "--seconds") { ok = ParseInt(v, 0, 1 << 30, n); c.seconds = static_cast<int>(n);
    } else if (a == "--drop-after") { ok = ParseInt(v, 0, 1 << 30, n); c.faults.drop_after = static_cast<int>(n);
    } else if (a == "--silent-after") { ok = ParseInt(v, 0, 1 << 30, n); c.faults.silent_after = static_cast<int>(n);
    } else if (a == "--delay") { ok = ParseInt(v, 0, 600000, n); c.faults.delay_ms = static_cast<int>(n);
    } else if (a == "--corrupt-every") { ok = ParseInt(v, 0, 1 << 30, n); c.faults.corrupt_every = static_cast<int>(n);
    } else if (a == "--ignore") {  // CODE:N, CODE 0 = any request
      // The colon is overwritten with a NUL inside argv so the code parses alone: "5:3" gives code
      // 5 and count 3; text without a colon fails.
      char* colon = std::strchr(const_cast<char*>(v), ':');
      long code = 0;
      ok = colon && (*colon = 0, ParseInt(v, 0, 255, code)) && ParseInt(colon + 1, 0, 1 << 30, n);
      c.faults.ignore_code = static_cast<uint8_t>(code);
      c.faults.ignore_count = static_cast<int>(n);
    } else if (a == "--corrupt-request") { ok = ParseInt(v, 0, 255, n); c.faults.corrupt_request = static_cast<uint8_t>(n);
    } else if (a == "--unasked-every") { ok = ParseInt(v, 0, 1 << 30, n); c.faults.unasked_every = static_cast<int>(n);
    } else if (a == "--repeat-config-packet") { ok = ParseInt(v, 0, 65535, n); c.faults.repeat_config_packet = static_cast<int>(n);
    } else if (a == "--dribble") { ok = ParseInt(v, 0, 10000, n); c.faults.dribble_ms = static_cast<int>(n);
    } else {
      std::fprintf(stderr, "korvalis-sim: unknown option %s (see --help)\n", a.c_str());
      return false;
    }
    // Checked after the name is matched, so a trailing unknown option is reported as unknown
    // rather than as lacking a value.
    if (missing) {
      std::fprintf(stderr, "korvalis-sim: %s needs a value\n", a.c_str());
      return false;
    }
    ++i;
    if (!ok) {
      std::fprintf(stderr, "korvalis-sim: bad value '%s' for %s\n", v, a.c_str());
      return false;
    }
  }
  // Ports run consecutively from the first: port 65530 with 10 loggers would reach 65539 and is
  // refused; port 0 skips the check.
  if (c.port > 0 && c.port + c.loggers - 1 > 65535) {
    std::fprintf(stderr, "korvalis-sim: ports past 65535\n");
    return false;
  }
  return true;
}

// Each logger gets serial c.serial + i and seed i + 1, so the loggers' values differ. On an early
// failure, servers already started are stopped by their destructors as the vector goes out of
// scope.
int RunTcp(const SimConfig& c) {
  std::vector<std::unique_ptr<sim::TcpLoggerServer>> servers;
  for (int i = 0; i < c.loggers; ++i) {
    sim::LoggerOptions logger;
    logger.serial = std::to_string(c.serial + i);
    logger.relay_count = static_cast<uint8_t>(c.relays);
    logger.seed = static_cast<uint32_t>(i + 1);
    std::string made;
    if (!c.downloads.empty() &&
        !(logger.downloads = sim::MakeLoggerDownloads(c.downloads, logger.serial, 15,
                                                      c.download_faults, made))) {
      std::fprintf(stderr, "korvalis-sim: %s\n", made.c_str());
      return 1;
    }
    auto server = std::make_unique<sim::TcpLoggerServer>(logger, c.faults);
    std::string error;
    const uint16_t port = c.port ? static_cast<uint16_t>(c.port + i) : 0;
    if (!server->Start(port, error)) {
      std::fprintf(stderr, "korvalis-sim: cannot listen on port %u: %s\n", port, error.c_str());
      return 1;
    }
    std::printf("logger %d serial %s tcp 127.0.0.1:%u\n", i + 1, logger.serial.c_str(),
                server->Port());
    servers.push_back(std::move(server));
  }
  // Flushed so that a process reading these lines through a pipe gets them before the long wait.
  std::fflush(stdout);
  // With seconds 0, `until` is simply now and the loop condition ignores it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(c.seconds);
  while (!g_stop && (c.seconds == 0 || std::chrono::steady_clock::now() < until))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Each Stop joins that server's thread before the servers are destroyed.
  for (auto& s : servers) s->Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Writes to a closed peer then fail with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  SimConfig config;
  if (!ParseArgs(argc, argv, config)) {
    PrintUsage(stderr);
    // Exit code 2 marks bad arguments; RunTcp returns 1 for a start failure and 0 otherwise.
    return 2;
  }
  // The braces fill Rs485SimConfig by field order, so they must follow the order in which its
  // fields are declared.
  if (!config.rs485.empty())
    return sim::RunRs485Line({config.rs485, config.serial, config.relays, config.seconds,
                              config.faults, config.downloads, config.download_faults},
                             g_stop);
  return RunTcp(config);
}
