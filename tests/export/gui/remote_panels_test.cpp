// Remote download dialogs driven offscreen against a fake link: the range choice, the
// parameters handed to the workspace, a whole download that is stored or converted, download
// errors, a store that fails, and the names that must never collide.
#include <filesystem>
#include <thread>

#include "archive_db/db_crypt.h"
#include "export/csv_style_choice.h"
#include "export/gui/Remote_arch_exp_panel.h"
#include "export/gui/Remote_jour_exp_panel.h"
#include "panel_test_util.h"

namespace {

using namespace export_test;
using namespace panel_test;
namespace fs = std::filesystem;

// kT1 is 6300 s (1 h 45 min) after kT0.
constexpr int32_t kT1 = kT0 + 6300;  // 05.03.21 12:00:00

// Same content as Channels(2) in the local dialog tests, so download results can be compared with
// an engine run on that data.
fixture::ArchiveContent TwoChannels() {
  fixture::ArchiveContent content;
  for (int ch = 1; ch <= 2; ++ch) {
    content.revisions.push_back(Rev(ch, 1, "c" + std::to_string(ch), "u", 0, 100, 1));
    content.segments.push_back(Seg(ch, 1, kT0, kT0 + 4, 1000, {10 * ch, 11 * ch, 12 * ch}));
  }
  return content;
}

// Every one of the kMaxArchRanges entries is filled whatever the count. Entry i has store id 100 +
// i and spans kT0..kT1 shifted by i days, so a range_count past the list (1000) or below zero
// still points at valid entries.
TArch_time_ranges Ranges(int count) {
  TArch_time_ranges r{};
  r.range_count = count;
  for (int i = 0; i < kMaxArchRanges; ++i)
    r.range_list[i] = {100 + i, kT0 + i * 86400, kT1 + i * 86400};
  return r;
}

// Plays the link and the workspace: takes the parameters, writes the compressed temporary
// file and then the database on its own thread, and hands progress and the end to the user
// interface thread through the queue, as the workspace does.
class FakeLink {
 public:
  // Run on the panel only records a copy of the parameters and counts requests; nothing is sent
  // anywhere.
  explicit FakeLink(TRemoteExpPanel& panel) : panel_(panel) {
    panel.Fsend_exp_params = [this](TRemoteExpPanel*, Tparams_for_arch_data_export* p) {
      params_ = *p;
      ++requests_;
    };
  }
  // Joins the worker if it is still running, so the thread never outlives the FakeLink.
  ~FakeLink() {
    if (worker_.joinable()) worker_.join();
  }
  // The logger sends the file; `write_db` puts the database beside the temporary file.
  void Deliver(std::function<void(const std::string& tdb)> write_db) {
    const std::string path = params_.path.utf8();
    TRemoteExpPanel* panel = &panel_;
    worker_ = std::thread([path, panel, write_db] {
      testing_support::WriteFile(path, "compressed bytes");
      auto& q = platform::UiQueue::Instance();
      q.Post([panel] { panel->set_gProgressCap(QStringLiteral("Передача данных")); });
      for (int v : {10, 40, 70}) q.Post([panel, v] { panel->set_gProgressVal(v); });
      write_db(path + ".tdb");
      q.Post([panel] { panel->SendCmdToConvert(); });
    });
    worker_.join();
  }
  void Fail(const QString& reason) {
    // A partial file is left at the temporary path, so the test can check that the error handling
    // deletes it.
    testing_support::WriteFile(params_.path.utf8(), "part");
    platform::UiQueue::Instance().Post([p = &panel_, reason] { p->ShowDownloadError(reason); });
  }
  const Tparams_for_arch_data_export& params() const { return params_; }
  int requests() const { return requests_; }

