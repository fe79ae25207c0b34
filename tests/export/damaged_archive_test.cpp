// A damaged archive read by every reader: the viewer's cache, the CSV export and the
// overview's pass see the same samples and channels, or all fail with a message.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_db/arch_segment_scan.h"
#include "archive_db/db_view_data.h"
#include "export_test_util.h"

namespace export_test {
namespace {

struct DamagedCase {
  const char* what;
  std::optional<int64_t> count;  // count column of the middle segment
  const char* damage;            // SQL run on the file, or null
  int middle_samples;            // samples the middle segment yields; -1: every reader fails
};

const DamagedCase kCases[] = {
    {"count above the blob", 10, nullptr, 2},
    {"count below the blob", 1, nullptr, 1},
    {"negative count", -5, nullptr, 0},
    {"blob cut inside a sample", std::nullopt,
     "UPDATE a1 SET Segment_data = substr(Segment_data, 1, 7) WHERE Id = 2;", 1},
    {"no blob", std::nullopt, "UPDATE a1 SET Segment_data = NULL WHERE Id = 2;", 0},
    {"empty blob", std::nullopt, "UPDATE a1 SET Segment_data = x'' WHERE Id = 2;", 0},
    // A number where the samples belong: its text is long enough to claim two samples.
    {"a number in the blob column", std::nullopt,
     "UPDATE a1 SET Segment_data = 12345678 WHERE Id = 2;", -1},
    // No sample of such a segment has a time of its own.
    {"zero period", std::nullopt, "UPDATE a1 SET Period = 0 WHERE Id = 2;", 0},
    {"negative period", std::nullopt, "UPDATE a1 SET Period = -1000 WHERE Id = 2;", 0},
};

// A test name from a case's description.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedSegment : public ExportTest, public testing::WithParamInterface<DamagedCase> {};

std::vector<double> CsvValues(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto semi = line.find(';');
    if (line.empty() || line[0] == ';' || semi == std::string::npos) continue;
    std::string v = line.substr(semi + 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == ';')) v.pop_back();
    std::replace(v.begin(), v.end(), ',', '.');
    values.push_back(std::stod(v));
  }
  return values;
}

TEST_P(DamagedSegment, EveryReaderSeesTheSameSamplesOrFails) {
  const DamagedCase& c = GetParam();
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 100, 0)};
  content.segments = {Seg(1, 1, kT0, kT0 + 3, 1000, Ramp(3, 10)),
                      Seg(1, 1, kT0 + 10, kT0 + 12, 1000, {7, 8}),
                      Seg(1, 1, kT0 + 20, kT0 + 23, 1000, Ramp(3, 30))};
  content.segments[1].count = c.count;
  fixture::WriteOptions options;
  if (c.damage) options.extra_sql = {c.damage};
  WriteArchive("d.rad", content, options);

  std::vector<double> want = {10, 11, 12};
  for (int i = 0; i < c.middle_samples; ++i) want.push_back(7 + i);
  want.insert(want.end(), {30, 31, 32});

  RunResult r, group;
  {
    TDB_Archive_exp e(Path("d.rad"));
    r = RunExport(e, {});
  }
  {
    TDB_Archive_exp e(Path("d.rad"));
    RunSettings s;
    s.kind = ET_CSV_GROUP;
    group = RunExport(e, s);
  }
  ASSERT_TRUE(r.opened);
  ASSERT_TRUE(group.opened);

  TDB_View v(Path("d.rad"));
  ASSERT_TRUE(v.Open_db());
  const int32_t chans[] = {1};
  v.SetTaskChannels(chans, 1);
  v.SetgStart_time({kT0, 0});
  const bool viewed = v.UpdateViewCash();

  TSegmentScan scan(Path("d.rad"));
  std::vector<double> scanned;
  const std::atomic<bool> stop{false};
  const bool passed = scan.Run([&](int32_t, int64_t, int32_t, int32_t, const int32_t* raw,
                                   int n) { scanned.insert(scanned.end(), raw, raw + n); },
                               stop);

  if (c.middle_samples < 0) {
    EXPECT_NE(r.err, 0);
    EXPECT_NE(r.error.find("segment 2"), std::string::npos) << r.error;
    EXPECT_NE(group.err, 0);
    EXPECT_FALSE(viewed);
    EXPECT_NE(v.ReadError(), "");
    EXPECT_FALSE(passed);
    EXPECT_NE(scan.error().find("segment 2"), std::string::npos) << scan.error();
    return;
  }
  ASSERT_EQ(r.err, 0) << r.error;
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(CsvValues(testing_support::ReadFile(r.files[0])), want);
  ASSERT_EQ(group.err, 0) << group.error;
  ASSERT_EQ(group.files.size(), 1u);
  EXPECT_EQ(CsvValues(testing_support::ReadFile(group.files[0])), want);
  ASSERT_TRUE(viewed) << v.ReadError();
  const auto& cash = v.ViewCash();
  std::vector<double> cached;
  for (int i = 0; i < cash.rec_count; ++i) {
    const double x = cash.data.chan[0][static_cast<std::size_t>(i)];
    if (!std::isnan(x) && x != kNoLineValue) cached.push_back(x);
  }
  EXPECT_EQ(cached, want);
  ASSERT_TRUE(passed) << scan.error();
  EXPECT_EQ(scanned, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSegment, testing::ValuesIn(kCases), CaseName<DamagedCase>);

