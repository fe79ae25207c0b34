// Archive CSV export: per-channel and group files byte for byte, the time-range edge cases
// that used to lose data, slices, stop and failures.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "archive_db/db_view_data.h"
#include "export/arch_db_function.h"
#include "export_test_util.h"

namespace {

using namespace export_test;
namespace fs = std::filesystem;

// Folder under the export root that every expected path below sits in. ChannelFileName and
// GroupFileName build the file names from the same serial, and the vanishing-folder test waits for
// this folder to appear.
constexpr const char* kSerial = "1234567";

// Gives a path relative to the export root, the form Read takes, while fs::exists needs Root() in
// front. The bounds are the ones the file is named after, not the times of the data it holds.
std::string ChannelFile(int ch, int32_t from, int32_t to) {
  return std::string(kSerial) + "/" + ChannelFileName(kSerial, ch, from, to);
}
std::string GroupFile(int g, int32_t from, int32_t to) {
  return std::string(kSerial) + "/" + GroupFileName(kSerial, g, from, to);
}

// Splits on CRLF only. For example "a\r\n\r\nb\r\n" gives {"a", "", "b"}: a final CRLF adds no
// empty entry because pos then equals the size, and a lone "\n" stays inside its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// Data lines of a per-channel file: every line not starting with ";".
std::vector<std::string> DataLines(const std::string& text) {
  std::vector<std::string> out;
  // Empty lines are dropped as well. This suits per-channel files, where every header line starts
  // with ";"; in a group file the gap line " " would count as data.
  for (auto& l : Lines(text))
    if (!l.empty() && l[0] != ';') out.push_back(l);
  return out;
}

std::string Stamp(int32_t sec) {
  std::string s;
  // The seconds are widened to int64_t before multiplying, since an epoch second times 1000
  // overflows int32_t. The DATETIME layout yields the single time column, such as "05.03.21
  // 10:15:00", that the expected lines use.
  TCsvTimeWriter(DATETIME).Append(s, int64_t{sec} * 1000);
  return s;
}

// Adds two shared archive contents to ExportTest, which supplies WriteArchive, Path, RunExport and
// Read.
class ArchiveExport : public ExportTest {
 protected:
  // Channel 12 changes its description half-way; channel 3 is sampled twice a second.
  fixture::ArchiveContent TwoChannels() {
    fixture::ArchiveContent content;
    // Channel 12's first revision has one decimal place, so raw 215 becomes "21,5" and its range
    // "0,0..100,0". The second has two, giving "12,34" and "-50,00..50,00", and channel 3 has
    // none. The two-byte literal is split because a hex escape would otherwise swallow the
    // following "C" as another hex digit.
    content.revisions = {Rev(12, 1, "Temperature",
                             "\xC2\xB0"
                             "C",
                             0, 100, 1),
                         Rev(12, 2, "Temp;new\nx", "K", -50, 50, 2),
                         Rev(3, 1, "Pressure", "bar", 0, 10, 0)};
    // A close time of 0 marks a still-open segment. Channel 12 revision 1 covers +0..+2, and its
    // third raw value is exported as NAN; revision 2 takes over at +3. Channel 3 runs at 500 ms,
    // so two samples share each stamp. The newest sample is at +4, hence the file range
    // kT0..kT0+4.
    content.segments = {Seg(12, 1, kT0, kT0 + 3, 1000, {215, 216, -999999999}),
                        Seg(3, 1, kT0, 0, 500, {5, 6, 7, 8}),
                        Seg(12, 2, kT0 + 3, 0, 1000, {1234, 1200})};
    return content;
  }

  // Three channels, five ten-second segments each, interleaved; the newest still open.
  fixture::ArchiveContent Interleaved() {
    // Every segment holds 10 one-second samples whose values equal their offset from kT0, so
    // segment k of each channel spans +10k..+10k+9. The three k = 4 segments stay open, and the
    // last sample is at +49. Rows are pushed by k first, then by channel.
    fixture::ArchiveContent content;
    for (int ch = 1; ch <= 3; ++ch) content.revisions.push_back(Rev(ch, 1, "c", "u", 0, 1, 0));
    for (int k = 0; k < 5; ++k)
      for (int ch = 1; ch <= 3; ++ch)
        content.segments.push_back(
            Seg(ch, 1, kT0 + 10 * k, k == 4 ? 0 : kT0 + 10 * k + 10, 1000, Ramp(10, 10 * k)));
    return content;
  }
};

TEST_F(ArchiveExport, PerChannelFilesByteForByte) {
  WriteArchive("a.rad", TwoChannels());
  TDB_Archive_exp e(Path("a.rad"));
  RunResult r = RunExport(e, {});
  ASSERT_TRUE(r.opened);
  // Unary + turns each field into a plain prvalue before the macro takes it by reference.
  EXPECT_EQ(+e.Time_Interval().time_from, kT0);
  EXPECT_EQ(+e.Time_Interval().time_to, kT0 + 4);
  // Channels are numbered by position, channel 3 before 12, and the newest revision's name appears
  // unchanged. Its ";" and line break are replaced only inside the CSV header.
  EXPECT_EQ(e.Chan_names(), "1: Pressure;2: Temp;new\nx;");
  EXPECT_EQ(r.err, 0) << r.error;
  EXPECT_EQ(r.done_count, 1);
  // The run must leave the database closed when it finishes.
  EXPECT_FALSE(r.db_open_after);
  EXPECT_EQ(Read(ChannelFile(3, kT0, kT0 + 4)),
            ";3:Pressure\r\n;bar\r\n;0..10;\r\n"
            "05.03.21 10:15:00;5\r\n05.03.21 10:15:00;6\r\n"
            "05.03.21 10:15:01;7\r\n05.03.21 10:15:01;8\r\n");
  // The new revision brings a second header before its first sample; ";" and the line break
  // of its name become blanks.
  EXPECT_EQ(Read(ChannelFile(12, kT0, kT0 + 4)),
            ";12:Temperature\r\n;\xB0"
            "C\r\n;0,0..100,0;\r\n"
            "05.03.21 10:15:00;21,5\r\n05.03.21 10:15:01;21,6\r\n05.03.21 10:15:02;NAN\r\n"
            ";12:Temp new x\r\n;K\r\n;-50,00..50,00;\r\n"
            "05.03.21 10:15:03;12,34\r\n05.03.21 10:15:04;12\r\n");
  // One file each for channel 3 and channel 12.
  EXPECT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.lines, 9);
}

