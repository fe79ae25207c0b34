/*
 * Plays an RS-485 line on a pseudo-terminal. The link opens the slave side; a worker thread reads
 * request frames from the master side and answers as the first registered logger whose rate equals
 * the rate the link set on the terminal. Loggers are added with an address, a baud index and
 * faults. Start opens the terminal, publishes a stable symlink to it and starts the thread; Stop
 * or HangUp ends it, and ComeBack opens a new terminal behind the same link name. Counters and
 * fault settings are shared with the worker under the mutex.
 */
#include "tools/sim/Rs485Line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include "devices/rs485_frame.h"
#include "devices/tcp_frame.h"

namespace sim {

namespace {

constexpr int kRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Maps a termios speed back to baud; any speed outside the seven rates gives 0, which matches no
// logger.
int RateOfSpeed(speed_t speed) {
  switch (speed) {
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 0;
  }
}

// Length damage overwrites byte 5 with a letter; the other kind overwrites the byte at header size
// plus the announced length plus one.
void Corrupt(std::vector<uint8_t>& reply, CorruptKind kind) {
  if (kind == CorruptKind::Length) {
    reply[5] = 'x';
  } else {
    const int len = tcp_frame::HeaderLength(reply);
    reply[tcp_frame::kHeaderSize + static_cast<std::size_t>(len) + 1] = '-';
  }
}

}  // namespace

// Stop runs first so the thread no longer writes; then the symlink and its temporary folder are
// removed.
Rs485Line::~Rs485Line() {
  Stop();
  if (!link_dir_.empty()) {
    ::unlink(link_path_.c_str());
    ::rmdir(link_dir_.c_str());
  }
}

// Index 1 is 2400 and 7 is 115200; index 3 gives 9600, and anything outside 1..7 gives 0.
int Rs485Line::RateOfIndex(uint8_t baud_index) {
  return baud_index >= 1 && baud_index <= 7 ? kRates[baud_index - 1] : 0;
}

bool Rs485Line::AddLogger(uint8_t address, uint8_t baud_index, LoggerOptions options,
                          FaultOptions faults, std::string& error) {
  // The index is checked before locking and a duplicate address is rejected under the lock; the
  // model is forced to the RS-485 reply layout.
  const int rate = RateOfIndex(baud_index);
  if (rate == 0) {
    error = "baud-rate index " + std::to_string(baud_index) + " is not 1..7";
    return false;
  }
  std::lock_guard lock(mutex_);
  if (Find(address)) {
    error = "address " + std::to_string(address) + " is used twice on the line";
    return false;
  }
  options.flavor = LinkFlavor::Rs485;
  loggers_.push_back({address, rate, std::make_unique<LoggerModel>(std::move(options)), faults});
  return true;
}

const Rs485Line::Logger* Rs485Line::Find(uint8_t address) const {
  for (const Logger& l : loggers_)
    if (l.address == address) return &l;
  return nullptr;
}

bool Rs485Line::Start(std::string& error) {
  // Any failure here or on the slave goes through Stop, which closes whatever was already opened.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    Stop();
    return false;
  }
  slave_path_ = ::ptsname(master_);
  // This extra handle keeps the slave open while no link holds it, so the link can close and
  // reopen the device without the master side staying hung up.
  slave_keep_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_keep_ < 0 || ::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = "cannot open " + slave_path_ + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  // The slave starts raw at 115200; the link sets the rate it wants later, and LineRate reads it
  // back from the master.
  termios tio{};
  if (::tcgetattr(slave_keep_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(slave_keep_, TCSANOW, &tio);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The temporary folder is made only once, so ComeBack keeps the same link path while the slave
  // path changes.
  if (link_dir_.empty()) {
    char dir[] = "/tmp/korvalis-line-XXXXXX";
    if (::mkdtemp(dir)) {
      link_dir_ = dir;
      link_path_ = link_dir_ + "/ttyLINE";
    }
  }
  ShowPath();
  stop_ = false;
  // stop_ is cleared before the thread starts; after an earlier Stop, Run would otherwise exit at
  // once.
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The flag, the condition variable and the wake pipe reach the thread wherever it waits: sleeping,
// in poll, or between writes. Descriptors are set to -1 after closing, so Stop may run twice, as
// it does in HangUp followed by the destructor.
void Rs485Line::Stop() {
  stop_ = true;
  stop_cv_.notify_all();
  if (wake_[1] >= 0) {
    const char b = 1;
    ssize_t n = ::write(wake_[1], &b, 1);
    (void)n;
  }
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&master_, &slave_keep_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void Rs485Line::HidePath() {
  if (!link_path_.empty()) ::unlink(link_path_.c_str());
}

void Rs485Line::ShowPath() {
  if (link_path_.empty() || slave_path_.empty()) return;
  // Replaced in one step: a link never sees the name missing while it moves.
  const std::string tmp = link_path_ + ".new";
  ::unlink(tmp.c_str());
  if (::symlink(slave_path_.c_str(), tmp.c_str()) == 0) ::rename(tmp.c_str(), link_path_.c_str());
}

// The name is removed before the terminal closes, so a link reopening it waits for ComeBack
// instead of opening a dead device.
void Rs485Line::HangUp() {
  HidePath();
  Stop();
}

bool Rs485Line::ComeBack(std::string& error) { return Start(error); }

// Requests with `code` to that address are then dropped unanswered `times` times; they still count
// as requests.
void Rs485Line::IgnoreRequests(uint8_t address, uint8_t code, int times) {
  std::lock_guard lock(mutex_);
  for (Logger& l : loggers_) {
    if (l.address == address) {
      l.ignore_code = code;
      l.ignore_times = times;
    }
  }
}

void Rs485Line::SetFaults(uint8_t address, const FaultOptions& faults) {
  std::lock_guard lock(mutex_);
  for (Logger& l : loggers_)
    if (l.address == address) l.faults = faults;
}

uint64_t Rs485Line::Requests(uint8_t address) const {
  std::lock_guard lock(mutex_);
  const Logger* l = Find(address);
  return l ? l->requests : 0;
}

uint64_t Rs485Line::Replies(uint8_t address) const {
  std::lock_guard lock(mutex_);
  const Logger* l = Find(address);
  return l ? l->replies : 0;
}

uint64_t Rs485Line::PollsServed(uint8_t address) const {
  std::lock_guard lock(mutex_);
  const Logger* l = Find(address);
  return l ? l->model->PollsServed() : 0;
}

LoggerValues Rs485Line::ValuesAt(uint8_t address, uint64_t poll) const {
  std::lock_guard lock(mutex_);
  const Logger* l = Find(address);
  return l ? l->model->ValuesAt(poll) : LoggerValues{};
}

int Rs485Line::LineRate() const {
  // The terminal settings are shared by both ends: this is the rate the link chose.
  termios tio{};
  if (::tcgetattr(master_, &tio) != 0) return 0;
  return RateOfSpeed(::cfgetospeed(&tio));
}

// The local mutex serves only the wait; the predicate and Stop's notify end the sleep early. True
// means the line is still running.
bool Rs485Line::SleepUnlessStopped(int ms) {
  if (ms <= 0) return !stop_;
  std::mutex m;
  std::unique_lock lock(m);
  stop_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
  return !stop_;
}

// The 200 ms poll timeout bounds how long a Stop can go unnoticed even without the pipe.
void Rs485Line::Run() {
  TRSFrameAssembler requests;
  uint8_t chunk[1024];
  while (!stop_) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, 200);
    if (r < 0 && errno != EINTR) break;
    // A readable wake pipe means Stop, and the loop condition then exits.
    if (r <= 0 || (fds[1].revents & POLLIN)) continue;
    // Poll returned without input on the master, which happens on a hang-up while no link is open;
    // the short sleep keeps the loop from spinning.
    if (!(fds[0].revents & POLLIN)) {
      SleepUnlessStopped(20);  // hang-up while the link reopens its side
      continue;
    }
    // Reads no more than the assembler can take, so no bytes are lost; each complete frame is then
    // answered in order.
    ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, requests.FreeSpace()));
    if (n <= 0) continue;
    requests.Append({chunk, static_cast<std::size_t>(n)});
    for (auto p = requests.NextFrame(); !p.empty() && !stop_; p = requests.NextFrame())
      Answer(std::vector<uint8_t>(p.begin(), p.end()));
  }
}

