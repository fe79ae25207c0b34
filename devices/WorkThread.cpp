#include "devices/WorkThread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "devices/reply_fields.h"
#include "devices/tcp_frame.h"
#include "logging/logger_unit.h"

namespace {
constexpr std::size_t kResyncMax = 16384;      // more than a whole configuration series
constexpr std::size_t kConfigReadCap = 16384;  // a configuration image never needs more
constexpr std::size_t kFrameHead = tcp_frame::kHeaderSize + 1;  // header and reply code
constexpr std::size_t kChunk = 8192;
constexpr std::size_t kFullPacket = 520;  // a file packet: 8 header bytes and 512 data bytes
// Room for the longest reply (a configuration series, or a resynchronisation) and what
// follows it, with bytes nobody asked for kept to kResyncMax between exchanges.
constexpr std::size_t kBufSize = kConfigReadCap + 1024 + kResyncMax + kChunk;
constexpr char kClosingThread[] = "Закрытие потока";
}  // namespace

// What the reactor holds of a worker: it lives on in the reactor for a moment after the
// worker is gone, and is detached (never served again) before that.
class TWorkThread::TServed final : public TTcpReactor::TClient {
 public:
  explicit TServed(TWorkThread& owner) : owner_(owner) {}
  int64_t Serve(uint32_t events, int64_t now_ms) override { return owner_.Serve(events, now_ms); }

 private:
  TWorkThread& owner_;
};

bool IsStartUpRequest(uint8_t code) {
  return code == devices::kReqSerial || code == devices::kReqConfig ||
         code == devices::kReqDeviceInfo;
}

void TWorkerWake::Notify() {
  std::lock_guard lock(lock_);
  if (target_) reactor_->Wake(*target_);
}

TWorkThread::TWorkThread(std::string host, uint16_t port, uint32_t conn_timeout,
                         TWorkerShared shared, const TTcpLinkTimings& timings,
                         TTcpReactor& reactor)
    : FShared(shared),
      FReactor(reactor),
      FServed(std::make_shared<TServed>(*this)),
      FBuf(new uint8_t[kBufSize]),
      FHost(std::move(host)),
      FPort(port),
      FConn_timeout(conn_timeout),
      FTimings(timings) {
  Frequest.reserve(64);
}

TWorkThread::~TWorkThread() {
  FTerminated = true;
  IdConnect.Abort();  // a connect under way returns at once
  {
    std::lock_guard lock(FShared.wake.lock_);
    if (FShared.wake.target_ == FServed) FShared.wake.target_.reset();
  }
  FReactor.Detach(FServed);  // waits for a turn of this worker under way
  if (FConnector.joinable()) FConnector.join();
  CloseSocket();
}

void TWorkThread::Start(TConnectReason reason) {
  FReason = reason;
  // The connect thread is started from the reactor's first turn, so that the connect thread
  // and every turn after it see one order of events.
  FPhase = reason != CR_NONE ? kConnecting : kIdle;
  FReactor.Add(FServed);
  std::lock_guard lock(FShared.wake.lock_);
  FShared.wake.reactor_ = &FReactor;
  FShared.wake.target_ = FServed;
}

void TWorkThread::Terminate() {
  FTerminated = true;
  IdConnect.Abort();
  FReactor.Wake(*FServed);
}

void TWorkThread::RequestManualConnect(bool connect) {
  FManual = connect ? MR_CONNECT : MR_DISCONNECT;
  FReactor.Wake(*FServed);
}

std::string TWorkThread::ExceptionMsg() const {
  std::lock_guard lock(FMsgLock);
  return FthExceptionMsg;
}

void TWorkThread::BeginConnect(bool manual) {
  if (FConnector.joinable()) FConnector.join();  // the previous connect has reported
  FManualConnect = manual;
  FConnectDone = false;
  FConnection = false;
  FPhase = kConnecting;
  FConnector = std::thread([this, served = FServed] {
    FConnectResult = IdConnect.Connect(FHost, FPort, FConn_timeout);
    FConnectDone = true;
    FReactor.Wake(*served);
  });
}