 private:
  TRemoteExpPanel& panel_;
  Tparams_for_arch_data_export params_{};
  int requests_ = 0;
  std::thread worker_;
};

class RemotePanels : public PanelTest {
 protected:
  std::function<void(const std::string&)> ArchiveDb() {
    // Writes the two-channel archive and keeps its bytes in plain_, which later checks compare
    // with the stored or kept copy. A failing ASSERT only leaves this lambda.
    return [this](const std::string& tdb) {
      std::string error;
      ASSERT_TRUE(fixture::WriteArchive(tdb, TwoChannels(), {}, &error)) << error;
      plain_ = testing_support::ReadFile(tdb);
    };
  }
  std::string plain_;
};

TEST_F(RemotePanels, RangeChoicesFromTheLoggerAndTheChosenRange) {
  TRemoteArchExpPanel panel(nullptr);
  FakeLink link(panel);
  // Nothing to run before the logger has told its ranges.
  EXPECT_FALSE(panel.TimePanel()->isVisibleTo(&panel));
  EXPECT_FALSE(panel.ControlPanel()->btnRun().isEnabled());
  const TArch_time_ranges r = Ranges(3);
  // Ranges arriving from the logger make the time panel visible and enable Run, with range 0
  // preselected (time_from kT0).
  panel.SetArchRangeList(&r);
  EXPECT_EQ(panel.RangePanel()->gSourceString(),
            QStringLiteral("1: Оперативный архив;2: 06.03.21 10:15:00   06.03.21 12:00:00;"
                           "3: 07.03.21 10:15:00   07.03.21 12:00:00;"));
  EXPECT_TRUE(panel.TimePanel()->isVisibleTo(&panel));
  EXPECT_TRUE(panel.ControlPanel()->btnRun().isEnabled());
  EXPECT_EQ(+panel.TimePanel()->gUnixInterval().time_from, kT0);
  panel.RangePanel()->set_gIndex(2);
  // The handler is called by hand after set_gIndex, as a user's change would trigger it; index 2
  // selects range_list[2].
  panel.RangePanel()->onChangeIndex(panel.RangePanel(), 2);
  EXPECT_EQ(+panel.TimePanel()->gUnixInterval().time_from, kT0 + 2 * 86400);
  panel.set_SerialNumber("1234567");
  panel.ControlPanel()->btnRun().click();
  ASSERT_EQ(link.requests(), 1);
  // Index 2 gives store id 102 and the range shifted by two days, which is passed on unchanged.
  EXPECT_EQ(link.params().arch_store_id, 102);
  EXPECT_EQ(link.params().time_from, kT0 + 2 * 86400);
  EXPECT_EQ(link.params().time_to, kT1 + 2 * 86400);
  EXPECT_FALSE(link.params().fromChanged);
  EXPECT_EQ(link.params().exp_ch.channels_count, 48);
  // The temporary name is built from the serial and the first free number, here 1.
  EXPECT_EQ(fs::path(link.params().path.utf8()).filename().string(), "temp_db_1234567_1");
  EXPECT_TRUE(panel.Downloading());
  EXPECT_FALSE(panel.RangePanel()->isEnabled());
}

TEST_F(RemotePanels, RangeCountsOutsideTheListAreBounded) {
  TRemoteArchExpPanel panel(nullptr);
  TArch_time_ranges r = Ranges(32);
  // A count past the list gives 32 choices, and a negative count gives none, so Run stays
  // disabled.
  r.range_count = 1000;
  panel.SetArchRangeList(&r);
  EXPECT_EQ(panel.RangePanel()->ChoiceCount(), 32);
  TRemoteArchExpPanel other(nullptr);
  r.range_count = -5;
  other.SetArchRangeList(&r);
  EXPECT_FALSE(other.ControlPanel()->btnRun().isEnabled());
}

TEST_F(RemotePanels, WholeDownloadIsStoredScrambledUnderItsRangeAndNeverReplacesAnEarlierOne) {
  std::vector<std::string> stored;
  // Two rounds with the same serial and range. The first copy takes the plain stem and the second
  // gets "_2", so an earlier copy is never replaced.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TRemoteArchExpPanel panel(nullptr);
    FakeLink link(panel);
    panel.set_SerialNumber("1234567");
    const TArch_time_ranges r = Ranges(1);
    panel.SetArchRangeList(&r);
    EXPECT_EQ(panel.gExportType(), ET_DB_ARCHIVE);
    panel.ControlPanel()->btnRun().click();
    link.Deliver(ArchiveDb());
    ASSERT_TRUE(ServeUntil([&] { return !panel.Downloading(); }));
    EXPECT_FALSE(panel.ExportRunning());
    EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
    EXPECT_EQ(panel.ControlPanel()->btnClose().text(), QStringLiteral("Выход"));
    // The temporary files are gone.
    EXPECT_FALSE(fs::exists(link.params().path.utf8()));
    EXPECT_FALSE(fs::exists(link.params().path.utf8() + ".tdb"));
    const std::string name = round == 0 ? "copy_a_1234567_03_05-10_15_03_05-12_00.rad"
                                        : "copy_a_1234567_03_05-10_15_03_05-12_00_2.rad";
    const std::string file = Path("Export_to_db/1234567/" + name);
    ASSERT_TRUE(fs::exists(file)) << panel.StatusText().toStdString();
    EXPECT_TRUE(panel.StatusText().contains(QString::fromStdString(name)));
    // Stored scrambled: unscrambling gives the database back byte for byte.
    std::string bytes = testing_support::ReadFile(file);
    // The stored file must not begin with the SQLite header, and applying the current key stream
    // to it gives back plain_ byte for byte.
    EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
    std::span<uint8_t> image(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(db_crypt::ApplyKeyStream(image, db_crypt::CurrentScrambleKey()));
    EXPECT_EQ(bytes, plain_);
    stored.push_back(file);
  }
  EXPECT_NE(stored[0], stored[1]);
}

TEST_F(RemotePanels, SecondTemporaryFileTakesTheNextNumber) {
  // Number 1 is taken by a temporary file and number 2 only by its ".tdb", and both count as
  // taken, so the next name gets 3.
  fs::create_directories(Path("temp_files_folder"));
  testing_support::WriteFile(Path("temp_files_folder/temp_db_77_1"), "x");
  testing_support::WriteFile(Path("temp_files_folder/temp_db_77_2.tdb"), "x");
  TRemoteJourExpPanel panel(nullptr);
  FakeLink link(panel);
  panel.set_SerialNumber("77");
  // A journal dialog has no range list; setting the interval alone enables Run.
  panel.ShowTimeIntervalpanel({kT0, kT1});
  panel.ControlPanel()->btnRun().click();
  EXPECT_EQ(fs::path(link.params().path.utf8()).filename().string(), "temp_db_77_3");
}

TEST_F(RemotePanels, DownloadConvertedToCsvMatchesTheEngineOnTheSameDatabase) {
  TRemoteArchExpPanel panel(nullptr);
  FakeLink link(panel);
  panel.set_SerialNumber("1234567");
  const TArch_time_ranges r = Ranges(1);
  panel.SetArchRangeList(&r);
  // Button 1 switches the type from storing the database to a per-channel CSV export, which shows
  // the sub-type panel.
  Click(panel.TypePanel()->Button(1));
  EXPECT_EQ(panel.gExportType(), ET_CSV_CHANNEL);
  EXPECT_TRUE(panel.SubTypePanel()->isVisibleTo(&panel));
  panel.ControlPanel()->btnRun().click();
  std::string tdb_copy;
  // The database is copied before the panel deletes it, so the engine can be run on exactly the
  // downloaded data.
  link.Deliver([&](const std::string& tdb) {
    ArchiveDb()(tdb);
    tdb_copy = Path("copy.tdb");
    testing_support::WriteFile(tdb_copy, testing_support::ReadFile(tdb));
  });
  // Both phases must end: the download and then the conversion it starts.
  ASSERT_TRUE(ServeUntil([&] { return !panel.Downloading() && !panel.ExportRunning(); }));
  EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
  EXPECT_GE(panel.ProgressPanel()->Bar().gProgress(), 0);
  EXPECT_FALSE(fs::exists(link.params().path.utf8() + ".tdb"));
  {
    TDB_Archive_exp e(tdb_copy);
    e.set_serial_num("1234567");
    e.SetOutputRoot(Path("expected"));
    RunSettings s;
    s.format = DATE_TIME;
    // The engine gets the same serial and the range kT0..kT1, so its lines match the panel's.
    s.range = TTime_Interval{kT0, kT1};
    ASSERT_EQ(RunExport(e, s).err, 0);
  }
  const auto got = Tree(Root());
  const auto want = Tree(Path("expected"));
  // The same lines; the names carry the range the user chose.
  ASSERT_EQ(want.size(), 2u);
  ASSERT_EQ(got.size(), 2u);
  auto g = got.begin();
  // Both maps are sorted by name and are walked side by side. Contents must match, and each of the
  // panel's names must contain the chosen range.
  for (const auto& [name, bytes] : want) {
    EXPECT_EQ(g->second, bytes) << name;
    EXPECT_NE(g->first.find("03_05-10_15_00-03_05-12_00_00"), std::string::npos) << g->first;
    ++g;
  }
}

// The style chosen in an earlier run is the download dialog's too: the converted files are in
// the spreadsheet form.
TEST_F(RemotePanels, DownloadConvertedInTheRememberedCsvStyle) {
  // The style is saved before the panel is built, because the panel reads it when it is
  // constructed (gIndex is already 1).
  ASSERT_TRUE(SaveCsvStyleChoice(TCsvStyle::kSpreadsheetRu));
  TRemoteArchExpPanel panel(nullptr);
  EXPECT_EQ(panel.CsvStylePanel()->gIndex(), 1);
  FakeLink link(panel);
  panel.set_SerialNumber("1234567");
  const TArch_time_ranges r = Ranges(1);
  panel.SetArchRangeList(&r);
  Click(panel.TypePanel()->Button(1));
  EXPECT_TRUE(panel.CsvStylePanel()->isVisibleTo(&panel));
  panel.ControlPanel()->btnRun().click();
  link.Deliver([&](const std::string& tdb) { ArchiveDb()(tdb); });
  ASSERT_TRUE(ServeUntil([&] { return !panel.Downloading() && !panel.ExportRunning(); }));
  EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
  const auto got = Tree(Root());
  ASSERT_EQ(got.size(), 2u);
  for (const auto& [name, bytes] : got) EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << name;
}

// Two rounds write journals that differ in their second event's time, so the two CSV files differ
// and the second one gets "_2".
TEST_F(RemotePanels, JournalDownloadsBecomeCsvFilesThatNeverReplaceEachOther) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TRemoteJourExpPanel panel(nullptr);
    FakeLink link(panel);
    panel.set_SerialNumber("123456789");
    EXPECT_FALSE(panel.ControlPanel()->btnRun().isEnabled());
    panel.ShowTimeIntervalpanel({kT0, kT1});
    EXPECT_TRUE(panel.ControlPanel()->btnRun().isEnabled());
    panel.ControlPanel()->btnRun().click();
    // The serial sent to the logger keeps only its first eight characters, while the file names
    // below use the full serial.
    EXPECT_EQ(link.params().serial.utf8(), "12345678");
    link.Deliver([round](const std::string& tdb) {
      fixture::JournalContent content;
      content.events = {{kT0, 0, 1, 0, 0, 0, 0, 1}, {kT0 + 1 + round, 0, 1, 0, 0, 0, 0, 1}};
      std::string error;
      ASSERT_TRUE(fixture::WriteJournal(tdb, content, {}, &error)) << error;
    });
    ASSERT_TRUE(ServeUntil([&] { return !panel.Downloading() && !panel.ExportRunning(); }));
    EXPECT_FALSE(panel.StatusIsError()) << panel.StatusText().toStdString();
    EXPECT_EQ(panel.ProgressPanel()->Bar().gProgress(), 0);  // hidden and reset at the end
    // No database is left in the temporary folder.
    for (const auto& f : fs::directory_iterator(Path("temp_files_folder")))
      ADD_FAILURE() << f.path();
  }
  const auto csv = Tree(Root());
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(csv.begin()->first, "Dev123456789_J_03_05-10_15-03_05-12_00.csv");
  EXPECT_EQ(std::next(csv.begin())->first, "Dev123456789_J_03_05-10_15-03_05-12_00_2.csv");
  EXPECT_NE(csv.begin()->second, std::next(csv.begin())->second);
}

