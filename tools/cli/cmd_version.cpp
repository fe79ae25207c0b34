// korvalis-cli version
#include <cstdio>

#include "tools/cli/CliCommand.h"

namespace {
// Prints the program name and build version; any arguments are ignored.
int RunVersion(const std::vector<std::string>&) {
  std::printf("korvalis-cli %s\n", KORVALIS_VERSION);
  return cli::kExitOk;
}
}  // namespace

KORVALIS_CLI_COMMAND("version", "", "prints the version", RunVersion, "");
