// Damaged, truncated and random settings files: every one is refused with a reason before
// anything reaches the workspace, and none stops a search, a start, a roll back or a save.
// Runs in a network namespace of its own (netns_run.sh).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "ConfigFolder.h"

namespace {

namespace sf = settings_file;
using config_test::Attach;
using config_test::FakeWorkspace;
using config_test::FillSample;
using config_test::Save;
using testing_support::ReadFile;
using testing_support::WriteFile;

using config_test::Bytes;

std::string SampleImage() {
  auto f = config_test::SampleFile("configB");
  f.description.saved = 46001.0;
  return sf::Serialize(f);
}

template <class T>
void Put(std::string& image, std::size_t offset, T value) {
  std::memcpy(image.data() + offset, &value, sizeof value);
}

constexpr std::size_t kDev = 182;             // first device
constexpr std::size_t kView = 182 + 2 * 103;  // view record of the sample
constexpr std::size_t kPane = kView + 91;     // first pane record

TEST(DamagedSettingsFile, EachDamageIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* reason;
  } cases[] = {
      {"signature", [](std::string& s) { s[3] = 'X'; }, "signature"},
      {"signature length", [](std::string& s) { s[0] = 14; }, "signature"},
      {"one byte short", [](std::string& s) { s.pop_back(); }, "expected"},
      {"one byte more", [](std::string& s) { s.push_back(0); }, "expected"},
      {"version name length", [](std::string& s) { s[17] = 40; }, "version"},
      {"stored time NaN", [](std::string& s) { Put(s, 38, std::nan("")); }, "time"},
      {"init flag", [](std::string& s) { s[111] = 2; }, "init"},
      {"device count huge", [](std::string& s) { Put<int32_t>(s, 178, 40000); }, "device count"},
      {"device count negative", [](std::string& s) { Put<int32_t>(s, 178, -1); }, "device count"},
      // The view record is then read 103 bytes further on, from the pane bytes.
      {"device count one more", [](std::string& s) { Put<int32_t>(s, 178, 3); }, "view record"},
      {"connection type", [](std::string& s) { s[kDev] = 4; }, "connection type"},
      {"serial length", [](std::string& s) { s[kDev + 1] = 8; }, "serial"},
      {"no IP address", [](std::string& s) { Put<uint32_t>(s, kDev + 22, 0); }, "IP"},
      {"port 0", [](std::string& s) { Put<int32_t>(s, kDev + 26, 0); }, "port"},
      {"port 70000", [](std::string& s) { Put<int32_t>(s, kDev + 26, 70000); }, "port"},
      {"state flag", [](std::string& s) { s[kDev + 38] = 7; }, "state flag"},
      {"toUse 2", [](std::string& s) { s[kView] = 2; }, "flag"},
      {"window width 0", [](std::string& s) { Put<int32_t>(s, kView + 9, 0); }, "window_width"},
      {"window far away", [](std::string& s) { Put<int32_t>(s, kView + 1, -900000); },
       "window_left"},
      {"one screen", [](std::string& s) { Put<int32_t>(s, kView + 27, 1); }, "view_screen_count"},
      {"pane count 0", [](std::string& s) { Put<int32_t>(s, kView + 31, 0); }, "pane count"},
      {"pane count one more", [](std::string& s) { Put<int32_t>(s, kView + 31, 5); }, "expected"},
      {"pane count huge", [](std::string& s) { Put<int32_t>(s, kView + 31, 1 << 30); },
       "pane count"},
      {"pane id 0", [](std::string& s) { Put<int32_t>(s, kPane, 0); }, "pane id"},
      {"pane id twice", [](std::string& s) { Put<int32_t>(s, kPane + 336, 1); }, "twice"},
      {"pane screen 0", [](std::string& s) { Put<int32_t>(s, kPane + 4, 0); }, "screen 0"},
      {"pane screen beyond", [](std::string& s) { Put<int32_t>(s, kPane + 4, 3); }, "screen 3"},
      {"caption length", [](std::string& s) { s[kPane + 8] = 33; }, "caption"},
      {"move flag", [](std::string& s) { s[kPane + 306] = 9; }, "move flag"},
      {"neighbour", [](std::string& s) { Put<int32_t>(s, kPane + 309, -2); }, "neighbour"},
      {"widget type", [](std::string& s) { s[kPane + 333] = 3; }, "widget type"},
      {"colour regime", [](std::string& s) { s[kPane + 334] = 2; }, "colour regime"},
      {"counter position", [](std::string& s) { s[kPane + 335] = 3; }, "counter position"},
  };
  const std::string good = SampleImage();
  sf::TSettingsFile out;
  ASSERT_TRUE(sf::Parse(Bytes(good), out));
  for (const auto& c : cases) {
    std::string image = good;
    c.damage(image);
    std::string why;
    EXPECT_FALSE(sf::Parse(Bytes(image), out, &why)) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

// Fields the program can mend (the tiling itself can leave a share of 0) load mended, each
// with its reason; the rest of the file is taken as it stands.
TEST(DamagedSettingsFile, RepairableFieldsLoadMendedWithTheirReason) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* reason;
    std::function<bool(const sf::TSettingsFile&)> mended;
  } cases[] = {
      {"period 0", [](std::string& s) { Put<int32_t>(s, kDev + 33, 0); }, "period 0 set to 1000",
       [](const sf::TSettingsFile& f) { return f.devices[0].period == 1000; }},
      {"period negative", [](std::string& s) { Put<int32_t>(s, kDev + 103 + 33, -5); },
       "device 1: period -5",
       [](const sf::TSettingsFile& f) { return f.devices[1].period == 1000; }},
      {"period beyond a day", [](std::string& s) { Put<int32_t>(s, kDev + 33, 86400001); },
       "period 86400001", [](const sf::TSettingsFile& f) { return f.devices[0].period == 1000; }},
      {"width share 0", [](std::string& s) { Put<int32_t>(s, kPane + 325, 0); },
       "width share 0 set to 1",
       [](const sf::TSettingsFile& f) { return f.panes[0].panel_pos.widthPart == 1; }},
      {"width share negative", [](std::string& s) { Put<int32_t>(s, kPane + 325, -3); },
       "width share -3 set to 1",
       [](const sf::TSettingsFile& f) { return f.panes[0].panel_pos.widthPart == 1; }},
      {"height share 101", [](std::string& s) { Put<int32_t>(s, kPane + 329, 101); },
       "height share 101 set to 100",
       [](const sf::TSettingsFile& f) { return f.panes[0].panel_pos.heightPart == 100; }},
  };
  const std::string good = SampleImage();
  sf::TSettingsFile clean;
  ASSERT_TRUE(sf::Parse(Bytes(good), clean));
  EXPECT_TRUE(clean.repairs.empty());
  for (const auto& c : cases) {
    std::string image = good;
    c.damage(image);
    sf::TSettingsFile out;
    std::string why;
    ASSERT_TRUE(sf::Parse(Bytes(image), out, &why)) << c.what << ": " << why;
    ASSERT_EQ(out.repairs.size(), 1u) << c.what;
    EXPECT_NE(out.repairs[0].find(c.reason), std::string::npos) << c.what << ": " << out.repairs[0];
    EXPECT_TRUE(c.mended(out)) << c.what;
    // Written again, the mended file loads with nothing left to mend.
    sf::TSettingsFile again;
    ASSERT_TRUE(sf::Parse(Bytes(sf::Serialize(out)), again));
    EXPECT_TRUE(again.repairs.empty()) << c.what;
  }
}