// A segment whose period is not positive forms no group of its own: the group layout writes
// the one group of the two channels, and no second file for the channel with that segment.
TEST_F(ExportTest, ASegmentWithoutAPeriodFormsNoGroup) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 100, 0), Rev(2, 1, "b", "u", 0, 100, 0)};
  content.segments = {Seg(1, 1, kT0, kT0 + 3, 1000, Ramp(3)),
                      Seg(2, 1, kT0, kT0 + 3, 1000, Ramp(3, 10)),
                      Seg(1, 1, kT0 + 3, kT0 + 6, 1000, Ramp(3, 20))};
  fixture::WriteOptions options;
  options.extra_sql = {"UPDATE a1 SET Period = 0 WHERE Id = 3;"};
  WriteArchive("d.rad", content, options);
  TDB_Archive_exp e(Path("d.rad"));
  RunSettings s;
  s.kind = ET_CSV_GROUP;
  const RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0) << r.error;
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_NE(r.files[0].find("_G1_"), std::string::npos) << r.files[0];
  EXPECT_EQ(r.lines, 3);
}

// Damage below SQLite: the sixth row's cell pointer aimed at the fifth row, so that a scan in
// Id order meets row 5 twice and row 6 never (the other rows are still found by their Ids,
// and the file's bounds read well). Every reader stops with the reason instead of writing or
// showing row 5's samples twice.
TEST_F(ExportTest, SegmentRowsOutOfOrderStopEveryReader) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 100, 0), Rev(2, 1, "b", "u", 0, 100, 0)};
  for (int i = 0; i < 10; ++i) {
    const int32_t start = kT0 + 3 * (i / 2);
    content.segments.push_back(Seg(1 + i % 2, 1, start, start + 3, 1000, Ramp(3, 10 * i)));
  }
  WriteArchive("d.rad", content);
  testing_support::AimCellAt(Path("d.rad"), "a1", 5, 4);
  const auto out_of_order = [](const std::string& error) {
    return error.find("comes out of order") != std::string::npos;
  };

  for (TExpType kind : {ET_CSV_CHANNEL, ET_CSV_GROUP}) {
    SCOPED_TRACE(kind);
    TDB_Archive_exp e(Path("d.rad"));
    RunSettings s;
    s.kind = kind;
    const RunResult r = RunExport(e, s);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.done_count, 1);
    EXPECT_NE(r.err, 0);
    EXPECT_TRUE(out_of_order(r.error)) << r.error;
  }

  TDB_View v(Path("d.rad"));
  ASSERT_TRUE(v.Open_db());
  const int32_t chans[] = {1, 2};
  v.SetTaskChannels(chans, 2);
  v.SetgStart_time({kT0, 0});
  EXPECT_FALSE(v.UpdateViewCash());
  EXPECT_TRUE(out_of_order(v.ReadError())) << v.ReadError();

  TSegmentScan scan(Path("d.rad"));
  const std::atomic<bool> stop{false};
  EXPECT_FALSE(scan.Run([](int32_t, int64_t, int32_t, int32_t, const int32_t*, int) {}, stop));
  EXPECT_EQ(scan.error(), "the file is damaged: row 5 comes out of order");
}

