// korvalis-cli record --pg against the logger simulator: the history holds what the recording
// files hold, the analog channels under their numbers and the relays and inputs of the
// discrete file beside them, none taking another's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "HistoryTestUtil.h"
#include "TempHome.h"
#include "history/ArchiveSync.h"
#include "recorder/RecorderTestUtil.h"
#include "tools/sim/TcpLoggerServer.h"

namespace history_test {
namespace {

using recorder_test::Sample;

// Each channel's samples with a value, as the history holds them for a serial.
std::map<int, std::vector<Sample>> HistoryValues(const std::string& conninfo,
                                                 const std::string& serial) {
  history::TPgConn conn;
  EXPECT_TRUE(conn.Connect(conninfo)) << conn.Error();
  history::TPgResult r = conn.Query(
      "SELECT channel, (extract(epoch FROM time) * 1000)::bigint, value FROM korvalis_samples"
      " WHERE serial = $1 AND value IS NOT NULL ORDER BY channel, time",
      {serial.c_str()});
  EXPECT_TRUE(r.Ok()) << r.Error();
  std::map<int, std::vector<Sample>> out;
  for (int i = 0; i < r.Rows(); ++i)
    out[static_cast<int>(r.Int(i, 0))].push_back({r.Int(i, 1), std::stod(r.Text(i, 2))});
  return out;
}

void ExpectSame(const std::vector<Sample>& history, const std::vector<Sample>& file, int channel) {
  ASSERT_EQ(history.size(), file.size()) << "channel " << channel;
  for (std::size_t i = 0; i < file.size(); ++i) {
    EXPECT_EQ(history[i].ms, file[i].ms) << "channel " << channel << " sample " << i;
    EXPECT_NEAR(history[i].value, file[i].value, 1e-6) << "channel " << channel << " sample " << i;
  }
}

// korvalis-cli record of a simulated Ethernet logger (8 relays) for `seconds`, into `out`.
CliRun RecordSimulator(const std::string& serial, int seconds, const std::string& out,
                       const std::string& conninfo) {
  sim::LoggerOptions logger;
  logger.serial = serial;
  logger.relay_count = 8;
  sim::TcpLoggerServer sim_server(logger);
  std::string error;
  if (!sim_server.Start(0, error)) return CliRun{-1, error};
  return RunCli("record --tcp 127.0.0.1:" + std::to_string(sim_server.Port()) +
                " --period 100 --seconds " + std::to_string(seconds) + " --out " + out + " --pg '" +
                conninfo + "'");
}

TEST(PgHistoryCli, RecordSendsWhatTheRecordingHolds) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("record");
  testing_support::TempHome home;
  const CliRun r = RecordSimulator("4242", 3, home.file("rec"), db);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("lacks part"), std::string::npos) << r.out;

  const auto analog = recorder_test::RecordFiles(home.file("rec"));
  const auto discrete = recorder_test::RecordFiles(home.file("rec"), true);
  ASSERT_FALSE(analog.empty());
  ASSERT_FALSE(discrete.empty());
  auto recorded = [](const std::vector<std::string>& files, int chan) {
    std::vector<Sample> all;
    for (const auto& f : files) {
      const auto part = recorder_test::Recorded(f, chan);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  };
  const auto history = HistoryValues(db, "4242");
  // Every analog channel the recording holds, and nothing else below the discrete base.
  int analog_channels = 0;
  for (int ch = 1; ch <= 48; ++ch) {
    const auto file = recorded(analog, ch);
    const auto it = history.find(ch);
    if (file.empty()) {
      EXPECT_EQ(it, history.end()) << "channel " << ch;
      continue;
    }
    ++analog_channels;
    ASSERT_NE(it, history.end()) << "channel " << ch;
    EXPECT_GE(file.size(), 10u);
    ExpectSame(it->second, file, ch);
  }
  EXPECT_GT(analog_channels, 0);
  // Relays 1..8 and inputs 33..44 of the discrete file.
  for (int ch : {1, 8, 33, 44}) {
    const auto it = history.find(history::kDiscreteChannelBase + ch);
    ASSERT_NE(it, history.end()) << "discrete channel " << ch;
    ExpectSame(it->second, recorded(discrete, ch), history::kDiscreteChannelBase + ch);
  }
}

// A database that cannot be reached costs the recording nothing: it stops cleanly after a
// bounded wait, and send later gives the history everything the files hold.
TEST(PgHistoryCli, RecordWithTheDatabaseDownStopsCleanlyAndSendCatchesUp) {
  HISTORY_SERVER(server);
  const std::string db = server->FreshDatabase("record_down");
  testing_support::TempHome home;
  CliRun r = RecordSimulator("4343", 1, home.file("rec"),
                             "host=" + home.file("no-server") + " dbname=x password=hush");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("the history lacks part of the recording"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("hush"), std::string::npos) << r.out;
  const auto analog = recorder_test::RecordFiles(home.file("rec"));
  ASSERT_FALSE(analog.empty());
  for (const auto& f : analog) {
    r = RunCli("send --pg '" + db + "' '" + f + "'");
    ASSERT_EQ(r.code, 0) << r.out;
  }
  const auto history = HistoryValues(db, "4343");
  const auto file = recorder_test::Recorded(analog.front(), 1);
  ASSERT_FALSE(file.empty());
  ASSERT_NE(history.find(1), history.end());
  ExpectSame(history.at(1), file, 1);
}

}  // namespace
}  // namespace history_test
