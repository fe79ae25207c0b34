// korvalis-cli: checks loggers and archive files without the GUI.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/core/logger_unit.h"
#include "tools/cli/CliCommand.h"

namespace cli {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

void RegisterCommand(const Command& command) { Registry().push_back(command); }
const std::vector<Command>& Commands() { return Registry(); }

Args::Args(std::vector<std::string> args) : args_(std::move(args)), taken_(args_.size(), false) {}

std::optional<std::string> Args::Option(const std::string& name) {
  const std::string flag = "--" + name;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (taken_[i]) continue;
    if (args_[i] == flag) {
      taken_[i] = true;
      if (i + 1 >= args_.size() || taken_[i + 1]) {
        if (error_.empty()) error_ = "option " + flag + " needs a value";
        return std::nullopt;
      }
      taken_[i + 1] = true;
      return args_[i + 1];
    }
    if (args_[i].rfind(flag + "=", 0) == 0) {
      taken_[i] = true;
      return args_[i].substr(flag.size() + 1);
    }
  }
  return std::nullopt;
}

bool Args::Flag(const std::string& name) {
  const std::string flag = "--" + name;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (!taken_[i] && args_[i] == flag) {
      taken_[i] = true;
      return true;
    }
  }
  return false;
}

std::vector<std::string> Args::Positionals() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < args_.size(); ++i)
    if (!taken_[i]) out.push_back(args_[i]);
  return out;
}

std::string Args::Error() const {
  if (!error_.empty()) return error_;
  for (size_t i = 0; i < args_.size(); ++i)
    if (!taken_[i] && args_[i].rfind("--", 0) == 0) return "unknown option " + args_[i];
  return {};
}

}  // namespace cli

namespace {
void PrintUsage(FILE* to) {
  std::fprintf(to, "usage: korvalis-cli COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : cli::Commands())
    std::fprintf(to, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}
}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  logger_unit::SetCreateSettingsFile(false);  // a tool leaves no s_log.ini behind
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? cli::kExitUsage : cli::kExitOk;
  }
  for (const auto& c : cli::Commands()) {
    if (c.name == std::string(argv[1])) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "korvalis-cli: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return cli::kExitUsage;
}
