#pragma once
// Serves one simulated logger on a loopback TCP port, one connection at a time (a new
// connection replaces the old one), with the faults a plant network shows on demand.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/LoggerModel.h"

namespace sim {

enum class CorruptKind { EndMarker, Length };

struct FaultOptions {
  int drop_after = 0;      // close the connection after this many replies on it (0 = never)
  int silent_after = 0;    // stop answering after this many replies on a connection, keep it open
  int delay_ms = 0;        // wait before each reply
  int corrupt_every = 0;   // corrupt the first frame of every n-th reply (0 = never)
  CorruptKind corrupt_kind = CorruptKind::EndMarker;
  int dribble_ms = -1;     // >= 0: send replies one byte at a time with this pause
  // Ethernet only:
  uint8_t corrupt_request = 0;   // != 0: corrupt_every counts only the replies to this request
  uint8_t ignore_code = 0;       // the request code ignore_count applies to (0 = any)
  int ignore_count = 0;          // leave this many such requests unanswered (over all connections)
  int unasked_every = 0;         // every n-th reply: a foreign frame (207) before it, a values
                                 // frame and noise bytes after it, all unasked
  int repeat_config_packet = 0;  // send the configuration packet with this number twice
};

class TcpLoggerServer {
 public:
  TcpLoggerServer(LoggerOptions logger, FaultOptions faults = {});
  ~TcpLoggerServer();
  TcpLoggerServer(const TcpLoggerServer&) = delete;
  TcpLoggerServer& operator=(const TcpLoggerServer&) = delete;

  // Listens on 127.0.0.1:port (0 = any free port). False with `error` set on failure.
  bool Start(uint16_t port, std::string& error);
  void Stop();
  uint16_t Port() const { return port_; }

  // Faults may be changed while the server runs; they apply from the next request.
  void SetFaults(const FaultOptions& faults);
  // Closes the current connection now.
  void DropConnection();
  // The operator changes the logger's configuration (LoggerModel::Reconfigure).
  void Reconfigure(uint32_t seed);

  uint64_t Connections() const { return connections_; }
  // Codes of the requests received so far, in order.
  std::vector<uint8_t> RequestLog() const;
  uint64_t Requests() const { return requests_; }
  uint64_t Replies() const { return replies_; }
  // Values replies served so far; the next one carries LoggerModel::ValuesAt(PollsServed()).
  uint64_t PollsServed() const;
  LoggerValues ValuesAt(uint64_t poll) const;
  const LoggerModel& Model() const { return model_; }

 private:
  void Run();
  void Serve(int conn);
  bool SendReply(int conn, const std::vector<uint8_t>& bytes, const FaultOptions& faults);

  LoggerModel model_;
  mutable std::mutex mutex_;  // guards model_ and faults_
  FaultOptions faults_;
  std::vector<uint8_t> request_log_;
  int ignored_ = 0;  // requests left unanswered by ignore_count
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> drop_{false};
  std::atomic<uint64_t> connections_{0}, requests_{0}, replies_{0};
  uint64_t corrupt_counted_ = 0;  // replies corrupt_every counts (server thread)
  std::thread thread_;
};

}  // namespace sim