// After a failure the partial file is deleted, the progress panel is hidden, the range and time
// panels are enabled again, and Run sends a second request at once.
TEST_F(RemotePanels, DownloadErrorIsShownAndTheRangeCanBeChosenAgain) {
  TRemoteArchExpPanel panel(nullptr);
  FakeLink link(panel);
  panel.set_SerialNumber("5");
  const TArch_time_ranges r = Ranges(2);
  panel.SetArchRangeList(&r);
  panel.ControlPanel()->btnRun().click();
  link.Fail(QStringLiteral("соединение потеряно"));
  ASSERT_TRUE(ServeUntil([&] { return !panel.Downloading(); }));
  EXPECT_TRUE(panel.StatusIsError());
  EXPECT_EQ(panel.StatusText(), QStringLiteral("Ошибка загрузки: соединение потеряно"));
  EXPECT_FALSE(panel.ExportRunning());
  EXPECT_FALSE(panel.ProgressPanel()->isVisibleTo(&panel));
  EXPECT_TRUE(panel.RangePanel()->isEnabled());
  EXPECT_TRUE(panel.TimePanel()->isEnabled());
  EXPECT_FALSE(fs::exists(link.params().path.utf8()));
  // A second attempt is possible at once.
  ASSERT_TRUE(panel.ControlPanel()->btnRun().isEnabled());
  panel.ControlPanel()->btnRun().click();
  EXPECT_EQ(link.requests(), 2);
  EXPECT_TRUE(panel.Downloading());
}

