#pragma once
// One simulated logger: turns a request payload into the reply payloads a real logger sends.
// Its values are a pure function of the number of value replies served, so tests can
// compute what a link must have received.
#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "live/DeviceRecords.h"
#include "tools/sim/LoggerDownloads.h"

namespace sim {

// The two links place a few reply fields differently.
enum class LinkFlavor { Ethernet, Rs485 };

struct LoggerOptions {
  std::string serial = "1000001";
  uint8_t relay_count = 32;
  LinkFlavor flavor = LinkFlavor::Ethernet;
  uint32_t seed = 1;                   // varies names, scales and value phases
  std::size_t config_packet_data = 512;  // configuration bytes per reply 21
  std::size_t config_image_bytes = 4096; // how much of the 4512-byte image is sent
  // The archive and journal it serves to downloads; none: download requests go unanswered.
  std::shared_ptr<LoggerDownloads> downloads;
};

// Values of one poll.
struct LoggerValues {
  std::array<double, kChannelCount> channels{};
  std::array<bool, kRelayCount> relays{};
  std::array<bool, kDigitalInCount> inputs{};
};

class LoggerModel {
 public:
  explicit LoggerModel(LoggerOptions options = {});

  // Reply payloads for one request payload, in sending order; empty when the logger does
  // not answer the request.
  std::vector<std::vector<uint8_t>> Reply(std::span<const uint8_t> request);
  // The same replies framed and concatenated.
  std::vector<uint8_t> ReplyFrames(std::span<const uint8_t> request);

  // The values the poll numbered `poll` (0 = first values reply) carries.
  LoggerValues ValuesAt(uint64_t poll) const;
  uint64_t PollsServed() const { return polls_; }

  const std::array<uint8_t, kConfigBufSize>& ConfigImage() const { return config_; }
  // The logger is configured anew: from now on it sends the image BuildConfigImage(seed).
  void Reconfigure(uint32_t seed) { config_ = BuildConfigImage(seed); }
  const LoggerOptions& Options() const { return options_; }

  // Layout of the configuration image's channel records, shared with tests.
  static std::array<uint8_t, kConfigBufSize> BuildConfigImage(uint32_t seed);
  // UTF-8 name and unit of channel `index` of an image built with `seed`.
  static std::string ChannelName(uint32_t seed, int index);
  static std::string ChannelUnit(uint32_t seed, int index);

 private:
  std::vector<uint8_t> ValuesReply();
  std::vector<uint8_t> SerialReply() const;
  std::vector<uint8_t> DeviceInfoReply() const;
  std::vector<std::vector<uint8_t>> ConfigReplies() const;

  LoggerOptions options_;
  std::array<uint8_t, kConfigBufSize> config_{};
  uint64_t polls_ = 0;
};

}  // namespace sim
