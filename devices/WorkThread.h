#pragma once
// TWorkThread: the Ethernet link's worker. It connects, then serves one request/reply
// exchange at a time: takes the pending request code, writes its frame and reads the reply
// frames. Any failure ends the worker; the link creates a new one.
//
// The worker has no thread of its own: every worker is served by the one reactor thread
// (TcpReactor.h), which raises all of its events. Only the connect, which may wait for a name
// lookup and the connect time-out, runs on a short-lived thread of its own so that it never
// holds up the other links; its outcome is reported on the reactor thread like every event.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devices/TcpClient.h"
#include "devices/TcpReactor.h"
#include "devices/protocol_codes.h"

inline constexpr uint8_t kStateIdle = devices::kNoRequest;

// Time-outs and periods of an Ethernet link; the defaults are the production values.
struct TTcpLinkTimings {
  uint32_t connect_timeout_ms = 1000;
  uint32_t read_timeout_ms = 10000;     // also the floor of a restored link's bounded time-out
  uint32_t reconnect_delay_ms = 1000;   // lost connection -> first re-creation
  uint32_t retry_wait_ms = 1000;        // failed re-creation -> terminate timer start
  uint32_t terminate_delay_ms = 1000;   // terminate timer -> next re-creation
  uint32_t resync_quiet_ms = 100;       // after a bad frame header: read until quiet this long
  // A start-up request (serial number, configuration, relay count) that got no byte of an
  // answer this long is given up (the connection stays) and the link asks again; bounded by
  // the read time-out.
  uint32_t answer_timeout_ms = 1000;
  // A burst of file packets that stops short of its count ends after this much quiet.
  uint32_t burst_quiet_ms = 200;
};

// A file packet request (204, 134) is answered by up to this many packets in one exchange.
inline constexpr int kBurstPackets = 15;

// The requests of a link's start-up: serial number, configuration, relay count.
bool IsStartUpRequest(uint8_t code);

// The link's wake-up: it outlives the workers and reaches whichever worker is current, so
// that writing a request never touches the worker object itself. Any thread.
class TWorkerWake {
 public:
  void Notify();

 private:
  friend class TWorkThread;
  std::mutex lock_;
  TTcpReactor* reactor_ = nullptr;
  std::shared_ptr<TTcpReactor::TClient> target_;
};

// Where the shared request slot and beat of a link live; the worker only borrows them.
struct TWorkerShared {
  std::atomic<uint8_t>& query_state;    // FQueryState: next code to send, 254 = idle
  TWorkerWake& wake;                    // notified whenever there is work
  std::atomic<uint32_t>& read_timeout;  // ms, read at every wait
  std::atomic<int32_t>& poll_period;    // ms between polling ticks, 0 = not polling
  // The payload of a request that carries its own data, asked for as it is sent (reactor
  // thread); false for a code whose payload never changes.
  std::function<bool(uint8_t code, std::vector<uint8_t>& payload)> payload;
};

class TWorkThread {
 public:
  enum TConnectReason { CR_NONE, CR_INITIAL, CR_RECREATE, CR_NEW_SETTINGS };

  TWorkThread(std::string host, uint16_t port, uint32_t conn_timeout, TWorkerShared shared,
              const TTcpLinkTimings& timings, TTcpReactor& reactor = TTcpReactor::Instance());
  // Ends the worker. When it returns no event of this worker runs or starts again (unless it
  // is called from one of the worker's own events) and its socket is closed.
  ~TWorkThread();
  TWorkThread(const TWorkThread&) = delete;
  TWorkThread& operator=(const TWorkThread&) = delete;

  // Starts serving; it connects first unless `reason` is CR_NONE. Bind the events first.
  void Start(TConnectReason reason);
  // Any thread: stop at the next turn without raising events; a connect under way is ended.
  void Terminate();
  // Served between exchanges.
  void RequestManualConnect(bool connect);

  bool Connection() const { return FConnection; }
  std::string ExceptionMsg() const;

