// Connection strings: passwords never shown, and found wherever libpq would take them.
#include <gtest/gtest.h>

#include "history/PgConn.h"

namespace {

TEST(Conninfo, MaskHidesEveryPasswordForm) {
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
