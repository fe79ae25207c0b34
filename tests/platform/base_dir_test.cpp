#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "TempHome.h"
#include "platform/BaseDir.h"

namespace {

namespace fs = std::filesystem;

TEST(BaseDir, KorvalisHomeWinsAndIsCreated) {
  testing_support::TempHome home;
  std::string nested = home.path() + "/deeper/base/";
  setenv("KORVALIS_HOME", nested.c_str(), 1);
  home.DecideBaseDirAgain();
  EXPECT_EQ(platform::BaseDir(), home.path() + "/deeper/base");  // trailing "/" dropped
  EXPECT_TRUE(fs::is_directory(platform::BaseDir()));
  EXPECT_EQ(platform::BasePath("logs"), home.path() + "/deeper/base/logs");
  EXPECT_EQ(platform::BasePath(""), platform::BaseDir());
}

TEST(BaseDir, RelativeHomeIsFixedAgainstTheStartingFolder) {
  testing_support::TempHome home;  // the working directory is the scratch folder
  setenv("KORVALIS_HOME", "rel/", 1);
  home.DecideBaseDirAgain();
  EXPECT_EQ(platform::BaseDir(), home.path() + "/rel");
  ASSERT_EQ(chdir("/"), 0);  // a later change of folder moves nothing
  EXPECT_EQ(platform::BasePath("logs"), home.path() + "/rel/logs");
}

TEST(BaseDir, CachedUntilReset) {
  testing_support::TempHome home;
  const std::string first = platform::BaseDir();
  EXPECT_EQ(first, home.path());
  std::string other = home.path() + "/other";
  setenv("KORVALIS_HOME", other.c_str(), 1);
  EXPECT_EQ(platform::BaseDir(), first);
  home.DecideBaseDirAgain();
  EXPECT_EQ(platform::BaseDir(), other);
}

// A scratch home decides from its own folder, and the decision before it comes back after it
// unchanged, even when the environment moved meanwhile.
TEST(BaseDir, AScratchHomeGivesBackTheDecisionBeforeIt) {
  testing_support::TempHome outer;
  EXPECT_EQ(platform::BaseDir(), outer.path());
  setenv("KORVALIS_HOME", (outer.path() + "/moved").c_str(), 1);
  {
    testing_support::TempHome inner;
    EXPECT_EQ(platform::BaseDir(), inner.path());
    platform::TBaseDir own;  // an object of its own decides from the environment of now
    EXPECT_EQ(own.Path(), inner.path());
  }
  EXPECT_EQ(platform::BaseDir(), outer.path());
}

TEST(BaseDir, WithoutOverrideFallsBackToAWritableFolder) {
  testing_support::TempHome home;
  unsetenv("KORVALIS_HOME");
  setenv("XDG_DATA_HOME", (home.path() + "/xdg").c_str(), 1);
  home.DecideBaseDirAgain();
  const std::string& dir = platform::BaseDir();
  // Either the folder of the test program (writable in a build tree) or the data folder.
  EXPECT_TRUE(dir == platform::ExecutableDir() || dir == home.path() + "/xdg/korvalis-pc") << dir;
  EXPECT_TRUE(fs::is_directory(dir));
  unsetenv("XDG_DATA_HOME");
}

TEST(BaseDir, EnsureDirMakesParentsAndRefusesAFile) {
  testing_support::TempHome home;
  EXPECT_TRUE(platform::EnsureDir(home.path() + "/a/b/c"));
  EXPECT_TRUE(platform::EnsureDir(home.path() + "/a/b/c"));  // already there
  testing_support::WriteFile(home.path() + "/plain", "x");
  EXPECT_FALSE(platform::EnsureDir(home.path() + "/plain"));
  EXPECT_FALSE(platform::EnsureDir(home.path() + "/plain/sub"));
  EXPECT_FALSE(platform::EnsureDir(""));
}

// An installed program never takes its own folder as the base folder, even where root could
// write it; a build tree's folder can be the base folder.
TEST(BaseDir, InstalledProgramFoldersAreTold) {
  struct Case {
    const char* dir;
    bool installed;
  };
  const Case cases[] = {
      {"/usr/bin", true},           {"/usr/bin/", true},
      {"/usr/sbin", true},          {"/usr/games", true},
      {"/usr/local/bin", true},     {"/bin", true},
      {"/sbin", true},              {"/tmp/root/usr/bin", true},
      {"/usr/bin/../bin", true},    {"/home/u/build/shell", false},
      {"/home/u/usr/src/p/build/tools/cli", false},
      {"/home/u/bin", false},       {"/opt/korvalis", false},
      {"/games", false},            {"/", false},
      {"", false},                  {"bin", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsInstalledProgramDir(c.dir), c.installed) << c.dir;
}

TEST(BaseDir, ExecutableDirIsTheTestProgramsFolder) {
  std::string dir = platform::ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(fs::is_directory(dir));
}

}  // namespace