  // Bound before Start; raised on the reactor thread.
  // The reply frames to `request` (frames that answer another request are left out).
  std::function<void(uint8_t request, std::span<const uint8_t> stream)> FonReciveValue;
  // A start-up request got no answer within the answer time-out; the connection stays.
  std::function<void(uint8_t request)> FonNoAnswer;
  std::function<void(TConnectReason reason, bool connected, TTcpClient::Result result,
                     const std::string& failure)>
      FonConnectDone;
  // The worker's state travels with the event: handlers never need the worker object.
  // `failure` is the worker's fixed text, `reason` what ended it in words ("Reading failed:
  // connection closed by the peer"; empty for a failed exchange on a live connection).
  std::function<void(bool connected, const std::string& failure, const std::string& reason)>
      FonErrorReading;
  std::function<void(bool connected)> FonChangeConnect;
  // A polling tick is due. Ticks fall on whole multiples of the period of the steady clock,
  // so that links polling at the same period are served in one turn of the reactor.
  std::function<void()> FonPeriodTick;

 private:
  class TServed;
  friend class TServed;
  enum TManual : uint8_t { MR_NONE, MR_CONNECT, MR_DISCONNECT };
  enum TPhase : uint8_t { kConnecting, kIdle, kSending, kReading, kResync, kEnded };

  // Reactor thread, under the serve lock.
  int64_t Serve(uint32_t events, int64_t now);
  void BeginConnect(bool manual);
  void ConnectFinished(int64_t now);
  void Receive(int64_t now);
  void BeginExchange(uint8_t state, int64_t now);
  bool DropUnasked();  // empties the socket and the buffer before a request; false: failed
  void DropFrame();    // the frame at FFrameStart answers another request: removed
  void SendRest(int64_t now);
  void Assemble();  // takes received bytes into the reply, ends it when complete
  void FinishExchange();
  void PollingBeat(int64_t now);
  void CloseSocket();
  void Fail(const std::string& why);
  int64_t NextDeadline() const;

  // What every turn of the reactor reads comes first, so that a poll touches few cache lines.
  TPhase FPhase = kIdle;                // reactor thread only, once started
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FConnectDone{false};
  std::atomic<uint8_t> FManual{MR_NONE};
  std::atomic<bool> FConnection{false};
  bool FWatchingOut = false;            // the socket is watched for room to write
  bool FInBurst = false;                // a file packet arrived; more of its burst may follow
  int FBurstPackets = 0;
  uint8_t FRequestState = kStateIdle;   // the code Frequest was built for
  uint8_t FExchangeState = kStateIdle;
  int Fsock = -1;
  int32_t FTickPeriod = 0;
  int64_t FNextTickMs = 0;
  int64_t FLastByteMs = 0;              // last byte received or request sent
  int64_t FSendProgressMs = 0;          // the request's last progress into the socket
  int64_t FSentMs = 0;                  // the whole request went out
  uint32_t FAnswerWaitMs = 0;           // > 0: a start-up request, given up without an answer
  std::size_t FSent = 0;
  // Received bytes: FBuf[0, FTaken) are the reply frames of the exchange under way (the frame
  // being read begins at FFrameStart), FBuf[FTaken, FLen) arrived but are not yet taken.
  std::size_t FLen = 0;
  std::size_t FTaken = 0;
  std::size_t FFrameStart = 0;
  TWorkerShared FShared;
  TTcpReactor& FReactor;
  std::shared_ptr<TServed> FServed;
  std::vector<uint8_t> Frequest;
  std::unique_ptr<uint8_t[]> FBuf;      // kBufSize bytes, filled only as bytes arrive

  std::string FHost;
  uint16_t FPort;
  uint32_t FConn_timeout;
  TTcpLinkTimings FTimings;
  mutable std::mutex FMsgLock;
  std::string FthExceptionMsg;

  // the connect, on its own thread
  TConnectReason FReason = CR_NONE;
  bool FManualConnect = false;          // the connect under way was asked for by hand
  TTcpClient IdConnect;
  std::thread FConnector;
  TTcpClient::Result FConnectResult = TTcpClient::kOk;  // written before FConnectDone is set
};