TEST_F(ArchiveExport, TimeLayoutsAndPrefixesInFiles) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "N", "U", 0, 1, 1)};
  // One sample per second with one decimal place, so raw 5 is written as "0,5".
  content.segments = {Seg(1, 1, kT0, 0, 1000, {5, 6}, 250)};
  WriteArchive("a.rad", content);
  // Each header line starts with one ";" per time column in the layout. That is three for
  // date;time;msec, two for date;time and for datetime;msec, and one for the layouts that fit into
  // a single column.
  struct Case {
    TCsvDateFormat format;
    const char* first_lines;
  } cases[] = {
      {DATE_TIME_MSEC, ";;;1:N\r\n;;;U\r\n;;;0,0..1,0;\r\n05.03.21;10:15:00;200;0,5\r\n"},
      {DATE_TIME, ";;1:N\r\n;;U\r\n;;0,0..1,0;\r\n05.03.21;10:15:00;0,5\r\n"},
      {DATETIME, ";1:N\r\n;U\r\n;0,0..1,0;\r\n05.03.21 10:15:00;0,5\r\n"},
      {DATETIME_MSEC, ";;1:N\r\n;;U\r\n;;0,0..1,0;\r\n05.03.21 10:15:00;200;0,5\r\n"},
      {DATETIMEMSEC, ";1:N\r\n;U\r\n;0,0..1,0;\r\n05.03.21 10:15:00.200;0,5\r\n"},
  };
  for (const Case& c : cases) {
    TDB_Archive_exp e(Path("a.rad"));
    RunSettings s;
    s.format = c.format;
    RunResult r = RunExport(e, s);
    ASSERT_EQ(r.err, 0) << r.error;
    // Only the header and the first data line are compared. The streamed value labels a failure
    // with the layout's number.
    EXPECT_EQ(Read(ChannelFile(1, kT0, kT0 + 1)).substr(0, std::string(c.first_lines).size()),
              c.first_lines)
        << int(c.format);
  }
}

TEST_F(ArchiveExport, GroupFileWithLateChannelGapAndMissingSample) {
  fixture::ArchiveContent content;
  // Channels 1 and 2 share the 1000 ms period and go into one group file, while channel 3 at 500
  // ms is alone in its period.
  content.revisions = {Rev(1, 1, "A", "u", 0, 10, 2), Rev(2, 1, "B", "v", 0, 1, 1),
                       Rev(3, 1, "C", "w", 0, 5, 0)};
  // Channel 1's first segment has samples at +0..+3 with a missing raw value at +2, and it resumes
  // after a pause at +64 and +65; channel 2 joins at +2. In the group file the missing value shows
  // as "----", an absent sample as an empty cell, and the pause as a line holding one blank.
  content.segments = {Seg(1, 1, kT0, kT0 + 4, 1000, {100, 200, -999999999, 400}),
                      Seg(2, 1, kT0 + 2, 0, 1000, {11, 12, 13}), Seg(3, 1, kT0, 0, 500, {1, 2}),
                      Seg(1, 1, kT0 + 64, 0, 1000, {500, 600})};
  WriteArchive("a.rad", content);
  TDB_Archive_exp e(Path("a.rad"));
  RunSettings s;
  s.kind = ET_CSV_GROUP;
  RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0) << r.error;
  // This is the last sample, since channel 1's reopened segment writes +64 and +65.
  const int32_t end = kT0 + 65;
  EXPECT_EQ(Read(GroupFile(1, kT0, end)),
            ";1:A;2:B;\r\n;u;v;\r\n;0,00..10,00;0,0..1,0;\r\n"
            "05.03.21 10:15:00;1,00;;\r\n"
            "05.03.21 10:15:01;2,00;;\r\n"
            "05.03.21 10:15:02;----;1,1;\r\n"
            "05.03.21 10:15:03;4,00;1,2;\r\n"
            "05.03.21 10:15:04;;1,3;\r\n"
            " \r\n"
            "05.03.21 10:16:04;5,00;;\r\n"
            "05.03.21 10:16:05;6,00;;\r\n");
  // Channel 3 is alone in its period: a per-channel file, and no second group file.
  EXPECT_EQ(Read(ChannelFile(3, kT0, end)),
            ";3:C\r\n;w\r\n;0..5;\r\n05.03.21 10:15:00;1\r\n05.03.21 10:15:00;2\r\n");
  // A second group file would hold the 500 ms period. With only one channel there, that period
  // becomes a per-channel file instead.
  EXPECT_FALSE(fs::exists(Root() + "/" + GroupFile(2, kT0, end)));
  EXPECT_EQ(r.files.size(), 2u);
}

