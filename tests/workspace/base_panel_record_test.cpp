// The workspace hands the values its links receive to a recorder: a simulated logger polled
// from the workspace ends up in its recording, each value one the logger sent, in order and
// none twice, under the logger's own channel names.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempHome.h"
#include "platform/UiQueue.h"
#include "recorder/Recorder.h"
#include "tests/workspace/WorkspaceTestUtil.h"
#include "tools/sim/TcpLoggerServer.h"
#include "workspace/BasePanel.h"

namespace {

// Channel 1's samples of every segment row, in row order, and its name in revision 1.
struct Recorded {
  std::vector<int32_t> samples;
  std::string name;
};
Recorded ReadChannel1(const std::string& path) {
  Recorded r;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT Segment_data FROM a1 WHERE Chan_id = 1 ORDER BY Id;", -1, &st,
                       nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
      for (int i = 0; i + 4 <= sqlite3_column_bytes(st, 0); i += 4)
        r.samples.push_back(static_cast<int32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16 |
                                                 static_cast<uint32_t>(b[i + 3]) << 24));
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT Name FROM chan_rev WHERE Chan_id = 1 AND Rev_id = 1;", -1, &st,
                       nullptr);
    if (st && sqlite3_step(st) == SQLITE_ROW)
      r.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return r;
}

TEST(WorkspaceRecording, ValuesTheLinksReceiveGoToTheRecorder) {
  testing_support::TempHome home;
  sim::LoggerOptions logger;
  logger.serial = "3003";
  sim::TcpLoggerServer server(logger);
  std::string error;
  ASSERT_TRUE(server.Start(0, error)) << error;

  recorder::TRecorderOptions options;
  options.folder = home.file("records");
  recorder::TRecorder rec(options);
  ASSERT_TRUE(rec.Start());
  {
    TBasePanel::TOptions fast;
    fast.frame_ms = 10;
    auto bp = std::make_unique<TBasePanel>(nullptr, 0, TImageList{}, fast);
    bp->FReciveDeviceInf = [&](const TLinkReport& r) { bp->DeviceInfArrived(r); };
    bp->FReciveDevSettings = [&](const TLinkReport& r) { bp->StartDevReading(r.dev_id); };
    bp->SetRecorder(&rec);
    bp->AddTCPFromConfig("127.0.0.1", server.Port(), "", 100, true);
    ASSERT_TRUE(workspace_test::PumpUntil([&] { return server.PollsServed() >= 15; }));
    bp->SetRecorder(nullptr);
    bp.reset();
    platform::UiQueue::Instance().Drain();
  }
  rec.Stop();
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(home.file("records/3003")))
    if (!e.path().filename().string().ends_with("_discrete.rad")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  const Recorded r = ReadChannel1(files[0]);
  EXPECT_EQ(r.name, sim::LoggerModel::ChannelName(1, 0));
  ASSERT_GE(r.samples.size(), 10u);
  // Channel 1 has no decimals in the simulator's first configuration.
  uint64_t k = 0;
  for (int32_t v : r.samples) {
    while (k < server.PollsServed() && std::lround(server.ValuesAt(k).channels[0]) != v) ++k;
    ASSERT_LT(k, server.PollsServed()) << "recorded " << v << " was never sent in this order";
    ++k;
  }
}

}  // namespace
