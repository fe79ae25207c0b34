#pragma once
// One serial port over termios: opened exclusively, raw 8 data bits, no parity, one stop bit;
// reads return at once with what is buffered, and the reader waits with poll().
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TSerialPort {
 public:
  enum class TWaitResult { Bytes, Woken, TimedOut, Failed };

  TSerialPort() = default;
  ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  // Opens `path` for reading and writing, exclusive (TIOCEXCL), raw 8N1 at `baud_rate` bits
  // per second (one of 2400 .. 115200). On failure the port stays closed and `error` (when
  // given) says why in English.
  bool Open(const std::string& path, int baud_rate, std::string* error = nullptr);
  // Why `path` could not be opened, from the open() error number. A refused port says that
  // serial ports belong to the "dialout" group.
  static std::string OpenErrorText(const std::string& path, int error_number);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  int BaudRate() const { return baud_rate_; }

  // Drops what is buffered in both directions.
  bool Purge();
  // Writes every byte, waiting while the driver's output queue is full (at most timeout_ms
  // for each wait).
  bool Write(std::span<const uint8_t> bytes, int timeout_ms = 5000);
  // Waits until bytes can be read, `wake_fd` (when >= 0) becomes readable, or timeout_ms
  // passed (-1: no limit).
  TWaitResult WaitForBytes(int wake_fd, int timeout_ms) const;
  // Reads what is buffered, at most `capacity` bytes, without waiting: the count read,
  // 0 when nothing was buffered, -1 on a line error.
  long ReadAvailable(uint8_t* buffer, std::size_t capacity);

  // True when `baud_rate` is one the links use.
  static bool IsSupportedRate(int baud_rate);

  // Test hook: called on the calling thread at the start of every open, close, purge and
  // write of any port (nullptr: none).
  enum class TPortOp { Open, Close, Purge, Write };
  using TIoHook = void (*)(TPortOp op);
  static void SetIoHook(TIoHook hook);

 private:
  int fd_ = -1;
  int baud_rate_ = 0;
};
