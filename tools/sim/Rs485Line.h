#pragma once
// An RS-485 line of simulated loggers on a pseudo-terminal pair: a link opens SlavePath() as
// its serial port. Requests carry no bus address, so the logger whose baud rate equals the
// rate the link set on the port answers; at a rate nobody listens at, the line stays silent.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/LoggerModel.h"
#include "tools/sim/TcpLoggerServer.h"

namespace sim {

class Rs485Line {
 public:
  Rs485Line() = default;
  ~Rs485Line();
  Rs485Line(const Rs485Line&) = delete;
  Rs485Line& operator=(const Rs485Line&) = delete;

  // Adds a logger with its bus address and baud-rate index (1..7 = 2400 .. 115200). The
  // faults of FaultOptions apply except drop_after (a serial line has no connection to
  // drop). False with `error` set for a duplicate address or a baud index outside 1..7.
  bool AddLogger(uint8_t address, uint8_t baud_index, LoggerOptions options, FaultOptions faults,
                 std::string& error);

  // Opens the pseudo-terminal pair and starts answering. False with `error` set on failure.
  bool Start(std::string& error);
  void Stop();
  // The device path a link opens.
  const std::string& SlavePath() const { return slave_path_; }
  // A fixed name for the line: a symbolic link to the current SlavePath() in a folder of its
  // own, kept across HangUp and ComeBack (as a device node keeps its name when an adapter
  // is pulled and plugged in again). Valid after the first Start.
  const std::string& LinkPath() const { return link_path_; }

  // Paces the line like a real one: a request takes its wire time at the line's rate before
  // it is answered, and replies go out no faster than rate / 10 bytes per second.
  void SetWirePacing(bool on) { pacing_ = on; }

  // Faults may change while the line runs; they apply from the next request.
  void SetFaults(uint8_t address, const FaultOptions& faults);
  // The logger leaves the next `times` requests with this code unanswered (it hears them).
  void IgnoreRequests(uint8_t address, uint8_t code, int times);
  // Hangs the line up: the far end of the pseudo-terminal closes and LinkPath() goes away.
  void HangUp();
  // Comes back on a new pseudo-terminal behind the same LinkPath(). False with `error` set.
  bool ComeBack(std::string& error);
  // Removes or restores LinkPath() alone; the line itself stays up.
  void HidePath();
  void ShowPath();

  // Counters and the values a logger served (see LoggerModel::ValuesAt).
  uint64_t Requests(uint8_t address) const;  // requests heard by that logger
  uint64_t Replies(uint8_t address) const;
  uint64_t Unheard() const { return unheard_; }  // requests at a rate no logger uses
  uint64_t PollsServed(uint8_t address) const;
  LoggerValues ValuesAt(uint8_t address, uint64_t poll) const;

  // Bits per second of a baud-rate index, as the loggers use them.
  static int RateOfIndex(uint8_t baud_index);

 private:
  struct Logger {
    uint8_t address;
    int rate;
    std::unique_ptr<LoggerModel> model;
    FaultOptions faults;
    uint64_t requests = 0;
    uint64_t replies = 0;
    uint8_t ignore_code = 0;
    int ignore_times = 0;
  };

  void Run();
  void Answer(const std::vector<uint8_t>& request);
  bool WriteReply(const std::vector<uint8_t>& bytes, int dribble_ms);
  bool SleepUnlessStopped(int ms);
  int LineRate() const;
  const Logger* Find(uint8_t address) const;

  mutable std::mutex mutex_;  // guards loggers_ (models, faults, counters)
  std::vector<Logger> loggers_;
  std::condition_variable stop_cv_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> unheard_{0};
  std::atomic<bool> pacing_{false};
  int master_ = -1;
  int slave_keep_ = -1;  // keeps the line alive while the link closes and reopens its side
  int wake_[2] = {-1, -1};
  std::string slave_path_;
  std::string link_dir_;
  std::string link_path_;
  std::thread thread_;
};

// korvalis-sim's RS-485 mode: a line with one logger per entry of `loggers`, each entry
// "RATE" or "ADDRESS:RATE" (bits per second; addresses otherwise 1, 2, ...), separated by
// commas. Prints the path to open and one line per logger, runs until `stop` is set or
// `seconds` (0 = no limit) passed, and returns the process exit code.
struct Rs485SimConfig {
  std::string loggers;
  long first_serial = 1000001;
  int relays = 32;
  int seconds = 0;
  FaultOptions faults;
  std::string downloads;  // not empty: the loggers serve archives and journals from here
  DownloadFaults download_faults;
};
int RunRs485Line(const Rs485SimConfig& config, const std::atomic<bool>& stop);

}  // namespace sim
