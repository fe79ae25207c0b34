#pragma once
// The ".rcd" settings file as a whole: reading with every check done before anything is
// used, writing, the description test the folder searches use, and replacing a file through
// a temporary file in its folder.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/SettingsRecords.h"

namespace settings_file {

inline constexpr std::string_view kSignature = "korvalis_config";
inline constexpr int kDescriptionSize = 110;
inline constexpr int kInitSize = 68;
inline constexpr int kDeviceSize = 103;
inline constexpr int kViewSize = 91;
inline constexpr int kPaneSize = 336;
inline constexpr int kScreenNamesSize = 256;
inline constexpr int kScreenNamesMax = 255;
// Description, init part and device count.
inline constexpr int kHeadSize = kDescriptionSize + kInitSize + 4;

// Bounds a file must keep. The layout itself has no limits; these keep a damaged file from
// asking for thousands of links, panes or screens, or for a window far off any desktop.
inline constexpr int32_t kMaxDevices = 256;
inline constexpr int32_t kMaxScreens = 1000;
inline constexpr int32_t kMaxPanes = 4096;
inline constexpr int32_t kMaxCoordinate = 100000;
inline constexpr int32_t kMaxPeriodMs = 86400000;
// What a repaired field becomes: a device's polling period and an RS-485 bus address.
inline constexpr int32_t kRepairPeriodMs = 1000;
inline constexpr uint8_t kRepairRsAddress = 1;

// Everything a settings file holds.
struct TSettingsFile {
  TConfigDescription description;
  TInitSettings init;
  std::vector<TConnectionUnit> devices;
  TViewSettings view;
  // Present only when view.toUse is 1; the file stores view.child_panel_count - 1 of them.
  std::vector<TChildView> panes;
  platform::PackedString<kScreenNamesMax> screen_names;
  // Fields that were out of range but could be mended (a size share, a period, a bus
  // address), one text each: the file loads with the mended values.
  std::vector<std::string> repairs;
};

// 182 + 103 N + 91, plus 336 (P - 1) + 256 when the view record is in use.
int64_t ExpectedSize(int32_t device_count, bool view_in_use, int32_t pane_count);

// A description of a valid settings file: at least 110 bytes whose first 16 are the length
// byte 15 and the signature.
bool ReadDescription(std::span<const uint8_t> bytes, TConfigDescription& description,
                     std::string* why = nullptr);

// Reads a whole file image: signature, exact size for its counts and the range of every
// field the program acts on. Fields that can be mended are mended and listed in `repairs`. A file
// without devices may also end right after its device count (the default "configA.rcd" does): it
// then has no view record (toUse 0). False, with the reason in `why`, leaves `out` unspecified.
bool Parse(std::span<const uint8_t> bytes, TSettingsFile& out, std::string* why = nullptr);

// The file image. Panes and screen names are written only when view.toUse is 1, and the
// stored pane count is then the number of panes written plus the solo pane.
std::string Serialize(const TSettingsFile& file);

// The screen name list ("name|name|...") cut to at most `max` bytes at whole names: a name
// that does not fit is dropped with every name after it.
std::string CutScreenNames(std::string_view names, std::size_t max = kScreenNamesMax);
// A name a screen may carry: not empty and without "|".
bool IsValidScreenName(std::string_view name);

// "now" as the files store it: days since 1899-12-30, local time.
double NowDateTime();

// The largest file the bounds allow.
inline constexpr int64_t kMaxFileSize = kHeadSize + int64_t{kDeviceSize} * kMaxDevices + kViewSize +
                                        int64_t{kPaneSize} * (kMaxPanes - 1) + kScreenNamesSize;

// Whole file as bytes; false when it cannot be opened or read, or is larger than `max`
// bytes (a large file named like a settings file is never read into memory).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* why = nullptr,
                   int64_t max = kMaxFileSize);

// Writes `bytes` to a temporary file in the folder of `path` (a name starting with "." and
// ending in ".saving", never "*.rcd"), flushes it to the disk and renames it over `path`.
// A failure or a crash at any point leaves `path` as it was. `before_rename`, when given, is
// called between the write of the temporary file and the rename (tests stop there).
using TBeforeRename = std::function<void(const std::string& temp_path)>;
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* why = nullptr,
                 const TBeforeRename& before_rename = {});

}  // namespace settings_file
