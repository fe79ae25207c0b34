#pragma once
// The test of a new Ethernet address: a test link of its own, a bounded wait for the
// logger's serial number, and one result on the user-interface thread. Only events of the
// link under test count; nothing waits on the calling thread.
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "live/DeviceRecords.h"

class TTCPThread;

struct TConnTestResult {
  bool ok = false;
  QString message;     // for the user: why the test failed
  QString serial;      // the logger's serial number on success
  TDeviceInf info{};   // the logger's description on success
};

// The bound on an RS-485 probe at a baud index (1..7): the Ethernet test's bound plus twice
// the time the logger's configuration image takes on the line at ten bits a byte, for the
// probe reports success only once the image is in (2400 baud: about 42 s; 115200: 10.7 s).
int RsProbeDeadlineMs(int baud_index);

class TTcpConnTester {
 public:
  static constexpr int kDeadlineMs = 10000;

  TTcpConnTester();
  ~TTcpConnTester();
  TTcpConnTester(const TTcpConnTester&) = delete;
  TTcpConnTester& operator=(const TTcpConnTester&) = delete;

  // Starts a test of host:port (a test begun earlier is dropped with its link). The result
  // arrives once, through onResult, on the user-interface thread.
  void Start(const std::string& host, uint16_t port);
  // Drops a test under way (no result follows) and its link.
  void Cancel();
  bool Running() const { return deadline_.isActive(); }

  // The link of a successful test, handed over to become the device's link; empty otherwise.
  std::unique_ptr<TTCPThread> TakeLink();

  std::function<void(const TConnTestResult&)> onResult;

  // The bound on a test (tests shorten it).
  void SetDeadline(int ms) { deadline_.setInterval(ms); }

  static QString NoAnswerMessage();

 private:
  void Finish(TConnTestResult result);
  void Answered(uint64_t generation);
  void ConnectionChanged(uint64_t generation, bool connected, const std::string& why);

  std::unique_ptr<TTCPThread> link_;
  QTimer deadline_;
  uint64_t generation_ = 0;
  // Shared with the link's handlers: they post to the user-interface thread only while the
  // tester lives, and the posted work checks it again there.
  std::shared_ptr<TTcpConnTester*> self_;
};
