// Journal CSV export: lines, event texts, ranges and slices.
#include <algorithm>
#include <filesystem>

#include "archive_db/db_inspect.h"
#include "export_test_util.h"
#include "platform/Cp1251.h"

namespace {

using namespace export_test;

// Each test writes a journal through this fixture, exports it with RunExport and reads the CSV
// back from the output root; ThreeEvents gives the small journal most tests share.
class JournalExport : public ExportTest {
 protected:
  // Three events one second apart from kT0 and one channel whose name holds a semicolon; in the
  // expected CSV that semicolon shows up as a space, and the third event yields an empty text
  // column.
  fixture::JournalContent ThreeEvents() {
    fixture::JournalContent content;
    content.events = {{kT0, 250, 45, 3, 1, 0, 0, 1},
                      {kT0 + 1, 0, 40, 7, 1, 0, 0, 1},
                      {kT0 + 2, 999, 99, 0, 0, 0, 0, 1}};
    content.channels = {{1, 7, "T;1"}};
    return content;
  }
  // The exported CSV is in code page 1251, so expected texts written here in UTF-8 are converted
  // before the byte-for-byte comparison.
  static std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }
};

TEST_F(JournalExport, OneNumberedLinePerEventWithItsText) {
  WriteJournal("journal_77.rjd", ThreeEvents());
  TDB_Journal_exp e(Path("journal_77.rjd"));
  RunResult r = RunExport(e, {});
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(e.Rec_count(), 3);
  EXPECT_EQ(r.err, 0) << r.error;
  EXPECT_EQ(r.done_count, 1);
  // The database is no longer open once the run has finished.
  EXPECT_FALSE(r.db_open_after);
  // The ";" of a channel name must not add a column; a text that cannot be made is empty.
  EXPECT_EQ(Read("journal_77.csv"), "1;05.03.21 10:15:00;" + Cp("Реле [Прибор] №3: ВКЛ.") + "\r\n" +
                                        "2;05.03.21 10:15:01;" + Cp("НЕ Обрыв датчика: 7:T 1") +
                                        "\r\n" + "3;05.03.21 10:15:02;\r\n");
  EXPECT_EQ(r.progress.back(), 100);
}

TEST_F(JournalExport, ASecondExportOfTheSameJournalNeverReplacesTheFirst) {
  WriteJournal("jj.rjd", ThreeEvents());
  std::filesystem::create_directories(Root());
  // A file already named with the _2 suffix: the first run writes jj.csv, the second finds jj.csv
  // and jj_2.csv taken and writes jj_3.csv, leaving this file as it was.
  testing_support::WriteFile(Root() + "/jj_2.csv", "kept");
  const std::vector<std::string> expected = {"jj.csv", "jj_3.csv"};
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    TDB_Journal_exp e(Path("jj.rjd"));
    RunResult r = RunExport(e, {});
    ASSERT_EQ(r.err, 0) << r.error;
    ASSERT_EQ(e.WrittenFiles().size(), 1u);
    EXPECT_EQ(e.WrittenFiles()[0], Root() + "/" + name);
    const std::string text = Read(name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  }
  EXPECT_EQ(Read("jj_2.csv"), "kept");
}

TEST_F(JournalExport, LayoutAndChangedStartKeepEventsAtTheBound) {
  WriteJournal("j.rjd", ThreeEvents());
  TDB_Journal_exp e(Path("j.rjd"));
  RunSettings s;
  // DATE_TIME_MSEC puts date, time and milliseconds in separate columns.
  s.format = DATE_TIME_MSEC;
  // The range starts one second after the first event and ends at the last one; both bound events
  // stay in the file, numbered again from 1, and only the start is flagged as changed.
  s.range = TTime_Interval{kT0 + 1, kT0 + 2};
  RunResult r = RunExport(e, s);
  ASSERT_EQ(r.err, 0);
  EXPECT_TRUE(e.User_Interval().change_from);
  EXPECT_FALSE(e.User_Interval().change_to);
  EXPECT_EQ(Read("j.csv"), "1;05.03.21;10:15:01;000;" + Cp("НЕ Обрыв датчика: 7:T 1") +
                               "\r\n2;05.03.21;10:15:02;900;\r\n");
}