TEST_F(ArchiveExport, TwoPeriodsOfOneChannelEachGiveNoGroupFile) {
  fixture::ArchiveContent content;
  // Each channel has its own period, 1000 ms and 500 ms, so group mode finds one channel per
  // period.
  content.revisions = {Rev(1, 1, "A", "u", 0, 1, 0), Rev(2, 1, "B", "u", 0, 1, 0)};
  content.segments = {Seg(1, 1, kT0, 0, 1000, Ramp(3)), Seg(2, 1, kT0, 0, 500, Ramp(3))};
  WriteArchive("a.rad", content);
  TDB_Archive_exp e(Path("a.rad"));
  RunSettings s;
  s.kind = ET_CSV_GROUP;
  RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0) << r.error;
  // Both outputs are per-channel files, and the channel part of each name tells them apart.
  ASSERT_EQ(r.files.size(), 2u);
  // In the order of the period groups (500 ms before 1000 ms).
  EXPECT_NE(r.files[0].find("_A_Channel2_"), std::string::npos) << r.files[0];
  EXPECT_NE(r.files[1].find("_A_Channel1_"), std::string::npos) << r.files[1];
}

// --- Ranges: no segment overlapping the range may be left out ---

TEST_F(ArchiveExport, RangesStartingEarlyLateOrInOpenSegmentsKeepEveryChannel) {
  WriteArchive("a.rad", Interleaved());
  // Each case is a range set against the interleaved segments. A correct export holds every second
  // of it for all three channels.
  struct Case {
    int32_t from, to;
    const char* what;
  } cases[] = {
      {kT0 + 3, kT0 + 45, "start inside the first segments, both ends changed"},
      {kT0 + 42, kT0 + 49, "start after the newest segment was created, end unchanged"},
      {kT0 + 42, kT0 + 47, "both ends inside open segments"},
      {kT0, kT0 + 5, "only the end changed"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty export folder.
    fs::remove_all(Root());
    TDB_Archive_exp e(Path("a.rad"));
    RunSettings s;
    s.range = TTime_Interval{c.from, c.to};
    RunResult r = RunExport(e, s);
    ASSERT_EQ(r.err, 0) << c.what;
    for (int ch = 1; ch <= 3; ++ch) {
      auto lines = DataLines(Read(ChannelFile(ch, c.from, c.to)));
      // The bounds are inclusive, so +3..+45 must give 43 lines at one sample per second.
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.to - c.from + 1))
          << c.what << " ch " << ch;
      // Each value equals its offset from kT0, so the first and last lines show that neither end
      // was cut or widened.
      EXPECT_EQ(lines.front(), Stamp(c.from) + ";" + std::to_string(c.from - kT0)) << c.what;
      EXPECT_EQ(lines.back(), Stamp(c.to) + ";" + std::to_string(c.to - kT0)) << c.what;
    }
  }
}

TEST_F(ArchiveExport, RowBoundsOfARangeNoSegmentReaches) {
  WriteArchive("a.rad", Interleaved());
  TDB_Archive_exp e(Path("a.rad"));
  ASSERT_TRUE(e.Open_db());
  int32_t start = 0, end = 0;
  // Rows are numbered from 1 in insertion order, so the open k = 4 segments are rows 13..15. A
  // start far past the archive still finds them, because an open segment reaches any later time.
  ASSERT_TRUE(get_row_id_for_time(e.handle(), "a1", kT0 + 1000, TRowBound::kStart, start));
  // A time before every segment has no row, which the end bound reports as 0.
  ASSERT_TRUE(get_row_id_for_time(e.handle(), "a1", kT0 - 1000, TRowBound::kEnd, end));
  // Still-open segments reach any later start; nothing was created before the first.
  EXPECT_EQ(start, 13);
  EXPECT_EQ(end, 0);
  ASSERT_TRUE(get_row_id_for_time(e.handle(), "a1", kT0, TRowBound::kStart, start));
  // At kT0 itself, the start bound is the first row.
  EXPECT_EQ(start, 1);
}