TEST_F(RemotePanels, RefusedRangeRequestIsShownToo) {
  TRemoteJourExpPanel panel(nullptr);
  // An error before any range arrives keeps Run disabled, since there is still nothing to run.
  panel.ShowDownloadError(QStringLiteral("регистратор отказал"));
  EXPECT_TRUE(panel.StatusIsError());
  EXPECT_EQ(panel.StatusText(), QStringLiteral("Ошибка загрузки: регистратор отказал"));
  EXPECT_FALSE(panel.ControlPanel()->btnRun().isEnabled());
}

TEST_F(RemotePanels, FailedStoreKeepsTheDatabaseAndSaysWhereItIs) {
  // Export_to_db is taken by a plain file, so storing fails. The status names the .tdb path, and
  // that database is kept after the close.
  testing_support::WriteFile(Path("Export_to_db"), "a file where the folder must go");
  std::string tdb;
  {
    TRemoteArchExpPanel panel(nullptr);
    FakeLink link(panel);
    panel.set_SerialNumber("1234567");
    const TArch_time_ranges r = Ranges(1);
    panel.SetArchRangeList(&r);
    panel.ControlPanel()->btnRun().click();
    link.Deliver(ArchiveDb());
    ASSERT_TRUE(ServeUntil([&] { return !panel.Downloading(); }));
    tdb = link.params().path.utf8() + ".tdb";
    EXPECT_TRUE(panel.StatusIsError());
    EXPECT_TRUE(panel.StatusText().contains(QString::fromStdString(tdb)))
        << panel.StatusText().toStdString();
    panel.ControlPanel()->btnClose().click();
  }
  EXPECT_EQ(testing_support::ReadFile(tdb), plain_);
}

