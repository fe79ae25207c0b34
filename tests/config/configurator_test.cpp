// The settings manager over a scratch settings folder: the A/B versions across restarts (a
// new configurator on the same folder is a new run), the start settings, the loading order,
// the save target and the automatic save on close.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ConfigFolder.h"

namespace {

namespace sf = settings_file;
using config_test::Attach;
using config_test::FakeWorkspace;
using config_test::FillSample;
using config_test::Save;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Adds nothing of its own: every test uses the base fixture's Run, Path, Read and SavedSample, so
// each Run() on the same folder acts as a fresh program start whose clock has kept moving.
class ConfiguratorTest : public config_test::ConfigFolderTest {};

TEST_F(ConfiguratorTest, FirstStartWritesThePairAndLoadsConfigB) {
  // The folder starts empty, so this run must create both configA.rcd and configB.rcd before it
  // can load anything.
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  // The byte sizes pin what the two fresh defaults hold; A and B are written differently, and
  // later tests compare against these same sizes.
  EXPECT_EQ(std::filesystem::file_size(Path("configA.rcd")), 182u);
  EXPECT_EQ(std::filesystem::file_size(Path("configB.rcd")), 273u);
  const double a = Read("configA.rcd").description.saved;
  const double b = Read("configB.rcd").description.saved;
  EXPECT_NEAR((b - a) * 86400.0, 1.1, 1e-6);
  EXPECT_EQ(Read("configA.rcd").description.version.str(), "configA");
  EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configB.rcd"));
  EXPECT_EQ(cfg->gNameOfCurrentConfig(), "configB");
  EXPECT_TRUE(cfg->gCurConfigTF());
  // toUse 0: the workspace keeps its single empty screen.
  EXPECT_TRUE(ws.calls.empty());
  // Two pane slots are still expected even though no workspace call was made.
  EXPECT_EQ(ws.PaneSlotCount(), 2);
  EXPECT_EQ(ws.names, "ЭКРАН_1|");
  EXPECT_TRUE(cfg->gAutoConnect());
  EXPECT_TRUE(cfg->gAutoReading());
  EXPECT_FALSE(cfg->gAutoSyncData());
}

// Within one run every save goes to the member of the pair that was not loaded. The next run loads
// whichever member is newer, so the target alternates from run to run.
TEST_F(ConfiguratorTest, VersionsAlternateAcrossRestartsAndRollBackLoadsTheOlderOne) {
  {  // Run 1: the pair is made, B loaded; saves go to A, again and again.
    auto cfg = Run();
    FakeWorkspace ws;
    Attach(*cfg, ws);
    ASSERT_TRUE(cfg->LoadActualConfig(ws));
    const std::string b_before = ReadFile(Path("configB.rcd"));
    FillSample(ws);
    ASSERT_TRUE(Save(*cfg, ws));
    EXPECT_EQ(Read("configA.rcd").description.version.str(), "configA");
    EXPECT_EQ(Read("configA.rcd").devices.size(), 2u);
    ASSERT_TRUE(Save(*cfg, ws));
    // B is byte for byte unchanged after two saves, which shows that both saves of this run went
    // to A.
    EXPECT_EQ(ReadFile(Path("configB.rcd")), b_before);
    std::string previous;
    // The run that made the pair has no earlier version to go back to.
    EXPECT_FALSE(cfg->ReturnToPreviousConfig(previous));
    // The loaded file's name and time stay for the whole run.
    EXPECT_EQ(cfg->gNameOfCurrentConfig(), "configB");
  }
  {  // Run 2: A is the newest and is loaded; roll back finds B.
    auto cfg = Run();
    FakeWorkspace ws;
    Attach(*cfg, ws);
    ASSERT_TRUE(cfg->LoadActualConfig(ws));
    EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configA.rcd"));
    EXPECT_EQ(cfg->gNameOfCurrentConfig(), "configA");
    ASSERT_EQ(ws.devices.size(), 2u);
    EXPECT_EQ(ws.devices[1].serial_num.str(), "1002");
    EXPECT_EQ(+ws.devices[1].tcp_sett.port, 5002);
    ASSERT_EQ(ws.Panes().size(), 3u);
    EXPECT_EQ(ws.Panes()[1].panel_caption.utf8(), "Давление");
    EXPECT_EQ(ws.names, "ЭКРАН_1|Печь|");
    EXPECT_EQ(ws.cur_screen, 2);
    std::string previous;
    // Rolling back only reports the other member's path through the out-parameter; loading it is a
    // separate LoadAdditionConfig call, as run 3 shows.
    ASSERT_TRUE(cfg->ReturnToPreviousConfig(previous));
    EXPECT_EQ(previous, Path("configB.rcd"));
    // The next save writes B with the other version name.
    ws.names = "ЭКРАН_1|Котёл|";
    // A was loaded in this run, so the save target is now B, and the version field written inside
    // the file follows the file name.
    ASSERT_TRUE(Save(*cfg, ws));
    EXPECT_EQ(Read("configB.rcd").description.version.str(), "configB");
    EXPECT_EQ(Read("configB.rcd").screen_names.utf8(), "ЭКРАН_1|Котёл|");
  }
  {  // Run 3: B is loaded; roll back loads A, and a save then keeps A as it is.
    auto cfg = Run();
    FakeWorkspace ws;
    Attach(*cfg, ws);
    ASSERT_TRUE(cfg->LoadActualConfig(ws));
    EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configB.rcd"));
    EXPECT_EQ(ws.names, "ЭКРАН_1|Котёл|");
    std::string previous;
    ASSERT_TRUE(cfg->ReturnToPreviousConfig(previous));
    EXPECT_EQ(previous, Path("configA.rcd"));
    FakeWorkspace rebuilt;
    Attach(*cfg, rebuilt);
    // The rolled-back A is loaded into a new workspace attached to the same configurator, so the
    // run's save target does not change.
    ASSERT_TRUE(cfg->LoadAdditionConfig(rebuilt, previous));
    EXPECT_EQ(rebuilt.names, "ЭКРАН_1|Печь|");
    const std::string a_before = ReadFile(Path("configA.rcd"));
    // Even after rolling back to A, this run saves to B, the member it did not load. A stays
    // unchanged and B takes A's screen names.
    ASSERT_TRUE(Save(*cfg, rebuilt));
    EXPECT_EQ(ReadFile(Path("configA.rcd")), a_before);
    EXPECT_EQ(Read("configB.rcd").screen_names.utf8(), "ЭКРАН_1|Печь|");
  }
}

TEST_F(ConfiguratorTest, RollBackInTheFirstRunRestoresTheEmptyDefault) {
  // The first run leaves A holding the sample and B as the empty default. This run loads A, the
  // newer one, so rolling back reaches that untouched default B.
  SavedSample();
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  std::string previous;
  ASSERT_TRUE(cfg->ReturnToPreviousConfig(previous));
  FakeWorkspace rebuilt;
  Attach(*cfg, rebuilt);
  ASSERT_TRUE(cfg->LoadAdditionConfig(rebuilt, previous));
  EXPECT_TRUE(rebuilt.devices.empty());
  EXPECT_TRUE(rebuilt.calls.empty());
}

TEST_F(ConfiguratorTest, LoadingHandsOutDevicesThenViewThenPanesInOrder) {
  SavedSample();
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  // The expected order is every device, then the window view, then the pane rebuild (destroy,
  // select, set the screen count, one build per saved pane), then the names, the hide call and
  // finally the stored current screen.
  const std::vector<std::string> expected = {
      "device 1001", "device 1002", "view",    "destroy 1", "current 999",
      "screens 3",   "build 1",     "build 2", "build 3",   "names ЭКРАН_1|Печь|",
      "hide",        "current 2"};
  EXPECT_EQ(ws.calls, expected);
  ASSERT_TRUE(ws.applied_view);
  EXPECT_EQ(+ws.applied_view->window_width, 951);
  EXPECT_EQ(cfg->gDevCount(), 2);
}

TEST_F(ConfiguratorTest, CurrentScreenOutsideTheScreensMakesScreenOneCurrent) {
  // Only 2 survives the round trip. Every other stored value, including 0, negatives and 3, comes
  // back as screen 1.
  for (int stored : {0, -4, 3, 77, 2}) {
    FakeWorkspace src;
    FillSample(src);
    src.cur_screen = stored;
    auto cfg = Run();
    // SaveConfig writes the configurator's own view_general, so each direct save in these tests
    // first copies the workspace's window state into it.
    cfg->view_general = src.WindowState();
    ASSERT_TRUE(cfg->SaveConfig(src, Path("screens.rcd")));
    FakeWorkspace ws;
    ASSERT_TRUE(cfg->LoadConfig(ws, Path("screens.rcd")));
    EXPECT_EQ(ws.cur_screen, stored == 2 ? 2 : 1) << stored;
  }
}

TEST_F(ConfiguratorTest, ScratchFileWithTheNewestTimeIsLoadedAtStart) {
  {
    auto cfg = Run();
    FakeWorkspace ws;
    ASSERT_TRUE(cfg->LoadActualConfig(ws));
    FillSample(ws);
    ASSERT_TRUE(Save(*cfg, ws));
    // The scratch file is written after A, so it carries a later saved time.
    ws.devices.pop_back();  // a device removal saves the rest to the scratch file
    cfg->view_general = ws.WindowState();
    ASSERT_TRUE(cfg->SaveConfig(ws, cfg->gTmpConfig()));
  }
  auto cfg = Run();
  // NewestConfig chooses by the saved time inside the files, not by name, so the scratch file with
  // one device wins over the pair.
  EXPECT_EQ(cfg->NewestConfig(), Path("tmp_config.rcd"));
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  EXPECT_EQ(ws.devices.size(), 1u);
}

// The user's mine.rcd is newer than both members of the pair, so it is what gets loaded.
TEST_F(ConfiguratorTest, UsersFileInTheFolderIsLoadedButNeverSavedOver) {
  {
    auto cfg = Run();
    FakeWorkspace ws;
    ASSERT_TRUE(cfg->LoadActualConfig(ws));
    FillSample(ws);
    ASSERT_TRUE(Save(*cfg, ws));  // A, newer than B
    ws.names = "ЭКРАН_1|Мой|";
    cfg->view_general = ws.WindowState();
    ASSERT_TRUE(cfg->SaveConfig(ws, Path("mine.rcd")));  // Save settings as, newest of all
  }
  const std::string mine = ReadFile(Path("mine.rcd"));
  const std::string a = ReadFile(Path("configA.rcd"));
  auto cfg = Run();
  FakeWorkspace ws;
  Attach(*cfg, ws);
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  EXPECT_EQ(ws.names, "ЭКРАН_1|Мой|");
  // The older member of the pair takes the saves of this run, every one of them.
  EXPECT_EQ(cfg->SaveTarget(), Path("configB.rcd"));
  ASSERT_TRUE(Save(*cfg, ws));
  ASSERT_TRUE(Save(*cfg, ws));
  EXPECT_EQ(ReadFile(Path("mine.rcd")), mine);
  EXPECT_EQ(ReadFile(Path("configA.rcd")), a);
  EXPECT_EQ(Read("configB.rcd").screen_names.utf8(), "ЭКРАН_1|Мой|");
}

TEST_F(ConfiguratorTest, ResetAfterALoadRewritesBothDefaults) {
  auto cfg = Run();
  FakeWorkspace ws;
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  FillSample(ws);
  ASSERT_TRUE(Save(*cfg, ws));
  // Resetting after a load rewrites both defaults. The sizes match a first start, and B becomes
  // current again.
  ASSERT_TRUE(cfg->SetClearConfig());
  EXPECT_EQ(std::filesystem::file_size(Path("configA.rcd")), 182u);
  EXPECT_EQ(std::filesystem::file_size(Path("configB.rcd")), 273u);
  EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configB.rcd"));
  // The next save keeps the fresh B as the previous version.
  FakeWorkspace fresh;
  // The save after the reset goes to A and leaves the fresh B in place as the previous version.
  // toUse is 1 in a saved file, against 0 in the default.
  ASSERT_TRUE(Save(*cfg, fresh));
  EXPECT_EQ(std::filesystem::file_size(Path("configB.rcd")), 273u);
  EXPECT_EQ(Read("configA.rcd").view.toUse, 1);
}

TEST_F(ConfiguratorTest, ResetInAClearRunOnlyTakesTheNewestFile) {
  SavedSample();
  const std::string a = ReadFile(Path("configA.rcd"));
  auto cfg = Run();
  // No configuration was loaded in this run, so the reset writes nothing. It only points the
  // current path at the newest file (A) and leaves no rollback, with saves going to B.
  ASSERT_TRUE(cfg->SetClearConfig());
  EXPECT_FALSE(cfg->gCurConfigTF());
  EXPECT_EQ(cfg->gPathToCurrentConfig(), Path("configA.rcd"));
  EXPECT_EQ(ReadFile(Path("configA.rcd")), a);
  std::string previous;
  EXPECT_FALSE(cfg->ReturnToPreviousConfig(previous));
  EXPECT_EQ(cfg->SaveTarget(), Path("configB.rcd"));
}

TEST_F(ConfiguratorTest, SaveOnCloseOnlyForALoadedOrBuiltWorkspace) {
  auto cfg = Run();
  // Closing saves nothing until a workspace exists, built by hand or loaded.
  EXPECT_FALSE(cfg->gSaveOnClose());  // e.g. the start-up choice still open
  cfg->SetWorkspaceBuilt();
  EXPECT_TRUE(cfg->gSaveOnClose());
  auto loaded = Run();
  FakeWorkspace ws;
  ASSERT_TRUE(loaded->LoadActualConfig(ws));
  EXPECT_TRUE(loaded->gSaveOnClose());
  // Switching the start settings to DEFAULT_CFG with CFG_MANUAL turns saving on close off again,
  // even after a load.
  ASSERT_TRUE(loaded->SetStartSett({DEFAULT_CFG, CFG_MANUAL}));
  EXPECT_FALSE(loaded->gSaveOnClose());
}

TEST_F(ConfiguratorTest, PanesTheWorkspaceRefusesAreNotCounted) {
  auto cfg = Run();
  FakeWorkspace ws;
  FillSample(ws);
  // The refused pane and device are left out of the saved lists, while child_panel_count still
  // reports all 3 panes. Pane 3 therefore shifts to index 1, and only device 1002 remains.
  ws.refused_panes = {2};
  ws.refused_devices = {0};
  cfg->view_general = ws.WindowState();
  ASSERT_TRUE(cfg->SaveConfig(ws, Path("refused.rcd")));
  const sf::TSettingsFile f = Read("refused.rcd");
  EXPECT_EQ(+f.view.child_panel_count, 3);
  ASSERT_EQ(f.panes.size(), 2u);
  EXPECT_EQ(+f.panes[1].panel_id, 3);
  ASSERT_EQ(f.devices.size(), 1u);
  EXPECT_EQ(f.devices[0].serial_num.str(), "1002");
}

TEST_F(ConfiguratorTest, LongScreenNameListIsCutAtWholeNamesAndLoadsBack) {
  auto cfg = Run();
  FakeWorkspace ws;
  FillSample(ws);
  ws.names.clear();
  // Forty long names are far more than the stored list can hold. They are cut after the last whole
  // name that fits, and the trailing separator is kept.
  for (int i = 1; i <= 40; ++i) ws.names += "Экран номер " + std::to_string(i) + "|";
  ws.screen_count = 41;
  cfg->view_general = ws.WindowState();
  ASSERT_TRUE(cfg->SaveConfig(ws, Path("long.rcd")));
  const std::string names = Read("long.rcd").screen_names.utf8();
  EXPECT_TRUE(names.ends_with("|Экран номер 17|")) << names;  // 246 of 255 characters
  FakeWorkspace back;
  // The cut list loads back unchanged, so cutting never leaves a half-finished name.
  ASSERT_TRUE(cfg->LoadConfig(back, Path("long.rcd")));
  EXPECT_EQ(back.names, names);
}

TEST_F(ConfiguratorTest, WorkspaceOutOfRangeIsNotSavedAndTheOldFileStays) {
  auto cfg = Run();
  FakeWorkspace ws;
  ASSERT_TRUE(cfg->LoadActualConfig(ws));
  FillSample(ws);
  ASSERT_TRUE(Save(*cfg, ws));
  const std::string a = ReadFile(Path("configA.rcd"));
  // A pane that points at a missing screen makes the whole save fail. The error names the screen,
  // and the file on disk is left untouched.
  ws.slots[3]->screen_id = 7;  // beyond the three screens
  EXPECT_FALSE(Save(*cfg, ws));
  EXPECT_NE(cfg->gLastError().find("screen 7"), std::string::npos) << cfg->gLastError();
  EXPECT_EQ(ReadFile(Path("configA.rcd")), a);
}

TEST_F(ConfiguratorTest, StartSettingsFile) {
  const std::string path = Path("app_config.rac");
  {
    // Constructing the configurator writes a missing start settings file as two zero bytes: the
    // regime byte, then the save byte.
    auto cfg = Run();  // missing: written with the defaults
    EXPECT_EQ(ReadFile(path), std::string("\0\0", 2));
    ASSERT_TRUE(cfg->SetStartSett({ASK_FOR_CFG, CFG_MANUAL}));
    EXPECT_EQ(ReadFile(path), "\x02\x01");
    // An out-of-range regime is rejected and the file keeps the last accepted pair.
    EXPECT_FALSE(cfg->SetStartSett({3, 0}));
    EXPECT_EQ(ReadFile(path), "\x02\x01");
    EXPECT_EQ(cfg->gStartSett().start_regime, ASK_FOR_CFG);
  }
  struct Case {
    std::string bytes;
    uint8_t regime, save;
  } cases[] = {
      {"\x01\x01", CLEAR_CFG, CFG_MANUAL},
      {"\x02", ASK_FOR_CFG, CFG_AUTO},       // short: what was read is used
      {"", DEFAULT_CFG, CFG_AUTO},            // empty
      {"\x01\x01\x07", CLEAR_CFG, CFG_MANUAL},  // longer: the first two bytes
      {"\x09\x00", DEFAULT_CFG, CFG_AUTO},    // out of range: defaults
      {"\x01\x05", DEFAULT_CFG, CFG_AUTO},
  };
  // The cases cover reading. A missing byte takes its default, extra bytes are ignored, and any
  // out-of-range byte resets both values to the defaults.
  for (const auto& c : cases) {
    WriteFile(path, c.bytes);
    auto cfg = Run();
    EXPECT_EQ(cfg->gStartSett().start_regime, c.regime) << testing::PrintToString(c.bytes);
    EXPECT_EQ(cfg->gStartSett().config_save, c.save) << testing::PrintToString(c.bytes);
    EXPECT_EQ(ReadFile(path), c.bytes);  // a bad file is reported, never overwritten
  }
}

// Settings files are read by other accounts too (a service reading the workspace, a backup):
// whatever the temporary file was created with, every saved file ends up rw-r--r--.
TEST_F(ConfiguratorTest, SavedFilesAreReadableByEveryone) {
  // SavedSample uses ASSERT, which only returns from the helper, so this wrapper is what stops the
  // test when it fails.
  ASSERT_NO_FATAL_FAILURE(SavedSample());
  auto cfg = Run();
  FakeWorkspace ws;
  FillSample(ws);
  ASSERT_TRUE(cfg->SaveConfig(ws, Path("mine.rcd")));
  ASSERT_TRUE(cfg->SetStartSett({ASK_FOR_CFG, CFG_MANUAL}));
  namespace fs = std::filesystem;
  std::vector<std::string> seen;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    // Only settings files and the start settings file are checked, and any other entry in the
    // folder is skipped.
    if (entry.path().extension() != ".rcd" && name != "app_config.rac") continue;
    seen.push_back(name);
    // Masking drops set-user-ID, set-group-ID and sticky bits, so only the rw bits are compared.
    const fs::perms mode = entry.status().permissions() & fs::perms::mask;
    EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read)
        << name << " has mode " << std::oct << static_cast<unsigned>(mode);
  }
  std::sort(seen.begin(), seen.end());
  // Exactly these four files must exist: no scratch file and no leftover temporary file named .rcd
  // after the saves.
  EXPECT_EQ(seen, (std::vector<std::string>{"app_config.rac", "configA.rcd", "configB.rcd",
                                            "mine.rcd"}));
}

}  // namespace
