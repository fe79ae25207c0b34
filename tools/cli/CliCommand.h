#pragma once
// Sub-commands of korvalis-cli register themselves with KORVALIS_CLI_COMMAND in their own
// cmd_<name>.cpp file; main() only dispatches.
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Exit codes shared by every command.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,     // the operation failed (connection refused, time-out, bad file, ...)
  kExitUsage = 2,       // a bad or missing argument
  kExitInterrupted = 130,
};

struct Command {
  const char* name;
  const char* usage;    // one line: arguments after the command name
  const char* summary;  // one line: what it does
  int (*run)(const std::vector<std::string>& args);
};

void RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

struct Registrar {
  explicit Registrar(const Command& command) { RegisterCommand(command); }
};

// A small argument list: "--name value", "--name=value", flags and positionals.
class Args {
 public:
  explicit Args(std::vector<std::string> args);
  // Takes "--name value" or "--name=value"; nullopt when absent. A missing value is an error.
  std::optional<std::string> Option(const std::string& name);
  bool Flag(const std::string& name);
  // What is left once options and flags were taken; anything starting with "--" is unknown.
  std::vector<std::string> Positionals() const;
  // The first error met (a missing value, an unknown option), empty when none.
  std::string Error() const;

 private:
  std::vector<std::string> args_;
  std::vector<bool> taken_;
  std::string error_;
};

}  // namespace cli

#define KORVALIS_CLI_CONCAT2(a, b) a##b
#define KORVALIS_CLI_CONCAT(a, b) KORVALIS_CLI_CONCAT2(a, b)
#define KORVALIS_CLI_COMMAND(name, usage, summary, fn) \
  static const ::cli::Registrar KORVALIS_CLI_CONCAT(cli_registrar_, __LINE__){{name, usage, summary, fn}}
