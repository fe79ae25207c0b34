// korvalis-cli watch: polls a logger's values at a period and prints each poll, as one JSON
// object per line or as a readable block, for N polls or until interrupted.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>

#include "tools/cli/JsonOut.h"
#include "tools/cli/LinkOpen.h"

namespace {

// Written from the signal handler and read by the poll loop; atomic so no lock is needed.
std::atomic<bool> g_interrupted{false};
void OnInterrupt(int) { g_interrupted = true; }

// An absent option succeeds and leaves `out` unchanged. Otherwise the whole text must be a decimal
// in low..high: "10x" fails because parsing stops before the x.
bool ParsePositive(const std::optional<std::string>& text, int low, int high, int& out) {
  if (!text) return true;
  int value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value < low || value > high)
    return false;
  out = value;
  return true;
}

// Groups the bits in eights with a space between: ten bits give, for example, "10110010 11".
std::string Bits(const bool* bits, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i && i % 8 == 0) out += ' ';
    out += bits[i] ? '1' : '0';
  }
  return out;
}

// Writes one JSON object per poll. Relays are cut to the count the device reported; channels and
// inputs use the fixed counts.
void PrintJson(const cli::TPollValues& v, const cli::TProbeInfo& info, int relays) {
  cli::Json channels = cli::Json::array();
  for (int c = 0; c < kChannelCount; ++c) channels.push_back(v.channels[c]);
  cli::Json relay_bits = cli::Json::array();
  for (int r = 0; r < relays; ++r) relay_bits.push_back(v.relays[r] ? 1 : 0);
  cli::Json inputs = cli::Json::array();
  for (int i = 0; i < kDigitalInCount; ++i) inputs.push_back(v.inputs[i] ? 1 : 0);
  cli::WriteJson({{"poll", v.poll},
                  {"time", cli::IsoTimeUtc(v.time)},
                  {"serial", info.serial},
                  {"channels", std::move(channels)},
                  {"relays", std::move(relay_bits)},
                  {"inputs", std::move(inputs)}});
}

// Prints eight channels per row, "off" for a channel switched off and "---" for a NaN value.
void PrintBlock(const cli::TPollValues& v, const cli::TProbeInfo& info, int relays) {
  std::printf("poll %llu  %s  serial %s\n", static_cast<unsigned long long>(v.poll),
              cli::IsoTimeUtc(v.time).c_str(), info.serial.c_str());
  for (int row = 0; row < kChannelCount / 8; ++row) {
    std::printf("  ch %2d-%2d ", row * 8 + 1, row * 8 + 8);
    for (int c = row * 8; c < row * 8 + 8; ++c) {
      const auto& ch = info.channels[c];
      // count_of_bits serves as the number of decimals, at most 6.
      const int digits = ch.count_of_bits > 6 ? 6 : ch.count_of_bits;
      if (!ch.switch_on)
        std::printf(" %11s", "off");
      else if (std::isnan(v.channels[c]))
        std::printf(" %11s", "---");
      else
        std::printf(" %11.*f", digits, v.channels[c]);
    }
    std::printf("\n");
  }
  std::printf("  relays   %s\n  inputs   %s\n", Bits(v.relays.data(), relays).c_str(),
              Bits(v.inputs.data(), kDigitalInCount).c_str());
}

// The polling callback queues values under a mutex, and this thread drains the queue in batches at
// most 50 ms apart. Each batch is printed, then the loop checks for an interrupt and for too long
// a silence.
int RunWatch(const std::vector<std::string>& arguments) {
  cli::Args args(arguments);
  const bool json = args.Flag("json");
  int period = 1000, count = 0;
  const auto period_text = args.Option("period");
  const auto count_text = args.Option("count");
  if (!ParsePositive(period_text, 10, 3600000, period)) {
    std::fprintf(stderr, "korvalis-cli watch: bad --period '%s': 10..3600000 ms expected\n",
                 period_text->c_str());
    return cli::kExitUsage;
  }
  // count stays 0, meaning no limit, unless --count gives 1 or more.
  if (!ParsePositive(count_text, 1, 1 << 30, count)) {
    std::fprintf(stderr, "korvalis-cli watch: bad --count '%s': a number above 0 expected\n",
                 count_text->c_str());
    return cli::kExitUsage;
  }
  cli::TProbeInfo info;
  int exit_code = cli::kExitOk;
  // On failure the link is empty and exit_code holds the code to return.
  auto link = cli::OpenAndProbe(args, "watch", info, exit_code);
  if (!link) return exit_code;
  if (!info.config_read) {
    std::fprintf(stderr,
                 "korvalis-cli watch: the configuration of %s could not be read (every image "
                 "arrived damaged); values are shown without its channel settings\n",
                 link->Describe().c_str());
  }
  // A reported relay count outside 0..kRelayCount falls back to kRelayCount, so at most
  // kRelayCount relays are printed.
  const int relays = info.relay_count >= 0 && info.relay_count <= kRelayCount ? info.relay_count
                                                                                : kRelayCount;
  std::mutex m;
  std::condition_variable cv;
  std::deque<cli::TPollValues> arrived;
  cli::TCliError error;
  // The callback only copies the values into `arrived` under m and notifies; all printing stays on
  // this thread.
  if (!link->StartPolling(period,
                          [&](const cli::TPollValues& v) {
                            {
                              std::lock_guard lock(m);
                              arrived.push_back(v);
                            }
                            cv.notify_all();
                          },
                          error)) {
    std::fprintf(stderr, "korvalis-cli watch: %s\n", error.message.c_str());
    return cli::kExitFailure;
  }
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // The longest quiet spell allowed between two polls.
  const auto gap_limit = std::chrono::milliseconds(std::max(link->timeout_ms, 3 * period));
  auto last = std::chrono::steady_clock::now();
  int printed = 0;
  int code = cli::kExitOk;
  while (count == 0 || printed < count) {
    std::deque<cli::TPollValues> batch;
    {
      std::unique_lock lock(m);
      // The 50 ms bound lets interrupts and the gap check be seen even when no polls arrive. The
      // swap takes the whole queue at once and leaves `arrived` empty for the callback.
      cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return !arrived.empty(); });
      batch.swap(arrived);
    }
    for (const auto& v : batch) {
      // Once count is reached mid-batch, the rest of the batch is dropped.
      if (count != 0 && printed >= count) break;
      json ? PrintJson(v, info, relays) : PrintBlock(v, info, relays);
      ++printed;
    }
    std::fflush(stdout);
    const auto now = std::chrono::steady_clock::now();
    // The silence clock restarts only when values arrived.
    if (!batch.empty()) last = now;
    if (g_interrupted) {
      code = cli::kExitInterrupted;
      break;
    }
    if (now - last > gap_limit) {
      std::fprintf(stderr, "korvalis-cli watch: time-out: no values from %s for %lld ms\n",
                   link->Describe().c_str(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
      code = cli::kExitFailure;
      break;
    }
  }
  // Declared before m, cv and arrived, which the callback captures by reference, the link would
  // otherwise be destroyed after them; resetting it here destroys it first.
  link.reset();
  return code;
}

}  // namespace

KORVALIS_CLI_COMMAND("watch",
                     "(--tcp HOST:PORT | --serial COMn|DEVICE [--baud RATE] [--address A]) [--period MS] [--count N] [--timeout MS] [--json]",
                     "polls a logger's values and prints one line of JSON or a block per poll",
                     RunWatch,
                     "period: the time between polls in milliseconds, 10..3600000; default: 1000\n"
                     "count: how many polls, then the command ends; default: until interrupted\n"
                     "json: one JSON object per poll, one a line, instead of a block of text\n");
