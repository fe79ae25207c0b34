// korvalis-cli: checks loggers and archive files without the GUI.
//
// The command line is parsed by CLI11. A command's options are read from its usage line (see
// OptionsOfUsage), so its help and its parser cannot disagree; once the line is parsed, the
// command gets its options back in one form ("--name=value", "--name", then the
// positionals) and reads them with cli::Args.
#include <CLI/CLI.hpp>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logging/logger_unit.h"
#include "tools/cli/CliCommand.h"

namespace cli {

namespace {
// A function-local static exists before its first use, so commands registered from static
// initialisers in other files find it constructed.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

void RegisterCommand(const Command& command) { Registry().push_back(command); }
const std::vector<Command>& Commands() { return Registry(); }

// taken_ holds one mark per word, set when Flag or Option claims it; the unmarked words are the
// positionals.
Args::Args(std::vector<std::string> args) : args_(std::move(args)), taken_(args_.size(), false) {}

// Accepts "--name VALUE" and "--name=VALUE" and takes the first unclaimed match: {"--at","5"}
// returns "5" and marks both words. A missing value returns nullopt, and only the first such error
// is kept.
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

// Matches the exact word only: "--json=1" stays unclaimed and Error then reports it as unknown.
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

// Everything unclaimed so far, so it must follow all the Flag and Option calls.
std::vector<std::string> Args::Positionals() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < args_.size(); ++i)
    if (!taken_[i]) out.push_back(args_[i]);
  return out;
}

// The first Option error wins; otherwise the first unclaimed word starting with "--". A
// single-dash word counts as a positional.
std::string Args::Error() const {
  if (!error_.empty()) return error_;
  for (size_t i = 0; i < args_.size(); ++i)
    if (!taken_[i] && args_[i].rfind("--", 0) == 0) return "unknown option " + args_[i];
  return {};
}

namespace {
// "FILE", "DIR": capitals, digits and "_".
bool IsPlaceholder(const std::string& word) {
  if (word.empty() || word[0] < 'A' || word[0] > 'Z') return false;
  for (char c : word)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}
}  // namespace

// Returns the rest of the help line that begins with "name: ", or an empty string when there is
// none or help is null. Example: "lines" in the table help gives "how many lines, 1..10000;
// default: 21 (10000 with --print)".
std::string OptionHelp(const char* help, const std::string& name) {
  const std::string text = help ? help : "";
  const std::string key = name + ": ";
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    if (text.compare(from, key.size(), key) == 0)
      return text.substr(from + key.size(), end - from - key.size());
    from = end + 1;
  }
  return {};
}

// The shared link-option help comes first, then the command's own text after "; ".
std::string HelpOfOption(const Command& command, const std::string& name) {
  std::string help = OptionHelp(kLinkOptionsHelp, name);
  const std::string own = OptionHelp(command.options_help, name);
  if (help.empty()) return own;
  if (!own.empty()) help += "; " + own;
  return help;
}

// Example: "FILE [--at TIME[.fff]|end]" splits into FILE, [, --at, TIME, [, .fff, ], |end, ]. That
// gives positional FILE and option "at" with value name "TIME"; ".fff" and "|end" are skipped.
std::vector<UsageOption> OptionsOfUsage(std::string_view usage) {
  // Words, with brackets, parentheses and a lone "|" as words of their own.
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (char c : usage) {
    if (c == ' ' || c == '\t') {
      flush();
    } else if (c == '[' || c == ']' || c == '(' || c == ')') {
      flush();
      words.emplace_back(1, c);
    } else {
      word += c;
    }
  }
  flush();
  auto is_punct = [](const std::string& w) {
    return w == "[" || w == "]" || w == "(" || w == ")" || w == "|";
  };
  std::vector<UsageOption> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (is_punct(w)) continue;
    UsageOption o;
    if (w.rfind("--", 0) == 0) {
      o.name = w.substr(2);
      // The next word is the value unless it is punctuation or another option: in "[--print --from
      // T1" --print becomes a flag.
      if (i + 1 < words.size() && !is_punct(words[i + 1]) && words[i + 1].rfind("--", 0) != 0)
        o.value = words[++i];
    } else if (IsPlaceholder(w)) {
      o.positional = true;
      o.name = w;
    } else {
      continue;  // the rest of an option's value, such as "[.fff]" or "|end"
    }
    // A name already met, for example in another alternative, is kept only once.
    bool known = false;
    for (const auto& seen : out) known = known || (seen.name == o.name && seen.positional == o.positional);
    if (!known) out.push_back(o);
  }
  return out;
}

}  // namespace cli

namespace {

constexpr const char* kProgram = "korvalis-cli";

// Help screens show each command's usage line as it stands.
class UsageFormatter : public CLI::Formatter {
 public:
  // The usage line is printed as the command wrote it, not as CLI11 would build it from the
  // options.
  std::string make_usage(const CLI::App* app, std::string name) const override {
    for (const auto& c : cli::Commands())
      if (app->get_name() == c.name)
        return std::string("\nUsage: ") + kProgram + " " + c.name + (*c.usage ? " " : "") +
               c.usage + "\n";
    return CLI::Formatter::make_usage(app, std::move(name));
  }
};

// What CLI11 collected for one command, in the form the command reads.
struct Parsed {
  const cli::Command* command = nullptr;
  CLI::App* app = nullptr;
  std::vector<cli::UsageOption> options;
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;
  std::vector<std::string> positionals;

