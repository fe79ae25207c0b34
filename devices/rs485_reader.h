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
// the link. The link does its own port work (open, close, purge, write) on this thread, in
// FWork, which runs before every wait; other threads only Wake() the reader.
class TRSPortThread {
 public:
  struct TEvents {
    std::function<void()> FGetByte;                                      // bytes arrived
    std::function<void(std::span<const uint8_t> payload)> FGetNewValue;  // a frame arrived
    std::function<void(const std::string& reason)> FReadError;           // the port failed
    // The owner's turn on this thread before each wait: returns how long (ms) the reader may
    // wait for bytes or a wake-up before the next turn, -1 for no limit.
    std::function<int()> FWork;
  };

  // Starts the thread at once unless `start_now` is false (then Start() does).
  TRSPortThread(TSerialPort& port, TEvents events, bool start_now = true);
  void Start();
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
  // Drops buffered bytes; only while paused or on the reader thread.
  void ClearBuffer() { assembler_.Clear(); }
  // Ends the reader's wait so that FWork runs again; any thread, never blocks.
  void Wake();

 private:
  void Execute();
  void WaitForWake(int timeout_ms);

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
