// Connection strings: passwords never shown, and found wherever libpq would take them.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempHome.h"
#include "history/PgConn.h"
#include "history/PgSettings.h"

namespace {

// The value after password=, whether quoted, spaced or empty, and the password in a URI's user
// info or query become ***. Strings without a password come back unchanged.
TEST(Conninfo, MaskHidesEveryPasswordForm) {
  // Each case pairs an input string with its expected masked form.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"host=db user=ops password=s3cret dbname=h", "host=db user=ops password=*** dbname=h"},
      {"password = 'a b\\' c' host=x", "password = *** host=x"},
      {"host=x password=", "host=x password=***"},
      {"postgresql://ops:s3cret@db:5432/h", "postgresql://ops:***@db:5432/h"},
      {"postgres://ops@db/h?sslmode=require&password=s3cret&x=1",
       "postgres://ops@db/h?sslmode=require&password=***&x=1"},
      {"host=db user=ops", "host=db user=ops"},
      {"postgresql://db/h", "postgresql://db/h"},
  };
  for (const auto& c : cases) EXPECT_EQ(history::MaskConninfo(c.in), c.out) << c.in;
}

// A passfile key does not count as a password. An unterminated quote still reports one, so a
// malformed string is not taken as password-free.
TEST(Conninfo, PasswordFoundInEachForm) {
  const struct {
    const char* in;
    bool has;
  } cases[] = {
      {"host=db password=x", true},
      {"host=db passfile=/home/ops/.pgpass", false},
      {"postgresql://ops:x@db/h", true},
      {"postgresql://ops@db/h?password=x", true},
      {"postgresql://ops@db/h", false},
      {"host=db user=ops", false},
      {"host='unterminated password=x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(history::ConninfoHasPassword(c.in), c.has) << c.in;
}

}  // namespace

namespace {

using history::TSaveResult;

// TempHome gives a scratch home, so LoadConninfo starts empty and the file lands under
// settings/pg_history.ini there.
TEST(ConninfoSettings, KeptApartWithoutPassword) {
  testing_support::TempHome home;
  const std::string file = home.file("settings/pg_history.ini");
  EXPECT_EQ(history::LoadConninfo(), "");
  // Surrounding spaces and the newline are trimmed on save, and the file gets exactly one trailing
  // newline.
  EXPECT_EQ(history::SaveConninfo("  host=db dbname=h user=ops \n"), TSaveResult::kSaved);
  EXPECT_EQ(testing_support::ReadFile(file), "host=db dbname=h user=ops\n");
  EXPECT_EQ(history::LoadConninfo(), "host=db dbname=h user=ops");

  // Refused strings change nothing.
  const struct {
    const char* in;
    TSaveResult result;
  } refused[] = {
      {"host=db password=hush", TSaveResult::kHasPassword},
      {"postgresql://ops:hush@db/h", TSaveResult::kHasPassword},
      {"host='db", TSaveResult::kInvalid},
      {"nonsense", TSaveResult::kInvalid},
  };
  // Each refusal fills error and leaves the stored string as it was.
  for (const auto& c : refused) {
    std::string error;
    EXPECT_EQ(history::SaveConninfo(c.in, &error), c.result) << c.in;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(history::LoadConninfo(), "host=db dbname=h user=ops") << c.in;
  }
  // A password written into the file by hand is not used.
  testing_support::WriteFile(file, "host=db password=hush\n");
  // A stored string that holds a password loads as empty rather than being used.
  EXPECT_EQ(history::LoadConninfo(), "");
  // Saving an empty string clears the setting by deleting the file.
  EXPECT_EQ(history::SaveConninfo(""), TSaveResult::kCleared);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