  // Rebuilds the words for cli::Args: a flag as "--name" only when set, a valued option as
  // "--name=value" only when given (count above 0), and the positionals last. flags.at finds every
  // flag because main added an entry for each one.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> out;
    for (const auto& o : options) {
      if (o.positional) continue;
      if (o.value.empty() && flags.at(o.name)) out.push_back("--" + o.name);
      if (!o.value.empty() && app->count("--" + o.name) > 0)
        out.push_back("--" + o.name + "=" + values.at(o.name));
    }
    out.insert(out.end(), positionals.begin(), positionals.end());
    return out;
  }
};


// `where` is either empty or " COMMAND", so the message reads "korvalis-cli table: ...".
int UsageError(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "%s%s: %s\n", kProgram, where.c_str(), message.c_str());
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Numbers are printed and parsed with '.' whatever the user's locale, matching the ".fff" times
  // and the JSON.
  std::setlocale(LC_NUMERIC, "C");
  logger_unit::SetCreateSettingsFile(false);  // a tool leaves no s_log.ini behind

  CLI::App app{"Checks Korvalis data loggers and their archive and journal files.", kProgram};
  app.formatter(std::make_shared<UsageFormatter>());
  app.set_version_flag("--version", std::string(kProgram) + " " + KORVALIS_VERSION);
  app.require_subcommand(1);
  app.footer(std::string("Run '") + kProgram + " COMMAND --help' for the options of a command.");

  // One subcommand per command; the storage stays put while CLI11 writes into it.
  std::vector<std::unique_ptr<Parsed>> parsed;
  for (const auto& c : cli::Commands()) {
    auto p = std::make_unique<Parsed>();
    p->command = &c;
    p->options = cli::OptionsOfUsage(c.usage);
    p->app = app.add_subcommand(c.name, c.summary);
    // Unknown words are left for the check below, which names them as the commands do.
    p->app->allow_extras();
    bool has_positional = false;
    for (const auto& o : p->options) {
      const std::string help = cli::HelpOfOption(c, o.name);
      if (o.positional) {
        // All of a command's positionals are gathered into one vector, so only the first
        // placeholder is registered.
        if (!has_positional) p->app->add_option(o.name, p->positionals, help)->type_name("");
        has_positional = true;
      } else if (o.value.empty()) {
        // The entry is created before CLI11 keeps its address; std::map nodes do not move as later
        // entries are added.
        p->flags[o.name] = false;
        p->app->add_flag("--" + o.name, p->flags[o.name], help);
      } else {
        p->app->add_option("--" + o.name, p->values[o.name], help)->type_name(o.value);
      }
    }
    parsed.push_back(std::move(p));
  }

  if (argc < 2) {
    UsageError("", "no command given");
    std::fputs(app.help().c_str(), stderr);
    return cli::kExitUsage;
  }
  // "help [COMMAND]" as well as "--help" and "COMMAND --help".
  if (!std::strcmp(argv[1], "help")) {
    if (argc == 2) {
      std::fputs(app.help().c_str(), stdout);
      return cli::kExitOk;
    }
    for (const auto& p : parsed)
      if (p->command->name == std::string(argv[2])) {
        std::fputs(p->app->help().c_str(), stdout);
        return cli::kExitOk;
      }
    return UsageError("", std::string("unknown command '") + argv[2] + "'");
  }
  // A leading dash other than help or version is refused here with the program's own wording.
  if (argv[1][0] == '-' && std::strcmp(argv[1], "-h") && std::strcmp(argv[1], "--help") &&
      std::strcmp(argv[1], "--version"))
    return UsageError("", std::string("unknown option ") + argv[1] + " (see '" + kProgram +
                              " --help')");
  if (argv[1][0] != '-') {
    bool known = false;
    for (const auto& c : cli::Commands()) known = known || c.name == std::string(argv[1]);
    if (!known) {
      UsageError("", std::string("unknown command '") + argv[1] + "'");
      std::fputs(app.help().c_str(), stderr);
      return cli::kExitUsage;
    }
  }

  // A command with ordered arguments skips CLI11 and receives its words in the order given, unless
  // help was asked for.
  for (const auto& c : cli::Commands()) {
    if (!c.ordered_arguments || c.name != std::string(argv[1])) continue;
    std::vector<std::string> arguments(argv + 2, argv + argc);
    bool help = false;
    for (const auto& a : arguments) help = help || a == "--help" || a == "-h";
    if (!help) return c.run(arguments);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Finds the subcommand that was being parsed so that the message names it.
    const CLI::App* sub = nullptr;
    for (const auto& p : parsed)
      if (p->app->parsed()) sub = p->app;
    if (!sub) {
      UsageError("", e.what());
      std::fputs(app.help().c_str(), stderr);
      return cli::kExitUsage;
    }
    return UsageError(" " + sub->get_name(),
                      std::string(e.what()) + " (see '" + kProgram + " " + sub->get_name() +
                          " --help')");
  }

  for (const auto& p : parsed) {
    if (!p->app->parsed()) continue;
    // Words CLI11 left over because of allow_extras: "-x=1" is reported as "unknown option -x".
    for (const std::string& extra : p->app->remaining()) {
      // Positionals of a command that takes some never get here.
      if (extra.size() > 1 && extra[0] == '-')
        return UsageError(" " + p->app->get_name(),
                          "unknown option " + extra.substr(0, extra.find('=')));
      return UsageError(" " + p->app->get_name(), "unexpected argument '" + extra + "'");
    }
    // require_subcommand(1) makes one subcommand the parsed one, and only that first match is run.
    return p->command->run(p->Arguments());
  }
  // Reached only when no subcommand was parsed.
  return cli::kExitUsage;
}
