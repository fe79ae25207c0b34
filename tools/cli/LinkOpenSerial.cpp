// The "--serial COMn|DEVICE [--baud RATE] [--address A]" link kind of korvalis-cli, over the
// program's own RS-485 link.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "devices/PortTable.h"
#include "devices/RSThread.h"
#include "helpers/Addresses.h"
#include "tools/cli/LinkOpen.h"

namespace cli {

namespace {

// Used when --baud or --address is not given.
constexpr int kDefaultBaud = 115200;
constexpr int kDefaultAddress = 1;

// Wraps the program's RS-485 thread for one logger. Probe creates the thread, waits for the port,
// asks for the device information and waits on cv_ until the configuration is applied and the
// serial number has arrived, or until the link reports failure. OpenDownload and StartPolling both
// need Probe to have succeeded, and each adds its own device slot to the thread.
class TSerialCliLink : public TCliLink {
 public:
  TSerialCliLink(std::string port_text, std::string path, uint8_t port_num, uint8_t baud_index,
                 uint8_t address, const TLinkOptions& options)
      : port_text_(std::move(port_text)),
        path_(std::move(path)),
        port_num_(port_num),
        baud_index_(baud_index),
        address_(address) {
    // The link asks each start-up request up to three times; a quarter of the tool's time-out
    // per wait lets that happen (and the configuration follow) before the tool gives up. The
    // link's own 10 s at the most.
    times_.FInterval = static_cast<uint32_t>(std::clamp(options.timeout_ms / 4, 1, 10000));
    // Both waits get the same value. For example, a 15000 ms timeout gives 3750 ms, 60000 ms is
    // clamped to 10000, and 2 ms gives 1 rather than 0.
    times_.FReadTime = times_.FInterval;
  }
  ~TSerialCliLink() override { link_.reset(); }  // stops the link before the sink goes

  std::string Describe() const override {
    // When a device path was given, port_text_ equals path_ and is shown once. A COMn name is
    // shown with its path in parentheses.
    std::string where = port_text_ == path_ ? path_ : port_text_ + " (" + path_ + ")";
    return "serial " + where + " " + BaudRateText(baud_index_) + " baud, address " +
           std::to_string(address_);
  }