TEST_F(ArchiveExport, TheViewerAndTheExportShareTheFileRange) {
  // A slow channel's open segment lies 60 rows before the newest one; later segments close
  // after their last sample.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "slow", "u", 0, 1, 0), Rev(2, 1, "fast", "u", 0, 1, 0)};
  // The slow channel has a single open segment that starts at +1 with 60 s spacing.
  content.segments = {Seg(1, 1, kT0 + 1, 0, 60000, Ramp(100))};
  for (int k = 0; k < 60; ++k)
    content.segments.push_back(Seg(2, 1, kT0 + 10 * k, kT0 + 10 * k + 12, 1000, Ramp(10)));
  // In long.rad the range ends at the slow channel's last sample, +1 + 99 × 60 = +5941, later than
  // the newest close at +590 + 12 = +602. In short.rad the slow channel is cut to 5 samples, the
  // last at +241, so the close time +602 wins.
  const struct {
    std::string name;
    int32_t end;
  } cases[] = {{"long.rad", kT0 + 1 + 99 * 60},  // the slow channel's last sample
               {"short.rad", kT0 + 600 + 2}};    // the newest close time
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The resize stays in content, so long.rad has to be written first.
    if (k.name == "short.rad") content.segments[0].samples.resize(5);
    WriteArchive(k.name, content);
    TTime_Interval exported{}, viewed{};
    {
      // Each object lives in its own block, so it is destroyed before the other one opens the same
      // file.
      TDB_Archive_exp e(Path(k.name));
      ASSERT_TRUE(e.Open_db());
      exported = e.Time_Interval();
    }
    {
      TDB_View v(Path(k.name));
      ASSERT_TRUE(v.Open_db());
      viewed = v.Time_Interval();
    }
    EXPECT_EQ(+exported.time_from, kT0);
    EXPECT_EQ(+exported.time_to, k.end);
    EXPECT_EQ(+viewed.time_from, +exported.time_from);
    EXPECT_EQ(+viewed.time_to, +exported.time_to);
  }
}

TEST_F(ArchiveExport, TheViewerAndTheExportGiveASampleTheSameValue) {
  // Revisions whose decimal places lie outside what the format allows: the viewer's cache
  // and the CSV file read each sample by the same rule.
  const int32_t decimals[] = {9, 8, 2, 0, -3};
  // Each of the five channels gets all four raw values: one far above zero, one far below, a small
  // one and the missing marker. Only the decimal count differs between channels.
  const int32_t raws[] = {123456789, -999999998, 5, kMissingSample};
  fixture::ArchiveContent content;
  for (int ch = 1; ch <= 5; ++ch) {
    content.revisions.push_back(Rev(ch, 1, "c", "u", 0, 1, decimals[ch - 1]));
    content.segments.push_back(Seg(ch, 1, kT0, kT0 + 4, 1000, {std::begin(raws), std::end(raws)}));
  }
  WriteArchive("d.rad", content);
  TDB_Archive_exp e(Path("d.rad"));
  RunResult r = RunExport(e, {});
  ASSERT_EQ(r.err, 0) << r.error;
  TDB_View v(Path("d.rad"));
  ASSERT_TRUE(v.Open_db());
  const int32_t chans[] = {1, 2, 3, 4, 5};
  v.SetTaskChannels(chans, 5);
  v.SetgStart_time({kT0, 0});
  // This fills the viewer's cache for all five channels from kT0. rec_count 4 means one record per
  // sample.
  ASSERT_TRUE(v.UpdateViewCash());
  const auto& c = v.ViewCash();
  ASSERT_EQ(c.rec_count, 4);
  for (int ch = 1; ch <= 5; ++ch) {
    const auto lines = DataLines(Read(ChannelFile(ch, kT0, kT0 + 4)));
    ASSERT_EQ(lines.size(), 4u) << ch;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "channel " << ch << " sample " << i);
      // The value follows the first ";". The offset taken from the first line fits every line,
      // because DATETIME stamps have a fixed width.
      std::string text = lines[static_cast<std::size_t>(i)].substr(lines[0].find(';') + 1);
      const double viewed =
          c.data.chan[static_cast<std::size_t>(ch - 1)][static_cast<std::size_t>(i)];
      // ScaleSample gives the expected number, or NaN for the missing marker. For NaN the file
      // must say "NAN" and the viewer must hold NaN.
      const double want = ScaleSample(raws[i], decimals[ch - 1]);
      if (std::isnan(want)) {
        EXPECT_EQ(text, "NAN");
        EXPECT_TRUE(std::isnan(viewed));
        continue;
      }
      // The files use a decimal comma, and stod would stop reading at it.
      std::replace(text.begin(), text.end(), ',', '.');
      EXPECT_DOUBLE_EQ(std::stod(text), want);
      EXPECT_DOUBLE_EQ(viewed, want);
    }
  }
}

TEST_F(ArchiveExport, ADamagedPageFailsTheExportInsteadOfEndingIt) {
  // Six segments of 1000 samples, one row to a page; the page of the third row is damaged.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0)};
  for (int k = 0; k < 6; ++k)
    content.segments.push_back(Seg(1, 1, kT0 + 1000 * k, kT0 + 1000 * k + 1000, 1000, Ramp(1000)));
  fixture::WriteOptions options;
  options.damaged_rows = {3};
  WriteArchive("d.rad", content, options);
  for (TExpType kind : {ET_CSV_CHANNEL, ET_CSV_GROUP}) {
    SCOPED_TRACE(kind);
    TDB_Archive_exp e(Path("d.rad"));
    RunSettings s;
    s.kind = kind;
    RunResult r = RunExport(e, s);
    ASSERT_TRUE(r.opened);
    // Both kinds must report the damage with an error containing "malformed", rather than quietly
    // finishing with the rows before it. r.lines is printed to show how far the run got.
    EXPECT_NE(r.error.find("malformed"), std::string::npos) << r.error << ", " << r.lines;
  }
}