// An RS-485 logger stored with bus address 0 gets address 1.
TEST(DamagedSettingsFile, BusAddressZeroIsMended) {
  sf::TSettingsFile f = config_test::SampleFile("configB");
  TConnectionUnit& rs = f.devices[1];
  rs.conn_type = 3;
  rs.rs_sett.port_num = 4;
  rs.rs_sett.baund_rate = 7;
  rs.rs_sett.address = 0;
  sf::TSettingsFile out;
  ASSERT_TRUE(sf::Parse(Bytes(sf::Serialize(f)), out));
  EXPECT_EQ(out.devices[1].rs_sett.address, 1);
  ASSERT_EQ(out.repairs.size(), 1u);
  EXPECT_NE(out.repairs[0].find("bus address 0"), std::string::npos) << out.repairs[0];
}

TEST(DamagedSettingsFile, EveryTruncationIsRefused) {
  const std::string good = SampleImage();
  sf::TSettingsFile out;
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(sf::Parse(Bytes(good.substr(0, n)), out)) << n;
  // With no devices, the head alone is the default first file.
  std::string head = good.substr(0, 182);
  Put<int32_t>(head, 178, 0);
  EXPECT_TRUE(sf::Parse(Bytes(head), out));
}

class DamagedFolderTest : public config_test::ConfigFolderTest {
 protected:
  // Files no search may take, the truncated one stored as the newest of all.
  void AddJunk() {
    WriteFile(Path("empty.rcd"), "");
    WriteFile(Path("short.rcd"), std::string("\x0fkorvalis_config", 16) + std::string(60, 'x'));
    std::mt19937 rng(7);
    std::string noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    WriteFile(Path("noise.rcd"), noise);
    std::string newest = SampleImage();
    Put(newest, 38, clock_ + 100.0);
    WriteFile(Path("truncated.rcd"), newest.substr(0, newest.size() - 300));
    std::filesystem::create_directory(Path("folder.rcd"));
    std::string huge = SampleImage();
    huge.resize(sf::kMaxFileSize + 1);
    WriteFile(Path("huge.rcd"), huge);
  }
};

