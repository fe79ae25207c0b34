/*
 * Gives each test a scratch base folder. The constructor makes a unique temporary directory and
 * saves the working directory and any KORVALIS_HOME. It then points KORVALIS_HOME at the folder,
 * installs a fresh TBaseDir decided from that and changes into the folder. The destructor restores
 * these and deletes the folder. ReadFile and WriteFile move whole files as raw bytes.
 */
#include "TempHome.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempHome::TempHome() {
  std::string templ = (std::filesystem::temp_directory_path() / "korvalis-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  path_ = made ? made : templ;
  char buf[4096];
  if (getcwd(buf, sizeof buf)) old_cwd_ = buf;
  if (const char* h = getenv("KORVALIS_HOME")) {
    had_home_ = true;
    old_home_ = h;
  }
  setenv("KORVALIS_HOME", path_.c_str(), 1);
  base_ = std::make_unique<platform::TBaseDir>();
  // The previous base folder is kept so that the destructor can put it back.
  base_before_ = platform::UseBaseDir(base_.get());
  if (chdir(path_.c_str()) != 0) {
  }
}

TempHome::~TempHome() {
  if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
  }
  if (had_home_) setenv("KORVALIS_HOME", old_home_.c_str(), 1);
  else unsetenv("KORVALIS_HOME");
  platform::UseBaseDir(base_before_);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempHome::DecideBaseDirAgain() {
  auto next = std::make_unique<platform::TBaseDir>();
  // The new object is installed before the old one is released, so the active base folder never
  // points at freed memory.
  platform::UseBaseDir(next.get());
  base_ = std::move(next);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace testing_support
