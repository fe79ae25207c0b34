// The "--tcp HOST:PORT" link kind of korvalis-cli, over the program's own Ethernet link.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "devices/TCPThread.h"
#include "tools/cli/LinkOpen.h"

namespace cli {

namespace {

constexpr auto kStepRetry = std::chrono::milliseconds(1000);

class TTcpCliLink : public TCliLink {
 public:
  TTcpCliLink(std::string host, uint16_t port, const TLinkOptions& options)
      : host_(std::move(host)), port_(port) {
    // The connect gets part of the whole probe's time so that its failure is the one reported.
    timings_.connect_timeout_ms =
        static_cast<uint32_t>(std::clamp(options.timeout_ms / 2, 100, 5000));
    timings_.read_timeout_ms = static_cast<uint32_t>(std::min(options.timeout_ms, 10000));
  }
  ~TTcpCliLink() override { link_.reset(); }  // stops the link before the sink goes

  std::string Describe() const override { return "tcp " + host_ + ":" + std::to_string(port_); }

  bool Probe(TProbeInfo& info, TCliError& error) override {
    link_ = std::make_unique<TTCPThread>(nullptr, port_, host_, timings_);
    link_->FonConnectionState = [this](TTCPThread* s) {
      if (s->ConnectionTF()) return;
      Note([&] { connect_failed_ = true; });
    };
    link_->FonReadDeviceInfo = [](TTCPThread* s) {
      if (!s->HasChannSett()) s->SendState(20);
    };
    link_->FonGetSettings = [this](TTCPThread*) { Note([&] { probed_ = true; }); };
    link_->Start();
    std::unique_lock lock(mutex_);
    // A reply lost to a corrupt frame is asked for again: the step that has not arrived
    // after a second is requested anew (serial number, configuration, relay count).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool finished = false;
    while (!(finished = probed_ || connect_failed_) && std::chrono::steady_clock::now() < until) {
      if (cv_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + kStepRetry),
                         [&] { return probed_ || connect_failed_; }))
        continue;
      if (!link_->ConnectionTF()) continue;
      lock.unlock();
      link_->SendState(link_->Serial().empty() ? 110 : !link_->HasChannSett() ? 20 : 50);
      lock.lock();
    }
    if (connect_failed_) {
      lock.unlock();
      error.exit_code = kExitFailure;
      switch (link_->LastConnectResult()) {
        case TTcpClient::kRefused:
          error.message = "connection refused by " + host_ + ":" + std::to_string(port_);
          break;
        case TTcpClient::kTimeout:
          error.message = "time-out connecting to " + host_ + ":" + std::to_string(port_);
          break;
        default:
          error.message = "cannot connect to " + host_ + ":" + std::to_string(port_) + ": " +
                          link_->ExceptionMsg();
      }
      link_.reset();
      return false;
    }
    lock.unlock();
    if (!finished) {
      error = {kExitFailure, "time-out: " + Describe() + " did not answer within " +
                                 std::to_string(timeout_ms) + " ms"};
      link_.reset();
      return false;
    }
    info.serial = link_->Serial();
    info.relay_count = link_->CountDiscreteOut();
    info.channels = link_->CopyChannelSettings();
    return true;
  }

  bool StartPolling(int period_ms, std::function<void(const TPollValues&)> sink,
                    TCliError& error) override {
    if (!link_) {
      error = {kExitFailure, "not connected"};
      return false;
    }
    sink_ = std::move(sink);
    link_->FonGetNewValue = [this](TTCPThread* s) {
      TPollValues v;
      v.poll = ++polls_;
      v.time = std::chrono::system_clock::now();
      const auto p = s->Pointers();  // the reactor thread, which writes the block: read directly
      v.channels = *p.channel_ptr;
      v.relays = *p.relay_ptr;
      v.inputs = *p.di_in_ptr;
      sink_(v);
    };
    link_->StartReading(period_ms);
    return true;
  }

 private:
  std::string host_;
  uint16_t port_;
  TTcpLinkTimings timings_;
  bool probed_ = false;
  bool connect_failed_ = false;
  uint64_t polls_ = 0;
  std::function<void(const TPollValues&)> sink_;
  std::unique_ptr<TTCPThread> link_;
};

const LinkKindRegistrar kTcpKind{TLinkKind{
    "tcp", "--tcp HOST:PORT",
    [](const std::string& value, Args&, const TLinkOptions& options,
       TCliError& error) -> std::unique_ptr<TCliLink> {
      std::string host;
      uint16_t port = 0;
      if (!SplitHostPort(value, host, port)) {
        error = {kExitUsage, "bad --tcp '" + value + "': HOST:PORT with a port 1..65535 expected"};
        return nullptr;
      }
      return std::make_unique<TTcpCliLink>(host, port, options);
    }}};

}  // namespace

}  // namespace cli
