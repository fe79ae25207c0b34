#pragma once
// TRS_Thread: the link to the loggers on one RS-485 serial port. One command is in flight at
// a time: the link takes the next command from its priority queue, switches the port to the
// logger's baud rate, writes the request and waits for the reply, which the reader thread
// (TRSPortThread) assembles from the incoming bytes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "live/DeviceRecords.h"
#include "devices/DeviceLink.h"
#include "devices/DownloadSession.h"
#include "devices/DownloadTypes.h"
#include "platform/LinkEvent.h"
#include "devices/QueueClass.h"
#include "devices/reg_device.h"
#include "devices/rs485_port.h"
#include "devices/rs485_reader.h"
#include "platform/TimerService.h"
#include "helpers/ClassFunction.h"

// Time-outs of the link; tests shorten them.
struct TRSLinkTimes {
  // Response time-out: no byte arrived within this after a request.
  uint32_t FInterval = 10000;
  // Read time-out: a reply is still incomplete this long after its first byte.
  uint32_t FReadTime = 10000;
  // Start-up requests (serial number 110, configuration 20): tries of each before the round
  // fails, and the pause before a failed round starts again.
  int FStartupTries = 3;
  uint32_t FStartupRetry = 10000;
  // Reopening a lost port: the first wait, doubled after each failed try up to the second.
  uint32_t FReopenFirst = 1000;
  uint32_t FReopenMax = 10000;
  // A burst of file packets that stops short of its count: the line is given up after this
  // much silence plus three packet times at the line's rate, and the packets are asked again.
  uint32_t FBurstGap = 300;
};

// File packets a logger sends on this line for one packet request.
inline constexpr int kRsBurstPackets = 8;

// The state of the link's port, as FPortState reports it.
enum TRSPortState : uint8_t {
  RS_PORT_CLOSED,  // closed by the owner (SetConnected(false)); not reopened
  RS_PORT_OPEN,    // open; commands flow
  RS_PORT_LOST,    // wanted open but not open (went away, or an open failed): reopened with
                   // a growing pause, commands wait in the queue
};

// Threads: the calling (user-interface) thread and the timer thread only change the queue and
// flags under the line lock and wake the reader; the reader thread owns the port and does
// every open, close, purge and write (in Work) besides reading. Nothing here holds a lock
// while an event handler runs.
class TRS_Thread : public devices::TDeviceLink, public TDownloadEvents<TRS_Thread> {
 public:
  using TNotifyEvent = TLinkEvent<TRS_Thread*>;

  // Asks the reader to open the port "COM<port_num>" (through the port table, or
  // `device_path` when given) at the rate of `baud_index`, and creates the probe logger in
  // slot 0. Returns at once; WaitForPort or FPortState tell how the opening went.
  TRS_Thread(void* owner, uint8_t baud_index, uint8_t port_num, TRSLinkTimes times = {},
             std::string device_path = {});
  ~TRS_Thread() override;
  TRS_Thread(const TRS_Thread&) = delete;
  TRS_Thread& operator=(const TRS_Thread&) = delete;

  // The new logger's slot, or -1 with FExceptionMsg saying why. The logger carries the
  // workspace's `device_id` and `serial` from the start: its first value reply already names it.
  int AddDevice(const RSsettings& settings, int device_id = 0, const std::string& serial = {});
  // Aims the probe logger (slot 0) at `address`, at the rate of `baud_index`, as a logger of
  // `device_type`: its serial number, configuration and values go back to their defaults, the
  // probe's requests still queued for an earlier aim are dropped, and its start-up round
  // (GetDeviceInf) starts. FConfigApplied with slot 0 then says the probe is ready to be added.
  void SetupProbe(uint8_t address, uint8_t baud_index, int16_t device_type);
  // Takes the logger of `slot` (1 and up) off the line: it is polled no more, its queued
  // requests and start-up round go, it names no device (id 0) and its address is free for a
  // new logger. The slot itself stays, as slots are what queued requests address.
  void RemoveDevice(int slot);
  // Starts the start-up round of a logger: queues its serial-number and configuration
  // requests (priority 3). A request without an answer (or a damaged configuration image) is
  // asked again, FStartupTries in all; then FErrorReading is raised and the round starts
  // again after FStartupRetry ms, until it succeeds or the link is destroyed.
  void GetDeviceInf(int slot);
  bool GetConnected() const;
  // Asks the reader to open (and keep reopening) or to close the port; false with
  // FExceptionMsg set when the port is already in that state.
  bool SetConnected(bool value);
  // Waits (at most `timeout`) until the first opening was tried; whether the port is open.
  bool WaitForPort(std::chrono::milliseconds timeout) const;
  TRSPortState PortState() const;

