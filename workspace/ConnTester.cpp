/*
 * Runs one Ethernet connection test at a time. Start drops any earlier test, creates a fresh link,
 * hooks its description and connection events, and starts a single-shot deadline. Link events are
 * posted to the UI queue through a weak pointer and carry the generation current at Start;
 * Answered and ConnectionChanged ignore them unless that generation is still current and the
 * deadline still runs. Finish, reached from a reply, a lost connection or the deadline, stops the
 * timer, bumps the generation and calls onResult once; after a success the link stays for
 * TakeLink.
 */
#include "workspace/ConnTester.h"

#include "devices/ConfigImage.h"
#include "devices/TCPThread.h"
#include "platform/UiQueue.h"
#include "helpers/Addresses.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::string_view kConnTesterUnit = "ConnTester";
}

// Bytes times ten bits times 1000 ms over the baud rate, computed in 64 bits; if the image took
// 500 ms on the line, the bound would be 10000 + 1000 = 11000 ms.
int RsProbeDeadlineMs(int baud_index) {
  const int64_t image_ms =
      static_cast<int64_t>(kConfigImageSize) * 10 * 1000 / GetBaundRate(baud_index);
  return TTcpConnTester::kDeadlineMs + static_cast<int>(2 * image_ms);
}

TTcpConnTester::TTcpConnTester() : self_(std::make_shared<TTcpConnTester*>(this)) {
  deadline_.setSingleShot(true);
  deadline_.setInterval(kDeadlineMs);
  QObject::connect(&deadline_, &QTimer::timeout, [this] {
    TConnTestResult r;
    r.message = NoAnswerMessage();
    LogWarning(kConnTesterUnit, "Deadline", "the address did not answer in time");
    Finish(std::move(r));
  });
}

TTcpConnTester::~TTcpConnTester() {
  *self_ = nullptr;
  link_.reset();
}

QString TTcpConnTester::NoAnswerMessage() {
  return QStringLiteral("Прибор не ответил за %1 с: проверьте адрес, порт и питание прибора")
      .arg(kDeadlineMs / 1000);
}

void TTcpConnTester::Cancel() {
  deadline_.stop();
  // Bumping the generation makes events of the old link that are already queued count for nothing.
  ++generation_;
  link_.reset();
}

void TTcpConnTester::Start(const std::string& host, uint16_t port) {
  Cancel();
  const uint64_t generation = generation_;
  link_ = std::make_unique<TTCPThread>(nullptr, port, host);
  std::weak_ptr<TTcpConnTester*> weak = self_;
  // Raised on the reactor thread: hand over to the user-interface thread.
  auto post = [weak](std::function<void(TTcpConnTester*)> work) {
    // Posting stops once the tester is gone, and the posted work checks again on the UI thread,
    // since the tester can be destroyed in between.
    if (weak.expired()) return;
    platform::UiQueue::Instance().Post([weak, work = std::move(work)] {
      if (auto self = weak.lock(); self && *self) work(*self);
    });
  };
  link_->FonReadDeviceInfo = [post, generation](TTCPThread*) {
    post([generation](TTcpConnTester* t) { t->Answered(generation); });
  };
  link_->FonConnectionState = [post, generation](TTCPThread* l) {
    const bool connected = l->ConnectionTF();
    const std::string why = connected ? std::string() : l->ExceptionMsg();
    post([generation, connected, why](TTcpConnTester* t) {
      t->ConnectionChanged(generation, connected, why);
    });
  };
  // The timer starts before the link, so Running() is already true when the link's first event is
  // handled.
  deadline_.start();
  link_->Start();
}

void TTcpConnTester::Answered(uint64_t generation) {
  // After Finish the timer is stopped, so a reply arriving after the deadline gives no second
  // result.
  if (generation != generation_ || !link_ || !Running()) return;
  TConnTestResult r;
  r.ok = true;
  r.serial = QString::fromStdString(platform::Cp1251ToUtf8(link_->Serial()));
  r.info = link_->DeviceInf();
  Finish(std::move(r));
}

void TTcpConnTester::ConnectionChanged(uint64_t generation, bool connected,
                                       const std::string& why) {
  // Gaining a connection is not a result; only losing it ends the test.
  if (generation != generation_ || !link_ || !Running() || connected) return;
  TConnTestResult r;
  r.message = QStringLiteral("Нет соединения с прибором");
  if (!why.empty()) r.message += QStringLiteral(": ") + QString::fromStdString(why);
  Finish(std::move(r));
}

void TTcpConnTester::Finish(TConnTestResult result) {
  deadline_.stop();
  ++generation_;  // later events of this link are no result any more
  // A failed link would go on reconnecting: it goes now.
  if (!result.ok) link_.reset();
  if (onResult) onResult(result);
}

std::unique_ptr<TTCPThread> TTcpConnTester::TakeLink() {
  // No link is handed out while a test runs; the handlers are cleared so the taken link no longer
  // posts to this tester.
  if (Running()) return nullptr;
  auto link = std::move(link_);
  if (link) {
    link->FonReadDeviceInfo = nullptr;
    link->FonConnectionState = nullptr;
  }
  return link;
}