struct ChannelListCase {
  const char* what;
  std::vector<fixture::ChannelRevision> revisions;
  std::optional<std::string> names;  // the list both show; none: both refuse the file
};

void PrintTo(const ChannelListCase& c, std::ostream* os) { *os << c.what; }

std::vector<fixture::ChannelRevision> Numbered(int count) {
  std::vector<fixture::ChannelRevision> out;
  for (int ch = 1; ch <= count; ++ch) out.push_back(Rev(ch, 1, "", "u", 0, 1, 0));
  return out;
}

std::string Placeholders(int count) {
  std::string text;
  for (int ch = 1; ch <= count; ++ch)
    text += std::to_string(ch) + ": Канал " + std::to_string(ch) + ";";
  return text;
}

class DamagedChannelList : public ExportTest,
                           public testing::WithParamInterface<ChannelListCase> {};

TEST_P(DamagedChannelList, TheViewerAndTheExportListTheSameChannelsOrRefuse) {
  const ChannelListCase& c = GetParam();
  fixture::ArchiveContent content;
  content.revisions = c.revisions;
  content.segments = {Seg(1, 1, kT0, kT0 + 3, 1000, Ramp(3))};
  WriteArchive("d.rad", content);
  TDB_Archive_exp e(Path("d.rad"));
  const bool exported = e.Open_db();
  TDB_View v(Path("d.rad"));
  const bool viewed = v.Open_db();
  if (!c.names) {
    EXPECT_FALSE(exported);
    EXPECT_FALSE(viewed);
    return;
  }
  ASSERT_TRUE(exported);
  ASSERT_TRUE(viewed);
  EXPECT_EQ(e.Chan_names(), *c.names);
  EXPECT_EQ(v.ChannelsStr(), *c.names);
}

const ChannelListCase kChannelCases[] = {
    {"every channel the format allows", Numbered(48), Placeholders(48)},
    {"more channels than the format allows", Numbered(49), std::nullopt},
    {"a channel number beyond a byte",
     {Rev(1, 1, "a", "u", 0, 1, 0), Rev(300, 1, "b", "u", 0, 1, 0)},
     std::nullopt},
    {"a negative channel number",
     {Rev(-1, 1, "b", "u", 0, 1, 0), Rev(1, 1, "a", "u", 0, 1, 0)},
     std::nullopt},
    {"the newest revision names the channel",
     {Rev(1, 1, "old", "u", 0, 1, 0), Rev(1, 2, "new", "u", 0, 1, 0), Rev(2, 1, "", "u", 0, 1, 0)},
     "1: new;2: Канал 2;"},
    {"a name longer than its field",
     {Rev(1, 1, "abcdefghijklmnopqrstuvwxyz0123", "u", 0, 1, 0)},
     "1: abcdefghijklmnopqrstuvwxy;"},
    {"a name of broken text",
     {Rev(1, 1,
          "a\xFF\xD0"
          "b",
          "u", 0, 1, 0)},
     "1: a\xEF\xBF\xBD\xEF\xBF\xBD"
     "b;"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedChannelList, testing::ValuesIn(kChannelCases),
                         CaseName<ChannelListCase>);

}  // namespace
}  // namespace export_test
