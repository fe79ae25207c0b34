// korvalis-cli probe: connects to a logger and prints its serial number, relay count and
// channel configuration.
#include <cstdio>

#include "tools/cli/JsonOut.h"
#include "tools/cli/LinkOpen.h"
#include "tools/cli/TextWidth.h"

namespace {

void PrintTable(const cli::TProbeInfo& info, const std::string& where) {
  // The relays line appears only when the count is known, that is, not negative.
  std::printf("logger    %s\nserial    %s\n", where.c_str(), info.serial.c_str());
  if (info.relay_count >= 0) std::printf("relays    %d\n", info.relay_count);
  // The count in the header is the constant kChannelCount, not the number of rows that follow.
  std::printf("channels  %d\n\n  #  %-25s  %-8s  on  %21s  digits  point\n", kChannelCount, "name",
              "unit", "scale");
  for (const auto& ch : info.channels) {
    const std::string name = ch.name_of_channel.utf8();
    const std::string unit = ch.unit_of_measure.utf8();
    // The scale is formatted first, so that %21s right-aligns the whole "min .. max" text as one
    // column.
    char scale[64];
    std::snprintf(scale, sizeof scale, "%g .. %g", ch.scale_min, ch.scale_max);
    // Padded by terminal columns, not bytes: names are Cyrillic.
    std::printf(" %2d  %s  %s  %2d  %21s  %6d  %5d\n", ch.chan_id + 1,
                cli::PadRight(name, 25).c_str(), cli::PadRight(unit, 8).c_str(), ch.switch_on,
                scale, ch.count_of_bits, ch.point_pos);
  }
}

void PrintJson(const cli::TProbeInfo& info, const std::string& where) {
  cli::Json out = {{"logger", where}, {"serial", info.serial}};
  // The "relays" key is left out when the link did not report a count.
  if (info.relay_count >= 0) out["relays"] = info.relay_count;
  cli::Json channels = cli::Json::array();
  for (const auto& ch : info.channels) {
    // Copies: the record is packed, its fields cannot be bound to references.
    channels.push_back({{"channel", ch.chan_id + 1},
                        {"name", ch.name_of_channel.utf8()},
                        {"unit", ch.unit_of_measure.utf8()},
                        {"on", ch.switch_on != 0},
                        {"min", static_cast<double>(ch.scale_min)},
                        {"max", static_cast<double>(ch.scale_max)},
                        {"digits", static_cast<int>(ch.count_of_bits)},
                        {"point", static_cast<int>(ch.point_pos)}});
  }
  out["channels"] = std::move(channels);
  cli::WriteJson(out);
}

int RunProbe(const std::vector<std::string>& arguments) {
  cli::Args args(arguments);
  const bool json = args.Flag("json");
  cli::TProbeInfo info;
  int exit_code = cli::kExitOk;
  // OpenAndProbe fills info and exit_code. A null link means it has already reported the failure,
  // so its exit code is returned as is.
  auto link = cli::OpenAndProbe(args, "probe", info, exit_code);
  if (!link) return exit_code;
  // A logger that answers but whose configuration could not be read counts as a failure, rather
  // than printing an empty table.
  if (!info.config_read) {
    std::fprintf(stderr,
                 "korvalis-cli probe: %s answers, but its configuration could not be read: "
                 "every image arrived damaged\n",
                 link->Describe().c_str());
    return cli::kExitFailure;
  }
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
                     RunProbe, "json: one JSON object instead of text\n");