  // Events, all raised on the reader thread with no lock of the link held. A handler may call
  // any operation of the link except destroying it (that joins the reader thread) and must be
  // short: the line waits for it.
  TNotifyEvent FGetNewValue;    // a reply was handled; CurrentCommand() says which
  TNotifyEvent FErrorReading;   // a start-up round (GetDeviceInf) failed: a request went
                                // unanswered, or an image came damaged, FStartupTries times
  TNotifyEvent FConfigApplied;  // a configuration image was applied; CurrentCommand() says whose
  TNotifyEvent FPortState;      // the port opened, was lost (or failed to open) or was closed:
                                // PortState() and PortError() say which

  // The command in flight (or the last one); stable while an event handler runs.
  QueueCommand CurrentCommand() const;
  TDevRS485* Device(int slot) const;  // nullptr for an empty slot
  int16_t CountOfDevice() const;
  TDeviceInf DevInf() const;  // FDevInf: the probe's serial number
  std::string ExceptionMsg() const override;
  devices::TLinkKind Kind() const override { return devices::TLinkKind::Rs485; }
  // The port's reason for the last open failure, in English.
  std::string PortError() const;
  bool IsBusy() const;
  int QueuedCount() const;
  int ReopenCount() const;  // reopenings for a baud-rate change
  int OpenCount() const;    // successful openings of the port, the first included
  int PortBaudRate() const;  // bits per second of the open port (0 while closed)
  void* Owner() const { return FOwner; }
  uint8_t PortNum() const { return FPortNum; }
  const std::string& PortName() const { return FPortName; }
  // Locks the value blocks against the reader while the caller copies from them. Device()
  // takes the same lock: look the logger up first.
  std::unique_lock<std::mutex> LockValues() const { return std::unique_lock(myCrSection); }

  // Archive and journal download from the logger in `slot` (DownloadTypes.h); any thread.
  // Events: TDownloadEvents, each carrying the generation the request that started its step
  // returned. The other calls address the logger named here.
  uint32_t SendRequestOfRange(TRequest_cmd request, int slot) override;
  // Tests shorten the download's timers (they apply from the next timer started).
  void SetDownloadTimes(const TDownloadTimes& times) override;
  void SetWorkExpParams(const TDownloadParams& params) override;
  uint32_t SendRequestOfData(TRequest_cmd request) override;
  void SendCancelState(TRequest_cmd request) override;
  bool DownloadRunning() const override;

  // Queues a command and starts the line when it is free ("AddQueryToLine").
  void AddQueryToLine(const QueueCommand& command);

 private:
  using TTimerList = std::vector<platform::TimerId>;
  using Clock = std::chrono::steady_clock;
  enum class TTimeout : uint8_t { None, Response, Read };
  // One logger's start-up round: the requests still owed and the tries of each.
  struct TStartup {
    int serial_tries = 0;
    int config_tries = 0;
    bool serial_owed = true;
    bool config_owed = true;
  };