// Closing during a download calls onCloseExp once and deletes the partial temporary file. A
// SendCmdToConvert arriving later starts no conversion.
TEST_F(RemotePanels, ClosingDuringDownloadDeletesTheTemporaryFile) {
  TRemoteJourExpPanel panel(nullptr);
  FakeLink link(panel);
  panel.ShowTimeIntervalpanel({kT0, kT1});
  panel.ControlPanel()->btnRun().click();
  const std::string path = link.params().path.utf8();
  testing_support::WriteFile(path, "part");
  int closed = 0;
  panel.onCloseExp = [&](TBase_export_panel*) { ++closed; };
  panel.ControlPanel()->btnClose().click();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(fs::exists(path));
  // A file reported after the close is ignored.
  panel.SendCmdToConvert();
  EXPECT_FALSE(panel.ExportRunning());
}

TEST(RemoteNames, SerialStoredArchiveAndFreeNames) {
  const struct {
    const char* in;
    const char* out;
  } serials[] = {{"1234567", "1234567"},
                 {"../12 34", "1234"},
                 {"A-7\\x", "A-7x"},
                 {"", "unknown"},
                 {"//..", "unknown"}};
  for (const auto& s : serials) EXPECT_EQ(SafeSerial(s.in), s.out) << s.in;
  EXPECT_EQ(StoredArchiveStem("1234567", kT0, kT1), "copy_a_1234567_03_05-10_15_03_05-12_00");
  // FreeFileName returns the stem with the extension when that name is free; otherwise it appends
  // the first free "_n" starting at 2, so with "_2" taken it returns "_3".
  testing_support::TempHome home;
  const std::string stem = home.file("f");
  EXPECT_EQ(FreeFileName(stem, ".rad"), stem + ".rad");
  testing_support::WriteFile(stem + ".rad", "1");
  testing_support::WriteFile(stem + "_2.rad", "2");
  EXPECT_EQ(FreeFileName(stem, ".rad"), stem + "_3.rad");
}

}  // namespace
