// Source line rules of a pane: checks, colours, order by kind, merge, cut, device edits.
#include <gtest/gtest.h>

#include "widgets/PaneSource.h"

namespace {

// Empty pieces from leading, trailing or doubled separators are dropped, so "" and "||" give no
// entries.
TEST(PaneSource, EntriesIgnoreSeparatorsAtTheEndsAndEmptyEntries) {
  EXPECT_EQ(TPaneSource::Entries("|1;0;0;0;1||1;1;0|"),
            (std::vector<std::string>{"1;0;0;0;1", "1;1;0"}));
  EXPECT_TRUE(TPaneSource::Entries("").empty());
  EXPECT_TRUE(TPaneSource::Entries("||").empty());
}

// Fields are device;kind;channel;colour;width; the cases show channel limits 47, 31 and 11 for
// kinds 0, 1 and 2, colour −1 to 47, width −1 or 1 to 5, and that a kind-0 entry may end after its
// channel.
TEST(PaneSource, EveryFieldIsCheckedBadEntriesAreDropped) {
  struct Case {
    const char* entry;
    bool good;
  } cases[] = {
      {"1;0;0;-1;2", true},   {"1;0;47;47;5", true}, {"1;0;48;0;1", false}, {"1;0;-1;0;1", false},
      {"1;0;0;48;1", false},  {"1;0;0;-2;1", false}, {"1;0;0;0;0", false},  {"1;0;0;0;6", false},
      {"1;0;0;0;-1", true},   {"1;0;3", true},       {"1;0;0;0;2;", true},  {"1;1;31", true},
      {"1;1;32", false},      {"1;2;11", true},      {"1;2;12", false},     {"1;3;0", false},
      {"1;-1;0", false},      {"0;0;0;0;1", false},  {"x;0;0", false},      {"1;0", false},
      {"1;0;0;1x;1", false},  {"1;1;99999999999", false}, {"", false},
  };
  for (const Case& c : cases) {
    TSourceItem item;
    EXPECT_EQ(TPaneSource::ParseEntry(c.entry, item), c.good) << c.entry;
  }
  int dropped = 0;
  // Kind 9 and relay channel 40 are the two dropped entries.
  const auto items = TPaneSource::Parse("1;0;0;0;1|1;9;0|2;1;40|2;2;3", "test", &dropped);
  EXPECT_EQ(dropped, 2);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (TSourceItem{1, SRC_ANALOG, 0, 0, 1}));
  EXPECT_EQ(items[1], (TSourceItem{2, SRC_INPUT, 3, -1, -1}));
}

