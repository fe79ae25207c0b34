/*
 * Checks archive_db::ParseChannelList with table-driven cases: a comma list, a maximum count and
 * the expected channel numbers, where an empty expectation means rejection. Leading zeros and
 * exactly max_count entries are accepted. Rejected are more entries than max_count, 0, values
 * above 48 even under a larger maximum, empty fields, signs, spaces and letters.
 */
#include "archive_db/channel_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ListCase {
  const char* text;
  std::size_t max_count;
  std::vector<int> want;  // empty: rejected
};

class ChannelListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ChannelListTest, ReadsOrRejects) {
  const ListCase& c = GetParam();
  // Seeding 99 proves that a rejected list empties the output instead of leaving old contents.
  std::vector<int> got{99};  // a stale value that a failure must not leave behind
  const bool ok = archive_db::ParseChannelList(c.text, c.max_count, got);
  EXPECT_EQ(ok, !c.want.empty()) << c.text;
  EXPECT_EQ(got, c.want) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChannelListTest,
    ::testing::Values(ListCase{"1,2,5", 8, {1, 2, 5}}, ListCase{"48", 8, {48}},
                      ListCase{"007,3", 8, {7, 3}},
                      ListCase{"1,2,3,4,5,6,7,8", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
                      ListCase{"1,2,3,4,5,6,7,8,9", 8, {}}, ListCase{"1,2", 1, {}},
                      ListCase{"0", 48, {}}, ListCase{"49", 48, {}}, ListCase{"256", 48, {}},
                      ListCase{"1000", 48, {}}, ListCase{"", 48, {}}, ListCase{"1,,2", 48, {}},
                      ListCase{"1,", 48, {}}, ListCase{",1", 48, {}}, ListCase{"x", 48, {}},
                      ListCase{"+5", 48, {}}, ListCase{" 5", 48, {}}, ListCase{"-1", 48, {}}));

}  // namespace
