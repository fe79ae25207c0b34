#pragma once
// TRSPortThread: the reader thread of one RS-485 port.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "devices/rs485_frame.h"
#include "devices/rs485_port.h"

// The reader thread of one port: waits for bytes, assembles frames and hands each frame to
// the link. It is kept away from the port while the link purges or reopens it.
class TRSPortThread {
 public:
  struct TEvents {
    std::function<void()> FGetByte;                                      // bytes arrived
    std::function<void(std::span<const uint8_t> payload)> FGetNewValue;  // a frame arrived
    std::function<void(const std::string& reason)> FReadError;           // the port failed
  };

  TRSPortThread(TSerialPort& port, TEvents events);
  ~TRSPortThread();
  TRSPortThread(const TRSPortThread&) = delete;
  TRSPortThread& operator=(const TRSPortThread&) = delete;

  // Asks the thread to stop and waits for it; not from the reader thread itself.
  void Stop();
  bool IsReaderThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Keeps the reader away from the port and the assembly buffer until ResumePort; returns
  // once the reader is away. Purging, clearing and reopening happen in between.
  void PausePort();
  void ResumePort();
  // Drops buffered bytes; only while paused.
  void ClearBuffer() { assembler_.Clear(); }

 private:
  void Execute();
  void Wake();

  TSerialPort& FthPort;
  TEvents events_;
  TRSFrameAssembler assembler_;  // BuffRec and BuffCopy
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  int paused_ = 0;
  bool in_use_ = false;
  int wake_pipe_[2] = {-1, -1};
  std::thread thread_;
};