void TWorkThread::ConnectFinished(int64_t now) {
  FConnector.join();
  const TTcpClient::Result result = FConnectResult;
  const bool connected = result == TTcpClient::kOk;
  if (connected) {
    Fsock = IdConnect.Release();
    FLen = FTaken = 0;
    FLastByteMs = now;
    if (!FReactor.Watch(Fsock, *FServed, EPOLLIN)) {
      LogError("WorkThread", "RunConnection",
               std::string("Cannot watch the socket: ") + std::strerror(errno));
    }
    FConnection = true;
    FPhase = kIdle;
  } else {
    LogInfo("TCPThread", "TWorkThread.RunConnection", "Exception Error in connection");
    {
      std::lock_guard lock(FMsgLock);
      FthExceptionMsg = IdConnect.ErrorText();
    }
    FConnection = false;
    // A failed connect by hand leaves the worker waiting for the next request; a failed
    // first connect ends it and the link decides when to try again.
    FPhase = FManualConnect ? kIdle : kEnded;
  }
  if (FManualConnect) {
    if (FonChangeConnect) FonChangeConnect(connected);
  } else if (FonConnectDone) {
    FonConnectDone(FReason, connected, result, ExceptionMsg());
  }
}

void TWorkThread::CloseSocket() {
  if (Fsock >= 0) {
    FReactor.Unwatch(Fsock);
    ::close(Fsock);
    Fsock = -1;
  }
  FWatchingOut = false;
  FLen = FTaken = 0;
}

void TWorkThread::Fail(const std::string& why) {
  CloseSocket();
  FConnection = false;
  FPhase = kEnded;
  if (FTerminated) return;  // asked to stop: not an error
  {
    std::lock_guard lock(FMsgLock);
    FthExceptionMsg = kClosingThread;
  }
  LogWarning("WorkThread", "Execute", why);
  if (FonErrorReading) FonErrorReading(false, kClosingThread, why);
}

int64_t TWorkThread::Serve(uint32_t events, int64_t now) {
  if (FTerminated) {
    if (FPhase != kEnded) {
      CloseSocket();
      FConnection = false;
      FPhase = kEnded;
    }
    return -1;
  }
  if (FPhase == kEnded) return -1;
  if (FPhase == kConnecting) {
    if (!FConnector.joinable()) {
      BeginConnect(false);
      return -1;
    }
    if (!FConnectDone) return -1;  // the connect thread wakes the worker when it is done
    ConnectFinished(now);
  }

  if (events != 0 && Fsock >= 0) {
    if ((events & EPOLLOUT) && FPhase == kSending) SendRest(now);
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && Fsock >= 0) Receive(now);
  }
  const uint32_t timeout = FShared.read_timeout.load();
  if (FPhase == kSending && now >= FSendProgressMs + timeout) Fail("Writing failed: time-out");
  if (FPhase == kReading && FAnswerWaitMs > 0 && FTaken == 0 && now >= FSentMs + FAnswerWaitMs) {
    // Not a byte of the answer: the logger missed the request. Asking again is the link's
    // choice; a late answer is dropped before the next request goes out.
    FPhase = kIdle;
    LogWarning("WorkThread", "Execute", "No answer to request " + std::to_string(FExchangeState));
    if (FonNoAnswer) FonNoAnswer(FExchangeState);
  }
  if (FPhase == kReading && now >= FLastByteMs + timeout) Fail("Reading failed: time-out");
  if (FPhase == kResync && now >= FLastByteMs + FTimings.resync_quiet_ms) FinishExchange();
  if (FPhase == kReading && FInBurst && FTaken == FFrameStart &&
      now >= FLastByteMs + FTimings.burst_quiet_ms)
    FinishExchange();  // the burst stopped short (a packet lost on the logger's side)

  // Between exchanges: requests by hand first, then the polling beat, then the request slot.
  while (FPhase == kIdle && !FTerminated) {
    if (const uint8_t manual = FManual.exchange(MR_NONE); manual != MR_NONE) {
      if (manual == MR_CONNECT) {
        if (Fsock < 0) {
          BeginConnect(true);
          break;
        }
        FConnection = true;
      } else {
        CloseSocket();
        FConnection = false;
      }
      if (FonChangeConnect) FonChangeConnect(FConnection);
      continue;
    }
    PollingBeat(now);
    const uint8_t state = FShared.query_state.exchange(kStateIdle);
    if (state == kStateIdle) break;
    if (!FConnection) continue;  // disconnected by hand: the request is dropped
    BeginExchange(state, now);
  }
  if (FTerminated) return Serve(0, now);
  return NextDeadline();
}