  // The reader's turn (see TRSPortThread::TEvents::FWork).
  int Work();
  void PortWork();
  void TimeoutWork();
  void SendWork();
  // Opens the port at `rate` (reader thread, no lock held) and records the outcome.
  bool TryOpen(int rate);
  void SetPortStateLocked(TRSPortState state, bool& changed);
  // Gives up the exchange in flight without an answer (the port went away or was closed):
  // the command waits in the queue for the port.
  void DropExchangeLocked(TTimerList& stop);
  // Drops the queued requests of `slot`, keeping the order of the others.
  void DropQueuedLocked(int slot);
  void ArmResponseTimerLocked(TTimerList& stop, uint32_t ms = 0);
  void DisarmLocked(platform::TimerId& id, uint64_t& token, TTimerList& stop);
  void AppendMessage(const std::string& text);
  void SetMessage(const std::string& text);
  static void StopTimers(const TTimerList& ids);

  // Start-up rounds. A step answered (`ok`) or failed; true when the round failed for good.
  bool StartupStepLocked(const QueueCommand& command, bool ok);
  bool IsStartupCommand(const QueueCommand& command) const;
  void OnStartupRetry(int slot);

  // Reader and timer events.
  void OnBytes();
  void OnFrame(std::span<const uint8_t> payload);
  void OnDownloadFrame(std::span<const uint8_t> payload, const QueueCommand& command);
  void OnPortError(const std::string& reason);
  void OnResponseTimer(uint64_t token);
  void OnReadTimer(uint64_t token);
  // A timed-out exchange; true when a start-up round failed.
  bool HandleTimeoutLocked(TTimerList& stop);
  void ReportStartupFailure(bool read_timeout);
  void RaisePortState();

  void* FOwner;
  TRSLinkTimes FTimes;
  TFunctionClass pFun;
  uint8_t FPortNum;
  std::string FPortName;
  bool path_given_;  // FPortName came from the caller: never looked up again

  // The line: queue, busy flag, command in flight, timers, port wishes and state, under one
  // lock that is never held during port I/O or while a handler runs.
  mutable std::mutex line_mutex_;
  mutable std::condition_variable port_cv_;
  TQueueClass FQueue;
  bool FThBusy = false;
  bool FReadCFG = false;
  bool FReadFlag = false;
  bool closing_ = false;
  QueueCommand FcurCommand{};
  uint64_t exchange_ = 0;
  platform::TimerId FtimerID = 0;  // response timer
  uint64_t response_token_ = 0;
  platform::TimerId FThTimerID = 0;  // read timer
  uint64_t read_token_ = 0;
  TTimeout timeout_ = TTimeout::None;  // a timer fired; the reader handles it
  bool purge_ = false;                 // noise on a free line: the reader purges
  int reopen_count_ = 0;
  int open_count_ = 0;
  bool want_open_ = true;
  bool open_tried_ = false;
  int FBaudRate;  // bits per second the port is (to be) open at
  Clock::time_point reopen_due_{};
  uint32_t backoff_ms_;
  TRSPortState port_state_ = RS_PORT_LOST;
  TRSPortState reported_state_ = RS_PORT_LOST;
  bool state_pending_ = false;  // a change not yet raised through FPortState
  std::string port_error_;
  std::map<int, TStartup> startup_;                 // by slot
  std::map<int, platform::TimerId> startup_retry_;  // by slot
  std::atomic<bool> port_open_{false};
  std::atomic<int> port_rate_{0};

  // Reader thread only: the port and the request being written.
  TSerialPort port_;
  std::vector<uint8_t> frame_;

  // Reply dispatch: the loggers and their value blocks.
  mutable std::mutex myCrSection;
  std::vector<std::unique_ptr<TDevRS485>> DeviceArr;
  TDeviceInf FDevInf{};

  mutable std::mutex msg_mutex_;
  std::string FExceptionMsg;

  // The download: the logger it talks to (FCurExportDev) and the packets of the burst under
  // way (FRecivePkgCount), under the line lock; the session has its own lock.
  std::unique_ptr<TDownloadSession> MakeDownload();
  void QueueDownloadState(uint8_t code);
  std::unique_ptr<TDownloadSession> FDownload;
  int FCurExportDev = -1;
  uint8_t FCurExportAddress = 0;
  uint8_t FCurExportBaud = 0;
  int FRecivePkgCount = 0;

  std::unique_ptr<TRSPortThread> FReadThread;
};