void Rs485Line::Answer(const std::vector<uint8_t>& request) {
  // The rate the link last set chooses the logger, not the address in the frame.
  const int rate = LineRate();
  std::vector<uint8_t> reply;
  FaultOptions faults;
  {
    std::lock_guard lock(mutex_);
    Logger* logger = nullptr;
    for (Logger& l : loggers_) {
      if (l.rate == rate) {
        logger = &l;  // the first logger at the line's rate answers
        break;
      }
    }
    if (!logger) {
      ++unheard_;
      return;
    }
    // Requests count even when ignored or silenced, but replies count only when one was built.
    // With silent_after 3 the logger answers three times and then stays quiet; with corrupt_every
    // 4, replies 4, 8 and 12 are damaged.
    ++logger->requests;
    if (logger->ignore_times > 0 && !request.empty() && request[0] == logger->ignore_code) {
      --logger->ignore_times;
      return;
    }
    faults = logger->faults;
    if (faults.silent_after > 0 && logger->replies >= static_cast<uint64_t>(faults.silent_after))
      return;
    reply = logger->model->ReplyFrames(request);
    if (reply.empty()) return;
    const uint64_t number = ++logger->replies;
    if (faults.corrupt_every > 0 && number % static_cast<uint64_t>(faults.corrupt_every) == 0)
      Corrupt(reply, faults.corrupt_kind);
  }
  // The delay and the writing happen outside the lock, so counter queries never wait for a slow
  // reply.
  if (!SleepUnlessStopped(faults.delay_ms)) return;
  if (pacing_ && rate > 0) {
    // The request's own frame on the wire, then the reply at the line's pace.
    const auto byte_time = std::chrono::microseconds(10'000'000 / rate);
    auto due = std::chrono::steady_clock::now() + byte_time * (request.size() + 13);
    std::this_thread::sleep_until(due);
    for (std::size_t at = 0; at < reply.size() && !stop_; at += 64) {
      const std::size_t n = std::min<std::size_t>(64, reply.size() - at);
      if (!WriteReply({reply.begin() + static_cast<std::ptrdiff_t>(at),
                       reply.begin() + static_cast<std::ptrdiff_t>(at + n)},
                      -1))
        return;
      due += byte_time * n;
      std::this_thread::sleep_until(due);
    }
    return;
  }
  WriteReply(reply, faults.dribble_ms);
}