int64_t TWorkThread::NextDeadline() const {
  switch (FPhase) {
    case kSending:
      return FSendProgressMs + FShared.read_timeout.load();
    case kReading:
      if (FInBurst && FTaken == FFrameStart) return FLastByteMs + FTimings.burst_quiet_ms;
      if (FAnswerWaitMs > 0 && FTaken == 0)
        return std::min(FSentMs + FAnswerWaitMs, FLastByteMs + FShared.read_timeout.load());
      return FLastByteMs + FShared.read_timeout.load();
    case kResync:
      return FLastByteMs + FTimings.resync_quiet_ms;
    case kIdle:
      return FTickPeriod > 0 ? FNextTickMs : -1;
    default:
      return -1;
  }
}

void TWorkThread::PollingBeat(int64_t now) {
  const int32_t period = FShared.poll_period.load();
  if (period <= 0) {
    FTickPeriod = 0;
    return;
  }
  if (period != FTickPeriod) {  // polling (re)started: the first tick on the next grid line
    FTickPeriod = period;
    FNextTickMs = (now / period + 1) * period;
    return;
  }
  if (now < FNextTickMs) return;
  if (FonPeriodTick) FonPeriodTick();
  // The next grid line after now: a tick late behind a long exchange is not followed by a
  // burst, and the link stays in step with the others.
  FNextTickMs = (now / period + 1) * period;
}

void TWorkThread::BeginExchange(uint8_t state, int64_t now) {
  // A request that carries data (a packet number, a build's parameters) is built as it is
  // sent. Polling asks the same question every time: its frame is built once per code.
  std::vector<uint8_t> payload;
  if (FShared.payload && FShared.payload(state, payload)) {
    FRequestState = kStateIdle;
    Frequest.clear();
    if (!tcp_frame::BuildFrame(payload, Frequest)) {
      LogWarning("WorkThread", "Execute", "No request frame for state " + std::to_string(state));
      return;
    }
  } else if (state != FRequestState) {
    FRequestState = kStateIdle;
    if (!tcp_frame::BuildRequestFrame(state, 0, Frequest)) {
      LogWarning("WorkThread", "Execute", "No request frame for state " + std::to_string(state));
      return;
    }
    FRequestState = state;
  }
  // Whatever the logger sent unasked (or late, for a request given up) is not this reply.
  if (!DropUnasked()) return;
  FExchangeState = state;
  FTaken = 0;
  FFrameStart = 0;
  FInBurst = false;
  FBurstPackets = 0;
  const uint32_t timeout = FShared.read_timeout.load();
  FAnswerWaitMs = IsStartUpRequest(state)
                      ? std::max<uint32_t>(1, std::min(FTimings.answer_timeout_ms, timeout))
                      : 0;
  if (FAnswerWaitMs >= timeout) FAnswerWaitMs = 0;  // the read time-out ends it first
  FSent = 0;
  FPhase = kSending;
  FSendProgressMs = now;
  SendRest(now);
}

void TWorkThread::SendRest(int64_t now) {
  while (FSent < Frequest.size()) {
    const ssize_t n =
        ::send(Fsock, Frequest.data() + FSent, Frequest.size() - FSent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      FSent += static_cast<std::size_t>(n);
      FSendProgressMs = now;  // the write time-out counts from the last progress
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket's buffer is full: go on when it can take more.
      if (!FWatchingOut) FReactor.Modify(Fsock, *FServed, EPOLLIN | EPOLLOUT);
      FWatchingOut = true;
      return;
    }
    Fail(std::string("Writing failed: ") + (n < 0 ? std::strerror(errno) : "connection closed"));
    return;
  }
  if (FWatchingOut) FReactor.Modify(Fsock, *FServed, EPOLLIN);
  FWatchingOut = false;
  FPhase = kReading;
  FLastByteMs = now;
  FSentMs = now;
  if (FLen > 0) Assemble();
}

