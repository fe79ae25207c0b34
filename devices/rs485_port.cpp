/*
 * Wraps one termios serial descriptor. Open checks the rate, opens non-blocking, marks the tty
 * exclusive and sets raw 8N1 without flow control; if a later step fails, it removes the mark and
 * closes again. Write loops over partial writes and polls for POLLOUT while the driver queue is
 * full. WaitForBytes polls the port together with an optional wake descriptor, and ReadAvailable
 * never blocks. fd_ and baud_rate_ are set together only after a fully successful Open and are
 * reset together by Close.
 */
#include "devices/rs485_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "devices/PortDiagnosis.h"

namespace {

// Any rate not listed maps to B0, which IsSupportedRate and Open treat as unsupported: 1200 gives
// B0, so Open refuses it.
speed_t SpeedOf(int rate) {
  switch (rate) {
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

// One hook for every port in the process; atomic so that SetIoHook on one thread is seen by port
// calls on another without a lock.
std::atomic<TSerialPort::TIoHook> io_hook{nullptr};

void Notify(TSerialPort::TPortOp op) {
  if (TSerialPort::TIoHook hook = io_hook.load()) hook(op);
}

// Reads errno when called, so it must run before close() or any other call that may change errno;
// does nothing when `error` is null.
void SetError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
}

}  // namespace

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::IsSupportedRate(int baud_rate) { return SpeedOf(baud_rate) != B0; }

void TSerialPort::SetIoHook(TIoHook hook) { io_hook = hook; }

bool TSerialPort::Open(const std::string& path, int baud_rate, std::string* error) {
  // Refusing a second Open keeps the current descriptor from being overwritten and leaked.
  if (fd_ >= 0) {
    if (error) *error = "the port is already open";
    return false;
  }
  // The hook runs before the rate check, so a test also sees attempts that fail.
  Notify(TPortOp::Open);
  speed_t speed = SpeedOf(baud_rate);
  if (speed == B0) {
    if (error) *error = "unsupported baud rate " + std::to_string(baud_rate);
    return false;
  }
  // O_NONBLOCK makes reads and writes return at once, and all waiting goes through poll();
  // O_NOCTTY keeps the port from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = OpenErrorText(path, errno);
    return false;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    SetError(error, OpenErrorText(path, EBUSY));
    ::close(fd);
    return false;
  }
  termios tio{};
  // tcgetattr fails on a descriptor that is not a terminal, which is how a wrong path is told
  // apart.
  if (::tcgetattr(fd, &tio) != 0) {
    SetError(error, path + " is not a serial port");
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return false;
  }
  ::cfmakeraw(&tio);
  // Clearing stop-bit, parity, size and hardware flow bits before setting CS8 gives 8N1; CLOCAL
  // ignores modem lines, and CREAD enables the receiver.
  tio.c_cflag &= ~(CSTOPB | PARENB | CSIZE | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN and VTIME of 0 make read() return at once with whatever is buffered, 0 bytes when nothing
  // is.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    SetError(error, "cannot configure " + path);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return false;
  }
  // Stored only here, so IsOpen never reports a half-configured port.
  fd_ = fd;
  baud_rate_ = baud_rate;
  return true;
}

void TSerialPort::Close() {
  if (fd_ < 0) return;
  Notify(TPortOp::Close);
  // Drop the exclusive mark: another opener (a test peer, say) may keep the line alive.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  baud_rate_ = 0;
}

// The hook runs even on a closed port; the result is then false.
bool TSerialPort::Purge() {
  Notify(TPortOp::Purge);
  return fd_ >= 0 && ::tcflush(fd_, TCIOFLUSH) == 0;
}

bool TSerialPort::Write(std::span<const uint8_t> bytes, int timeout_ms) {
  Notify(TPortOp::Write);
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Reached when the queue is full or write() returned 0. Each wait has its own timeout_ms
    // limit, so three full-queue waits at 5000 ms can take up to 15 s in total.
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r == 0 || (r < 0 && errno != EINTR)) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return false;
  }
  return true;
}

TSerialPort::TWaitResult TSerialPort::WaitForBytes(int wake_fd, int timeout_ms) const {
  if (fd_ < 0) return TWaitResult::Failed;
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  int count = wake_fd >= 0 ? 2 : 1;
  for (;;) {
    int r = ::poll(p, count, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return TWaitResult::Failed;
    if (r == 0) return TWaitResult::TimedOut;
    // The wake descriptor is checked first, so a wake-up wins when both are ready at once.
    if (count == 2 && (p[1].revents & POLLIN)) return TWaitResult::Woken;
    if (p[0].revents & POLLIN) return TWaitResult::Bytes;
    return TWaitResult::Failed;  // hang-up or error without data
  }
}

// Returns 0 both for capacity 0 and for an empty queue; a read() that returns 0 also gives 0.
long TSerialPort::ReadAvailable(uint8_t* buffer, std::size_t capacity) {
  if (fd_ < 0) return -1;
  if (capacity == 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

std::string TSerialPort::OpenErrorText(const std::string& path, int error_number) {
  return PortDiagnosisText(path, DiagnosePortOpen(path, error_number));
}
