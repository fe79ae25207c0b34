// A writer killed during a commit leaves its rollback journal beside the file, and the file
// half written. Every reader (the library's open, korvalis-cli info, table and convert) sees
// the last commit, and neither file is changed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ArchiveTestUtil.h"
#include "archive_db/db_crypt.h"
#include "archive_db/db_function.h"

#ifdef KORVALIS_CLI_PATH

using namespace archive_test;
namespace fs = std::filesystem;

namespace {

std::string CliText(const std::string& args) {
  std::string out;
  FILE* p = ::popen((std::string(KORVALIS_CLI_PATH) + " " + args + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  out += "\nexit " + std::to_string(::pclose(p));
  return out;
}

// What the readers make of a folder's x.rad, the folder's name taken out.
std::string Readings(const std::string& folder) {
  const std::string file = "'" + folder + "/x.rad'";
  std::string all = CliText("info --json " + file) +
                    CliText("table --json --at 0 --lines 1000 --channels 1,2 " + file) +
                    CliText("convert --out '" + folder + "/csv' " + file);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder + "/csv", ec), end; !ec && it != end;
       it.increment(ec))
    if (const auto& e = *it; e.is_regular_file())
      all +=
          "\n" + e.path().filename().string() + ":" + testing_support::ReadFile(e.path().string());
  for (std::size_t at; (at = all.find(folder)) != std::string::npos;)
    all.replace(at, folder.size(), "DIR");
  return all;
}

int64_t Rows(const std::string& path) {
  sqlite3* db = nullptr;
  if (!db_open(path, db)) return -1;
  sqlite3_stmt* st = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  db_close(db);
  return n;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

TEST(HotJournal, ReadersSeeTheLastCommitOfAFileLeftMidTransaction) {
  testing_support::TempHome home;
  for (const char* d : {"committed", "crashed", "no_journal"}) fs::create_directories(home.file(d));
  const std::string live = home.file("committed/x.rad");
  // Written by SQLite alone, as a recording is: no trailer after the pages.
  fixture::WriteOptions options = Scrambled(false);
  options.trailer.reset();
  ASSERT_TRUE(fixture::WriteArchive(live, SmallArchive(), options));
  const std::string before = testing_support::ReadFile(live);

  // A transaction that rewrites every table and grows the file, with a cache so small that
  // its pages reach the file before the commit; the files are copied as kill -9 leaves them.
  sqlite3* w = nullptr;
  ASSERT_EQ(sqlite3_open(live.c_str(), &w), SQLITE_OK);
  Exec(w, "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN");
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(w, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st,
                               nullptr),
            SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  ASSERT_FALSE(tables.empty());
  for (const auto& t : tables) Exec(w, "DELETE FROM \"" + t + "\"");
  Exec(w, "CREATE TABLE junk (b BLOB)");
  for (int i = 0; i < 300; ++i) Exec(w, "INSERT INTO junk VALUES (randomblob(3000))");
  ASSERT_GT(fs::file_size(live + "-journal"), 0u);
  fs::copy_file(live, home.file("crashed/x.rad"));
  fs::copy_file(live + "-journal", home.file("crashed/x.rad-journal"));
  fs::copy_file(live, home.file("no_journal/x.rad"));
  Exec(w, "ROLLBACK");
  sqlite3_close(w);

  const std::string crashed = testing_support::ReadFile(home.file("crashed/x.rad"));
  const std::string journal = testing_support::ReadFile(home.file("crashed/x.rad-journal"));
  ASSERT_NE(crashed, testing_support::ReadFile(live));  // the transaction reached the file
  const std::string want = Readings(home.file("committed"));
  ASSERT_NE(want.find("\"rows\": 2"), std::string::npos) << want;
  // Without its journal the file reads otherwise: the fixture shows the fault.
  EXPECT_NE(Readings(home.file("no_journal")), want);
  EXPECT_EQ(Readings(home.file("crashed")), want);
  EXPECT_EQ(Rows(home.file("crashed/x.rad")), Rows(live));
  // The image the readers see is the committed file, byte for byte.
  db_crypt::TPlainView view;
  ASSERT_TRUE(view.Open(home.file("crashed/x.rad"), db_crypt::TScrambleKey{}));
  EXPECT_GT(view.journal_pages(), 0u);
  ASSERT_EQ(view.size(), static_cast<int64_t>(before.size()));
  std::string image(before.size(), '\0');
  ASSERT_TRUE(view.Read(0, {reinterpret_cast<uint8_t*>(image.data()), image.size()}));
  EXPECT_TRUE(image == before);
  // Read, never rolled back in place.
  EXPECT_EQ(testing_support::ReadFile(home.file("crashed/x.rad")), crashed);
  EXPECT_EQ(testing_support::ReadFile(home.file("crashed/x.rad-journal")), journal);
}

// A journal that is no journal (left by something else, or cut short before its header was
// written) is not applied: the file reads as it stands.
TEST(HotJournal, AJournalThatIsNoJournalLeavesTheFileAsItStands) {
  testing_support::TempHome home;
  const std::string path = home.file("x.rad");
  fixture::WriteOptions options = Scrambled(false);
  options.trailer.reset();
  ASSERT_TRUE(fixture::WriteArchive(path, SmallArchive(), options));
  const std::string file = testing_support::ReadFile(path);
  const std::string magic = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const struct {
    const char* what;
    std::string journal;
  } cases[] = {
      {"empty", ""},
      {"text", "not a journal at all, just some text"},
      {"header cut short", magic + be32(1)},
      {"page size not a power of two",
       magic + be32(1) + be32(7) + be32(3) + be32(512) + be32(4000) + std::string(4100, 'x')},
      {"a record with a bad checksum", magic + be32(1) + be32(7) + be32(3) + be32(512) +
                                           be32(4096) + std::string(484, '\0') + be32(1) +
                                           std::string(4096, 'z') + be32(12345)},
  };
  for (const auto& c : cases) {
    {
      std::ofstream out(path + "-journal", std::ios::binary | std::ios::trunc);
      out << c.journal;
    }
    db_crypt::TPlainView view;
    ASSERT_TRUE(view.Open(path, db_crypt::TScrambleKey{})) << c.what;
    EXPECT_EQ(view.journal_pages(), 0u) << c.what;
    ASSERT_EQ(view.size(), static_cast<int64_t>(file.size())) << c.what;
    std::string image(file.size(), '\0');
    ASSERT_TRUE(view.Read(0, {reinterpret_cast<uint8_t*>(image.data()), image.size()})) << c.what;
    EXPECT_TRUE(image == file) << c.what;
    EXPECT_NE(Rows(path), -1) << c.what;
  }
}

}  // namespace

#endif
