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
  // One line per option and positional of the usage line, "NAME: what it means, its unit, its
  // default"; the link options (kLinkOptionsHelp) need no line of their own, and a line for
  // one of them only adds what is particular to the command.
  const char* options_help;
  // The command gets its arguments as given, in order (it takes repeated options); the
  // usage line still gives its help.
  bool ordered_arguments = false;
};

// Help lines of the link options every logger command shares.
inline constexpr const char* kLinkOptionsHelp =
    "tcp: the logger's Ethernet address and port, HOST:PORT\n"
    "serial: the RS-485 port, COMn as the program numbers ports or a device path such as "
    "/dev/ttyUSB0\n"
    "baud: the RS-485 rate in bit/s: 2400, 4800, 9600, 19200, 38400, 57600 or 115200; "
    "default: 115200\n"
    "address: the logger's RS-485 bus address, 0..255; default: 1\n"
    "timeout: how long to wait for an answer, in milliseconds; default: 15000\n";

// The help line of `name` in `help` ("NAME: text" lines), empty when it has none.
std::string OptionHelp(const char* help, const std::string& name);
// The help of option `name` of `command`: a link option's shared line followed by the
// command's own words on it after "; ", any other option's line of the command.
std::string HelpOfOption(const Command& command, const std::string& name);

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
#define KORVALIS_CLI_COMMAND(name, usage, summary, fn, options_help) \
  static const ::cli::Registrar KORVALIS_CLI_CONCAT(cli_registrar_, __LINE__){  \
      {name, usage, summary, fn, options_help}}
