// The "--tcp HOST:PORT" link kind of korvalis-cli, over the program's own Ethernet link.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "devices/TCPThread.h"
#include "tools/cli/LinkOpen.h"

namespace cli {

namespace {

class TTcpCliLink : public TCliLink {
 public:
  TTcpCliLink(std::string host, uint16_t port, const TLinkOptions& options)
      : host_(std::move(host)), port_(port) {
    // The connect gets part of the whole probe's time so that its failure is the one reported.
    timings_.connect_timeout_ms =
        static_cast<uint32_t>(std::clamp(options.timeout_ms / 2, 100, 5000));
    // A logger that misses a reply is given up and reconnected after half the tool's time-out,
    // so that watch sees polling come back once the logger answers again instead of giving up
    // at the very moment the link would reconnect.
    timings_.read_timeout_ms =
        static_cast<uint32_t>(std::clamp(options.timeout_ms / 2, 1, 10000));
  }
  ~TTcpCliLink() override { link_.reset(); }  // stops the link before the sink goes

  std::string Describe() const override { return "tcp " + host_ + ":" + std::to_string(port_); }

  bool Probe(TProbeInfo& info, TCliError& error) override {
    link_ = std::make_unique<TTCPThread>(nullptr, port_, host_, timings_);
    tcp_ = link_.get();
    // A first connect that fails ends the probe; a connection lost later (or given up by the
    // link when a start-up request goes unanswered) is re-created by the link itself.
    link_->FonConnectionState = [this](TTCPThread* s) {
      const bool up = s->ConnectionTF();
      bool was_connected = false;
      Note([&] {
        was_connected = connected_once_;
        if (up)
          connected_once_ = true;
        else if (!connected_once_)
          connect_failed_ = true;
        else
          lost_ = true;
      });
      if (!was_connected) return;
      if (up) {
        SayLinkState(true, "connected again");
      } else {
        const std::string why = s->ExceptionMsg();
        SayLinkState(false, "connection lost" + (why.empty() ? "" : " (" + why + ")") +
                                "; reconnecting");
      }
    };
    // The configuration is read on every connection: a logger reconfigured while the link was
    // down must not go on under its old channel settings.
    link_->FonReadDeviceInfo = [](TTCPThread* s) { s->SendState(20); };
    link_->FonGetSettings = [this](TTCPThread*) {
      bool again = false;
      Note([&] {
        again = probed_;
        probed_ = true;
      });
      if (again && on_configuration) on_configuration();
    };
    link_->Start();
    std::unique_lock lock(mutex_);
    // The link asks again for a start-up reply that was lost or damaged.
    const bool finished = cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                       [&] { return probed_ || connect_failed_; });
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
      tcp_ = nullptr;
      return false;
    }
    lock.unlock();
    if (!finished) {
      std::string why = link_->ExceptionMsg();
      error = {kExitFailure, "time-out: " + Describe() + " did not answer within " +
                                 std::to_string(timeout_ms) + " ms" +
                                 (why.empty() ? "" : " (" + why + ")")};
      link_.reset();
      tcp_ = nullptr;
      return false;
    }
    return CurrentConfiguration(info);
  }

  // Also called from the link's own handlers (a new configuration), which may run while the
  // destructor waits for them: they read tcp_, which stays set, never link_ being reset.
  bool CurrentConfiguration(TProbeInfo& info) override {
    TTCPThread* link = tcp_;
    if (!link) return false;
    info.serial = link->Serial();
    info.relay_count = link->CountDiscreteOut();
    info.channels = link->CopyChannelSettings();
    info.config_read = link->HasChannSett();
    return true;
  }

  bool OpenDownload(const TDownloadSession::TSink& events, TCliDownload& calls,
                    TCliError& error) override {
    if (!link_) {
      error = {kExitFailure, "not connected"};
      return false;
    }
    BindDownloadEvents(*link_, events);
    TTCPThread* link = link_.get();
    calls.request_range = [link](TRequest_cmd c) { link->SendRequestOfRange(c); };
    calls.request_data = [link](TRequest_cmd c) { link->SendRequestOfData(c); };
    calls.cancel = [link](TRequest_cmd c) { link->SendCancelState(c); };
    calls.set_params = [link](const TDownloadParams& p) { link->SetWorkExpParams(p); };
    return true;
  }

  bool ConnectionLost() const override {
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    return lost_;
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
  bool connected_once_ = false;
  bool lost_ = false;
  uint64_t polls_ = 0;
  std::function<void(const TPollValues&)> sink_;
  std::unique_ptr<TTCPThread> link_;
  TTCPThread* tcp_ = nullptr;  // link_'s object, set while it lives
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
