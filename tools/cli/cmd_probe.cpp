// korvalis-cli probe: connects to a logger and prints its serial number, relay count and
// channel configuration.
#include <cstdio>

#include "tools/cli/LinkOpen.h"

namespace {

void PrintTable(const cli::TProbeInfo& info, const std::string& where) {
  std::printf("logger    %s\nserial    %s\n", where.c_str(), info.serial.c_str());
  if (info.relay_count >= 0) std::printf("relays    %d\n", info.relay_count);
  std::printf("channels  %d\n\n  #  %-25s  %-8s  on  %21s  digits  point\n", kChannelCount, "name",
              "unit", "scale");
  for (const auto& ch : info.channels) {
    const std::string name = ch.name_of_channel.utf8();
    const std::string unit = ch.unit_of_measure.utf8();
    char scale[64];
    std::snprintf(scale, sizeof scale, "%g .. %g", ch.scale_min, ch.scale_max);
    // Pad by characters, not bytes: names are Cyrillic.
    auto pad = [](const std::string& s, std::size_t width) {
      std::size_t chars = 0;
      for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
      return s + std::string(chars < width ? width - chars : 0, ' ');
    };
    std::printf(" %2d  %s  %s  %2d  %21s  %6d  %5d\n", ch.chan_id + 1, pad(name, 25).c_str(),
                pad(unit, 8).c_str(), ch.switch_on, scale, ch.count_of_bits, ch.point_pos);
  }
}

void PrintJson(const cli::TProbeInfo& info, const std::string& where) {
  std::string out = "{\"logger\":" + cli::JsonString(where) + ",\"serial\":" + cli::JsonString(info.serial);
  if (info.relay_count >= 0) out += ",\"relays\":" + std::to_string(info.relay_count);
  out += ",\"channels\":[";
  for (std::size_t i = 0; i < info.channels.size(); ++i) {
    const auto& ch = info.channels[i];
    if (i) out += ",";
    out += "{\"channel\":" + std::to_string(ch.chan_id + 1) +
           ",\"name\":" + cli::JsonString(ch.name_of_channel.utf8()) +
           ",\"unit\":" + cli::JsonString(ch.unit_of_measure.utf8()) +
           ",\"on\":" + (ch.switch_on ? "true" : "false") +
           ",\"min\":" + cli::JsonNumber(ch.scale_min) + ",\"max\":" + cli::JsonNumber(ch.scale_max) +
           ",\"digits\":" + std::to_string(ch.count_of_bits) +
           ",\"point\":" + std::to_string(ch.point_pos) + "}";
  }
  out += "]}";
  std::printf("%s\n", out.c_str());
}

int RunProbe(const std::vector<std::string>& arguments) {
  cli::Args args(arguments);
  const bool json = args.Flag("json");
  cli::TProbeInfo info;
  int exit_code = cli::kExitOk;
  auto link = cli::OpenAndProbe(args, "probe", info, exit_code);
  if (!link) return exit_code;
  if (json) {
    PrintJson(info, link->Describe());
  } else {
    PrintTable(info, link->Describe());
  }
  return cli::kExitOk;
}

}  // namespace

KORVALIS_CLI_COMMAND("probe", "(--tcp HOST:PORT | --serial COMn|DEVICE [--baud RATE] [--address A]) [--timeout MS] [--json]",
                     "reads a logger's serial number, relay count and channel configuration",
                     RunProbe);
