#pragma once
// TWorkThread: the Ethernet link's worker. It connects, then serves one request/reply
// exchange at a time: takes the pending request code, writes its frame and reads the reply
// frames. Any failure ends the thread; the link creates a new worker.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devices/TcpClient.h"
#include "devices/WakeSignal.h"

inline constexpr uint8_t kStateIdle = 254;

// Time-outs and periods of an Ethernet link; the defaults are the production values.
struct TTcpLinkTimings {
  uint32_t connect_timeout_ms = 1000;
  uint32_t read_timeout_ms = 10000;     // also the floor of a restored link's bounded time-out
  uint32_t reconnect_delay_ms = 1000;   // lost connection -> first re-creation
  uint32_t retry_wait_ms = 1000;        // failed re-creation -> terminate timer start
  uint32_t terminate_delay_ms = 1000;   // terminate timer -> next re-creation
  uint32_t resync_quiet_ms = 100;       // after a bad frame header: read until quiet this long
};

// Where the shared request slot and wake-up counter of a link live; the worker only borrows
// them, so that writing a request never touches the worker object itself.
struct TWorkerShared {
  std::atomic<uint8_t>& query_state;    // FQueryState: next code to send, 254 = idle
  TWakeSignal& wake;                    // notified whenever there is work
  std::atomic<uint32_t>& read_timeout;  // ms, read on every wait
  std::atomic<int32_t>& poll_period;    // ms between polling ticks, 0 = not polling
};

class TWorkThread {
 public:
  enum TConnectReason { CR_NONE, CR_INITIAL, CR_RECREATE, CR_NEW_SETTINGS };

  TWorkThread(std::string host, uint16_t port, uint32_t conn_timeout, TWorkerShared shared,
              const TTcpLinkTimings& timings);
  ~TWorkThread();  // asks the thread to stop and waits for it
  TWorkThread(const TWorkThread&) = delete;
  TWorkThread& operator=(const TWorkThread&) = delete;

  // Starts the thread; it connects first unless `reason` is CR_NONE.
  void Start(TConnectReason reason);
  void Terminate();
  // Served by the thread between exchanges.
  void RequestManualConnect(bool connect);

  bool Connection() const { return FConnection; }
  std::string ExceptionMsg() const;

  // Bound before Start; raised on the worker thread.
  std::function<void(std::span<const uint8_t> stream)> FonReciveValue;
  std::function<void(TConnectReason reason, bool connected, TTcpClient::Result result,
                     const std::string& failure)>
      FonConnectDone;
  // The worker's state travels with the event: handlers never need the worker object.
  std::function<void(bool connected, const std::string& failure)> FonErrorReading;
  std::function<void(bool connected)> FonChangeConnect;
  // The polling period elapsed: the worker keeps the link's polling beat between exchanges.
  std::function<void()> FonPeriodTick;

 private:
  enum TManual : uint8_t { MR_NONE, MR_CONNECT, MR_DISCONNECT };

  void Execute(TConnectReason reason);
  TTcpClient::Result RunConnection();
  // One exchange; false on a failure that ends the thread.
  bool Exchange(uint8_t state);
  bool ReadFrame(uint8_t* code, int32_t* packet_num);
  // Raises a due polling tick; returns how long the idle wait may last (-1: no limit).
  int64_t PollingBeat();
  void Fail(const std::string& why);

  std::string FHost;
  uint16_t FPort;
  uint32_t FConn_timeout;
  TWorkerShared FShared;
  TTcpLinkTimings FTimings;
  TTcpClient IdConnect;
  std::atomic<bool> FConnection{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<uint8_t> FManual{MR_NONE};
  mutable std::mutex FMsgLock;
  std::string FthExceptionMsg;
  std::vector<uint8_t> Frequest;
  uint8_t FRequestState = kStateIdle;  // the code Frequest was built for
  std::vector<uint8_t> FReadStream;
  int64_t FNextTickMs = 0;
  int32_t FTickPeriod = 0;
  std::thread FThread;
};