TEST_F(DamagedFolderTest, RefusedFileLeavesWorkspaceAndStateAlone) {
  SavedSample();
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  const std::string name = cfg->gNameOfCurrentConfig();
  const double time = cfg->gTimeOfCurrentConfig();
  std::string image = SampleImage();
  WriteFile(Path("cut.rcd"), image.substr(0, image.size() - 1));
  FakeWorkspace other;
  Attach(*cfg, other);
  EXPECT_FALSE(cfg->LoadConfig(other, Path("cut.rcd")));
  EXPECT_NE(cfg->gLastError().find("expected"), std::string::npos) << cfg->gLastError();
  EXPECT_FALSE(cfg->CheckConfig(Path("cut.rcd")));
  EXPECT_FALSE(cfg->LoadConfig(other, Path("missing.rcd")));
  std::string previous;
  ASSERT_TRUE(cfg->ReturnToPreviousConfig(previous));
  EXPECT_FALSE(cfg->LoadAdditionConfig(other, Path("cut.rcd")));
  EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configA.rcd"));
  std::string still;
  ASSERT_TRUE(cfg->ReturnToPreviousConfig(still));
  EXPECT_EQ(still, previous);
  EXPECT_TRUE(other.calls.empty());
  EXPECT_TRUE(other.devices.empty());
  EXPECT_EQ(cfg->gNameOfCurrentConfig(), name);
  EXPECT_EQ(cfg->gTimeOfCurrentConfig(), time);
  EXPECT_EQ(cfg->gDevCount(), 2);
}

TEST_F(DamagedFolderTest, JunkNeverStopsStartRollBackOrSave) {
  SavedSample();
  AddJunk();
  const std::string b = ReadFile(Path("configB.rcd"));
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  EXPECT_EQ(cfg->NewestConfig(), Path("configA.rcd"));
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  EXPECT_EQ(ws.devices.size(), 2u);
  std::string previous;
  ASSERT_TRUE(cfg->ReturnToPreviousConfig(previous));
  EXPECT_EQ(previous, Path("configB.rcd"));
  EXPECT_EQ(ReadFile(Path("configB.rcd")), b);
  ASSERT_TRUE(Save(*cfg, ws));
  EXPECT_NE(ReadFile(Path("configB.rcd")), b);
  EXPECT_EQ(ReadFile(Path("empty.rcd")), "");
}

TEST_F(DamagedFolderTest, DamagedMemberOfThePairIsTheOneReplaced) {
  SavedSample();
  // A (the newer) is cut short, as by a crash of an older program in the middle of a save.
  const std::string a = ReadFile(Path("configA.rcd"));
  WriteFile(Path("configA.rcd"), a.substr(0, 100));
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configB.rcd"));
  EXPECT_EQ(cfg->SaveTarget(), Path("configA.rcd"));
}

