// The file layer: key stream, scramble.ini, read-only view, kind recognition, serials.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ArchiveTestUtil.h"
#include "archive_db/db_crypt.h"
#include "archive_db/db_function.h"
#include "archive_db/db_inspect.h"
#include "platform/BaseDir.h"

using namespace archive_test;
using db_crypt::TScrambleKey;

namespace {

// Key bytes computed once, independently of this code, with a short script that follows the
// generator rule (64-bit wrapping product, signed truncating division and remainder).
struct KeyCase {
  TScrambleKey key;
  int64_t seed;
  std::vector<uint8_t> expected;
};

// Each case fills exactly as many bytes as expected from a seed and key and compares the whole
// vector. The seeds are built as file size plus S1 or S2, the same form the next test uses for
// ApplyKeyStream.
TEST(KeyStream, MatchesIndependentlyComputedBytes) {
  TScrambleKey def;
  TScrambleKey custom{48271, 7, 1000003, -5, 0};
  TScrambleKey wide{2147483647, 3, 251, 0, 0};
  const KeyCase cases[] = {
      {def, 20000 + def.S1, {255, 222, 30, 139, 114, 189, 211, 22, 251, 178, 248, 85}},
      {def, 20000 + def.S2, {130, 103, 133, 191, 0, 200, 219, 7, 183, 89, 96, 57}},
      {custom, 9000 + custom.S1, {145, 228, 171, 135, 249, 246, 116, 172, 167, 251}},
      // A negative state: remainders are negative and only their low 8 bits are used.
      {wide, -123456789, {140, 187, 180, 178, 153, 102, 193, 93, 238, 89}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> got(c.expected.size());
    db_crypt::GenerateKeyStream(c.seed, c.key, got.data(), got.size());
    EXPECT_EQ(got, c.expected) << "seed " << c.seed;
  }
}

// Traced for 12000 bytes: the first stream covers bytes 0..7999 and the second covers 4000..11999.
// So byte 5000 gets k1[5000] and k2[5000 − 4000 = 1000], byte 100 gets only k1 and byte 11000 gets
// only k2[7000]. At 16000 the regions just meet; at 20000, bytes 8000..11999 stay untouched.
// Applying the streams a second time restores the image, since XOR undoes itself. A 5000-byte
// image is refused.
TEST(KeyStream, RegionsOverlapInShortFilesAndUndoThemselves) {
  for (int64_t size : {8000, 12000, 16000, 20000}) {
    std::vector<uint8_t> image(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31);
    auto original = image;
    // An empty key argument is given, and the reference streams below use a default TScrambleKey
    // with the same sizes.
    ASSERT_TRUE(db_crypt::ApplyKeyStream(image, {}));
    // Bytes outside both regions never change.
    for (int64_t o = 8000; o < size - 8000; ++o) ASSERT_EQ(image[o], original[o]);
    // In the overlap both streams apply: byte = original ^ K1[o] ^ K2[o - (size - 8000)].
    std::vector<uint8_t> k1(8000), k2(8000);
    TScrambleKey key;
    db_crypt::GenerateKeyStream(size + key.S1, key, k1.data(), k1.size());
    db_crypt::GenerateKeyStream(size + key.S2, key, k2.data(), k2.size());
    if (size == 12000) {
      EXPECT_EQ(image[5000], original[5000] ^ k1[5000] ^ k2[1000]);
      EXPECT_EQ(image[100], original[100] ^ k1[100]);
      EXPECT_EQ(image[11000], original[11000] ^ k2[7000]);
    }
    ASSERT_TRUE(db_crypt::ApplyKeyStream(image, {}));
    EXPECT_EQ(image, original) << size;
  }
  std::vector<uint8_t> small(5000);
  EXPECT_FALSE(db_crypt::ApplyKeyStream(small, {}));
}

// Accepted input includes # and ; comment lines, blank lines, CRLF, leading spaces and spaces
// around =. Rejected are a missing =, a non-number, M of 0, negative D, N beyond 32 bits, an
// unknown name, a fraction and an empty value. Any bad line refuses the whole file: the key stays
// default and an error text is set.
TEST(ScrambleIni, ParsesNamesAndRejectsMalformedFilesWhole) {
  TScrambleKey key;
  std::string error;
  ASSERT_TRUE(db_crypt::ParseScrambleKey(
      "# logger key\nM = 48271\r\n D=7\n\nN = 1000003\nS1 = -5\n; x\nS2=9\n", key, &error));
  EXPECT_EQ(key, (TScrambleKey{48271, 7, 1000003, -5, 9}));

  const char* bad[] = {"M 5\n",   "M = x\n",    "M = 0\n",      "D = -3\n", "N = 4294967296\n",
                       "Q = 1\n", "S1 = 1.5\n", "M = 3\nS2 =\n"};
  for (const char* text : bad) {
    TScrambleKey k;
    error.clear();
    EXPECT_FALSE(db_crypt::ParseScrambleKey(text, k, &error)) << text;
    EXPECT_EQ(k, TScrambleKey{}) << text;
    EXPECT_FALSE(error.empty());
  }
}

// The result follows each rewrite of settings/scramble.ini. Names left out of the file keep their
// built-in values. An unreadable value falls back to the whole built-in key and reports the line.
TEST(ScrambleIni, OverridesTheBuiltInKeyFromTheSettingsFolder) {
  testing_support::TempHome home;
  platform::EnsureDir(home.file("settings"));
  EXPECT_EQ(db_crypt::CurrentScrambleKey(), TScrambleKey{});
  testing_support::WriteFile(home.file("settings/scramble.ini"), "M = 48271\nS1 = 77\n");
  EXPECT_EQ(db_crypt::CurrentScrambleKey(), (TScrambleKey{48271, 65536, 32768, 77, 23101}));
  testing_support::WriteFile(home.file("settings/scramble.ini"), "M = 48271\nS1 = seventy\n");
  std::string problem;
  EXPECT_EQ(db_crypt::CurrentScrambleKey(&problem), TScrambleKey{});
  EXPECT_NE(problem.find("line 2"), std::string::npos) << problem;

  // A file scrambled with the user's key opens only while that key is set.
  testing_support::WriteFile(home.file("settings/scramble.ini"), "M = 48271\nD = 7\nN = 1000003\n");
  auto options = Scrambled(true);
  options.key = {48271, 7, 1000003, 12059, 23101};
  ASSERT_TRUE(fixture::WriteArchive(home.file("k.rad"), SmallArchive(), options));
  EXPECT_TRUE(TDB_inspect(home.file("k.rad")).Open_db());
  ::unlink(home.file("settings/scramble.ini").c_str());
  TDB_inspect other(home.file("k.rad"));
  // Without the user's key the descrambled header is not SQLite, so opening fails as a
  // wrong-tables file.
  EXPECT_FALSE(other.Open_db());
  EXPECT_EQ(other.errCode(), DB_ERR_CODE::kTables);
}

struct FormCase {
  bool scrambled;
  bool journal;
};

class FileForms : public ::testing::TestWithParam<FormCase> {};

// For every mix of plain or scrambled with archive or journal, the file is opened twice. Each time
// the test checks kind, trailer serial and time bounds. The journal's last event at kT0 + 49 × 5 s
// shows generated events 5 s apart. The byte-and-mtime snapshot proves that opening writes
// nothing.
TEST_P(FileForms, OpenReadsKindSerialAndBoundsWithoutTouchingTheFile) {
  testing_support::TempHome home;
  const auto c = GetParam();
  std::string path = home.file(c.journal ? "j.rjd" : "a.rad");
  auto options = Scrambled(c.scrambled);
  options.trailer = fixture::Trailer{"Korvalis", "7654321"};
  if (c.journal) {
    ASSERT_TRUE(fixture::GenerateJournal(path, 50, kT0, options));
  } else {
    ASSERT_TRUE(fixture::WriteArchive(path, SmallArchive(), options));
  }
  auto before = FileSnapshot::Take(path);
  // A plain SQLite header in the first 16 bytes is what tells an unscrambled file from a scrambled
  // one.
  ASSERT_EQ(db_crypt::IsPlainSqliteHeader(
                std::span(reinterpret_cast<const uint8_t*>(before.bytes.data()), 16)),
            !c.scrambled);
  for (int round = 0; round < 2; ++round) {
    TDB_inspect dbi(path);
    EXPECT_EQ(dbi.GetEncryptedFlag(), c.scrambled);
    ASSERT_TRUE(dbi.Open_db()) << dbi.errCode();
    const auto& info = dbi.Info();
    EXPECT_EQ(info.kind, c.journal ? T_JOURNAL_DB : T_ARCHIVE_DB);
    EXPECT_EQ(info.serial, "7654321");
    EXPECT_TRUE(info.serial_from_trailer);
    EXPECT_EQ(info.first_ms, int64_t{kT0} * 1000);
    if (c.journal) {
      EXPECT_EQ(info.last_ms, (int64_t{kT0} + 49 * 5) * 1000);
      EXPECT_EQ(info.row_count, 50);
    } else {
      // The range ends at the latest sample of any channel: 19 s for channel 1, 19.5 s for 2.
      EXPECT_EQ(info.last_ms, int64_t{kT0} * 1000 + 19500);
      ASSERT_EQ(info.channels.size(), 2u);
      EXPECT_EQ(info.channels[0].revisions[0].name, "T1");
      EXPECT_EQ(info.channels[1].periods_ms, std::vector<int32_t>{500});
    }
    EXPECT_TRUE(dbi.Close_db());
  }
  EXPECT_TRUE(FileSnapshot::Take(path) == before);
}

INSTANTIATE_TEST_SUITE_P(All, FileForms,
                         ::testing::Values(FormCase{false, false}, FormCase{true, false},
                                           FormCase{false, true}, FormCase{true, true}));

// The cases show the serial taken from the digit part of a third underscore-separated field of the
// bare file name. Underscores in directories don't count, letters inside that field are dropped
// (12a34 → 1234), and fewer fields give -1. Without a trailer, the serial comes from the name and
// serial_from_trailer is false.
TEST(FileLayer, SerialFromFileNameWhenNoTrailer) {
  struct Case {
    const char* name;
    int64_t serial;
  } cases[] = {{"temp_db_1234567_1.tdb", 1234567},
               {"_temp_db_12a34_.rad", 1234},
               {"archive.rad", -1},
               {"a_b.rad", -1},
               {"a_b_c.rad", -1},
               {"/x/y_z/a_b_99.rad", 99}};
  for (const auto& c : cases) EXPECT_EQ(SerialFromFileName(c.name), c.serial) << c.name;

  testing_support::TempHome home;
  auto options = Scrambled(true);
  options.trailer.reset();
  std::string path = home.file("temp_db_1234567_1.tdb");
  ASSERT_TRUE(fixture::WriteArchive(path, SmallArchive(), options));
  TDB_inspect dbi(path);
  ASSERT_TRUE(dbi.Open_db());
  EXPECT_EQ(dbi.Info().serial, "1234567");
  EXPECT_FALSE(dbi.Info().serial_from_trailer);
}

// The copy has the same size but a different header. Running the key stream over it gives back the
// plain bytes, and it opens. The source keeps its bytes and mtime. Storing an already scrambled
// file fails.
TEST(FileLayer, StoredCopyIsScrambledAndTheSourceStaysPlain) {
  testing_support::TempHome home;
  std::string plain = home.file("plain.rad"), stored = home.file("stored.rad");
  ASSERT_TRUE(fixture::WriteArchive(plain, SmallArchive(), Scrambled(false)));
  auto before = FileSnapshot::Take(plain);
  std::string error;
  ASSERT_TRUE(db_crypt::StoreScrambledCopy(plain, stored, db_crypt::CurrentScrambleKey(), &error))
      << error;
  EXPECT_TRUE(FileSnapshot::Take(plain) == before);
  std::string bytes = testing_support::ReadFile(stored);
  ASSERT_EQ(bytes.size(), before.bytes.size());
  EXPECT_NE(bytes.substr(0, 16), before.bytes.substr(0, 16));
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  db_crypt::ApplyKeyStream(image, {});
  EXPECT_EQ(std::string(image.begin(), image.end()), before.bytes);
  TDB_inspect dbi(stored);
  EXPECT_TRUE(dbi.Open_db());
  EXPECT_FALSE(db_crypt::StoreScrambledCopy(stored, home.file("again.rad"), {}, &error));
}

// Mode 0444 still opens, so inspecting never needs write access.
TEST(FileLayer, ReadOnlyFileOpens) {
  testing_support::TempHome home;
  std::string path = home.file("ro.rad");
  ASSERT_TRUE(fixture::WriteArchive(path, SmallArchive(), Scrambled(true)));
  ::chmod(path.c_str(), 0444);
  TDB_inspect dbi(path);
  EXPECT_TRUE(dbi.Open_db());
  EXPECT_EQ(dbi.Info().kind, T_ARCHIVE_DB);
}

// Bad files: each gets its error code and is left as it was.
struct BadCase {
  const char* what;
  std::function<void(const std::string&)> make;
  int32_t err;
};

// Each bad file is built, snapshotted and opened inside its own scope, so TDB_inspect is destroyed
// before the second snapshot. Every case must fail with its own code, report the database as not
// open and leave bytes and mtime unchanged.
TEST(FileLayer, BadFilesGetTheirErrorCodeAndStayUnchanged) {
  testing_support::TempHome home;
  auto archive_with =
      [](std::function<void(fixture::ArchiveContent&, fixture::WriteOptions&)> change) {
        return [change](const std::string& path) {
          auto content = SmallArchive();
          auto options = Scrambled(true);
          change(content, options);
          ASSERT_TRUE(fixture::WriteArchive(path, content, options));
        };
      };
  auto journal_with = [](std::string damage) {
    return [damage](const std::string& path) {
      fixture::WriteOptions options;
      options.extra_sql = {damage};
      ASSERT_TRUE(fixture::GenerateJournal(path, 30, kT0, options));
    };
  };
  const BadCase cases[] = {
      {"not sqlite",
       [](const std::string& p) { testing_support::WriteFile(p, std::string(20000, 'x')); },
       DB_ERR_CODE::kTables},
      {"shorter than 8000",
       [](const std::string& p) { testing_support::WriteFile(p, std::string(5000, 'x')); },
       DB_ERR_CODE::kTables},
      {"empty file", [](const std::string& p) { testing_support::WriteFile(p, ""); },
       DB_ERR_CODE::kTables},
      {"truncated",
       [&](const std::string& p) {
         // A plain archive cut to 4196 bytes: one 4096-byte page plus 100 bytes.
         archive_with([](auto&, auto& o) { o.scrambled = false; })(p);
         std::string b = testing_support::ReadFile(p);
         testing_support::WriteFile(p, b.substr(0, 4096 + 100));
       },
       DB_ERR_CODE::kTables},
      {"five tables", archive_with([](auto&, auto& o) {
         o.extra_sql = {"CREATE TABLE x1 (a);", "CREATE TABLE x2 (a);", "CREATE TABLE x3 (a);"};
       }),
       DB_ERR_CODE::kTables},
      {"wrong tables", archive_with([](auto&, auto& o) { o.extra_sql = {"CREATE TABLE x1 (a);"}; }),
       DB_ERR_CODE::kTables},
      {"Master_time", archive_with([](auto& s, auto&) { s.master_time = true; }),
       DB_ERR_CODE::kMasterTime},
      {"empty a1", archive_with([](auto& s, auto&) { s.segments.clear(); }),
       DB_ERR_CODE::kTimeRange},
      {"zero periods", archive_with([](auto& s, auto&) {
         for (auto& seg : s.segments) seg.period_ms = 0;
       }),
       DB_ERR_CODE::kTimeRange},
      // A journal's event time is a 32-bit second count; beyond it the file is damaged.
      {"journal ends beyond 32 bits",
       journal_with("UPDATE j1 SET Sec_time = 9223372036854775807 WHERE Id = 30;"),
       DB_ERR_CODE::kTimeRange},
      {"journal starts before 32 bits",
       journal_with("UPDATE j1 SET Sec_time = -9223372036854775807 WHERE Id = 1;"),
       DB_ERR_CODE::kTimeRange},
  };
  for (const auto& c : cases) {
    std::string path = home.file("bad.rad");
    ::unlink(path.c_str());
    c.make(path);
    auto before = FileSnapshot::Take(path);
    {
      TDB_inspect dbi(path);
      EXPECT_FALSE(dbi.Open_db()) << c.what;
      EXPECT_EQ(dbi.errCode(), c.err) << c.what;
      EXPECT_FALSE(dbi.isDB_open()) << c.what;
    }
    EXPECT_TRUE(FileSnapshot::Take(path) == before) << c.what;
  }
}

// An extra index adds a row to the schema but must not count as a table the way extra tables do.
TEST(FileLayer, IndexesAreNotCountedAsTables) {
  testing_support::TempHome home;
  auto options = Scrambled(false);
  options.extra_sql = {"CREATE INDEX a1_chan ON a1 (Chan_id);"};
  ASSERT_TRUE(fixture::WriteArchive(home.file("i.rad"), SmallArchive(), options));
  TDB_inspect dbi(home.file("i.rad"));
  ASSERT_TRUE(dbi.Open_db());
  EXPECT_EQ(dbi.Info().kind, T_ARCHIVE_DB);
}

// Invalid UTF-8 bytes 0xFF and 0xFE each become the replacement character EF BF BD. A pair with no
// row returns false. db_close sets the handle back to null.
TEST(FileLayer, DescriptionLookupsDecodeTextsSafely) {
  testing_support::TempHome home;
  fixture::JournalContent content;
  content.events = {{kT0, 0, 40, 7, 1, 0, 0, 2}};
  content.channels = {{2, 7, "T1"}, {1, 7, "old"}, {2, 8, std::string("bad\xff\xfe", 5)}};
  content.event_names = {{2, 3, "Авария"}};
  content.setpoints = {{2, 1, 4, "SP", "x", 1, 1, 0, 0, "Src", "0.5", 3}};
  ASSERT_TRUE(fixture::WriteJournal(home.file("j.rjd"), content, Scrambled(true)));
  sqlite3* db = nullptr;
  ASSERT_TRUE(db_open(home.file("j.rjd"), db));
  std::string name;
  EXPECT_TRUE(get_channel_name(db, 2, 7, name));
  EXPECT_EQ(name, "T1");
  EXPECT_TRUE(get_channel_name(db, 2, 8, name));
  EXPECT_EQ(name, "bad\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_FALSE(get_channel_name(db, 3, 7, name));
  EXPECT_TRUE(get_event_name(db, 2, 3, name));
  EXPECT_EQ(name, "Авария");
  TSetpointInf sp;
  ASSERT_TRUE(get_setpoint(db, 2, 1, sp));
  EXPECT_EQ(sp.sp_number, 4);
  EXPECT_EQ(sp.cmp_kind, 1);
  EXPECT_EQ(sp.source, "Src");
  EXPECT_EQ(sp.color, 3);
  EXPECT_TRUE(db_close(db));
  EXPECT_EQ(db, nullptr);
}

}  // namespace

namespace {

// A FIFO, a directory and a missing file fail FileReadable. Open_db refuses them with kTables
// before reading anything.
TEST(FileLayer, FifosDirectoriesAndMissingFilesAreRefusedAtOnce) {
  testing_support::TempHome home;
  ASSERT_EQ(::mkfifo(home.file("pipe.rad").c_str(), 0600), 0);
  ::mkdir(home.file("dir.rad").c_str(), 0700);
  for (const char* name : {"pipe.rad", "dir.rad", "missing.rad"}) {
    TDB_inspect dbi(home.file(name));
    EXPECT_FALSE(dbi.FileReadable()) << name;
    EXPECT_FALSE(dbi.Open_db()) << name;
    EXPECT_EQ(dbi.errCode(), DB_ERR_CODE::kTables) << name;
  }
}

}  // namespace
