/*
 * Gives this machine's serial devices COM numbers. Load reads the pin file through ParsePins,
 * lists devices through DiscoverPorts and passes both to Build, which replaces the sorted entry
 * list under the mutex. The lookups read that list under the same mutex. Paths are compared
 * through CanonicalDevicePath, so a serial/by-id link and the device it points at count as one.
 * Shared loads one process-wide table on first use.
 */
#include "devices/PortTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "devices/PortDiagnosis.h"
#include "platform/BaseDir.h"
#include "helpers/SettingsText.h"
#include "logging/logger_unit.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPortTableUnit = "PortTable";
constexpr std::string_view kPinFileName = "com_ports.ini";

using settings_text::Trim;

// Number after a device-name prefix ("ttyUSB12" with "ttyUSB" -> 12), -1 when the rest is not
// all digits.
int SuffixNumber(std::string_view name, std::string_view prefix) {
  // At least one character must follow the prefix. The limit of six digits keeps n well inside
  // int. "ttyUSB12" gives 12, while "ttyUSB" and "ttyS1a" give -1; with an empty prefix the whole
  // text must be digits.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 6) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// A device "really exists" when it opens; the open is non-blocking and takes no
// controlling terminal, and the handle is closed at once.
bool Opens(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on modem lines. A device that fails to open is left out
  // of the discovery.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

int ComNumberFromName(std::string_view name) {
  name = Trim(name);
  // "com12" gives 12. "COM0" and "COM256" give 0, and so does "COM 3", because the space makes the
  // suffix not all digits.
  if (name.size() < 4) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  int n = SuffixNumber(name.substr(3), "");
  return n >= 1 && n <= kMaxComNumber ? n : 0;
}

std::string TPortTable::PinFilePath() {
  return platform::BasePath(std::string(platform::kSettingsFolder) + "/" +
                            std::string(kPinFileName));
}

TPortTable::TPins TPortTable::ParsePins(std::string_view text, std::vector<std::string>* errors) {
  TPins pins;
  std::set<std::string> paths;
  // With no error list, bad lines are still skipped, only silently.
  auto report = [&](int line, std::string_view content, const std::string& why) {
    if (errors)
      errors->push_back("line " + std::to_string(line) + " \"" + std::string(content) +
                        "\": " + why);
  };
  settings_text::ForEachLine(text, [&](const settings_text::Line& l) {
    const int line_no = l.number;
    const std::string_view line = l.text;
    if (!l.has_equals) {
      report(line_no, line, "expected COMn = /dev/path");
      return true;
    }
    // Only the first failing rule is reported. For a number or path given twice, the first line
    // keeps it and later lines are skipped. Paths are compared as written, not by their canonical
    // target.
    int number = ComNumberFromName(l.name);
    std::string path(l.value);
    if (number == 0) {
      report(line_no, line, "the name must be COM followed by a number from 1 to 255");
    } else if (path.empty() || path.front() != '/') {
      report(line_no, line, "the device path must be absolute");
    } else if (pins.count(number)) {
      report(line_no, line, "COM" + std::to_string(number) + " is pinned twice");
    } else if (!paths.insert(path).second) {
      report(line_no, line, path + " is pinned twice");
    } else {
      pins.emplace(number, std::move(path));
    }
    return true;
  });
  return pins;
}

std::vector<std::string> TPortTable::DiscoverPorts(const std::string& dev_root) {
  struct Found {
    int kind;  // 0 ttyS, 2 ttyUSB, 3 ttyACM
    int number;
    std::string path;
  };
  std::vector<Found> devices;
  std::error_code ec;
  // A folder that cannot be read sets ec and yields no entries, so a missing dev_root gives an
  // empty list.
  for (const auto& entry : fs::directory_iterator(dev_root, ec)) {
    std::string name = entry.path().filename().string();
    static constexpr std::pair<std::string_view, int> kKinds[] = {
        {"ttyS", 0}, {"ttyUSB", 2}, {"ttyACM", 3}};
    // The kind values serve only to order the sort: ttyS first, then ttyUSB, then ttyACM.
    for (auto [prefix, kind] : kKinds) {
      int n = SuffixNumber(name, prefix);
      if (n >= 0 && Opens(entry.path().string())) {
        devices.push_back({kind, n, entry.path().string()});
        break;
      }
    }
  }
  // Stable names for USB adapters: serial/by-id links that point at a found device.
  std::vector<std::pair<std::string, std::string>> by_id;  // link name, canonical target
  for (const auto& entry : fs::directory_iterator(dev_root + "/serial/by-id", ec))
    by_id.emplace_back(entry.path().string(), CanonicalDevicePath(entry.path().string()));
  std::sort(by_id.begin(), by_id.end());

  std::sort(devices.begin(), devices.end(), [](const Found& a, const Found& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
  std::vector<std::string> result;
  std::set<std::string> taken;
  for (const Found& d : devices)
    if (d.kind == 0) result.push_back(d.path);
  // Links are taken in sorted order and each device is claimed once, so a second link to the same
  // device is dropped. Links to devices that were not found are dropped as well. ttyS devices
  // never get a by-id name.
  for (const auto& [link, target] : by_id) {
    for (const Found& d : devices) {
      if (d.kind != 0 && !taken.count(d.path) && CanonicalDevicePath(d.path) == target) {
        result.push_back(link);
        taken.insert(d.path);
        break;
      }
    }
  }
  for (const Found& d : devices)
    if (d.kind != 0 && !taken.count(d.path)) result.push_back(d.path);
  return result;
}

void TPortTable::Build(const std::vector<std::string>& found, const TPins& pins) {
  std::vector<TPortEntry> entries;
  std::set<std::string> found_targets;
  for (const std::string& path : found) found_targets.insert(CanonicalDevicePath(path));
  std::set<std::string> pinned_targets;
  for (const auto& [number, path] : pins) {
    std::error_code ec;
    const std::string target = CanonicalDevicePath(path);
    // A pinned path is present when it was discovered or merely exists on disk, even though it did
    // not open.
    bool present = found_targets.count(target) > 0 || fs::exists(path, ec);
    entries.push_back({number, path, true, present});
    pinned_targets.insert(target);
  }
  int next = 1;
  for (const std::string& path : found) {
    // A pinned device is compared by its canonical target, so it is not given a second number
    // under another name.
    if (pinned_targets.count(CanonicalDevicePath(path))) continue;  // already has its pinned number
    while (next <= kMaxComNumber && pins.count(next)) ++next;
    if (next > kMaxComNumber) break;
    entries.push_back({next++, path, false, true});
  }
  std::sort(entries.begin(), entries.end(),
            [](const TPortEntry& a, const TPortEntry& b) { return a.number < b.number; });
  // The lock is held only to swap in the finished list; building runs without it.
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
}

int TPortTable::Load(const std::string& dev_root) {
  TPins pins;
  std::ifstream in(PinFilePath(), std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> errors;
    pins = ParsePins(text.str(), &errors);
    for (const std::string& e : errors)
      LogWarning(kPortTableUnit, "Load", "skipped in " + PinFilePath() + ": " + e);
  }
  Build(DiscoverPorts(dev_root), pins);
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const TPortEntry& e) { return e.present; }));
}

std::string TPortTable::PathOf(int number) const {
  std::lock_guard lock(mutex_);
  for (const TPortEntry& e : entries_)
    if (e.number == number) return e.path;
  return {};
}

int TPortTable::NumberOf(std::string_view path) const {
  std::string wanted = CanonicalDevicePath(std::string(path));
  std::lock_guard lock(mutex_);
  for (const TPortEntry& e : entries_)
    if (e.path == path || CanonicalDevicePath(e.path) == wanted) return e.number;
  return 0;
}

std::vector<std::string> TPortTable::Names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const TPortEntry& e : entries_)
    if (e.present) names.push_back("COM" + std::to_string(e.number));
  return names;
}

