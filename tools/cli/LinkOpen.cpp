/*
 * Keeps the list of registered link kinds and picks the one kind the arguments name. It builds
 * that link with the shared --timeout and, through OpenAndProbe, refuses stray positionals and
 * probes the logger. Kinds() is a function-local static, so registrars in other files can add
 * kinds during static initialisation whatever their order. The file also splits HOST:PORT text and
 * formats UTC times.
 */
#include "tools/cli/LinkOpen.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace cli {

namespace {
std::vector<TLinkKind>& Kinds() {
  static std::vector<TLinkKind> kinds;
  return kinds;
}
}  // namespace

void RegisterLinkKind(TLinkKind kind) { Kinds().push_back(std::move(kind)); }

std::string LinkUsage() {
  std::string out;
  for (const auto& k : Kinds()) {
    // Kinds are joined with " | " in registration order.
    if (!out.empty()) out += " | ";
    out += k.usage;
  }
  return out;
}

bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port) {
  // The last colon splits the text, so "::1:502" gives host "::1" and port 502. An empty host or
  // an empty port is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  unsigned value = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  // The whole port text must parse, within 1..65535: "80x", "0" and "70000" fail.
  if (ec != std::errc() || end != last || value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

std::unique_ptr<TCliLink> OpenLink(Args& args, TCliError& error) {
  TLinkOptions options;
  if (auto t = args.Option("timeout")) {
    int value = 0;
    // The timeout must be a whole positive number of milliseconds; "15s" fails because parsing
    // stops before the end.
    auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), value);
    if (ec != std::errc() || end != t->data() + t->size() || value <= 0) {
      error = {kExitUsage, "bad --timeout '" + *t + "': milliseconds above 0 expected"};
      return nullptr;
    }
    options.timeout_ms = value;
  }
  const TLinkKind* chosen = nullptr;
  std::string value;
  // Every kind's option is read, even after one matched, so that giving two link options is caught
  // as a usage error.
  for (const auto& k : Kinds()) {
    if (auto v = args.Option(k.option)) {
      if (chosen) {
        error = {kExitUsage, "give one link only: " + LinkUsage()};
        return nullptr;
      }
      chosen = &k;
      value = *v;
    }
  }
  // An argument error is reported here only when no link was chosen. Otherwise the kind's make
  // runs first and the error is checked after it.
  if (!args.Error().empty() && !chosen) {
    error = {kExitUsage, args.Error()};
    return nullptr;
  }
  if (!chosen) {
    error = {kExitUsage, "no logger given: " + LinkUsage()};
    return nullptr;
  }
  auto link = chosen->make(value, args, options, error);
  // The parsed timeout is copied into the link, because Probe and the waits read the link's own
  // timeout_ms.
  if (link) link->timeout_ms = options.timeout_ms;
  // An argument error left after make, such as a missing value for a kind's own option, throws the
  // built link away.
  if (link && !args.Error().empty()) {
    error = {kExitUsage, args.Error()};
    return nullptr;
  }
  return link;
}

std::unique_ptr<TCliLink> OpenAndProbe(Args& args, const char* command, TProbeInfo& info,
                                       int& exit_code) {
  TCliError error;
  auto link = OpenLink(args, error);
  // Positionals are checked only after OpenLink, because until then the link options have not been
  // taken from the list.
  if (link && !args.Positionals().empty()) {
    error = {kExitUsage, "unexpected argument '" + args.Positionals().front() + "'"};
    link.reset();
  }
  if (!link || !link->Probe(info, error)) {
    std::fprintf(stderr, "korvalis-cli %s: %s\n", command, error.message.c_str());
    // An error still carrying kExitOk becomes kExitFailure, so a failed open or probe never exits
    // with 0.
    exit_code = error.exit_code == kExitOk ? kExitFailure : error.exit_code;
    return nullptr;
  }
  return link;
}

}  // namespace cli

namespace cli {

std::string IsoTimeUtc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // Works in whole milliseconds: 1500 ms gives seconds 1 and fraction 500, which prints as
  // "1970-01-01T00:00:01.500Z".
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // gmtime_r is the POSIX thread-safe form and writes into the local tm.
  gmtime_r(&secs, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

}  // namespace cli
