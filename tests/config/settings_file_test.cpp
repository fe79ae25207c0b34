// The ".rcd" layout byte by byte, the round trip, the cut of the screen names and the
// replacement of a file through a temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "ConfigFolder.h"
#include "config/SettingsFile.h"

namespace {

namespace sf = settings_file;
using testing_support::ReadFile;
using testing_support::TempHome;
using testing_support::WriteFile;

using config_test::Bytes;

// memcpy copies the bytes regardless of alignment; the value is read in host byte order.
template <class T>
T At(const std::string& image, std::size_t offset) {
  T v;
  std::memcpy(&v, image.data() + offset, sizeof v);
  return v;
}

sf::TSettingsFile Sample() { return config_test::SampleFile(); }

TEST(SettingsFileLayout, FieldsSitWhereTheFormatPutsThem) {
  const std::string image = sf::Serialize(Sample());
  // Head 182 + two device records of 103 + view record 91 + three panes of 336 + a 256-byte names
  // block = 1743 bytes.
  ASSERT_EQ(image.size(), 182u + 2 * 103 + 91 + 3 * 336 + 256);
  // Strings are stored as a length byte followed by the characters: 0x0f is 15, the length of
  // "korvalis_config".
  EXPECT_EQ(image.substr(0, 16), std::string("\x0f") + "korvalis_config");
  EXPECT_EQ(image.substr(17, 8), std::string("\x07") + "configA");
  EXPECT_EQ(At<int32_t>(image, 34), 1);
  EXPECT_EQ(At<double>(image, 38), 46000.5);
  EXPECT_EQ(image.substr(46, 64), std::string(64, '\0'));
  EXPECT_EQ(image.substr(110, 4), std::string("\x01\x01\x00\x00", 4));  // default init part
  EXPECT_EQ(At<int32_t>(image, 178), 2);
  const std::size_t dev1 = 182 + 103;
  EXPECT_EQ(image[dev1], 2);
  EXPECT_EQ(image.substr(dev1 + 1, 5), std::string("\x04") + "1002");
  EXPECT_EQ(At<uint32_t>(image, dev1 + 22), 0x0100007Fu);  // 127.0.0.1, first octet lowest
  EXPECT_EQ(At<int32_t>(image, dev1 + 26), 5002);
  EXPECT_EQ(At<int32_t>(image, dev1 + 33), 500);
  const std::size_t view = 182 + 2 * 103;
  EXPECT_EQ(image[view], 1);
  EXPECT_EQ(At<int32_t>(image, view + 9), 951);
  EXPECT_EQ(At<int32_t>(image, view + 23), 2);  // cur_screen
  EXPECT_EQ(At<int32_t>(image, view + 27), 3);  // screens with the solo one
  EXPECT_EQ(At<int32_t>(image, view + 31), 4);  // panes with the solo one
  const std::size_t pane2 = view + 91 + 336;
  EXPECT_EQ(At<int32_t>(image, pane2), 2);
  EXPECT_EQ(At<int32_t>(image, pane2 + 4), 1);
  // The length byte counts single-byte 1251 characters, so eight letters give 8.
  EXPECT_EQ(static_cast<uint8_t>(image[pane2 + 8]), 8);  // "Давление" in 1251
  // The length byte 0x12 is 18, the number of characters in "2;0;0;-1;-1|2;1;3|", hence 19 bytes
  // in all.
  EXPECT_EQ(image.substr(pane2 + 41, 19), std::string("\x12") + "2;0;0;-1;-1|2;1;3|");
  EXPECT_EQ(At<int32_t>(image, pane2 + 309), 1);        // leftIndex
  EXPECT_EQ(At<int32_t>(image, pane2 + 309 + 16), 50);  // widthPart
  EXPECT_EQ(image[pane2 + 333], V_BAR);
  // The names block takes the last 256 bytes: a length byte, then up to 255 bytes of text.
  const std::size_t names = image.size() - 256;
  EXPECT_EQ(static_cast<uint8_t>(image[names]), 13);
  EXPECT_EQ(image.substr(names + 1, 13), platform::Utf8ToCp1251("ЭКРАН_1|Печь|"));
}

TEST(SettingsFileLayout, ReadsBackWhatItWrites) {
  const sf::TSettingsFile in = Sample();
  const std::string image = sf::Serialize(in);
  sf::TSettingsFile out;
  std::string why;
  ASSERT_TRUE(sf::Parse(Bytes(image), out, &why)) << why;
  // Serializing the parsed file must reproduce the original image byte for byte.
  EXPECT_EQ(sf::Serialize(out), image);
  ASSERT_EQ(out.panes.size(), 3u);
  EXPECT_EQ(out.panes[2].panel_caption.utf8(), "Тренд");
  EXPECT_EQ(out.panes[0].panel_move_side, (TMoveSide{false, false, true, true}));
  EXPECT_EQ(out.screen_names.utf8(), "ЭКРАН_1|Печь|");
}

TEST(SettingsFileLayout, ViewRecordNotInUseCarriesNoPanesOrNames) {
  sf::TSettingsFile f = Sample();
  f.view.toUse = 0;
  const std::string image = sf::Serialize(f);
  // With toUse 0, the image ends right after the view record, with no pane records and no names
  // block.
  EXPECT_EQ(image.size(), 182u + 2 * 103 + 91);
  sf::TSettingsFile out;
  ASSERT_TRUE(sf::Parse(Bytes(image), out));
  EXPECT_TRUE(out.panes.empty());
  // The head alone (as the default "configA.rcd") is a file without a view record.
  f.devices.clear();
  const std::string head = sf::Serialize(f).substr(0, 182);
  ASSERT_TRUE(sf::Parse(Bytes(head), out));
  EXPECT_EQ(out.view.toUse, 0);
}

// The count written is the number of panes handed over plus the solo one, as in the layout test
// (three panes, count 4); after pop_back it is 3, not 9.
TEST(SettingsFileLayout, PaneCountWrittenFollowsThePanesWritten) {
  sf::TSettingsFile f = Sample();
  f.view.child_panel_count = 9;  // the workspace said more than it handed over
  f.panes.pop_back();
  const std::string image = sf::Serialize(f);
  EXPECT_EQ(At<int32_t>(image, 182 + 2 * 103 + 31), 3);
  sf::TSettingsFile out;
  EXPECT_TRUE(sf::Parse(Bytes(image), out));
}

// Only whole "|"-ended names are kept while the total fits max: "AAA|BBB|CCC|" cut to 7 keeps
// "AAA|", and cut to 3 keeps nothing because the first name alone needs 4.
TEST(SettingsFileNames, CutAtWholeNames) {
  struct Case {
    std::string names;
    std::size_t max;
    std::string cut;
  } cases[] = {
      {"A|B|C|", 255, "A|B|C|"},
      {"AAA|BBB|CCC|", 8, "AAA|BBB|"},
      {"AAA|BBB|CCC|", 7, "AAA|"},
      {"AAA|BBB|CCC|", 3, ""},
      {"AAA|BBB|CCC|", 12, "AAA|BBB|CCC|"},
      {std::string(300, 'x') + "|", 255, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sf::CutScreenNames(c.names, c.max), c.cut) << c.names;
  // 40 names of 9 characters and "|": 25 fit in 255.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "SCREEN_" + std::to_string(10 + i) + "|";
  const std::string cut = sf::CutScreenNames(many);
  EXPECT_EQ(cut.size(), 250u);
  EXPECT_EQ(cut.back(), '|');
  // Empty names and names containing "|", the separator, are refused.
  EXPECT_TRUE(sf::IsValidScreenName("Печь 2"));
  EXPECT_FALSE(sf::IsValidScreenName(""));
  EXPECT_FALSE(sf::IsValidScreenName("a|b"));
}

TEST(SettingsFileReplace, KillBeforeRenameLeavesTargetAndATemporaryFile) {
  TempHome home;
  const std::string target = home.file("configA.rcd");
  WriteFile(target, "old contents");
  // The child dies by SIGKILL from the before-rename hook, so the parent sees a save stopped after
  // the temporary file is written but before the rename.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sf::ReplaceFile(target, std::string(5000, 'n'), nullptr,
                    [](const std::string&) { raise(SIGKILL); });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(target), "old contents");
  int temps = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.path())) {
    const std::string name = e.path().filename().string();
    // Apart from the target and "logs", every entry must be the temporary file, and its full 5000
    // bytes show it was written completely before the rename step.
    if (name != "configA.rcd" && name != "logs") {
      ++temps;
      EXPECT_EQ(name.substr(0, 13), ".configA.rcd.");
      EXPECT_EQ(e.path().extension(), ".saving");
      EXPECT_EQ(std::filesystem::file_size(e.path()), 5000u);
    }
  }
  EXPECT_EQ(temps, 1);
  // Without the stop the same call replaces the file and leaves nothing beside it.
  std::string why;
  ASSERT_TRUE(sf::ReplaceFile(target, "new", &why)) << why;
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(SettingsFileReplace, FolderThatCannotBeWrittenKeepsTheFile) {
  std::string why;
  // A missing folder blocks creation of the temporary file, so the reason names it and the target
  // is never touched.
  EXPECT_FALSE(sf::ReplaceFile("/nonexistent-folder/x.rcd", "abc", &why));
  EXPECT_NE(why.find("temporary"), std::string::npos) << why;
}

}  // namespace
