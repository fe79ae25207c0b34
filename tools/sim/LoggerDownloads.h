#pragma once
// The archive and journal of a simulated logger as a download serves them: the ranges it
// holds, files built for a range and channel list (a filtered copy of its database,
// compressed with zlib) and the packets of the built file in bursts, with the faults a real
// logger shows on demand. Its databases come from the fixture writer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct DownloadFaults {
  int skip_packet = 0;        // leave packet n out of its burst (once)
  int duplicate_packet = 0;   // send packet n twice in its burst (once)
  int not_ready = 0;          // answer this many packet requests "not ready" after a build
  int empty_ranges = 0;       // answer this many range fetches (208, 142) "nothing yet"
  bool refuse_build = false;  // refuse every build request
  bool corrupt_stream = false;  // damage the compressed file in its middle
  bool truncate_stream = false; // serve the compressed file without its last 64 bytes
  int drop_at_packet = 0;     // TCP: close the connection instead of sending packet n (once)
};

struct DownloadSetup {
  std::string folder;         // where the databases and built files live (must exist)
  int archive_channels = 4;
  int64_t archive_bytes = 200000;
  int32_t archive_start = 1700000000;
  int64_t journal_events = 2000;
  int32_t journal_start = 1700000000;
  int burst = 15;             // packets per packet request (RS-485 loggers send 8)
  std::string serial = "1000001";
};

class LoggerDownloads {
 public:
  // Writes the logger's databases; false with `error` set on failure.
  bool Prepare(const DownloadSetup& setup, std::string& error);
  void SetFaults(const DownloadFaults& faults);

  // Reply payloads for a download request (an empty list when the logger stays silent);
  // `handled` says whether the code was a download request at all.
  std::vector<std::vector<uint8_t>> Reply(std::span<const uint8_t> request, bool& handled);
  // The connection is to be closed now (drop_at_packet reached); cleared by the call.
  bool TakeDrop();

  // The database of the last build, uncompressed: what a download must end with.
  std::string LastBuiltPath() const;
  std::string ArchivePath() const { return archive_path_; }
  std::string JournalPath() const { return journal_path_; }
  int32_t ArchiveFrom() const { return archive_from_; }
  int32_t ArchiveTo() const { return archive_to_; }
  int32_t JournalFrom() const { return journal_from_; }
  int32_t JournalTo() const { return journal_to_; }
  int Builds() const;
  int Cancels() const;

 private:
  bool Build(bool archive, std::span<const uint8_t> request, std::string& error);
  std::vector<std::vector<uint8_t>> Packets(int32_t after, bool archive);

  mutable std::mutex mutex_;
  DownloadSetup setup_;
  DownloadFaults faults_;
  std::string archive_path_, journal_path_;
  int32_t archive_from_ = 0, archive_to_ = 0, journal_from_ = 0, journal_to_ = 0;
  std::string built_path_;
  std::vector<uint8_t> compressed_;
  bool built_archive_ = true;
  bool ready_ = false;
  int not_ready_left_ = 0;
  int empty_left_ = 0;
  int builds_ = 0;
  int cancels_ = 0;
  bool skipped_ = false, duplicated_ = false, dropped_ = false, drop_now_ = false;
};

// korvalis-sim's "--download-fault KIND[:N]": skip:N, duplicate:N, not-ready:N,
// empty-ranges:N, refuse, corrupt, truncate, drop-at:N. False for an unknown kind.
bool ParseDownloadFault(const std::string& text, DownloadFaults& faults);

// The downloads of one simulated logger in `folder`/logger_SERIAL (made here); nullptr with
// `error` set on failure.
std::shared_ptr<LoggerDownloads> MakeLoggerDownloads(const std::string& folder,
                                                     const std::string& serial, int burst,
                                                     const DownloadFaults& faults,
                                                     std::string& error);

}  // namespace sim
