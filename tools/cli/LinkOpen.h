#pragma once
// The logger links korvalis-cli can open. A link kind registers itself with the option that
// selects it (e.g. "--tcp HOST:PORT"); probe and watch only see the TCliLink interface.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "live/DeviceRecords.h"
#include "devices/DownloadSession.h"
#include "tools/cli/CliCommand.h"

namespace cli {

// A failure with the exit code that goes with it and a message for the user.
struct TCliError {
  int exit_code = kExitOk;
  std::string message;
};

struct TProbeInfo {
  std::string serial;
  int relay_count = -1;  // -1: the link kind does not report it
  std::array<TChannel_settings, kChannelCount> channels{};
  // False when the logger answered but no whole configuration image arrived: `channels` then
  // holds the link's defaults, not the logger's settings.
  bool config_read = true;
};

struct TPollValues {
  uint64_t poll = 0;  // 1 = first poll
  std::chrono::system_clock::time_point time;
  TChannelsVal channels{};
  TRelayVal relays{};
  TDiInVal inputs{};
};

// The download calls of an open link (DownloadTypes.h); the RS-485 kind addresses its logger.
struct TCliDownload {
  std::function<void(TRequest_cmd)> request_range, request_data, cancel;
  std::function<void(const TDownloadParams&)> set_params;
};

// Binds a link's download events to `events` (its `send` is not used).
template <typename TLink>
void BindDownloadEvents(TLink& link, const TDownloadSession::TSink& events) {
  link.FonReciveRanges = [events](TLink*, uint32_t gen, const TArch_time_ranges* r) {
    if (events.ranges) events.ranges(gen, r);
  };
  link.FonReciveRange = [events](TLink*, uint32_t gen, TTime_Interval r) {
    if (events.range) events.range(gen, r);
  };
  link.FonReciveError = [events](TLink*, uint32_t gen, TReciveErrorCod cod, std::string why) {
    if (events.error) events.error(gen, cod, why);
  };
  link.FonReciveProgress = [events](TLink*, uint32_t gen, int32_t v) {
    if (events.progress) events.progress(gen, v);
  };
  link.FonCaptionProgress = [events](TLink*, uint32_t gen, std::string text) {
    if (events.caption) events.caption(gen, text);
  };
  link.FonReciveFile = [events](TLink*, uint32_t gen) {
    if (events.file) events.file(gen);
  };
}

class TCliLink {
 public:
  virtual ~TCliLink() = default;
  // Connects and reads the serial number, the configuration and the relay count.
  virtual bool Probe(TProbeInfo& info, TCliError& error) = 0;
  // Polls every `period_ms`; `sink` gets each values reply, on the link's thread, until the
  // link is destroyed.
  virtual bool StartPolling(int period_ms, std::function<void(const TPollValues&)> sink,
                            TCliError& error) = 0;
  // After Probe: binds the download events and fills the calls; false with `error` set when
  // the link cannot download.
  virtual bool OpenDownload(const TDownloadSession::TSink& events, TCliDownload& calls,
                            TCliError& error) {
    (void)events, (void)calls;
    error = {kExitFailure, "this link cannot download"};
    return false;
  }
  // Whether the connection to the logger was lost since OpenDownload.
  virtual bool ConnectionLost() const { return false; }
  // Text for messages: "tcp 127.0.0.1:5000".
  virtual std::string Describe() const = 0;

  int timeout_ms = 15000;  // from --timeout; set by OpenLink

  // Set before StartPolling; called on the link's thread. `on_link_state` follows each state
  // line on stderr (false: lost); `on_configuration` when the logger's configuration was read
  // again (after a reconnection), which CurrentConfiguration then returns.
  std::function<void(bool up)> on_link_state;
  std::function<void()> on_configuration;
  virtual bool CurrentConfiguration(TProbeInfo& info) {
    (void)info;
    return false;
  }

 protected:
  // Applies `change` to the link's state under `mutex_` and wakes whoever waits on `cv_`.
  void Note(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    cv_.notify_all();
  }

  // Tells the engineer on stderr that the link went down or came back, once per change:
  // "korvalis-cli: tcp 127.0.0.1:5000: connection lost (...); reconnecting".
  void SayLinkState(bool up, const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      if (up == link_up_) return;
      link_up_ = up;
    }
    std::fprintf(stderr, "korvalis-cli: %s: %s\n", Describe().c_str(), text.c_str());
    std::fflush(stderr);
    if (on_link_state) on_link_state(up);
  }

  std::mutex mutex_;
  std::condition_variable cv_;

 private:
  bool link_up_ = true;  // as last told
};

// Options every link kind understands: "--timeout MS" (whole probe, and the longest gap
// between two polls of watch).
struct TLinkOptions {
  int timeout_ms = 15000;
};

struct TLinkKind {
  const char* option;  // "tcp": selected by --tcp VALUE
  const char* usage;   // "--tcp HOST:PORT"
  // Builds the link from the option's value and the remaining arguments; nullptr with
  // `error` set (exit code kExitUsage for a bad argument).
  std::function<std::unique_ptr<TCliLink>(const std::string& value, Args& args,
                                          const TLinkOptions& options, TCliError& error)>
      make;
};

void RegisterLinkKind(TLinkKind kind);
// The usage text of all kinds: "--tcp HOST:PORT | --serial ...".
std::string LinkUsage();
// Finds the one link option among `args` and builds its link.
std::unique_ptr<TCliLink> OpenLink(Args& args, TCliError& error);

struct LinkKindRegistrar {
  explicit LinkKindRegistrar(TLinkKind kind) { RegisterLinkKind(std::move(kind)); }
};

// OpenLink, refusing stray positionals, then Probe. On failure prints
// "korvalis-cli COMMAND: message" to stderr, sets `exit_code` and returns nullptr.
std::unique_ptr<TCliLink> OpenAndProbe(Args& args, const char* command, TProbeInfo& info,
                                       int& exit_code);

// Splits "HOST:PORT"; false when the port is missing or not 1..65535.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port);

}  // namespace cli

namespace cli {
// "2026-12-13T01:40:00.123Z"
std::string IsoTimeUtc(std::chrono::system_clock::time_point t);
}  // namespace cli