TEST_F(ArchiveExport, ArchiveEndIsTheLatestEndOfAnyChannel) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0), Rev(2, 1, "b", "u", 0, 1, 0)};
  // The newest closed row closes long before channel 1's segment.
  content.segments = {Seg(1, 1, kT0, kT0 + 100, 1000, Ramp(100)),
                      Seg(2, 1, kT0 + 10, kT0 + 20, 1000, Ramp(10))};
  WriteArchive("a.rad", content);
  TDB_Archive_exp e(Path("a.rad"));
  RunResult r = RunExport(e, {});
  ASSERT_EQ(r.err, 0);
  EXPECT_EQ(+e.Time_Interval().time_to, kT0 + 100);
  // 100 samples at one per second fill +0..+99.
  EXPECT_EQ(DataLines(Read(ChannelFile(1, kT0, kT0 + 100))).size(), 100u);
}

TEST_F(ArchiveExport, GroupReaderSkipsASegmentThatEndsBeforeTheStart) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0), Rev(2, 1, "b", "u", 0, 1, 0)};
  // Channel 1's first segment closes at +20 but its last sample is at +4.
  content.segments = {Seg(1, 1, kT0, kT0 + 20, 1000, Ramp(5)), Seg(2, 1, kT0, 0, 1000, Ramp(30)),
                      Seg(1, 1, kT0 + 20, 0, 1000, Ramp(10, 20))};
  WriteArchive("a.rad", content);
  TDB_Archive_exp e(Path("a.rad"));
  RunSettings s;
  s.kind = ET_CSV_GROUP;
  s.range = TTime_Interval{kT0 + 10, kT0 + 29};
  RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0) << r.error;
  ASSERT_TRUE(e.User_Interval().change_from);
  auto lines = Lines(Read(GroupFile(1, kT0 + 10, kT0 + 29)));
  // Three header lines, then one line per second for +10..+29.
  ASSERT_EQ(lines.size(), 3u + 20u);
  // Before +20 channel 1 has no sample, so its cell is empty. From +20 its second segment's values
  // equal the offset.
  EXPECT_EQ(lines[3], Stamp(kT0 + 10) + ";;10;");
  EXPECT_EQ(lines[13], Stamp(kT0 + 20) + ";20;20;");
  EXPECT_EQ(lines.back(), Stamp(kT0 + 29) + ";29;29;");
}

TEST_F(ArchiveExport, RevisionZeroGetsItsHeaderAndScaling) {
  fixture::ArchiveContent content;
  // Two decimal places turn 1234 into "12,34" and 5 into "0,05", in both file kinds.
  content.revisions = {Rev(1, 0, "Zero", "u", 0, 1, 2), Rev(2, 0, "Two", "v", 0, 1, 2)};
  content.segments = {Seg(1, 0, kT0, 0, 1000, {1234}), Seg(2, 0, kT0, 0, 1000, {5})};
  WriteArchive("a.rad", content);
  {
    TDB_Archive_exp e(Path("a.rad"));
    RunResult r = RunExport(e, {});
    ASSERT_EQ(r.err, 0);
    EXPECT_EQ(Read(ChannelFile(1, kT0, kT0)),
              ";1:Zero\r\n;u\r\n;0,00..1,00;\r\n05.03.21 10:15:00;12,34\r\n");
  }
  TDB_Archive_exp e(Path("a.rad"));
  RunSettings s;
  s.kind = ET_CSV_GROUP;
  RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0);
  EXPECT_EQ(
      Read(GroupFile(1, kT0, kT0)),
      ";1:Zero;2:Two;\r\n;u;v;\r\n;0,00..1,00;0,00..1,00;\r\n05.03.21 10:15:00;12,34;0,05;\r\n");
}

TEST_F(ArchiveExport, GroupRevisionChangeAfterAPauseAndNothingAfterTheLastLine) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0), Rev(1, 2, "a2", "u2", 0, 1, 0),
                       Rev(2, 1, "b", "v", 0, 1, 0)};
  // After +4 a pause, then channel 1 comes back with a new description.
  content.segments = {Seg(1, 1, kT0, kT0 + 5, 1000, Ramp(5)),
                      Seg(2, 1, kT0, kT0 + 5, 1000, Ramp(5)), Seg(1, 2, kT0 + 60, 0, 1000, Ramp(5)),
                      Seg(2, 1, kT0 + 60, 0, 1000, Ramp(5))};
  WriteArchive("a.rad", content);
  TDB_Archive_exp e(Path("a.rad"));
  RunSettings s;
  s.kind = ET_CSV_GROUP;
  // The range ends at +64, the last sample of the second segments, so nothing may follow the last
  // data line.
  s.range = TTime_Interval{kT0 + 3, kT0 + 64};
  RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0);
  // The new description stands in place of the gap marker; the file ends with a data line.
  EXPECT_EQ(Read(GroupFile(1, kT0 + 3, kT0 + 64)),
            ";1:a;2:b;\r\n;u;v;\r\n;0..1;0..1;\r\n" + Stamp(kT0 + 3) + ";3;3;\r\n" +
                Stamp(kT0 + 4) + ";4;4;\r\n" + ";1:a2;2:b;\r\n;u2;v;\r\n;0..1;0..1;\r\n" +
                Stamp(kT0 + 60) + ";0;0;\r\n" + Stamp(kT0 + 61) + ";1;1;\r\n" + Stamp(kT0 + 62) +
                ";2;2;\r\n" + Stamp(kT0 + 63) + ";3;3;\r\n" + Stamp(kT0 + 64) + ";4;4;\r\n");
}

// --- Slices, stop and failures ---

class ArchiveSlices : public ArchiveExport, public ::testing::WithParamInterface<TExpType> {};

