#pragma once
// TRS_Thread: the link to the loggers on one RS-485 serial port. One command is in flight at
// a time: the link takes the next command from its priority queue, switches the port to the
// logger's baud rate, writes the request and waits for the reply, which the reader thread
// (TRSPortThread) assembles from the incoming bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devices/DeviceRecords.h"
#include "devices/LinkEvent.h"
#include "devices/QueueClass.h"
#include "devices/reg_device.h"
#include "devices/rs485_port.h"
#include "devices/rs485_reader.h"
#include "platform/TimerService.h"
#include "shell/core/ClassFunction.h"

// Time-outs of the link; tests shorten them.
struct TRSLinkTimes {
  // Response time-out: no byte arrived within this after a request.
  uint32_t FInterval = 10000;
  // Read time-out: a reply is still incomplete this long after its first byte.
  uint32_t FReadTime = 10000;
};

class TRS_Thread {
 public:
  using TNotifyEvent = TLinkEvent<TRS_Thread*>;

  // Opens the port "COM<port_num>" (through the port table, or `device_path` when given) at
  // the rate of `baud_index` and creates the probe logger in slot 0.
  TRS_Thread(void* owner, uint8_t baud_index, uint8_t port_num, TRSLinkTimes times = {},
             std::string device_path = {});
  ~TRS_Thread();
  TRS_Thread(const TRS_Thread&) = delete;
  TRS_Thread& operator=(const TRS_Thread&) = delete;

  // The new logger's slot, or -1 with FExceptionMsg saying why.
  int AddDevice(const RSsettings& settings);
  // Queues the serial-number and configuration requests of a logger (priority 3).
  void GetDeviceInf(int slot);
  bool GetConnected() const;
  bool SetConnected(bool value);

  // Events, raised on the reader thread (or the timer thread for FErrorReading, which may
  // also come from the reader). A handler must not destroy the link.
  TNotifyEvent FGetNewValue;    // a reply was handled; CurrentCommand() says which
  TNotifyEvent FErrorReading;   // a device-information query of the probe slot timed out or
                                // brought an incomplete configuration image
  TNotifyEvent FConfigApplied;  // a configuration image was applied; CurrentCommand() says whose

  // The command in flight (or the last one); stable while an event handler runs.
  QueueCommand CurrentCommand() const;
  TDevRS485* Device(int slot) const;  // nullptr for an empty slot
  int16_t CountOfDevice() const;
  TDeviceInf DevInf() const;  // FDevInf: the probe's serial number
  std::string ExceptionMsg() const;
  void ClearExceptionMsg();
  // The port's reason for the last open failure, in English.
  std::string PortError() const;
  bool IsBusy() const;
  int QueuedCount() const;
  int ReopenCount() const;  // reopenings for a baud-rate change
  void* Owner() const { return FOwner; }
  uint8_t PortNum() const { return FPortNum; }
  const std::string& PortName() const { return FPortName; }
  // Locks the value blocks against the reader while the caller copies from them. Device()
  // takes the same lock: look the logger up first.
  std::unique_lock<std::mutex> LockValues() const { return std::unique_lock(myCrSection); }

  // Queues a command and starts the line when it is free ("AddQueryToLine").
  void AddQueryToLine(const QueueCommand& command);

 private:
  using TTimerList = std::vector<platform::TimerId>;

  bool OpenPortLocked();
  bool ClosePortLocked();
  void ChangeBaudRateLocked(uint8_t baud_index);
  void SendQueryLocked(TTimerList& stop);
  void SendRequestLocked(int16_t code, TTimerList& stop);
  void ArmResponseTimerLocked(TTimerList& stop);
  // Stops both reply timers and drops every byte on the line and in the assembly buffer.
  void PurgeLineLocked(TTimerList& stop);
  void DisarmLocked(platform::TimerId& id, uint64_t& token, TTimerList& stop);
  void AppendMessage(const std::string& text);
  void SetMessage(const std::string& text);
  static void StopTimers(const TTimerList& ids);

  // Reader and timer events.
  void OnBytes();
  void OnFrame(std::span<const uint8_t> payload);
  void OnPortError(const std::string& reason);
  void OnResponseTimer(uint64_t token);
  void OnReadTimer(uint64_t token);
  void HandleTimeoutLocked(TTimerList& stop, bool& report_probe);
  void ReportProbeTimeout(bool read_timeout);
  // Stores one reply; returns its code.
  uint8_t DispatchReply(std::span<const uint8_t> payload, const QueueCommand& command,
                        bool& config_done, bool& config_broken);

  void* FOwner;
  TRSLinkTimes FTimes;
  TFunctionClass pFun;
  uint8_t FPortNum;
  std::string FPortName;
  int FBaudRate;  // bits per second of the open port

  // The line: queue, busy flag, command in flight, timers and port writes, under one lock.
  mutable std::mutex line_mutex_;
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
  int reopen_count_ = 0;
  TSerialPort port_;
  std::string port_error_;
  std::vector<uint8_t> frame_;

  // Reply dispatch: the loggers and their value blocks.
  mutable std::mutex myCrSection;
  std::vector<std::unique_ptr<TDevRS485>> DeviceArr;
  TDeviceInf FDevInf{};

  mutable std::mutex msg_mutex_;
  std::string FExceptionMsg;

  std::unique_ptr<TRSPortThread> FReadThread;
};
