// korvalis-cli version
#include <cstdio>

#include "tools/cli/CliCommand.h"

namespace {
int RunVersion(const std::vector<std::string>&) {
  std::printf("korvalis-cli 0.1.0\n");
  return cli::kExitOk;
}
}  // namespace

KORVALIS_CLI_COMMAND("version", "", "prints the version", RunVersion);
