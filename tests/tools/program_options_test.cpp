// Every program answers --help with its usage and refuses an option it does not know, without
// taking it for a file or folder name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "TempHome.h"

namespace {

struct Program {
  std::string name, path;
};

// korvalis-cli and the programs the build passes as "NAME=PATH|NAME=PATH".
std::vector<Program> Programs() {
  std::vector<Program> out{{"korvalis-cli", KORVALIS_CLI_PATH}};
  const std::string all = KORVALIS_PROGRAM_PATHS;
  for (std::size_t from = 0; from < all.size();) {
    std::size_t to = all.find('|', from);
    if (to == std::string::npos) to = all.size();
    const std::string item = all.substr(from, to - from);
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos) out.push_back({item.substr(0, eq), item.substr(eq + 1)});
    from = to + 1;
  }
  return out;
}

}  // namespace

TEST(ProgramOptions, HelpAndUnknownOptionsInEveryProgram) {
  testing_support::TempHome home;  // the working folder: nothing may be written into it
  namespace fs = std::filesystem;
  ASSERT_GE(Programs().size(), 6u) << "a program was not built";
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    const std::string env = "QT_QPA_PLATFORM=offscreen ";
    const CliRun help = RunProgram(env + p.path, "--help");
    EXPECT_EQ(help.code, 0) << help.out;
    EXPECT_NE(help.out.find("sage"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(p.name), std::string::npos) << help.out;
    const CliRun bad = RunProgram(env + p.path, "--no-such-option");
    EXPECT_EQ(bad.code, 2) << bad.out;
    EXPECT_NE(bad.out.find("--no-such-option"), std::string::npos) << bad.out;
    for (const auto& entry : fs::directory_iterator(home.path()))
      ADD_FAILURE() << "left in the working folder: " << entry.path().filename();
  }
}
