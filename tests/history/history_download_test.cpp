// korvalis-cli download --pg: the downloaded archive's samples reach the history under the
// logger's serial, beside the stored copy.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "HistoryTestUtil.h"
#include "TempHome.h"
#include "archive_db/db_function.h"
#include "tools/CliRun.h"
#include "tools/sim/LoggerDownloads.h"
#include "tools/sim/TcpLoggerServer.h"

namespace history_test {
namespace {

// Samples of a plain archive file by its segment rows (the file layer's own count).
int64_t SamplesInFile(const std::string& path) {
  // Opens the archive read-only and adds BoundedSampleCount of the sixth and seventh selected
  // columns over every row that SegmentSelect returns.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const std::string sql = SegmentSelect(db);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
  int64_t n = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    n += BoundedSampleCount(sqlite3_column_int64(st, 5), sqlite3_column_int64(st, 6));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// A simulated logger with serial 3141592 serves a prepared archive. Download must store a copy and
// also put every sample into the history.
TEST(PgHistoryCli, DownloadAlsoSendsTheArchive) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("download");
  testing_support::TempHome home;
  std::filesystem::create_directories(home.file("sim"));
  auto downloads = std::make_shared<sim::LoggerDownloads>();
  sim::DownloadSetup setup;
  setup.folder = home.file("sim");
  setup.serial = "3141592";
  std::string error;
  ASSERT_TRUE(downloads->Prepare(setup, error)) << error;
  sim::LoggerOptions logger;
  logger.serial = "3141592";
  logger.downloads = downloads;
  sim::TcpLoggerServer sim_server(logger);
  // Port 0 lets the system pick a free port, which Port reads back for the command line.
  ASSERT_TRUE(sim_server.Start(0, error)) << error;

  const CliRun r = RunCli("download --tcp 127.0.0.1:" + std::to_string(sim_server.Port()) +
                          " --archive --out " + home.file("out") + " --pg '" + db + "'");
  ASSERT_EQ(r.code, 0) << r.out;
  // The expected count comes from the file the simulator built. It must be above zero, or equal
  // counts would prove nothing.
  const int64_t expected = SamplesInFile(downloads->LastBuiltPath());
  ASSERT_GT(expected, 0);
  EXPECT_EQ(Count(db, "SELECT count(*) FROM korvalis_samples WHERE serial = '3141592'"), expected);
  // Only the logger's own serial appears, so no rows land under another serial.
  EXPECT_EQ(Count(db, "SELECT count(DISTINCT serial) FROM korvalis_samples"), 1);
  EXPECT_GT(Count(db, "SELECT count(*) FROM korvalis_channels WHERE serial = '3141592'"), 0);
  // The stored copy is still written.
  EXPECT_TRUE(std::filesystem::exists(home.file("out/3141592"))) << r.out;

  // --pg belongs to archives.
  const CliRun j = RunCli("download --tcp 127.0.0.1:" + std::to_string(sim_server.Port()) +
                          " --journal --pg '" + db + "'");
  // --pg with --journal is an argument error, exit code 2.
  EXPECT_EQ(j.code, 2) << j.out;
  EXPECT_NE(j.out.find("--pg goes with --archive"), std::string::npos) << j.out;
}

}  // namespace
}  // namespace history_test
