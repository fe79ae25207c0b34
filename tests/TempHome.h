#pragma once
// A scratch base folder for one test: KORVALIS_HOME points to it, the base folder
// (platform::BaseDir) is decided from it and the working directory is inside it while the
// object lives.
#include <memory>
#include <string>

#include "platform/BaseDir.h"

namespace testing_support {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

  // The base folder is decided again from the environment of now (a test that changes
  // KORVALIS_HOME or XDG_DATA_HOME).
  void DecideBaseDirAgain();

 private:
  std::unique_ptr<platform::TBaseDir> base_;
  platform::TBaseDir* base_before_ = nullptr;
  std::string path_;
  std::string old_cwd_;
  std::string old_home_;
  bool had_home_ = false;
};

// Whole file as bytes ("" when missing).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace testing_support