TEST_F(JournalExport, ShortSlicesGiveTheSameFile) {
  std::string error;
  ASSERT_TRUE(fixture::GenerateJournal(Path("big.rjd"), 5000, kT0, {}, &error)) << error;
  auto run = [&](int32_t slice_ms, const std::string& out) {
    TDB_Journal_exp e(Path("big.rjd"));
    // Separate output roots let each run write the plain first file name instead of the second
    // being renumbered.
    e.SetOutputRoot(out);
    RunSettings s;
    s.slice_ms = slice_ms;
    RunResult r = RunExport(e, s);
    EXPECT_EQ(r.err, 0) << r.error;
    return r;
  };
  RunResult whole = run(kDefaultSliceMs, Path("whole"));
  // A zero slice length drives the export through many small slices; the file must still match the
  // default run byte for byte, with all 5000 lines.
  RunResult sliced = run(0, Path("sliced"));
  EXPECT_GT(sliced.slices, 100);
  EXPECT_EQ(sliced.lines, 5000);
  ASSERT_EQ(sliced.files.size(), 1u);
  EXPECT_EQ(testing_support::ReadFile(whole.files[0]), testing_support::ReadFile(sliced.files[0]));
}

TEST_F(JournalExport, ProgressAndFailures) {
  EXPECT_EQ(TDB_Journal_exp::ProgressPercent(50, 200), 25);
  // A zero total gives 0 instead of dividing by zero.
  EXPECT_EQ(TDB_Journal_exp::ProgressPercent(5, 0), 0);
  WriteJournal("j.rjd", ThreeEvents());
  {
    // A plain file used as the output root makes writing the CSV fail; the run still counts as
    // done and reports kJournalWriter with a message.
    testing_support::WriteFile(Path("blocker"), "x");
    TDB_Journal_exp e(Path("j.rjd"));
    e.SetOutputRoot(Path("blocker"));
    RunResult r = RunExport(e, {});
    EXPECT_EQ(r.done_count, 1);
    EXPECT_EQ(r.err, DB_ERR_CODE::kJournalWriter);
    EXPECT_FALSE(r.error.empty());
  }
  fixture::ArchiveContent arch;
  arch.revisions = {Rev(1, 1, "a", "u", 0, 1, 0)};
  arch.segments = {Seg(1, 1, kT0, 0, 1000, {1})};
  WriteArchive("a.rad", arch);
  // An archive file opened as a journal is refused, and the two codes differ: firstErrCode holds
  // kOtherKind while errCode ends as kTimeRange.
  TDB_Journal_exp e(Path("a.rad"));
  EXPECT_FALSE(e.Open_db());
  EXPECT_EQ(e.errCode(), DB_ERR_CODE::kTimeRange);
  EXPECT_EQ(e.firstErrCode(), DB_ERR_CODE::kOtherKind);
}

// A journal damaged below SQLite: a row met again out of order ends the export with the
// reason. With the event names' page damaged too, SQLite's scan of the events goes round
// rows 9, 4 and 5 for ever while the names are read between its steps (a file found by
// fuzzing): the export must still end.
TEST_F(JournalExport, RowsOutOfOrderEndTheExportWithTheReason) {
  for (const bool names_damaged : {false, true}) {
    SCOPED_TRACE(names_damaged ? "the scan goes round" : "one row out of order");
    const std::string path = Path(names_damaged ? "round.rjd" : "order.rjd");
    fixture::WriteOptions options;
    options.page_size = 1024;
    ASSERT_TRUE(fixture::GenerateJournal(path, 30, 1577836800, options));
    if (names_damaged)
      testing_support::AimCellAt(path, "j1", 2, 8, "rev_events", 170);
    else
      testing_support::AimCellAt(path, "j1", 2, 8);
    TDB_Journal_exp e(path);
    const RunResult r = RunExport(e, {});
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.done_count, 1);
    EXPECT_EQ(r.err, DB_ERR_CODE::kJournalWriter);
    EXPECT_EQ(r.error, "the file is damaged: row 4 comes out of order");
    EXPECT_EQ(r.lines, 3);  // rows 1, 2 and 9
    // The events listed by the command line's "info --events" stop there too.
    TDB_inspect dbi(path);
    ASSERT_TRUE(dbi.Open_db());
    std::vector<TJournalLine> lines;
    // ReadJournalEvents reports the damage with false yet keeps the three rows read before it,
    // well under its limit of 1000.
    EXPECT_FALSE(dbi.ReadJournalEvents(lines, 1000));
    EXPECT_EQ(lines.size(), 3u);
  }
}

}  // namespace
