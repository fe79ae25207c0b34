#pragma once
// The command and reply codes of the loggers' own protocol (payload byte 0), the same on the
// Ethernet and the RS-485 link. Every other file names a code through these.
#include <array>
#include <cstdint>

namespace devices {

// Requests of the link itself. A logger answers each with the code one higher.
inline constexpr uint8_t kReqValues = 10;      // current values
inline constexpr uint8_t kReqConfig = 20;      // channel configuration, answered by a series
inline constexpr uint8_t kReqDeviceInfo = 50;  // relay count
inline constexpr uint8_t kReqSerial = 110;     // serial number

// Download requests.
inline constexpr uint8_t kReqArchiveRangesAsk = 206;    // build the list of archive ranges
inline constexpr uint8_t kReqArchiveRangesFetch = 208;  // send it
inline constexpr uint8_t kReqArchiveTimeAsk = 210;      // archive time range (never sent)
inline constexpr uint8_t kReqArchiveTimeFetch = 212;
inline constexpr uint8_t kReqJournalTimeAsk = 140;  // journal time range
inline constexpr uint8_t kReqJournalTimeFetch = 142;
inline constexpr uint8_t kReqArchiveBuild = 220;    // build the archive file for a range
inline constexpr uint8_t kReqJournalBuild = 150;    // build the journal file for a range
inline constexpr uint8_t kReqArchivePackets = 204;  // file packets after a packet number
inline constexpr uint8_t kReqJournalPackets = 134;
inline constexpr uint8_t kReqArchiveCancel = 240;
inline constexpr uint8_t kReqJournalCancel = 170;

// One-byte requests the frame builder accepts that no operation of the links sends.
inline constexpr std::array<uint8_t, 8> kReqSpare = {30, 40, 60, 70, 80, 90, 100, 120};

// Replies.
inline constexpr uint8_t kRepValues = 11;
inline constexpr uint8_t kRepConfigPacket = 21;
inline constexpr uint8_t kRepDeviceInfo = 51;
inline constexpr uint8_t kRepSerial = 111;

inline constexpr uint8_t kRepArchiveRangesAccepted = 207;  // result byte: 1 accepted
inline constexpr uint8_t kRepArchiveRanges = 209;
inline constexpr uint8_t kRepArchiveTimeAccepted = 211;
inline constexpr uint8_t kRepArchiveTime = 213;
inline constexpr uint8_t kRepJournalTimeAccepted = 141;
inline constexpr uint8_t kRepJournalTime = 143;
inline constexpr uint8_t kRepArchiveBuilt = 221;
inline constexpr uint8_t kRepJournalBuilt = 151;
inline constexpr uint8_t kRepArchivePacket = 201;
inline constexpr uint8_t kRepArchiveComplete = 202;
inline constexpr uint8_t kRepArchiveNotReady = 203;
inline constexpr uint8_t kRepJournalPacket = 131;
inline constexpr uint8_t kRepJournalComplete = 132;
inline constexpr uint8_t kRepJournalNotReady = 133;
inline constexpr uint8_t kRepArchiveCancelled = 241;
inline constexpr uint8_t kRepJournalCancelled = 171;

// A file packet request, answered by a series of packets, "not ready" or "complete".
constexpr bool IsPacketRequest(int code) {
  return code == kReqArchivePackets || code == kReqJournalPackets;
}
constexpr bool IsDataPacket(int code) {
  return code == kRepArchivePacket || code == kRepJournalPacket;
}

// Not a code on the wire: the Ethernet worker's "nothing to send".
inline constexpr uint8_t kNoRequest = 254;

}  // namespace devices