std::vector<TPortEntry> TPortTable::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::string TPortTable::Resolve(std::string_view text) const {
  text = Trim(text);
  // An absolute path is returned without looking in the table. Any other text that is not a valid
  // COM name gives "".
  if (!text.empty() && text.front() == '/') return std::string(text);
  int number = ComNumberFromName(text);
  return number ? PathOf(number) : std::string{};
}

TPortTable& TPortTable::Shared() {
  static TPortTable table;
  // The static initializer runs Load exactly once, even when first calls race; later calls do not
  // reload.
  static const bool loaded = (table.Load(), true);
  (void)loaded;
  return table;
}

std::string AdapterDescription(std::string_view path) {
  constexpr std::string_view kByIdFolder = "/serial/by-id/";
  // Trace of "usb-FTDI_FT232R_USB_UART_A9X1-if00-port0": the dash at 3 (below 8) strips "usb-",
  // "-if" cuts "-if00-port0", the last '_' cuts "_A9X1", and the remaining underscores become
  // spaces. A first dash at 8 or later stays in the name.
  const std::size_t at = path.rfind(kByIdFolder);
  if (at == std::string_view::npos) return {};
  std::string_view name = path.substr(at + kByIdFolder.size());
  // "<bus>-<vendor>_<model>_<serial>-if<NN>[-port<N>]": the bus, interface and serial go.
  if (const std::size_t dash = name.find('-'); dash != std::string_view::npos && dash < 8)
    name.remove_prefix(dash + 1);
  if (const std::size_t iface = name.rfind("-if"); iface != std::string_view::npos)
    name = name.substr(0, iface);
  if (const std::size_t serial = name.rfind('_'); serial != std::string_view::npos)
    name = name.substr(0, serial);
  std::string out(name);
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}
