// Whole-file conversion as the command line runs it: file checks, range, channels, stop.
#include <filesystem>

#include "export/csv_convert.h"
#include "export/csv_format.h"
#include "export_test_util.h"

namespace {

using namespace export_test;

// Fixture with an archive of two channels, each a single segment of Ramp(100) samples (0 to 99) at
// a 1000 ms period from kT0. The same two-event journal is written once under a journal name and
// once under a downloaded file's name.
class Convert : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    fixture::ArchiveContent content;
    content.revisions = {Rev(1, 1, "a", "u", 0, 1, 0), Rev(2, 1, "b", "u", 0, 1, 0)};
    content.segments = {Seg(1, 1, kT0, 0, 1000, Ramp(100)), Seg(2, 1, kT0, 0, 1000, Ramp(100))};
    WriteArchive("a.rad", content);
    fixture::JournalContent journal;
    journal.events = {{kT0, 0, 99}, {kT0 + 5, 0, 99}};
    WriteJournal("j.rjd", journal);
    WriteJournal("dl_db_5_1.tdb", journal);
  }
  // A test that leaves out_dir empty gets "out" under the scratch home. The fault cases at 225
  // pass "" and so also land there. With stop left null, no stop is ever requested.
  TConvertResult Run(TConvertOptions o, const std::atomic<bool>* stop = nullptr) {
    if (o.out_dir.empty()) o.out_dir = Path("out");
    return ConvertToCsv(o, {}, stop);
  }
};

TEST_F(Convert, ArchiveJournalAndDownloadedFile) {
  TConvertOptions o;
  o.file = Path("a.rad");
  o.channels = {2};
  // Samples sit at kT0 through kT0 + 99, so starting at kT0 + 10 keeps samples 10 to 99. That
  // gives 90 lines and a file named for kT0 + 10 to kT0 + 99.
  o.from = kT0 + 10;
  TConvertResult r = Run(o);
  ASSERT_EQ(r.status, TConvertStatus::kOk) << r.message;
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0],
            Path("out") + "/1234567/" + ChannelFileName("1234567", 2, kT0 + 10, kT0 + 99));
  EXPECT_EQ(r.lines, 90);

  // Resetting to {} clears the channel list and start time from the archive run, and empties
  // out_dir again so Run picks "out". The journal name j.rjd becomes j.csv.
  o = {};
  o.file = Path("j.rjd");
  r = Run(o);
  ASSERT_EQ(r.status, TConvertStatus::kOk) << r.message;
  EXPECT_TRUE(r.journal);
  EXPECT_EQ(r.files, std::vector<std::string>{Path("out") + "/j.csv"});

  // A downloaded file holding a journal is exported as a journal.
  o.file = Path("dl_db_5_1.tdb");
  r = Run(o);
  ASSERT_EQ(r.status, TConvertStatus::kOk) << r.message;
  EXPECT_TRUE(r.journal);
  EXPECT_EQ(r.lines, 2);
}

// The content decides the kind: a journal under an archive's name or under no known
// extension converts as a journal, an archive under a journal's name as an archive.
TEST_F(Convert, KindComesFromTheContentNotTheName) {
  // Copies of the real files under misleading names. "journal_copy" has no extension at all, and
  // "archive.RJD" uses a journal-like extension in capitals.
  std::filesystem::copy_file(Path("j.rjd"), Path("journal.rad"));
  std::filesystem::copy_file(Path("j.rjd"), Path("journal_copy"));
  std::filesystem::copy_file(Path("a.rad"), Path("archive.RJD"));
  struct Case {
    const char* file;
    bool journal;
  };
  for (const Case c : {Case{"journal.rad", true}, Case{"journal_copy", true},
                       Case{"archive.RJD", false}}) {
    TConvertOptions o;
    o.file = Path(c.file);
    // Each case writes to its own folder, so one case's output cannot meet another's.
    o.out_dir = Path(std::string("out-") + c.file);
    TConvertResult r = Run(o);
    ASSERT_EQ(r.status, TConvertStatus::kOk) << c.file << ": " << r.message;
    EXPECT_EQ(r.journal, c.journal) << c.file;
    // The archive gives 2 channels × 100 samples = 200 lines, and the journal gives its 2 events.
    EXPECT_EQ(r.lines, c.journal ? 2 : 200) << c.file;
  }
}

// Each status is expected whatever the file's size or extension. A one-byte text file, 100 bytes
// and 20000 bytes of 'x' all count as kDamaged. A reversed range gives kEmptyRange, and a start
// after kT0 + 99 or an end before kT0 gives kOutsideRange. A list with one unknown channel (9)
// fails even though channel 1 exists. A folder below a plain file gives kWriteFailed.
TEST_F(Convert, ClearStatusForEveryKindOfFault) {
  testing_support::WriteFile(Path("notes.txt"), "x");
  testing_support::WriteFile(Path("blocker"), "x");
  testing_support::WriteFile(Path("short.rad"), std::string(100, 'x'));
  testing_support::WriteFile(Path("junk.rjd"), std::string(20000, 'x'));
  struct Case {
    std::string file;
    std::optional<int64_t> from, to;
    std::vector<int> channels;
    std::string out;
    TConvertStatus status;
  } cases[] = {
      {"missing.rad", {}, {}, {}, "", TConvertStatus::kNoFile},
      {"notes.txt", {}, {}, {}, "", TConvertStatus::kDamaged},
      {"short.rad", {}, {}, {}, "", TConvertStatus::kDamaged},
      {"junk.rjd", {}, {}, {}, "", TConvertStatus::kDamaged},
      {"a.rad", kT0 + 50, kT0 + 10, {}, "", TConvertStatus::kEmptyRange},
      {"a.rad", kT0 + 500, {}, {}, "", TConvertStatus::kOutsideRange},
      {"a.rad", {}, kT0 - 5, {}, "", TConvertStatus::kOutsideRange},
      {"a.rad", {}, {}, {1, 9}, "", TConvertStatus::kBadChannel},
      {"a.rad", {}, {}, {}, Path("blocker") + "/sub", TConvertStatus::kWriteFailed},
  };
  for (const Case& c : cases) {
    TConvertOptions o;
    o.file = Path(c.file);
    o.from = c.from;
    o.to = c.to;
    o.channels = c.channels;
    o.out_dir = c.out;
    TConvertResult r = Run(o);
    EXPECT_EQ(r.status, c.status) << c.file << ": " << r.message;
    // Every fault must come with a message, not just a status.
    EXPECT_FALSE(r.message.empty()) << c.file;
  }
}

TEST_F(Convert, StopRequestEndsTheExport) {
  // The flag is already true when the conversion starts, so the result must be kCancelled, not
  // kOk.
  std::atomic<bool> stop{true};
  TConvertOptions o;
  o.file = Path("a.rad");
  o.slice_ms = 0;
  TConvertResult r = Run(o, &stop);
  EXPECT_EQ(r.status, TConvertStatus::kCancelled);
}

}  // namespace