TEST_P(ArchiveSlices, ShortSlicesStopInsideSegmentsAndResumeExactly) {
  fixture::ArchiveContent content;
  // Channels 1 and 2 take ten samples a second, which groups them apart from channel 3 at one a
  // second.
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 1), Rev(2, 1, "b", "u", 0, 1, 1),
                       Rev(3, 1, "c", "u", 0, 1, 0)};
  for (int k = 0; k < 2; ++k) {
    for (int ch = 1; ch <= 2; ++ch)
      content.segments.push_back(Seg(ch, 1, kT0 + 300 * k, 0, 100, Ramp(3000, 3000 * k + ch)));
    content.segments.push_back(Seg(3, 1, kT0 + 300 * k, 0, 1000, Ramp(300)));
  }
  WriteArchive("a.rad", content);
  // Exports the same range into its own output root with the given slice length and returns the
  // result.
  auto run = [&](int32_t slice_ms, const std::string& out) {
    TDB_Archive_exp e(Path("a.rad"));
    e.SetOutputRoot(out);
    RunSettings s;
    s.kind = GetParam();
    // Millisecond stamps give the 100 ms samples distinct times.
    s.format = DATETIMEMSEC;
    // The range +1..+598 starts and ends inside segments, so slices must stop and resume
    // mid-segment.
    s.range = TTime_Interval{kT0 + 1, kT0 + 598};
    s.slice_ms = slice_ms;
    RunResult r = RunExport(e, s);
    EXPECT_EQ(r.err, 0) << r.error;
    return r;
  };
  RunResult whole = run(kDefaultSliceMs, Path("whole"));
  RunResult sliced = run(0, Path("sliced"));
  // With slice_ms 0 the run must be cut into more than four slices, yet give the same files.
  EXPECT_GT(sliced.slices, 4);
  EXPECT_EQ(sliced.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(sliced.progress.begin(), sliced.progress.end()));
  // Files are matched by index, so both runs must list them in the same order.
  ASSERT_EQ(whole.files.size(), sliced.files.size());
  EXPECT_EQ(whole.lines, sliced.lines);
  for (std::size_t i = 0; i < whole.files.size(); ++i) {
    const std::string a = testing_support::ReadFile(whole.files[i]);
    // Keeps two empty or header-only files from passing as equal.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, testing_support::ReadFile(sliced.files[i])) << whole.files[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveSlices, ::testing::Values(ET_CSV_CHANNEL, ET_CSV_GROUP));

TEST_F(ArchiveExport, StopEndsAfterTheCurrentSliceWithFilesClosed) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0), Rev(2, 1, "b", "u", 0, 1, 0)};
  // 20000 samples at 100 ms per channel.
  for (int ch = 1; ch <= 2; ++ch) content.segments.push_back(Seg(ch, 1, kT0, 0, 100, Ramp(20000)));
  WriteArchive("a.rad", content);
  TDB_Archive_exp whole_engine(Path("a.rad"));
  whole_engine.SetOutputRoot(Path("whole"));
  RunResult whole = RunExport(whole_engine, {});

  TDB_Archive_exp e(Path("a.rad"));
  RunSettings s;
  s.slice_ms = 0;
  // Stops from the second slice's progress report. At most three slices may be counted, and the
  // written file must still be closed.
  s.on_progress = [](TDB_export& engine, int slice) {
    if (slice == 2) engine.StopExport();
  };
  RunResult r = RunExport(e, s);
  EXPECT_EQ(r.done_count, 1);
  EXPECT_LE(r.slices, 3);
  EXPECT_FALSE(r.db_open_after);
  ASSERT_EQ(r.files.size(), 1u);
  // What was written stays, and it is the start of the full file.
  const std::string part = testing_support::ReadFile(r.files[0]);
  const std::string full = testing_support::ReadFile(whole.files[0]);
  EXPECT_GT(part.size(), 0u);
  EXPECT_LT(part.size(), full.size());
  // The partial file must be a non-empty, strict prefix of the uninterrupted one.
  EXPECT_EQ(full.substr(0, part.size()), part);
}

TEST_F(ArchiveExport, EngineReleasedWhileItsWorkerRuns) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0)};
  // Gives the worker 50000 samples at 100 ms for each kind. The test passes if destroying the
  // engine neither hangs nor crashes.
  content.segments = {Seg(1, 1, kT0, 0, 100, Ramp(50000))};
  WriteArchive("a.rad", content);
  for (TExpType kind : {ET_CSV_CHANNEL, ET_CSV_GROUP}) {
    auto e = std::make_unique<TDB_Archive_exp>(Path("a.rad"));
    ASSERT_TRUE(e->Open_db());
    e->SetExportType(kind);
    e->SetSliceMs(0);
    e->Start_exp_thread();
    e.reset();  // stops the worker and waits for it
  }
}

TEST_F(ArchiveExport, StopBeforeStartAndKindOffEndAtOnce) {
  WriteArchive("a.rad", TwoChannels());
  TDB_Archive_exp e(Path("a.rad"));
  // StopExport before any start leaves no worker running.
  e.StopExport();
  EXPECT_FALSE(e.ThreadWorking());
  RunSettings s;
  s.kind = ET_OFF;
  // ET_OFF still reports done exactly once and writes no file.
  RunResult r = RunExport(e, s);
  EXPECT_EQ(r.done_count, 1);
  EXPECT_TRUE(r.files.empty());
}

