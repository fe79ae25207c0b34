#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "TempHome.h"
#include "WorkspaceTestUtil.h"
#include "devices/TCPThread.h"
#include "tools/sim/TcpLoggerServer.h"
#include "workspace/ConnTester.h"
#include "workspace/ConnectPanel.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempHome;
using workspace_test::TurnFor;
using workspace_test::TurnUntil;

// A loopback port that takes connections (the kernel's backlog) but never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A loopback port with nobody listening.
uint16_t ClosedPort() {
  SilentPort p;
  return p.port();
}

struct Results {
  std::vector<TConnTestResult> got;
  void Bind(TTcpConnTester& t) {
    t.onResult = [this](const TConnTestResult& r) { got.push_back(r); };
  }
};

sim::LoggerOptions Logger(const std::string& serial) {
  sim::LoggerOptions o;
  o.serial = serial;
  return o;
}

TEST(TcpConnTesterTest, SimulatedLoggerAnswersWithItsSerialAndTheLinkIsHandedOver) {
  sim::TcpLoggerServer server(Logger("4321765"));
  std::string error;
  ASSERT_TRUE(server.Start(0, error)) << error;
  TTcpConnTester tester;
  Results r;
  r.Bind(tester);
  tester.Start("127.0.0.1", server.Port());
  EXPECT_TRUE(tester.Running());
  ASSERT_TRUE(TurnUntil([&] { return !r.got.empty(); }));
  ASSERT_TRUE(r.got[0].ok) << r.got[0].message.toStdString();
  EXPECT_EQ(r.got[0].serial, QStringLiteral("4321765"));
  std::unique_ptr<TTCPThread> link = tester.TakeLink();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Port(), server.Port());
  EXPECT_EQ(tester.TakeLink(), nullptr);
}

TEST(TcpConnTesterTest, AddressThatAcceptsButNeverAnswersFailsAtTheDeadline) {
  EXPECT_EQ(TTcpConnTester::kDeadlineMs, 10000);
  SilentPort silent;
  TTcpConnTester tester;
  tester.SetDeadline(300);
  Results r;
  r.Bind(tester);
  tester.Start("127.0.0.1", silent.port());
  ASSERT_TRUE(TurnUntil([&] { return !r.got.empty(); }));
  EXPECT_FALSE(r.got[0].ok);
  EXPECT_EQ(r.got[0].message, TTcpConnTester::NoAnswerMessage());
  EXPECT_FALSE(tester.Running());
  EXPECT_EQ(tester.TakeLink(), nullptr);  // the failed link is gone, it retries no more
  // Nothing more arrives afterwards.
  TurnFor(600);
  EXPECT_EQ(r.got.size(), 1u);
}

// An RS-485 probe succeeds only once the logger's whole configuration arrived: the bound must
// leave the image its time on the line at every rate, on top of the Ethernet test's bound.
TEST(RsProbeDeadline, LeavesTheConfigurationImageItsTimeOnTheLineAtEveryRate) {
  const int rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (int index = 1; index <= 7; ++index) {
    const int rate = rates[index - 1];
    const int wire_ms = 3840 * 10 * 1000 / rate;  // ten bits a byte
    EXPECT_GE(RsProbeDeadlineMs(index), TTcpConnTester::kDeadlineMs + wire_ms) << rate;
    EXPECT_LE(RsProbeDeadlineMs(index), TTcpConnTester::kDeadlineMs + 3 * wire_ms) << rate;
  }
}

TEST(TcpConnTesterTest, RefusedConnectionFailsWithTheReason) {
  TTcpConnTester tester;
  Results r;
  r.Bind(tester);
  tester.Start("127.0.0.1", ClosedPort());
  ASSERT_TRUE(TurnUntil([&] { return !r.got.empty(); }));
  EXPECT_FALSE(r.got[0].ok);
  EXPECT_TRUE(r.got[0].message.startsWith(QStringLiteral("Нет соединения с прибором")));
}

TEST(TcpConnTesterTest, OnlyTheLinkUnderTestCounts) {
  // A first test of a silent address is replaced by a test of a real logger: the result is
  // the second link's, once; the first one's deadline or events never report.
  SilentPort silent;
  sim::TcpLoggerServer server(Logger("7000007"));
  std::string error;
  ASSERT_TRUE(server.Start(0, error)) << error;
  TTcpConnTester tester;
  tester.SetDeadline(1500);
  Results r;
  r.Bind(tester);
  tester.Start("127.0.0.1", silent.port());
  tester.Start("127.0.0.1", server.Port());
  ASSERT_TRUE(TurnUntil([&] { return !r.got.empty(); }));
  EXPECT_TRUE(r.got[0].ok);
  EXPECT_EQ(r.got[0].serial, QStringLiteral("7000007"));
  // Another link to the same logger reconnecting meanwhile is no answer of the test either.
  TTCPThread other(nullptr, server.Port(), "127.0.0.1");
  other.Start();
  TurnFor(1800);  // past the first link's deadline too
  EXPECT_EQ(r.got.size(), 1u);
}

TEST(TcpConnTesterTest, ClosingDuringATestDeliversNothingLater) {
  SilentPort silent;
  Results r;
  {
    TTcpConnTester tester;
    r.Bind(tester);
    tester.SetDeadline(200);
    tester.Start("127.0.0.1", silent.port());
  }
  // Posted work of the freed tester finds it gone.
  TurnFor(500);
  EXPECT_TRUE(r.got.empty());
}

TEST(ConnectPanelLinkTest, PanelTestsASimulatedLoggerAndRemembersItsAddress) {
  TempHome home;
  sim::TcpLoggerServer server(Logger("1234567"));
  std::string error;
  ASSERT_TRUE(server.Start(0, error)) << error;
  TConnectPanel panel(nullptr, {});
  TTcpConnTester tester;
  // The main window's part: start the test, hand the result to the panel.
  panel.FTestTCP = [&](TConnectPanel* p) { tester.Start(p->FHost.toStdString(), p->FPort); };
  tester.onResult = [&](const TConnTestResult& res) {
    panel.FErrorMsg = res.message;
    panel.FcurSerial = res.serial;
    panel.FcurDeviceInf = res.info;
    panel.TestTF(res.ok ? 1 : 0);
  };
  panel.HostEdit().setText(QStringLiteral("127.0.0.1"));
  panel.PortEdit().setText(QString::number(server.Port()));
  panel.TestButton().click();
  EXPECT_FALSE(panel.TestButton().isEnabled());
  ASSERT_TRUE(TurnUntil([&] { return panel.TestButton().isEnabled(); }));
  EXPECT_TRUE(panel.FConnectTF);
  EXPECT_TRUE(panel.ConnectButton().isEnabled());
  EXPECT_EQ(panel.ResultLines().value(1), QStringLiteral("Серийный номер: 1234567"));
  EXPECT_EQ(ReadFile(home.file("settings/address.ini")), "127.0.0.1\n");
}

}  // namespace
