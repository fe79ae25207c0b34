// Why a serial port did not open: rights, a process holding the device, lock files, against a
// process table and lock folder built in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "TempHome.h"
#include "devices/PortDiagnosis.h"

namespace {

namespace fs = std::filesystem;

// Builds a fake device folder with the device file ttyUSB0 and a stable by-id link to it, an empty
// lock folder and a process table. The table has two processes, and neither has the device open.
class PortDiagnosisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.file("dev/serial/by-id"));
    testing_support::WriteFile(device_, "");
    // The relative target resolves from dev/serial/by-id to dev/ttyUSB0, so the diagnosis has to
    // follow the stable name to reach the real device.
    fs::create_symlink("../../ttyUSB0", stable_);
    roots_.proc = home_.file("proc");
    roots_.lock_dir = home_.file("lock");
    fs::create_directories(roots_.lock_dir);
    Process(812, "ModemManager", {"/dev/null"});
    Process(77, "bash", {});
  }
  // A process of the fake table with its name and open files.
  void Process(long pid, const std::string& name, const std::vector<std::string>& files) {
    const std::string dir = roots_.proc + "/" + std::to_string(pid);
    fs::create_directories(dir + "/fd");
    testing_support::WriteFile(dir + "/comm", name + "\n");
    // Descriptor numbers start at 3, after the three standard streams; each open file becomes the
    // link fd/N pointing at its path.
    int fd = 3;
    for (const std::string& f : files) fs::create_symlink(f, dir + "/fd/" + std::to_string(fd++));
  }
  testing_support::TempHome home_;
  const std::string device_ = home_.file("dev/ttyUSB0");
  const std::string stable_ = home_.file("dev/serial/by-id/usb-Acme_RS485_X1-if00-port0");
  TPortDiagRoots roots_;
};

TEST_F(PortDiagnosisTest, RightsNameTheGroupAndTheCommand) {
  // EACCES sets no_rights, while EBUSY does not, as the last check shows.
  const TPortDiagnosis d = DiagnosePortOpen(stable_, EACCES, roots_);
  EXPECT_TRUE(d.no_rights);
  const std::string text = PortDiagnosisText(stable_, d);
  EXPECT_NE(text.find("'dialout'"), std::string::npos) << text;
  EXPECT_NE(text.find("sudo usermod -aG dialout $USER"), std::string::npos) << text;
  EXPECT_TRUE(d.holder.empty());
  EXPECT_FALSE(DiagnosePortOpen(stable_, EBUSY, roots_).no_rights);
}

TEST_F(PortDiagnosisTest, ProcessHoldingTheDeviceIsNamedThroughTheStableName) {
  // Before any process opens the device, no holder is found.
  EXPECT_TRUE(DiagnosePortOpen(stable_, EBUSY, roots_).holder.empty());
  // pid 813 holds the device among other open files, so the search has to check every descriptor,
  // not only the first.
  Process(812 + 1, "ModemManager", {"/dev/null", device_});
  const TPortDiagnosis d = DiagnosePortOpen(stable_, EBUSY, roots_);
  EXPECT_EQ(d.holder, "ModemManager (pid 813)");
  EXPECT_NE(PortDiagnosisText(stable_, d).find("held by ModemManager (pid 813)"),
            std::string::npos);
  // This process itself never counts, nor does a missing process table.
  Process(::getpid(), "self", {device_});
  // The fake process with this test's own pid is skipped, leaving pid 813 as the holder.
  EXPECT_EQ(ProcessHoldingDevice(device_, roots_.proc), "ModemManager (pid 813)");
  EXPECT_EQ(ProcessHoldingDevice(device_, home_.file("no-proc")), "");
}

TEST_F(PortDiagnosisTest, LockFilesStaleOrHeld) {
  // The lock file is named after the device's base name, reached through the stable name.
  const std::string lock = roots_.lock_dir + "/LCK..ttyUSB0";
  struct Case {
    std::string content;
    bool stale;
  } cases[] = {
      {"   4194999\n", true},                             // beyond any pid: gone
      {"  " + std::to_string(::getpid()) + "\n", false},  // alive
      {"garbage", true},                                  // no pid at all
      {std::string("\x01\x00\x00\x00", 4), false},        // binary pid 1 (init) lives
  };
  // Each case overwrites the same lock file, so only one lock exists at a time.
  for (const Case& c : cases) {
    testing_support::WriteFile(lock, c.content);
    const TPortDiagnosis d = DiagnosePortOpen(stable_, EBUSY, roots_);
    EXPECT_EQ(d.lock_file, lock);
    EXPECT_EQ(d.stale_lock, c.stale) << c.content;
    const std::string text = PortDiagnosisText(stable_, d);
    // The text names a stale lock and a held lock in different words, and each case must produce
    // exactly one of them.
    EXPECT_EQ(text.find("stale lock file " + lock) != std::string::npos, c.stale) << text;
    EXPECT_EQ(text.find("locked by") != std::string::npos, !c.stale) << text;
  }
  fs::remove(lock);
  // With the lock file removed, no lock is reported at all.
  EXPECT_TRUE(DiagnosePortOpen(stable_, EBUSY, roots_).lock_file.empty());
}

}  // namespace
