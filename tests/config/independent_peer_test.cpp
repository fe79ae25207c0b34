// Settings files of an independent writer (tests/config/independent/rcd_peer.py, written from
// the file layout alone) load into the workspace as the peer says they must, and the files
// this program writes read back in the peer as what was saved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "ConfigFolder.h"
#include "platform/DateTime.h"

namespace {

using config_test::Attach;
using config_test::FakeWorkspace;
using config_test::FillSample;

// Every test here runs the independent peer through a shell and compares its printed lines with
// what this program loaded or saved, so the text format of Dump below must match the peer's output
// exactly.
class IndependentPeerTest : public config_test::ConfigFolderTest {
 protected:
  // The skip happens only when the build did not define KORVALIS_RCD_PEER; it runs before each
  // test body, so Peer is then never reached.
  void SetUp() override {
#ifndef KORVALIS_RCD_PEER
    GTEST_SKIP() << "python3 not found";
#endif
  }
  // Output of the peer with the given arguments.
  static std::string Peer(const std::string& args) {
#ifdef KORVALIS_RCD_PEER
    // "2>&1" merges the peer's error output into the captured text, so a peer failure shows up in
    // the failed comparison instead of vanishing.
    const std::string command =
        std::string(KORVALIS_PYTHON3_PATH) + " " + KORVALIS_RCD_PEER + " " + args + " 2>&1";
    std::string out;
    // If popen fails, out stays empty and the caller's comparison fails rather than the test
    // crashing.
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      // Reads 4096-byte chunks until fread returns 0, at end of output or on a read error.
      for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      pclose(p);
    }
    return out;
#else
    // This branch only keeps the fixture compiling without the peer.
    return args;
#endif
  }
};

// Day 25569 maps to Unix second 0; for example, 46000.5 gives (46000.5 - 25569) * 86400 =
// 1765281600 seconds, rounded to the nearest second by llround.
std::string TimeText(double date_time) {
  const int64_t seconds = std::llround((date_time - 25569.0) * 86400.0);
  return platform::FormatCivil("yyyy-mm-dd hh:nn:ss", platform::CivilFromUnix(seconds));
}

std::string IpText(uint32_t ip) {
  return std::to_string(ip & 0xFF) + "." + std::to_string(ip >> 8 & 0xFF) + "." +
         std::to_string(ip >> 16 & 0xFF) + "." + std::to_string(ip >> 24);
}

// The peer's dump lines for what the workspace holds.
std::string Dump(const std::string& version, double saved, const TInitSettings& init,
                 const std::vector<TConnectionUnit>& devices, const TViewSettings* view,
                 const std::vector<TChildView>& panes, const std::string& names) {
  // Unary + on the byte-sized fields below promotes them to int, so they print as numbers instead
  // of characters.
  std::ostringstream o;
  o << "file " << version << " 1 " << TimeText(saved) << "\n";
  o << "init " << +init.AutoConnect << " " << +init.AutoReading << " " << +init.AutoSyncData
    << " " << +init.DefaultStart << "\n";
  for (const auto& d : devices)
    o << "device " << +d.conn_type << " " << IpText(d.tcp_sett.ip_address) << " "
      << d.tcp_sett.port << " " << +d.rs_sett.port_num << " " << +d.rs_sett.address << " "
      << +d.rs_sett.baund_rate << " " << d.period << " " << +d.connection_state << " "
      << +d.reading_state << " " << d.serial_num.utf8() << "\n";
  // A file without a view record dumps no pane or names lines.
  if (!view) {
    o << "view 0\n";
    return o.str();
  }
  o << "view 1 " << view->window_left << " " << view->window_top << " " << view->window_width
    << " " << view->window_height << " " << +view->side_panel_state << " "
    << view->side_panel_width << " " << +view->desing_mode << " " << view->cur_screen << " "
    << view->view_screen_count << " " << view->child_panel_count << "\n";
  for (const auto& p : panes) {
    const auto& m = p.panel_move_side;
    const auto& q = p.panel_pos;
    o << "pane " << p.panel_id << " " << p.screen_id << " " << p.panel_left << " " << p.panel_top
      << " " << m.sLeft << " " << m.sTop << " " << m.sBottom << " " << m.sRight << " "
      << q.leftIndex << " " << q.topIndex << " " << q.bottomIndex << " " << q.rightIndex << " "
      << q.widthPart << " " << q.heightPart << " " << +p.panel_widget_type << " "
      << +p.panel_color_regim << " " << +p.panel_chart_dc_pos << " " << p.panel_caption.utf8()
      << "|" << p.panel_src.utf8() << "\n";
  }
  o << "names " << names << "\n";
  return o.str();
}

TEST_F(IndependentPeerTest, PeerFilesLoadAsThePeerReadsThem) {
  // For each file it writes, the peer prints a "== name" header followed by that file's dump
  // lines.
  const std::string out = Peer("write " + Path("peer"));
  std::map<std::string, std::string> expected;
  std::string current;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Lines before the first header are dropped because current is still empty.
    if (line.rfind("== ", 0) == 0) current = line.substr(3);
    else if (!current.empty()) expected[current] += line + "\n";
  }
  ASSERT_EQ(expected.size(), 3u) << out;
  for (const auto& [name, dump] : expected) {
    // A fresh Run per file keeps one load's state out of the next file's check.
    auto cfg = Run();
    FakeWorkspace ws;
    Attach(*cfg, ws);
    ASSERT_TRUE(cfg->LoadConfig(ws, Path("peer/" + name))) << name << ": " << cfg->gLastError();
    // Panes are read only when the load applied a view, matching the "view 0" case in Dump.
    const std::vector<TChildView> panes = ws.applied_view ? ws.Panes() : std::vector<TChildView>{};
    EXPECT_EQ(Dump(cfg->gNameOfCurrentConfig(), cfg->gTimeOfCurrentConfig(), cfg->gInitSettings(),
                   ws.devices, ws.applied_view ? &*ws.applied_view : nullptr, panes, ws.names),
              dump)
        << name;
  }
}

TEST_F(IndependentPeerTest, FilesWrittenHereReadBackInThePeer) {
  auto cfg = Run();
  FakeWorkspace ws;
  FillSample(ws);
  cfg->view_general = ws.WindowState();
  ASSERT_TRUE(cfg->SaveConfig(ws, Path("saved.rcd")));
  // The expected stored time is the fixture clock at the moment of the save.
  const double saved = clock_;
  std::vector<TConnectionUnit> devices = ws.devices;
  for (std::size_t i = 0; i < devices.size(); ++i) devices[i].local_id = static_cast<int32_t>(i);
  const TViewSettings view = ws.WindowState();
  EXPECT_EQ(Peer("dump " + Path("saved.rcd")),
            Dump("configA", saved, TInitSettings{}, devices, &view, ws.Panes(), ws.names));

  ASSERT_TRUE(cfg->SetStartSett({ASK_FOR_CFG, CFG_MANUAL}));
  EXPECT_EQ(Peer("rac " + Path("app_config.rac")), "start 2 1\n");

  // The default pair: the first file ends after its device count.
  ASSERT_TRUE(cfg->LoadDefaultConfig());
  // The default first file ends after its device count, so the peer reports "view 0".
  const std::string a = Peer("dump " + Path("configA.rcd"));
  EXPECT_NE(a.find("file configA 1 "), std::string::npos) << a;
  EXPECT_NE(a.find("view 0"), std::string::npos) << a;
  EXPECT_NE(Peer("dump " + Path("configB.rcd")).find("file configB 1 "), std::string::npos);
}

}  // namespace