// A non-negative dribble writes one byte per call and sleeps dribble_ms between bytes when it is
// positive; -1 writes everything at once. A full master buffer waits up to 100 ms for room. The
// result is false on a write error or when stopped before all bytes are out.
bool Rs485Line::WriteReply(const std::vector<uint8_t>& bytes, int dribble_ms) {
  const std::size_t step = dribble_ms >= 0 ? 1 : bytes.size();
  std::size_t done = 0;
  while (done < bytes.size() && !stop_) {
    ssize_t n = ::write(master_, bytes.data() + done, std::min(step, bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    if (n <= 0) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    done += static_cast<std::size_t>(n);
    if (dribble_ms > 0 && done < bytes.size()) SleepUnlessStopped(dribble_ms);
  }
  return done == bytes.size();
}

namespace {

// "9600" or "5:9600" -> address and baud index; false for anything else.
bool ParseLoggerEntry(const std::string& entry, int default_address, int& address,
                      uint8_t& baud_index) {
  // "5:9600" gives address 5 and index 3, while "9600" keeps the default address. The address must
  // be 0..255 with digits right up to the colon, and the rate text must be wholly a number equal
  // to one of the seven rates.
  std::string rate_text = entry;
  address = default_address;
  if (auto colon = entry.find(':'); colon != std::string::npos) {
    char* end = nullptr;
    long a = std::strtol(entry.c_str(), &end, 10);
    if (end != entry.c_str() + colon || a < 0 || a > 255) return false;
    address = static_cast<int>(a);
    rate_text = entry.substr(colon + 1);
  }
  char* end = nullptr;
  long rate = std::strtol(rate_text.c_str(), &end, 10);
  if (rate_text.empty() || *end != 0) return false;
  for (uint8_t i = 1; i <= 7; ++i) {
    if (Rs485Line::RateOfIndex(i) == rate) {
      baud_index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

int RunRs485Line(const Rs485SimConfig& config, const std::atomic<bool>& stop) {
  Rs485Line line;
  std::stringstream list(config.loggers);
  std::string entry;
  std::vector<std::pair<int, int>> printed;  // address, rate
  // Entries are counted from 0; the default address n + 1, serial first_serial + n and seed n + 1
  // make each logger distinct.
  int n = 0;
  while (std::getline(list, entry, ',')) {
    int address = 0;
    uint8_t baud = 0;
    if (!ParseLoggerEntry(entry, n + 1, address, baud)) {
      std::fprintf(stderr,
                   "korvalis-sim: bad RS-485 logger '%s' (RATE or ADDRESS:RATE, rates 2400, "
                   "4800, 9600, 19200, 38400, 57600, 115200)\n",
                   entry.c_str());
      // Exit code 2 marks a bad argument and 1 a failure to set up.
      return 2;
    }
    LoggerOptions logger;
    logger.serial = std::to_string(config.first_serial + n);
    logger.relay_count = static_cast<uint8_t>(config.relays);
    logger.seed = static_cast<uint32_t>(n + 1);
    std::string error;
    if (!config.downloads.empty() &&
        !(logger.downloads = MakeLoggerDownloads(config.downloads, logger.serial, 8,
                                                 config.download_faults, error))) {
      std::fprintf(stderr, "korvalis-sim: %s\n", error.c_str());
      return 1;
    }
    if (!line.AddLogger(static_cast<uint8_t>(address), baud, logger, config.faults, error)) {
      std::fprintf(stderr, "korvalis-sim: %s\n", error.c_str());
      return 2;
    }
    // Two loggers at one rate are accepted with a warning, since Answer lets only the first of
    // them reply.
    for (const auto& [a, rate] : printed)
      if (rate == Rs485Line::RateOfIndex(baud))
        std::fprintf(stderr,
                     "korvalis-sim: address %d shares %d baud with address %d: only "
                     "the first answers\n",
                     address, rate, a);
    printed.emplace_back(address, Rs485Line::RateOfIndex(baud));
    ++n;
  }
  if (n == 0) {
    std::fprintf(stderr, "korvalis-sim: --rs485 needs at least one logger\n");
    return 2;
  }
  std::string error;
  if (!line.Start(error)) {
    std::fprintf(stderr, "korvalis-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("rs485 line %s\n", line.SlavePath().c_str());
  for (int i = 0; i < n; ++i)
    std::printf("logger %d serial %ld address %d baud %d\n", i + 1, config.first_serial + i,
                printed[static_cast<std::size_t>(i)].first,
                printed[static_cast<std::size_t>(i)].second);
  std::fflush(stdout);
  // A `seconds` of 0 runs until `stop` is set; otherwise the line also ends when the time is up,
  // checked every 50 ms.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(config.seconds);
  while (!stop && (config.seconds == 0 || std::chrono::steady_clock::now() < until))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  line.Stop();
  return 0;
}

}  // namespace sim
