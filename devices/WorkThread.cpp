#include "devices/WorkThread.h"

#include <chrono>
#include <cstring>

#include "devices/tcp_frame.h"
#include "shell/core/logger_unit.h"

namespace {
constexpr std::size_t kResyncMax = 16384;  // more than a whole configuration series
constexpr std::size_t kConfigReadCap = 16384;  // a configuration image never needs more
constexpr char kClosingThread[] = "Закрытие потока";

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TWorkThread::TWorkThread(std::string host, uint16_t port, uint32_t conn_timeout,
                         TWorkerShared shared, const TTcpLinkTimings& timings)
    : FHost(std::move(host)),
      FPort(port),
      FConn_timeout(conn_timeout),
      FShared(shared),
      FTimings(timings) {
  Frequest.reserve(64);
  FReadStream.reserve(8192);
}

TWorkThread::~TWorkThread() {
  Terminate();
  if (FThread.joinable()) FThread.join();
}

void TWorkThread::Start(TConnectReason reason) {
  FThread = std::thread([this, reason] { Execute(reason); });
}

void TWorkThread::Terminate() {
  FTerminated = true;
  IdConnect.Abort();
  FShared.wake.Notify();
}

void TWorkThread::RequestManualConnect(bool connect) {
  FManual = connect ? MR_CONNECT : MR_DISCONNECT;
  FShared.wake.Notify();
}

std::string TWorkThread::ExceptionMsg() const {
  std::lock_guard lock(FMsgLock);
  return FthExceptionMsg;
}

TTcpClient::Result TWorkThread::RunConnection() {
  if (IdConnect.Connected()) {
    FConnection = true;
    return TTcpClient::kOk;
  }
  FConnection = false;
  const auto result = IdConnect.Connect(FHost, FPort, FConn_timeout);
  if (result != TTcpClient::kOk) {
    if (!FTerminated)
      LogInfo("TCPThread", "TWorkThread.RunConnection", "Exception Error in connection");
    std::lock_guard lock(FMsgLock);
    FthExceptionMsg = IdConnect.ErrorText();
    return result;
  }
  FConnection = true;
  return TTcpClient::kOk;
}

void TWorkThread::Fail(const std::string& why) {
  IdConnect.Disconnect();
  FConnection = false;
  if (FTerminated) return;  // asked to stop: not an error
  {
    std::lock_guard lock(FMsgLock);
    FthExceptionMsg = kClosingThread;
  }
  LogWarning("WorkThread", "Execute", why);
  if (FonErrorReading) FonErrorReading(false, kClosingThread);
}

void TWorkThread::Execute(TConnectReason reason) {
  if (reason != CR_NONE) {
    const TTcpClient::Result result = RunConnection();
    if (FTerminated) return;
    const bool connected = result == TTcpClient::kOk;
    if (FonConnectDone) FonConnectDone(reason, connected, result, ExceptionMsg());
    if (!connected) return;
  }
  while (!FTerminated) {
    const uint32_t seen = FShared.wake.Seen();
    if (const uint8_t manual = FManual.exchange(MR_NONE); manual != MR_NONE) {
      if (manual == MR_CONNECT) {
        RunConnection();
      } else {
        IdConnect.Disconnect();
        FConnection = false;
      }
      if (FonChangeConnect) FonChangeConnect(FConnection);
      continue;
    }
    const int64_t idle_limit = PollingBeat();
    const uint8_t state = FShared.query_state.exchange(kStateIdle);
    if (state == kStateIdle) {
      // Woken by a new request, a manual request, Terminate or the next polling tick.
      FShared.wake.Wait(seen, idle_limit);
      continue;
    }
    if (!FConnection) continue;  // disconnected by hand: the request is dropped
    if (!Exchange(state)) return;
  }
}

int64_t TWorkThread::PollingBeat() {
  const int32_t period = FShared.poll_period.load();
  if (period <= 0) {
    FTickPeriod = 0;
    return -1;
  }
  const int64_t now = NowMs();
  if (period != FTickPeriod) {  // polling (re)started: first tick one period from now
    FTickPeriod = period;
    FNextTickMs = now + period;
  } else if (now >= FNextTickMs) {
    if (FonPeriodTick) FonPeriodTick();
    FNextTickMs += period;
    if (FNextTickMs < now) FNextTickMs = now;  // no burst of ticks after a long exchange
  }
  return FNextTickMs > now ? FNextTickMs - now : 0;
}

bool TWorkThread::ReadFrame(uint8_t* code, int32_t* packet_num) {
  const uint32_t timeout = FShared.read_timeout.load();
  uint8_t header[8];
  auto r = IdConnect.ReadExact(header, sizeof header, timeout);
  if (r != TTcpClient::kOk) {
    Fail("Reading failed: " + IdConnect.ErrorText());
    return false;
  }
  FReadStream.insert(FReadStream.end(), header, header + sizeof header);
  const int len = tcp_frame::HeaderLength(header);
  if (len < 0) {
    // Out of step with the logger: take what follows until the line is quiet and let the
    // parser find whatever frames are in it.
    r = IdConnect.ReadQuiet(FReadStream, FTimings.resync_quiet_ms, kResyncMax);
    if (r != TTcpClient::kOk) {
      Fail("Reading failed: " + IdConnect.ErrorText());
      return false;
    }
    *code = 0;
    return true;
  }
  const std::size_t at = FReadStream.size();
  FReadStream.resize(at + static_cast<std::size_t>(len) + 5);
  r = IdConnect.ReadExact(FReadStream.data() + at, static_cast<std::size_t>(len) + 5, timeout);
  if (r != TTcpClient::kOk) {
    Fail("Reading failed: " + IdConnect.ErrorText());
    return false;
  }
  *code = header[7];
  *packet_num = -1;
  if (len >= 8) {
    int32_t raw;
    std::memcpy(&raw, FReadStream.data() + at - 1 + 4, 4);
    *packet_num = raw & 0xFFFF;
  }
  return true;
}

bool TWorkThread::Exchange(uint8_t state) {
  // Polling asks the same question every time: the frame is built once per code.
  if (state != FRequestState) {
    FRequestState = kStateIdle;
    if (!tcp_frame::BuildRequestFrame(state, 0, Frequest)) {
      LogWarning("WorkThread", "Execute", "No request frame for state " + std::to_string(state));
      return true;
    }
    FRequestState = state;
  }
  if (IdConnect.WriteAll(Frequest.data(), Frequest.size(), FShared.read_timeout.load()) !=
      TTcpClient::kOk) {
    Fail("Writing failed: " + IdConnect.ErrorText());
    return false;
  }
  FReadStream.clear();
  uint8_t code = 0;
  int32_t packet = -1;
  if (state == 20) {
    // The configuration arrives as a series of 21 frames numbered down to 1.
    do {
      if (!ReadFrame(&code, &packet)) return false;
    } while (code == 21 && packet != 1 && FReadStream.size() < kConfigReadCap);
  } else {
    if (!ReadFrame(&code, &packet)) return false;
  }
  if (FReadStream.empty()) {
    LogError("WorkThread", "Execute", "ReadStream is empty");
    if (FonErrorReading) FonErrorReading(FConnection, ExceptionMsg());
    return true;
  }
  if (FonReciveValue) FonReciveValue(FReadStream);
  return true;
}
