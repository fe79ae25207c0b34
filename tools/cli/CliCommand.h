#pragma once
// Sub-commands of korvalis-cli register themselves with KORVALIS_CLI_COMMAND in their own
// cmd_<name>.cpp file; main() only dispatches.
#include <optional>
#include <string>
#include <string_view>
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
  // One line: the arguments after the command name. It is also the command's option table
  // (OptionsOfUsage): every option the command reads must appear in it.
  const char* usage;
  const char* summary;  // one line: what it does
  int (*run)(const std::vector<std::string>& args);
  // Optional help lines of the options, "name=text" each ("pg=..."), ended by nullptr.
  const char* const* option_help = nullptr;
};

void RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

struct Registrar {
  explicit Registrar(const Command& command) { RegisterCommand(command); }
};

// What a usage line names: "--name VALUE" is an option that takes a value ("VALUE" is shown
// in the help), "--name" followed by another option, a bracket, a "|" or the end is a flag,
// and a word of capitals of its own ("FILE") is a positional. Brackets, parentheses and "|"
// only group; other words (the rest of a value, as in "--at TIME[.fff]|end") are skipped.
struct UsageOption {
  std::string name;   // without the leading "--"
  std::string value;  // empty for a flag or a positional
  bool positional = false;
};
std::vector<UsageOption> OptionsOfUsage(std::string_view usage);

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
// The same with help lines for the options (see Command::option_help).
#define KORVALIS_CLI_COMMAND_HELP(name, usage, summary, fn, help) \
  static const ::cli::Registrar KORVALIS_CLI_CONCAT(cli_registrar_, __LINE__){{name, usage, summary, fn, help}}