TEST_F(DamagedFolderTest, KillDuringSaveLeavesTheTargetLoadable) {
  SavedSample();
  const std::string b = ReadFile(Path("configB.rcd"));
  {
    auto cfg = Run();
    FakeWorkspace ws;
    ASSERT_TRUE(cfg->LoadActualConfig(ws));  // A
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cfg->SetBeforeRenameHookForTesting([](const std::string&) { raise(SIGKILL); });
      Save(*cfg, ws);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  EXPECT_EQ(ReadFile(Path("configB.rcd")), b);
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configA.rcd"));
  EXPECT_EQ(ws.devices.size(), 2u);
}

// Random damage: a few bytes changed, sometimes a cut or a tail. A file that passes the
// checks reads back to the same image once written again; one that fails touches nothing.
TEST_F(DamagedFolderTest, RandomDamageIsRefusedOrLoadsWhole) {
  const std::string good = SampleImage();
  std::mt19937 rng(12345);
  auto cfg = Run();
  int loaded = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string image = good;
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < changes; ++k) {
      // Mostly the fields the checks cover, sometimes anywhere.
      const std::size_t at = rng() % 2 ? rng() % kPane : rng() % image.size();
      image[at] = static_cast<char>(rng() % 3 == 0 ? rng() % 4 : rng());
    }
    if (rng() % 5 == 0) image.resize(rng() % image.size());
    if (rng() % 9 == 0) image += std::string(rng() % 700, '\0');
    WriteFile(Path("random.rcd"), image);
    FakeWorkspace ws;
    Attach(*cfg, ws);
    sf::TSettingsFile parsed;
    const bool valid = sf::Parse(Bytes(image), parsed);
    EXPECT_EQ(cfg->LoadConfig(ws, Path("random.rcd")), valid);
    if (!valid) {
      EXPECT_TRUE(ws.calls.empty());
      continue;
    }
    ++loaded;
    const std::string again = sf::Serialize(parsed);
    sf::TSettingsFile back;
    ASSERT_TRUE(sf::Parse(Bytes(again), back));
    EXPECT_EQ(sf::Serialize(back), again);
    EXPECT_LE(ws.devices.size(), 2u);
  }
  EXPECT_GT(loaded, 0);
}

// A refused member of the pair is never written over: the save that replaces it moves it
// aside first, and the searches report it once.
TEST_F(DamagedFolderTest, RefusedMemberIsMovedAsideBeforeASaveAndReportedOnce) {
  SavedSample();  // A newer (the sample), B the empty default
  std::string image = SampleImage();
  Put(image, 38, clock_ - 10.0);  // older than A
  image[kPane + 333] = 7;         // a widget type no pane has
  WriteFile(Path("configB.rcd"), image);
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configA.rcd"));
  auto refused = cfg->TakeRefusedFiles();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].path, Path("configB.rcd"));
  EXPECT_NE(refused[0].why.find("widget type 7"), std::string::npos) << refused[0].why;
  cfg->NewestConfig();
  EXPECT_TRUE(cfg->TakeRefusedFiles().empty());  // told once

  ASSERT_TRUE(Save(*cfg, ws));
  EXPECT_TRUE(ReadFile(Path("configB.rcd.refused")) == image);
  EXPECT_EQ(Read("configB.rcd").devices.size(), 2u);
  refused = cfg->TakeRefusedFiles();  // now told where it went
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].kept_as, Path("configB.rcd.refused"));
  // A second refused file in the same place keeps the first one.
  WriteFile(Path("configB.rcd"), image);
  ASSERT_TRUE(Save(*cfg, ws));
  EXPECT_TRUE(ReadFile(Path("configB.rcd.refused")) == image);
  EXPECT_TRUE(ReadFile(Path("configB.rcd.refused-2")) == image);
}

// With both members refused, the start writes the default pair only after moving each aside.
TEST_F(DamagedFolderTest, DefaultPairNeverReplacesARefusedOrAValidFile) {
  std::string image = SampleImage();
  image[kDev] = 9;  // no such connection type
  std::filesystem::create_directories(dir_);
  WriteFile(Path("configA.rcd"), image);
  WriteFile(Path("configB.rcd"), image);
  {
    auto cfg = Run();
    FakeWorkspace ws;
    ASSERT_TRUE(cfg->LoadActualConfig(ws));
    EXPECT_TRUE(ReadFile(Path("configA.rcd.refused")) == image);
    EXPECT_TRUE(ReadFile(Path("configB.rcd.refused")) == image);
    EXPECT_EQ(std::filesystem::file_size(Path("configB.rcd")), 273u);
    const auto refused = cfg->TakeRefusedFiles();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].kept_as, Path("configA.rcd.refused"));
    EXPECT_NE(refused[0].why.find("connection type 9"), std::string::npos) << refused[0].why;
  }
  // Once a file was loaded in a run the newest search is empty: loading the current
  // configuration then keeps the pair as it is.
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  FillSample(ws);
  ASSERT_TRUE(Save(*cfg, ws));  // into A
  const std::string a = ReadFile(Path("configA.rcd"));
  const std::string b = ReadFile(Path("configB.rcd"));
  FakeWorkspace again;
  ASSERT_TRUE(cfg->LoadActualConfig(again));
  EXPECT_EQ(ReadFile(Path("configA.rcd")), a);
  EXPECT_EQ(ReadFile(Path("configB.rcd")), b);
}

}  // namespace