// Entries with colour or width −1 are rewritten with the lowest colour no earlier entry holds,
// width 2 and a trailing ";"; complete entries stay as written and invalid ones take no colour.
TEST(PaneSource, ColoursAreChosenAfterTheOnesTakenBefore) {
  struct Case {
    const char* line;
    const char* result;
  } cases[] = {
      {"1;0;0;-1;5|1;0;1;-1;5", "1;0;0;0;2;|1;0;1;1;2;|"},
      {"1;0;0;0;1|1;0;1;-1;1", "1;0;0;0;1|1;0;1;1;2;|"},
      {"1;0;0;2;1|1;1;0|1;0;1;-1;-1;|1;0;2;-1;-1", "1;0;0;2;1|1;1;0|1;0;1;0;2;|1;0;2;1;2;|"},
      {"1;0;0;3;-1", "1;0;0;3;2;|"},
      {"1;0;0;0;1|7;0;99;-1;1|1;0;1;-1;1", "1;0;0;0;1|1;0;1;1;2;|"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TPaneSource::AssignColors(c.line), c.result) << c.line;
}

TEST(PaneSource, OrderByKindPutsAnalogThenRelaysThenInputs) {
  // A merged line can mix kinds; the buffers must come analog first whatever the line says.
  const auto items = TPaneSource::Parse("1;2;4|1;0;3;0;1|2;1;5|2;0;0;1;1|1;2;0");
  const auto ordered = TPaneSource::OrderByKind(items);
  // Each kind keeps its order from the line (1;2;4 before 1;2;0), and only device;kind;channel is
  // written.
  EXPECT_EQ(TPaneSource::SubscribeText(ordered), "1;0;3|2;0;0|2;1;5|1;2;4|1;2;0|");
}

TEST(PaneSource, MergeKeepsColourOfStillSelectedChannels) {
  // Colour and width of a still listed analog channel come from the old line, new channels come as
  // written.
  EXPECT_EQ(TPaneSource::Merge("1;0;3;5;2|", "1;0;3;-1;-1;|1;0;4;-1;-1;|"),
            "|1;0;3;5;2|1;0;4;-1;-1;");
  // Deselected channels go, relays and inputs come from the new line in its order.
  EXPECT_EQ(TPaneSource::Merge("1;0;1;4;1|1;0;2;6;3|1;1;0", "1;0;2;-1;-1;|2;2;1|1;1;1|"),
            "|1;0;2;6;3|2;2;1|1;1;1");
  EXPECT_EQ(TPaneSource::Merge("", "1;0;0;-1;-1;|"), "1;0;0;-1;-1;|");
  EXPECT_EQ(TPaneSource::Merge("1;0;0;1;1|", ""), "");
}

TEST(PaneSource, CutKeepsWholeEntriesOnly) {
  std::string line;
  // Entries 0–9 take 11 characters, 10–29 take 13: 110 + 11·13 = 253 fits 255, so 21 are kept and
  // a 22nd would reach 266.
  for (int i = 0; i < 30; ++i) line += "12;0;" + std::to_string(i) + ";" + std::to_string(i) + ";2|";
  ASSERT_GT(line.size(), 255u);
  const std::string cut = TPaneSource::Cut(line);
  EXPECT_LE(cut.size(), 255u);
  const auto entries = TPaneSource::Entries(cut);
  const int kept = TPaneSource::FittingEntries(line);
  ASSERT_EQ(static_cast<int>(entries.size()), kept);
  for (int i = 0; i < kept; ++i)
    EXPECT_EQ(entries[static_cast<std::size_t>(i)], TPaneSource::Entries(line)[static_cast<std::size_t>(i)]);
  // One more entry would not have fitted.
  EXPECT_GT(cut.size() + TPaneSource::Entries(line)[static_cast<std::size_t>(kept)].size(), 255u);
  EXPECT_FALSE(TPaneSource::Fits(line));

  // The last entry may lose its "|" to fit; it is never cut itself.
  EXPECT_EQ(TPaneSource::Cut("1;1;0|1;1;1|", 11), "1;1;0|1;1;1");
  EXPECT_EQ(TPaneSource::Cut("1;1;0|1;1;1|", 10), "1;1;0|");
  // An entry longer than the limit is never shortened, so nothing is kept.
  EXPECT_EQ(TPaneSource::Cut("1;0;10;1;2|", 5), "");
  EXPECT_TRUE(TPaneSource::Fits("1;1;0|1;1;1|", 11));
  EXPECT_FALSE(TPaneSource::Fits("1;1;0|1;1;1|", 10));
}

TEST(PaneSource, RemoveDeviceRenumbersHigherDevices) {
  // Device 3 becomes 2 and, being rewritten, gains a trailing ";".
  EXPECT_EQ(TPaneSource::RemoveDevice("1;0;0;0;1|2;0;0;1;1|3;1;0", 2), "1;0;0;0;1|2;1;0;|");
  EXPECT_TRUE(TPaneSource::HasDevice("1;0;0;0;1|3;1;0", 3));
  // Device numbers are compared whole: 13 does not match 3.
  EXPECT_FALSE(TPaneSource::HasDevice("1;0;0;0;1|13;1;0", 3));
}

TEST(PaneSource, AnalogEntriesReadAndReplaced) {
  EXPECT_EQ(TPaneSource::AnalogEntries("1;0;0;0;1|1;1;0"), "1;0;0;0;1|");
  EXPECT_EQ(TPaneSource::ReplaceAnalog("1;0;0;0;1|1;1;0", "2;0;5;4;1|"), "2;0;5;4;1|1;1;0|");
  // An empty replacement leaves the line as it was.
  EXPECT_EQ(TPaneSource::ReplaceAnalog("1;0;0;0;1|1;1;0", ""), "1;0;0;0;1|1;1;0");
}

}  // namespace