TEST_F(ArchiveExport, ScrambledFileGivesTheSameFilesAndStaysUnchanged) {
  fixture::WriteOptions scrambled;
  scrambled.scrambled = true;
  WriteArchive("s.rad", TwoChannels(), scrambled);
  // The raw bytes are kept to check that the export never writes back to the source file.
  const std::string before = testing_support::ReadFile(Path("s.rad"));
  {
    TDB_Archive_exp e(Path("s.rad"));
    RunResult r = RunExport(e, {});
    ASSERT_EQ(r.err, 0) << r.error;
  }
  EXPECT_EQ(testing_support::ReadFile(Path("s.rad")), before);
  // Channel 12 gets the same five data lines as the plain archive gives.
  EXPECT_EQ(DataLines(Read(ChannelFile(12, kT0, kT0 + 4))).size(), 5u);
}

TEST_F(ArchiveExport, SerialFromFileNeverLeavesTheExportFolder) {
  fixture::WriteOptions opts;
  opts.trailer = fixture::Trailer{"Korvalis", "../../x"};
  WriteArchive("a.rad", TwoChannels(), opts);
  TDB_Archive_exp e(Path("a.rad"));
  RunResult r = RunExport(e, {});
  ASSERT_EQ(r.err, 0);
  // The serial "../../x" loses its dots and slashes, leaving "x" as the folder and the file prefix
  // "Devx". Every file stays under the export root.
  for (const auto& f : r.files) EXPECT_EQ(f.rfind(Root() + "/x/Devx_A_Channel", 0), 0u) << f;
  // No usable serial at all: the default folder.
  opts.trailer = fixture::Trailer{"Korvalis", "/;."};
  WriteArchive("b.rad", TwoChannels(), opts);
  TDB_Archive_exp b(Path("b.rad"));
  RunResult rb = RunExport(b, {});
  ASSERT_FALSE(rb.files.empty());
  EXPECT_EQ(rb.files[0].rfind(Root() + "/123456/Dev123456_A_Channel", 0), 0u);
}

TEST_F(ArchiveExport, UnwritableOrVanishingFolderEndsWithAClearError) {
  WriteArchive("a.rad", TwoChannels());
  {
    // A regular file named blocker makes the folder below it impossible to create.
    testing_support::WriteFile(Path("blocker"), "x");
    TDB_Archive_exp e(Path("a.rad"));
    e.SetOutputRoot(Path("blocker") + "/Export_to_csv");
    RunResult r = RunExport(e, {});
    EXPECT_EQ(r.done_count, 1);
    EXPECT_EQ(r.err, kErrArchiveWriter);
    EXPECT_NE(r.error.find("cannot create the folder"), std::string::npos) << r.error;
  }
  for (TExpType kind : {ET_CSV_CHANNEL, ET_CSV_GROUP}) {
    fs::remove_all(Root());
    fixture::ArchiveContent content;
    content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0), Rev(2, 1, "b", "u", 0, 1, 0),
                         Rev(3, 1, "c", "u", 0, 1, 0)};
    for (int ch = 1; ch <= 3; ++ch)
      content.segments.push_back(Seg(ch, 1, kT0, 0, ch < 3 ? 100 : 300, Ramp(5000)));
    WriteArchive("b.rad", content);
    TDB_Archive_exp e(Path("b.rad"));
    RunSettings s;
    s.kind = kind;
    s.slice_ms = 0;
    bool removed = false;
    s.on_progress = [this, &removed](TDB_export&, int) {
      // Removes the whole export root once, as soon as the serial folder exists mid-run. Later
      // writes then fail, and the run must end with kErrArchiveWriter.
      if (!removed && fs::exists(Root() + "/" + kSerial)) removed = fs::remove_all(Root()) > 0;
    };
    RunResult r = RunExport(e, s);
    EXPECT_EQ(r.done_count, 1);
    EXPECT_EQ(r.err, kErrArchiveWriter) << int(kind);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST_F(ArchiveExport, DamagedDatabasesFailCleanly) {
  // The file is not an archive at all, so opening fails with kTimeRange.
  testing_support::WriteFile(Path("junk.rad"), std::string(20000, '\x5A'));
  {
    TDB_Archive_exp e(Path("junk.rad"));
    RunResult r = RunExport(e, {});
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.err, DB_ERR_CODE::kTimeRange);
  }
  // A valid archive whose data pages were overwritten: open or not, the export ends cleanly.
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0)};
  for (int k = 0; k < 8; ++k)
    content.segments.push_back(Seg(1, 1, kT0 + 4000 * k, kT0 + 4000 * k + 4000, 1000, Ramp(4000)));
  fixture::WriteOptions plain;
  // The trailer is dropped, so the file holds only the database.
  plain.trailer.reset();
  WriteArchive("bad.rad", content, plain);
  std::string bytes = testing_support::ReadFile(Path("bad.rad"));
  // Every seventh byte is overwritten from offset 12288 up to 49152, which covers 4096-byte blocks
  // 3 through 11 counted from 0.
  for (std::size_t i = 4096 * 3; i < bytes.size() && i < 4096 * 12; i += 7) bytes[i] = '\x7F';
  testing_support::WriteFile(Path("bad.rad"), bytes);
  for (TExpType kind : {ET_CSV_CHANNEL, ET_CSV_GROUP}) {
    TDB_Archive_exp e(Path("bad.rad"));
    RunSettings s;
    s.kind = kind;
    RunResult r = RunExport(e, s);
    // The damage may prevent opening. If the file does open, the run must report done once and
    // close the database.
    if (!r.opened) continue;
    EXPECT_EQ(r.done_count, 1);
    EXPECT_FALSE(r.db_open_after);
  }
}