  bool Probe(TProbeInfo& info, TCliError& error) override {
    // The thread is created here rather than in the constructor, so a failed probe can drop it
    // with link_.reset().
    link_ = std::make_unique<TRS_Thread>(nullptr, baud_index_, port_num_, times_, path_);
    // timeout_ms has already been set by OpenLink from --timeout.
    if (!link_->WaitForPort(std::chrono::milliseconds(timeout_ms))) {
      error = {kExitFailure, "cannot open serial port " + port_text_ + ": " + link_->PortError()};
      link_.reset();
      return false;
    }
    link_->FGetNewValue = [this](TRS_Thread* s) {
      // A reply to command 110 marks serial_seen_. Note takes mutex_ and wakes the wait below.
      if (s->CurrentCommand().Command == 110) Note([&] { serial_seen_ = true; });
    };
    link_->FPortState = [this](TRS_Thread* s) {
      // SayLinkState prints only when the state changes, so repeated reports of the same state
      // stay silent.
      switch (s->PortState()) {
        case RS_PORT_LOST: {
          const std::string why = s->PortError();
          SayLinkState(false, "port lost" + (why.empty() ? "" : " (" + why + ")") +
                                  "; reopening it");
          break;
        }
        case RS_PORT_OPEN:
          SayLinkState(true, "port open again");
          break;
        default:
          break;
      }
    };
    link_->FConfigApplied = [this](TRS_Thread*) { Note([&] { probed_ = true; }); };
    // The link asks again by itself; this is its report that the tries ran out.
    link_->FErrorReading = [this](TRS_Thread*) { Note([&] { failed_ = true; }); };
    // The handlers are all set before this request, so no reply can arrive unhandled.
    link_->GetDeviceInf(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(mutex_);
    // wait_until returns the predicate. A failure before the deadline makes it true, so the extra
    // !failed_ is what turns that case into no answer.
    const bool answered =
        cv_.wait_until(lock, deadline, [&] { return (probed_ && serial_seen_) || failed_; }) &&
        !failed_;
    // The flag is copied while still locked, to pick the message after unlocking.
    const bool serial_seen = serial_seen_;
    lock.unlock();
    // A logger that gave its serial but no usable configuration gets its own message rather than
    // plain silence.
    if (!answered && serial_seen) {
      error = {kExitFailure, "time-out: " + Describe() +
                                 " gave its serial number, but its configuration could not be "
                                 "read (no answer, or every image arrived damaged)"};
      link_.reset();
      return false;
    }
    if (!answered) {
      error = {kExitFailure, "time-out: no answer from " + Describe()};
      link_.reset();
      return false;
    }
    TDevRS485* probe = link_->Device(0);
    // The device record is read while LockValues holds the values, until return.
    auto values = link_->LockValues();
    info.serial = probe->FSerial;
    info.relay_count = -1;  // this link does not ask for it
    std::copy(probe->gChanSett.begin(), probe->gChanSett.end(), info.channels.begin());
    return true;
  }

  bool OpenDownload(const TDownloadSession::TSink& events, TCliDownload& calls,
                    TCliError& error) override {
    if (!link_) {
      error = {kExitFailure, "the port is not open"};
      return false;
    }
    // The logger gets a slot of its own (no polling), which the download addresses.
    const int slot = link_->AddDevice(RSsettings{port_num_, address_, baud_index_, 0, 1});
    if (slot < 0) {
      error = {kExitFailure, "cannot address " + Describe() + ": " + link_->ExceptionMsg()};
      return false;
    }
    BindDownloadEvents(*link_, events);
    TRS_Thread* link = link_.get();
    // Only the range request is addressed to the slot. The calls keep a raw pointer to the thread,
    // so they are valid only while this link lives.
    calls.request_range = [link, slot](TRequest_cmd c) { link->SendRequestOfRange(c, slot); };
    calls.request_data = [link](TRequest_cmd c) { link->SendRequestOfData(c); };
    calls.cancel = [link](TRequest_cmd c) { link->SendCancelState(c); };
    calls.set_params = [link](const TDownloadParams& p) { link->SetWorkExpParams(p); };
    return true;
  }

  bool StartPolling(int period_ms, std::function<void(const TPollValues&)> sink,
                    TCliError& error) override {
    if (!link_) {
      error = {kExitFailure, "the port is not open"};
      return false;
    }
    sink_ = std::move(sink);
    // Replaces Probe's handler. Only replies to command 10 for the polling slot reach the sink.
    link_->FGetNewValue = [this](TRS_Thread* s) {
      const QueueCommand command = s->CurrentCommand();
      TDevRS485* dev = s->Device(command.Index);
      if (command.Command != 10 || command.Index != slot_ || !dev) return;
      TPollValues v;
      // Polls are numbered from 1.
      v.poll = ++polls_;
      v.time = std::chrono::system_clock::now();
      {
        // Values are copied under the lock and handed to the sink after the lock is released.
        auto values = s->LockValues();
        v.channels = dev->gChanValue;
        v.relays = dev->gRelay;
        v.inputs = dev->gDigitalIn;
      }
      sink_(v);
    };
    // The first reply may come before AddDevice returns: the new logger takes the next slot.
    slot_ = link_->CountOfDevice();
    // slot_ is set before AddDevice and is atomic, so the link's thread can match a reply that
    // arrives during the call. On failure it goes back to -1, so no reply matches.
    if (link_->AddDevice(RSsettings{port_num_, address_, baud_index_, period_ms, 1}) < 0) {
      slot_ = -1;
      error = {kExitFailure, "cannot poll " + Describe() + ": " + link_->ExceptionMsg()};
      return false;
    }
    return true;
  }

 private:
  std::string port_text_;
  std::string path_;
  uint8_t port_num_;
  uint8_t baud_index_;
  uint8_t address_;
  TRSLinkTimes times_;
  // These flags are written through Note and read under mutex_ in Probe's wait.
  bool probed_ = false;      // a configuration image was applied
  bool serial_seen_ = false;  // the serial number arrived
  bool failed_ = false;
  std::atomic<int> slot_{-1};
  uint64_t polls_ = 0;
  std::function<void(const TPollValues&)> sink_;
  std::unique_ptr<TRS_Thread> link_;
};

// The whole text must parse and lie within low..high inclusive; "12a" and "" fail.
bool ParseWhole(const std::string& text, int low, int high, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

std::unique_ptr<TCliLink> MakeSerialLink(const std::string& value, Args& args,
                                         const TLinkOptions& options, TCliError& error) {
  int rate = kDefaultBaud;
  // The rate must parse and BaudRateIndex must accept it; otherwise the message lists the rates
  // the help gives.
  if (auto b = args.Option("baud");
      b && (!ParseWhole(*b, 1, 1 << 30, rate) || !BaudRateIndex(rate))) {
    error = {kExitUsage, "bad --baud '" + *b +
                             "': one of 2400, 4800, 9600, 19200, 38400, 57600, 115200 expected"};
    return nullptr;
  }
  int address = kDefaultAddress;
  if (auto a = args.Option("address"); a && !ParseWhole(*a, 0, 255, address)) {
    error = {kExitUsage, "bad --address '" + *a + "': a bus address 0..255 expected"};
    return nullptr;
  }
  TPortTable& table = TPortTable::Shared();
  std::string path;
  int number = 0;
  // A value starting with "/" is a device path. Otherwise ComNumberFromName must read a COMn name
  // from it, with 0 meaning it could not.
  if (!value.empty() && value.front() == '/') {
    path = value;
    number = table.NumberOf(path);  // 0 for a device the table does not list
  } else if ((number = ComNumberFromName(value)) != 0) {
    path = table.PathOf(number);
    // A COM number with no path in the port table is an open failure rather than a usage error.
    // The message lists the known port names and the pin file.
    if (path.empty()) {
      error = {kExitFailure, "cannot open serial port " + value +
                                 ": no such port on this machine (ports: " +
                                 [&] {
                                   std::string names;
                                   for (const auto& n : table.Names())
                                     names += (names.empty() ? "" : ", ") + n;
                                   // "none" stands in for the list when the table has no ports.
                                   return names.empty() ? std::string("none") : names;
                                 }() +
                                 "; " + TPortTable::PinFilePath() + " pins COMn = /dev/path)"};
      return nullptr;
    }
  } else {
    error = {kExitUsage, "bad --serial '" + value + "': COMn or a device path expected"};
    return nullptr;
  }
  // The value as given is kept as port_text for messages, and the checked rate becomes its index.
  return std::make_unique<TSerialCliLink>(value, path, static_cast<uint8_t>(number),
                                          static_cast<uint8_t>(BaudRateIndex(rate)),
                                          static_cast<uint8_t>(address), options);
}

// Registered during static initialisation, which adds "--serial" to the link options OpenLink
// looks for.
const LinkKindRegistrar kSerialKind{
    TLinkKind{"serial", "--serial COMn|DEVICE [--baud RATE] [--address A]", MakeSerialLink}};

}  // namespace

}  // namespace cli