void TWorkThread::Receive(int64_t now) {
  while (true) {
    if (FLen == kBufSize) FLen = FTaken;  // no room: what is not yet taken cannot be used
    const std::size_t room = kBufSize - FLen;
    const ssize_t n = ::recv(Fsock, FBuf.get() + FLen, room, MSG_DONTWAIT);
    if (n > 0) {
      FLen += static_cast<std::size_t>(n);
      FLastByteMs = now;
      if (static_cast<std::size_t>(n) == room) continue;
      break;
    }
    if (n == 0) {
      Fail("Reading failed: connection closed by the peer");
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    Fail(std::string("Reading failed: ") + std::strerror(errno));
    return;
  }
  if (FPhase == kReading || FPhase == kResync) {
    Assemble();
  } else if (FLen > kResyncMax) {
    // Bytes nobody asked for: keep only the newest for the next reply to find its way in.
    std::memmove(FBuf.get(), FBuf.get() + FLen - kResyncMax, kResyncMax);
    FLen = kResyncMax;
  }
}

void TWorkThread::Assemble() {
  auto take = [&](std::size_t want) {
    const std::size_t n = std::min(want, FLen - FTaken);
    FTaken += n;
    return n == want;
  };
  bool finished = false;
  while (!finished) {
    if (FPhase == kResync) {
      // Out of step with the logger: take what comes until the line is quiet and let the
      // parser find whatever frames are in it.
      if (!take(kResyncMax - (FTaken - FFrameStart))) break;
      finished = true;
      break;
    }
    const uint8_t* frame = FBuf.get() + FFrameStart;
    if (FTaken - FFrameStart < kFrameHead) {
      if (!take(kFrameHead - (FTaken - FFrameStart))) break;
      if (tcp_frame::HeaderLength(std::span<const uint8_t>(frame, kFrameHead)) < 0) {
        FPhase = kResync;
        FFrameStart = FTaken;
        continue;
      }
    }
    const int len = tcp_frame::HeaderLength(std::span<const uint8_t>(frame, kFrameHead));
    const std::size_t whole = kFrameHead + static_cast<std::size_t>(len) + 5;
    if (!take(whole - (FTaken - FFrameStart))) break;
    const uint8_t code = frame[kFrameHead - 1];
    if (!tcp_frame::ReplyAnswers(FExchangeState, code)) {
      DropFrame();
      continue;
    }
    int32_t packet = -1;
    std::span<const uint8_t> data;
    devices::DecodeConfigPacket({frame + kFrameHead - 1, static_cast<std::size_t>(len)},
                                devices::kTcpLayout, packet, data);
    // The configuration arrives as a series of packets numbered down to 1.
    if (FExchangeState == devices::kReqConfig && code == devices::kRepConfigPacket && packet != 1 &&
        FTaken < kConfigReadCap) {
      FFrameStart = FTaken;
      continue;
    }
    // A file packet request is answered by a burst: read on up to its count, unless a short
    // packet (the file's last) or a not-ready or complete reply ends it first.
    if (devices::IsDataPacket(code) && ++FBurstPackets < kBurstPackets &&
        len == static_cast<int>(kFullPacket)) {
      FFrameStart = FTaken;
      FInBurst = true;
      continue;
    }
    finished = true;
  }
  if (finished) FinishExchange();
}

void TWorkThread::FinishExchange() {
  FPhase = kIdle;
  FInBurst = false;
  const std::size_t reply = FTaken;
  if (reply == 0) {
    LogError("WorkThread", "Execute", "ReadStream is empty");
    if (FonErrorReading) FonErrorReading(FConnection, ExceptionMsg(), {});
  } else if (FonReciveValue) {
    FonReciveValue(FExchangeState, std::span<const uint8_t>(FBuf.get(), reply));
  }
  // What arrived behind the reply is kept until the next request, which drops it.
  if (FLen > reply) std::memmove(FBuf.get(), FBuf.get() + reply, FLen - reply);
  FLen = FLen > reply ? FLen - reply : 0;
  FTaken = 0;
  FFrameStart = 0;
}

bool TWorkThread::DropUnasked() {
  std::size_t dropped = FLen;
  FLen = FTaken = FFrameStart = 0;
  while (true) {
    const ssize_t n = ::recv(Fsock, FBuf.get(), kBufSize, MSG_DONTWAIT);
    if (n > 0) {
      dropped += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Fail(n == 0 ? std::string("Reading failed: connection closed by the peer")
                : std::string("Reading failed: ") + std::strerror(errno));
    return false;
  }
  if (dropped > 0)
    LogWarning("WorkThread", "Execute",
               std::to_string(dropped) + " unasked bytes dropped before request " +
                   std::to_string(FRequestState));
  return true;
}

void TWorkThread::DropFrame() {
  const uint8_t code = FBuf[FFrameStart + kFrameHead - 1];
  LogWarning("WorkThread", "Execute",
             "Reply " + std::to_string(code) + " does not answer request " +
                 std::to_string(FExchangeState) + ", dropped");
  std::memmove(FBuf.get() + FFrameStart, FBuf.get() + FTaken, FLen - FTaken);
  FLen -= FTaken - FFrameStart;
  FTaken = FFrameStart;
}