TEST_F(ArchiveExport, JournalGivenToTheArchiveEngineFailsToOpen) {
  fixture::JournalContent content;
  content.events = {{kT0, 0, 99}};
  WriteJournal("j.rjd", content);
  TDB_Archive_exp e(Path("j.rjd"));
  EXPECT_FALSE(e.Open_db());
  // errCode ends as kTimeRange, while firstErrCode keeps kOtherKind, the first error seen. DB_type
  // still reports a journal.
  EXPECT_EQ(e.errCode(), DB_ERR_CODE::kTimeRange);
  EXPECT_EQ(e.firstErrCode(), DB_ERR_CODE::kOtherKind);
  EXPECT_EQ(e.DB_type(), T_JOURNAL_DB);
}

TEST_F(ArchiveExport, UserRangeIsClampedToTheFileAsTheDialogDoes) {
  WriteArchive("a.rad", Interleaved());
  TDB_Archive_exp e(Path("a.rad"));
  ASSERT_TRUE(e.Open_db());
  const TTime_Interval d = e.Time_Interval();
  // The last sample of Interleaved is at +49.
  ASSERT_EQ(+d.time_to, kT0 + 49);
  // A range wholly outside the file falls back to the whole file with neither flag set. An
  // overlapping range is clamped, and each flag tells whether that end differs from the file's own
  // end. For example, a start one second early is clamped to the file start and leaves change_from
  // false.
  struct Case {
    TTime_Interval in, out;
    bool from_changed, to_changed;
  } cases[] = {
      {{d.time_from - 500, d.time_from - 100}, d, false, false},
      {{d.time_to + 10, d.time_to + 100}, d, false, false},
      {{kT0 + 5, d.time_to + 100}, {kT0 + 5, d.time_to}, true, false},
      {{d.time_from - 1, kT0 + 7}, {d.time_from, kT0 + 7}, false, true},
      {{kT0 + 5, kT0 + 7}, {kT0 + 5, kT0 + 7}, true, true},
  };
  for (const Case& c : cases) {
    e.Set_User_Interval(c.in);
    EXPECT_EQ(+e.User_Interval().time_interval.time_from, +c.out.time_from);
    EXPECT_EQ(+e.User_Interval().time_interval.time_to, +c.out.time_to);
    EXPECT_EQ(+e.User_Interval().change_from, c.from_changed);
    EXPECT_EQ(+e.User_Interval().change_to, c.to_changed);
  }
}

}  // namespace

namespace {

// A channel whose only segment of the group's period ends before the range lies between the
// row-id bounds of the range; it must not become an empty column with a blank description.
TEST_F(ArchiveExport, GroupHoldsOnlyChannelsWithSegmentsInTheRange) {
  fixture::ArchiveContent content;
  content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0), Rev(2, 1, "b", "v", 0, 1, 0),
                       Rev(3, 1, "c", "w", 0, 1, 0)};
  // Channel 2's closed segment holds samples +0..+9, so the range +20..+21 gets nothing from it.
  content.segments = {Seg(1, 1, kT0, kT0 + 41, 1000, Ramp(41)),
                      Seg(2, 1, kT0, kT0 + 10, 1000, Ramp(10)), Seg(3, 1, kT0, 0, 1000, Ramp(41))};
  WriteArchive("a.rad", content);
  TDB_Archive_exp e(Path("a.rad"));
  RunSettings s;
  s.kind = ET_CSV_GROUP;
  s.range = TTime_Interval{kT0 + 20, kT0 + 21};
  RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0) << r.error;
  EXPECT_EQ(Read(GroupFile(1, kT0 + 20, kT0 + 21)), ";1:a;3:c;\r\n;u;w;\r\n;0..1;0..1;\r\n" +
                                                        Stamp(kT0 + 20) + ";20;20;\r\n" +
                                                        Stamp(kT0 + 21) + ";21;21;\r\n");
  // Channel 2 has nothing in the range: no group column and no single-channel file either.
  EXPECT_EQ(r.files.size(), 1u);
}

// The serial field keeps the first 8 characters of the serial; the name rule then drops the
// characters that may not reach a path.
TEST_F(ArchiveExport, SerialIsCutToItsFieldBeforeTheNameRule) {
  fixture::WriteOptions opts;
  // "A.B-123456789" is cut to its first 8 characters, "A.B-1234", and the dot is then dropped,
  // giving "AB-1234".
  opts.trailer = fixture::Trailer{"Korvalis", "A.B-123456789"};
  WriteArchive("a.rad", TwoChannels(), opts);
  TDB_Archive_exp e(Path("a.rad"));
  RunResult r = RunExport(e, {});
  ASSERT_EQ(r.err, 0);
  ASSERT_FALSE(r.files.empty());
  for (const auto& f : r.files)
    EXPECT_EQ(f.rfind(Root() + "/AB-1234/DevAB-1234_A_Channel", 0), 0u) << f;
}

}  // namespace
