/*
 * Converts a settings file image to a TSettingsFile and back, and reads and replaces files on
 * disk. Parse checks the signature through ReadDescription, then works out the exact expected size
 * from the device count and the view record. Only then does it walk each device and pane, checking
 * the raw bytes before copying them into the packed records and mending a few fields into
 * `repairs`. Serialize writes the same layout in the same order. ReadWholeFile caps how much is
 * read, and ReplaceFile writes a temporary file in the target folder, syncs it and renames it over
 * the target.
 */
#include "config/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

#include "platform/DateTime.h"

// Records are copied byte for byte with memcpy, so multi-byte fields read correctly only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "records are stored as in memory");

namespace settings_file {

namespace {


// Used as `return Fail(...), false;` so each check records its reason and returns false in one
// statement; a null `why` drops the text.
void Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// No bounds check is made here: callers pass offsets inside records that the earlier file size
// check has already covered.
template <class T>
T Load(std::span<const uint8_t> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Bools are checked on the raw bytes: only then are they copied into the records.
bool Bools01(std::span<const uint8_t> bytes, std::size_t offset, std::size_t count) {
  // The pane's move flags are real bools, so a byte above 1 must be refused here, before it is
  // copied into them.
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[offset + i] > 1) return false;
  return true;
}

bool StringFits(std::span<const uint8_t> bytes, std::size_t offset, std::size_t n) {
  // The first byte of a packed string is its length and must not exceed the capacity n; a caption
  // length byte of 33 fails against 32.
  return bytes[offset] <= n;
}

bool InRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Message prefix, e.g. At("device", 3) gives "device 3: ". Devices are numbered from 0; panes are
// numbered from index + 1.
std::string At(const char* part, std::size_t index) {
  return std::string(part) + " " + std::to_string(index) + ": ";
}

// Uses the TConnectionUnit offsets: type 0, serial 1, IP 22, port 26, COM port 30, baud 32, state
// flags 37 and 38. Only types 2 and 3 get their link fields checked; types 0 and 1 pass with any
// address.
bool CheckDevice(std::span<const uint8_t> bytes, std::size_t offset, std::size_t index,
                 std::string* why) {
  const auto rec = bytes.subspan(offset, kDeviceSize);
  if (rec[0] > 3)
    return Fail(why, At("device", index) + "connection type " + std::to_string(rec[0])), false;
  if (!StringFits(rec, 1, 7))
    return Fail(why, At("device", index) + "serial number too long"), false;
  if (!Bools01(rec, 37, 2)) return Fail(why, At("device", index) + "state flag not 0 or 1"), false;
  if (rec[0] == 2) {  // own protocol over Ethernet
    const auto ip = Load<uint32_t>(rec, 22);
    const auto port = Load<int32_t>(rec, 26);
    if (ip == 0) return Fail(why, At("device", index) + "no IP address"), false;
    if (!InRange(port, 1, 65535))
      return Fail(why, At("device", index) + "port " + std::to_string(port)), false;
  } else if (rec[0] == 3) {  // own protocol over RS-485
    if (rec[30] == 0) return Fail(why, At("device", index) + "no COM port"), false;
    // Baud-rate indices 0..7 are accepted.
    if (rec[32] > 7)
      return Fail(why, At("device", index) + "baud-rate index " + std::to_string(rec[32])), false;
  }
  return true;
}

// Period and bus address out of range are mended in the copied record.
void RepairDevice(TConnectionUnit& unit, std::size_t index, std::vector<std::string>& repairs) {
  // Saved before mending so the message shows the old value, e.g. "period 0 set to 1000".
  const int32_t period = unit.period;
  if (!InRange(period, 1, kMaxPeriodMs)) {
    unit.period = kRepairPeriodMs;
    repairs.push_back(At("device", index) + "period " + std::to_string(period) + " set to " +
                      std::to_string(kRepairPeriodMs));
  }
  // Only RS-485 devices use a bus address, so only there is 0 replaced.
  if (unit.conn_type == 3 && unit.rs_sett.address == 0) {  // own protocol over RS-485
    unit.rs_sett.address = kRepairRsAddress;
    repairs.push_back(At("device", index) + "bus address 0 set to " +
                      std::to_string(kRepairRsAddress));
  }
}

// Size shares outside 1..100 (the tiling can leave a 0) are brought into the range.
void RepairPane(TChildView& pane, std::size_t index, std::vector<std::string>& repairs) {
  // Clamps to the nearer bound and logs the change: a share of 0 becomes 1, and 250 becomes 100.
  auto mend = [&](int32_t was, const char* which) {
    if (InRange(was, 1, 100)) return was;
    const int32_t now = was < 1 ? 1 : 100;
    repairs.push_back(At("pane", index + 1) + which + " share " + std::to_string(was) + " set to " +
                      std::to_string(now));
    return now;
  };
  // Packed fields: read and written by value.
  pane.panel_pos.widthPart = mend(pane.panel_pos.widthPart, "width");
  pane.panel_pos.heightPart = mend(pane.panel_pos.heightPart, "height");
}

// Runs only when the view record is in use, and stops at the first field out of bounds.
// view_screen_count must be at least 2: the solo screen 0 plus at least one more.
bool CheckView(const TViewSettings& v, std::string* why) {
  auto bad = [&](const char* field, int64_t value) {
    Fail(why, std::string("view record: ") + field + " " + std::to_string(value));
    return false;
  };
  if (!InRange(v.window_left, -kMaxCoordinate, kMaxCoordinate))
    return bad("window_left", v.window_left);
  if (!InRange(v.window_top, -kMaxCoordinate, kMaxCoordinate))
    return bad("window_top", v.window_top);
  if (!InRange(v.window_width, 1, kMaxCoordinate)) return bad("window_width", v.window_width);
  if (!InRange(v.window_height, 1, kMaxCoordinate)) return bad("window_height", v.window_height);
  if (!InRange(v.side_panel_width, 0, kMaxCoordinate))
    return bad("side_panel_width", v.side_panel_width);
  if (!InRange(v.view_screen_count, 2, kMaxScreens))
    return bad("view_screen_count", v.view_screen_count);
  // cur_screen out of range is allowed: loading makes screen 1 current then.
  return true;
}

// Uses the TChildView offsets: id 0, screen 4, caption 8, position 297 and 301, move flags 305,
// neighbours 309..321, widget 333, colour regime 334, chart counter 335. `ids` persists across
// calls, so an id repeated in a later pane fails.
bool CheckPane(std::span<const uint8_t> bytes, std::size_t offset, std::size_t index,
               int32_t screen_count, std::set<int32_t>& ids, std::string* why) {
  const auto rec = bytes.subspan(offset, kPaneSize);
  const std::string at = At("pane", index + 1);
  const auto id = Load<int32_t>(rec, 0);
  const auto screen = Load<int32_t>(rec, 4);
  if (!InRange(id, 1, INT32_MAX)) return Fail(why, at + "pane id " + std::to_string(id)), false;
  if (!ids.insert(id).second)
    return Fail(why, at + "pane id " + std::to_string(id) + " twice"), false;
  // Stored panes may sit only on screens 1..count-1; with view_screen_count 3, screens 1 and 2 are
  // allowed.
  if (!InRange(screen, 1, screen_count - 1))
    return Fail(why, at + "screen " + std::to_string(screen)), false;
  if (!StringFits(rec, 8, 32)) return Fail(why, at + "caption too long"), false;
  // The source line's length byte can hold at most 255: always fits.
  for (std::size_t off : {297u, 301u})
    if (!InRange(Load<int32_t>(rec, off), -kMaxCoordinate, kMaxCoordinate))
      return Fail(why, at + "position out of range"), false;
  if (!Bools01(rec, 305, 4)) return Fail(why, at + "move flag not 0 or 1"), false;
  // -1 marks the workspace edge, so only values below it are refused; larger indices are not
  // matched against pane ids here.
  for (int k = 0; k < 4; ++k)
    if (Load<int32_t>(rec, 309 + 4 * k) < -1)
      return Fail(why, at + "neighbour index below -1"), false;
  if (rec[333] > V_CHART) return Fail(why, at + "widget type " + std::to_string(rec[333])), false;
  if (rec[334] > R_MULTI_COLOR)
    return Fail(why, at + "colour regime " + std::to_string(rec[334])), false;
  if (rec[335] > 2)
    return Fail(why, at + "chart counter position " + std::to_string(rec[335])), false;
  return true;
}

}  // namespace

int64_t ExpectedSize(int32_t device_count, bool view_in_use, int32_t pane_count) {
  // Computed in int64_t so large counts cannot overflow. Example: 2 devices and 3 panes in use
  // give 182 + 206 + 91 + 672 + 256 = 1407. A pane count of 1 adds no pane records but still adds
  // the 256-byte screen names.
  int64_t size = kHeadSize + int64_t{kDeviceSize} * device_count + kViewSize;
  if (view_in_use) size += int64_t{kPaneSize} * (pane_count - 1) + kScreenNamesSize;
  return size;
}

bool ReadDescription(std::span<const uint8_t> bytes, TConfigDescription& description,
                     std::string* why) {
  if (bytes.size() < static_cast<std::size_t>(kDescriptionSize))
    return Fail(why,
                "shorter than the description part (" + std::to_string(bytes.size()) + " bytes)"),
           false;
  // Byte 0 must equal the signature length, and the signature must follow it; the rest of the 110
  // bytes is copied as it stands.
  if (bytes[0] != kSignature.size() ||
      std::memcmp(bytes.data() + 1, kSignature.data(), kSignature.size()) != 0)
    return Fail(why, "no settings file signature"), false;
  std::memcpy(&description, bytes.data(), sizeof(description));
  return true;
}

// The steps must run in this order: the exact size has to match before any device or pane offset
// is read, because Load and the checks do no bounds checking of their own.
bool Parse(std::span<const uint8_t> bytes, TSettingsFile& out, std::string* why) {
  if (!ReadDescription(bytes, out.description, why)) return false;
  if (bytes.size() < static_cast<std::size_t>(kHeadSize))
    return Fail(why, "shorter than the head (" + std::to_string(bytes.size()) + " bytes)"), false;
  // The version string's length byte sits at offset 17, and the field holds at most 16 bytes.
  if (!StringFits(bytes, 17, 16)) return Fail(why, "version name too long"), false;
  // The stored time was already copied in by ReadDescription; NaN or infinity is refused.
  if (!std::isfinite(out.description.saved)) return Fail(why, "stored time is not a number"), false;
  // These are the four flag bytes at the start of TInitSettings.
  if (!Bools01(bytes, kDescriptionSize, 4)) return Fail(why, "init flag not 0 or 1"), false;
  std::memcpy(&out.init, bytes.data() + kDescriptionSize, sizeof(out.init));

  // The device count is the last four bytes of the head.
  const auto count = Load<int32_t>(bytes, kHeadSize - 4);
  if (!InRange(count, 0, kMaxDevices))
    return Fail(why, "device count " + std::to_string(count)), false;
  const std::size_t view_at = kHeadSize + std::size_t{kDeviceSize} * count;
  // The default "configA.rcd" ends after its devices: no view record, nothing to apply.
  const bool has_view = count != 0 || bytes.size() != view_at;
  if (has_view && bytes.size() < view_at + kViewSize)
    return Fail(why, "size " + std::to_string(bytes.size()) + " too short for " +
                         std::to_string(count) + " devices and the view record"),
           false;
  out.view = {};
  if (has_view) {
    // These are toUse (offset 0), side_panel_state (17) and desing_mode (22).
    if (bytes[view_at] > 1 || !Bools01(bytes, view_at + 17, 1) || !Bools01(bytes, view_at + 22, 1))
      return Fail(why, "view record flag not 0 or 1"), false;
    std::memcpy(&out.view, bytes.data() + view_at, sizeof(out.view));
  }
  const uint8_t to_use = out.view.toUse;
  // With the view not in use, panes is 1, which means no stored pane records.
  const int32_t panes = to_use ? out.view.child_panel_count : 1;
  if (to_use && !InRange(panes, 1, kMaxPanes))
    return Fail(why, "pane count " + std::to_string(panes)), false;
  // Without a view record, the file must end exactly at view_at.
  const int64_t expected = has_view ? ExpectedSize(count, to_use == 1, panes) : int64_t(view_at);
  if (static_cast<int64_t>(bytes.size()) != expected)
    return Fail(why, "size " + std::to_string(bytes.size()) + ", expected " +
                         std::to_string(expected) + " for " + std::to_string(count) +
                         " devices and " +
                         (to_use ? std::to_string(panes) + " panes" : std::string("no view"))),
           false;

  // Each device is checked, then copied, then mended; a failure partway returns with `out` only
  // partly filled.
  out.repairs.clear();
  out.devices.resize(count);
  for (int32_t i = 0; i < count; ++i) {
    const std::size_t at = kHeadSize + std::size_t{kDeviceSize} * i;
    if (!CheckDevice(bytes, at, i, why)) return false;
    std::memcpy(&out.devices[i], bytes.data() + at, kDeviceSize);
    RepairDevice(out.devices[i], i, out.repairs);
  }
  out.panes.clear();
  out.screen_names = {};
  // With the view not in use, the file has no pane records or screen names, so both stay empty.
  if (!to_use) return true;
  if (!CheckView(out.view, why)) return false;
  std::set<int32_t> ids;
  // The solo pane is not stored, so there are panes - 1 records; a count of 1 gives none.
  out.panes.resize(panes - 1);
  for (int32_t i = 0; i + 1 < panes; ++i) {
    const std::size_t at = view_at + kViewSize + std::size_t{kPaneSize} * i;
    if (!CheckPane(bytes, at, i, out.view.view_screen_count, ids, why)) return false;
    std::memcpy(&out.panes[i], bytes.data() + at, kPaneSize);
    RepairPane(out.panes[i], i, out.repairs);
  }
  // The screen names are the last 256 bytes, right after the final pane.
  std::memcpy(&out.screen_names, bytes.data() + bytes.size() - kScreenNamesSize, kScreenNamesSize);
  return true;
}

// Writes each part's in-memory bytes in file order. When toUse is 1, child_panel_count is taken
// from panes.size() + 1 rather than the held value, so 2 panes store 3. With any other toUse, the
// output ends after the view record and the panes are left out.
std::string Serialize(const TSettingsFile& file) {
  std::string out;
  auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
  put(&file.description, sizeof(file.description));
  put(&file.init, sizeof(file.init));
  const auto count = static_cast<int32_t>(file.devices.size());
  put(&count, sizeof(count));
  for (const auto& d : file.devices) put(&d, sizeof(d));
  TViewSettings view = file.view;
  if (view.toUse == 1) view.child_panel_count = static_cast<int32_t>(file.panes.size()) + 1;
  put(&view, sizeof(view));
  if (view.toUse == 1) {
    for (const auto& p : file.panes) put(&p, sizeof(p));
    put(&file.screen_names, sizeof(file.screen_names));
  }
  return out;
}

std::string CutScreenNames(std::string_view names, std::size_t max) {
  if (names.size() <= max) return std::string(names);
  // keep ends just past the last '|' that fits. For "ab|cd|ef" with max 5: the bar at 2 fits (keep
  // 3), but the bar at 5 needs 6 bytes, so the result is "ab|". With no bar inside max, the result
  // is empty.
  std::size_t keep = 0;
  for (std::size_t bar = names.find('|'); bar != std::string_view::npos && bar + 1 <= max;
       bar = names.find('|', bar + 1))
    keep = bar + 1;
  return std::string(names.substr(0, keep));
}

bool IsValidScreenName(std::string_view name) {
  return !name.empty() && name.find('|') == std::string_view::npos;
}

double NowDateTime() {
  const platform::CivilTime t = platform::LocalNow();
  // Whole local seconds are converted to the day-based value, and the milliseconds are added as a
  // fraction of 86400000 ms per day.
  return platform::UnixToDateTime(platform::UnixFromCivil(t)) + t.msec / 86400000.0;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* why,
                   int64_t max) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(why, "cannot open " + path), false;
  out.clear();
  char buf[65536];
  // Reads in 64 KiB chunks and stops once the total passes max, so at most one chunk beyond max is
  // held. The gcount() test keeps the final partial read, where read() reports failure.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    out.insert(out.end(), buf, buf + in.gcount());
    if (static_cast<int64_t>(out.size()) > max)
      return Fail(why, "larger than " + std::to_string(max) + " bytes"), false;
  }
  // Only bad() counts as a read error; end of file ends the loop normally.
  if (in.bad()) return Fail(why, "cannot read " + path), false;
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* why,
                 const TBeforeRename& before_rename) {
  // mkstemps replaces the six X's and leaves the 7-byte ".saving" suffix untouched. The dot prefix
  // and the suffix keep the name from matching "*.rcd".
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A slash is added only when dir lacks one, which is the "." case.
  std::string temp = dir + (dir.back() == '/' ? "" : "/") + "." + name + ".XXXXXX.saving";
  const int fd = ::mkstemps(temp.data(), 7);
  if (fd < 0)
    return Fail(why, "cannot create a temporary file in " + dir + ": " + std::strerror(errno)),
           false;
  auto abandon = [&](const std::string& what) {
    // errno is saved first, because close and unlink may change it.
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(why, what + " " + temp + ": " + std::strerror(err));
    return false;
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried, and a short write resumes at `done`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon("cannot write");
    done += static_cast<std::size_t>(n);
  }
  // The data is synced before the rename, so the name never points at an unwritten file.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return abandon("cannot flush");
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Fail(why, "cannot close " + temp), false;
  }
  if (before_rename) before_rename(temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Fail(why, "cannot rename " + temp + " to " + path + ": " + std::strerror(err)), false;
  }
  // The folder is synced so the rename itself reaches the disk. Errors here are ignored, because
  // the new file is already in place.
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace settings_file
