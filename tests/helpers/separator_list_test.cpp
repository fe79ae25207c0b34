/*
 * Checks the separator-list helpers on text split by a separator: counting, fetching, replacing,
 * joining and finding fields, adding or stripping a separator at both ends, and the TFunctionClass
 * members that keep empty fields.
 */
#include <gtest/gtest.h>

#include "helpers/ClassFunction.h"
#include "helpers/SeparatorList.h"

namespace {

TEST(SeparatorLists, FieldCount) {
  struct Case {
    const char* text;
    const char* sep;
    int count;
  } cases[] = {
      {"ЭКРАН_1|", "|", 1}, {"a|b|c|", "|", 3}, {"a|b|c", "|", 3}, {"|a||b|", "|", 3},
      {"", "|", 0},         {"|||", "|", 0},    {"abc", "|", 1},   {"a|b", "", 0},
      {"a;b|c", "|;", 2},   {"x", ";", 1},
  };
  // A trailing separator adds no field and a leading one is dropped, so "|a||b|" counts the empty
  // middle field and gives 3.
  for (const auto& c : cases) EXPECT_EQ(FieldCount(c.text, c.sep), c.count) << c.text;
}

TEST(SeparatorLists, GetField) {
  struct Case {
    const char* text;
    int n;
    const char* field;
  } cases[] = {
      {"ЭКРАН_1|", 0, "ЭКРАН_1"},
      {"a||b|", 1, ""},
      {"a||b|", 2, "b"},
      {"a|b|", 2, ""},
      {"a|b|", -1, ""},
      {"abc", 0, "abc"},
      {"x", 0, "x"},
      {"|a|b|", 0, "a"},
      {"||", 0, ""},
  };
  // Index -1 or past the last field gives an empty text, the same as an empty field.
  for (const auto& c : cases) EXPECT_EQ(GetField(c.text, c.n, "|"), c.field) << c.text << c.n;
}

TEST(SeparatorLists, ReplaceJoinAndFind) {
  EXPECT_EQ(ReplaceField("a|b|c|", 1, "|", "X"), "a|X|c|");
  EXPECT_EQ(ReplaceField("a|b", 5, "|", "X"), "a|b|");  // rebuilt with a trailing separator
  // The leading separator is dropped before counting, so field 0 is a.
  EXPECT_EQ(ReplaceField("|a|b|", 0, "|", "Z"), "Z|b|");
  EXPECT_EQ(ReplaceField("", 0, "|", "Z"), "");

  EXPECT_EQ(JoinFields("a|b|c|d|", 1, 2, "|"), "b|c");
  // An end past the last field is clamped, and a start after the end gives an empty text.
  EXPECT_EQ(JoinFields("a|b|c|d|", 3, 5, "|"), "d");
  EXPECT_EQ(JoinFields("a|b|c|d|", 4, 1, "|"), "");
  EXPECT_EQ(JoinFields("a|b|c|d|", 0, 0, "|"), "");

  // The key is looked for in sep + field, so "|be" finds a field that starts with "be".
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|beta", "|"), 1);
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "eta", "|"), 1);
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|ga", "|"), 2);
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|eta", "|"), -1);
  // Every field's sep + field starts with the bare separator, so the first index wins.
  EXPECT_EQ(FieldIndexOf("alpha|beta|gamma|", "|", "|"), 0);
  EXPECT_EQ(FieldIndexOf("", "a", "|"), -1);
}

TEST(SeparatorLists, RoundSeparatorTF) {
  EXPECT_EQ(RoundSeparatorTF("a|b", "|", 1), "|a|b|");
  EXPECT_EQ(RoundSeparatorTF("|a|b|", "|", 1), "|a|b|");
  EXPECT_EQ(RoundSeparatorTF("|a|b|", "|", 0), "a|b");
  EXPECT_EQ(RoundSeparatorTF("||a||", "|", 0), "|a|");
  // Stripping takes only one separator from each end.
  EXPECT_EQ(RoundSeparatorTF("|", "|", 0), "");
  EXPECT_EQ(RoundSeparatorTF("", "|", 1), "");
  EXPECT_EQ(RoundSeparatorTF("a", "|", 0), "a");
}

TEST(SeparatorLists, ExtWordAndCountOfWordDoNotStrip) {
  // Unlike GetField, ExtWord keeps a leading empty field, so "|a" has an empty text at 0 and a at
  // 1.
  TFunctionClass f;
  EXPECT_EQ(f.ExtWord("a|b||c", 0, "|"), "a");
  EXPECT_EQ(f.ExtWord("a|b||c", 1, "|"), "b");
  EXPECT_EQ(f.ExtWord("a|b||c", 2, "|"), "");
  EXPECT_EQ(f.ExtWord("a|b||c", 3, "|"), "c");
  EXPECT_EQ(f.ExtWord("a|b||c", 4, "|"), "");
  EXPECT_EQ(f.ExtWord("|a", 0, "|"), "");
  EXPECT_EQ(f.ExtWord("|a", 1, "|"), "a");
  EXPECT_EQ(f.ExtWord("COM3", 0, "|"), "COM3");
  EXPECT_EQ(f.CountOfWord("", "|"), 0);
  EXPECT_EQ(f.CountOfWord("abc", "|"), 0);
  EXPECT_EQ(f.CountOfWord("a|b", "|"), 1);
  EXPECT_EQ(f.CountOfWord("a|b|", "|"), 2);
  EXPECT_EQ(f.CountOfWord("a|b||", "|"), 2);
  EXPECT_EQ(f.CountOfWord("a||b|", "|"), 3);
}

}  // namespace
