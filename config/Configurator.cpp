/*
 * Manages the two-byte start settings file and the ".rcd" workspace files of one folder, and moves
 * settings between those files and the workspace through the TConfigWorkspace calls. Loads go
 * ReadChecked, then Loaded, then Apply, so nothing reaches the workspace before the whole file has
 * read and parsed. Saves go SaveTarget, then SetAsideRefused, then SaveConfig, which parses its
 * own image before ReplaceFile puts it in place. FLatestTime, advanced by StoreTime and Apply,
 * keeps every stored time later than any this run wrote or loaded. FRefused is filled by
 * ScanFolder and SetAsideRefused and read by TakeRefusedFiles, and FCurConfigTF decides whether
 * NewestConfig or PreviousConfig returns anything.
 */
#include "config/Configurator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/BaseDir.h"
#include "logging/logger_unit.h"

namespace fs = std::filesystem;
namespace sf = settings_file;

namespace {

constexpr std::string_view kConfiguratorUnit = "Configurator";
constexpr std::string_view kStartFile = "app_config.rac";
constexpr std::string_view kConfigA = "configA";
constexpr std::string_view kConfigB = "configB";
// The second default file is stored this much later, so that it is the newer one.
constexpr double kDefaultPairGap = 1.1 / 86400.0;

// The last four characters are lowercased before the compare, so "Old.RCD" matches; names shorter
// than four characters never match.
bool HasRcdExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".rcd";
}

// An empty path never matches. When the filesystem cannot compare the two (for example, a file is
// missing), lexical normalisation still matches "dir/./configA.rcd" with "dir/configA.rcd".
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// Head record of a written file: the format's signature, the given version text and the stored
// time in days.
TConfigDescription MakeDescription(std::string_view version, double saved) {
  TConfigDescription d;
  d.signature.assign(sf::kSignature);
  d.version.assign(version);
  d.one = 1;
  d.saved = saved;
  return d;
}

}  // namespace

// A trailing "/" is required because every path below is built by plain concatenation with
// FSettingsDir.
TConfigurator::TConfigurator(std::string settings_dir) : FSettingsDir(std::move(settings_dir)) {
  if (FSettingsDir.empty()) FSettingsDir = "./";
  if (FSettingsDir.back() != '/') FSettingsDir += '/';
  platform::EnsureDir(FSettingsDir);
  ReadStartSettings();
}

std::string TConfigurator::DefaultSettingsDir() {
  return platform::BasePath(platform::kSettingsFolder) + "/";
}

// --- Start settings ---

void TConfigurator::ReadStartSettings() {
  const std::string path = FSettingsDir + std::string(kStartFile);
  std::error_code ec;
  // A missing file is replaced by default-constructed start settings, which are written at once.
  if (!fs::exists(path, ec)) {
    FStartSett = {};
    WriteStartSettings("CreateDefaultStartSettings", "Failed to write default settings");
    return;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  // On a read failure FStartSett keeps the values it already had.
  if (!sf::ReadWholeFile(path, bytes, &why)) {
    LogError(kConfiguratorUnit, "ReadStartSettings", "Cannot read start settings, defaults used: " + why);
    return;
  }
  // A short file is only logged; the bytes it does have are still used below.
  if (bytes.size() < sizeof(TAppStartSett))
    LogError(kConfiguratorUnit, "ReadStartSettings", "Wrong size of start sett");
  // Starting from the current values means a one-byte file sets start_regime and keeps config_save
  // as it was.
  TAppStartSett read = FStartSett;
  if (bytes.size() > 0) read.start_regime = bytes[0];
  if (bytes.size() > 1) read.config_save = bytes[1];
  // Either byte out of range discards both, so a half-valid pair is never applied.
  if (read.start_regime > ASK_FOR_CFG || read.config_save > CFG_MANUAL) {
    LogError(kConfiguratorUnit, "ReadStartSettings",
             "Start settings out of range (" + std::to_string(read.start_regime) + ", " +
                 std::to_string(read.config_save) + "), defaults used");
    return;
  }
  FStartSett = read;
}

bool TConfigurator::WriteStartSettings(const char* routine, const char* failure) {
  // The file is exactly two bytes, start_regime then config_save, the order ReadStartSettings
  // reads back.
  const std::string bytes{static_cast<char>(FStartSett.start_regime),
                          static_cast<char>(FStartSett.config_save)};
  std::string why;
  if (sf::ReplaceFile(FSettingsDir + std::string(kStartFile), bytes, &why, before_rename_)) return true;
  LogError(kConfiguratorUnit, routine, std::string(failure) + ": " + why);
  return false;
}

bool TConfigurator::SetStartSett(const TAppStartSett& value) {
  if (value.start_regime > ASK_FOR_CFG || value.config_save > CFG_MANUAL) {
    LogError(kConfiguratorUnit, "WriteStartSettings", "Start settings out of range");
    return false;
  }
  // On a failed write the old values are restored, so memory keeps matching the file on disk.
  const TAppStartSett old = FStartSett;
  FStartSett = value;
  if (WriteStartSettings("WriteStartSettings", "Failed to write settings")) return true;
  FStartSett = old;
  return false;
}

// --- Searches ---

std::vector<TConfigurator::Found> TConfigurator::ScanFolder(const char* routine) const {
  std::vector<Found> found;
  std::error_code ec;
  // The loop stops at the first listing error, which is logged after the loop; files already found
  // are still returned.
  for (fs::directory_iterator it(FSettingsDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (!HasRcdExtension(name) || !it->is_regular_file(type_ec)) continue;
    const std::string path = FSettingsDir + name;
    std::vector<uint8_t> bytes;
    std::string why;
    sf::TSettingsFile file;
    if (!sf::ReadWholeFile(path, bytes, &why) || !sf::Parse(bytes, file, &why)) {
      TConfigDescription head;
      // The description head decides the case. Bytes without one are not a settings file and are
      // only warned about; bytes with one are a refused settings file.
      if (!sf::ReadDescription(bytes, head)) {
        // Not a settings file at all: ignored, as the searches always did.
        LogWarning(kConfiguratorUnit, routine, "Skipped " + path + ": " + why);
        continue;
      }
      // FRefused is mutable so that this const scan can record refusals. It logs again only when
      // the reason changed or the entry was last recorded as moved aside, so repeated scans do not
      // repeat the error.
      TRefusedFile& refused = FRefused[path];
      if (refused.why != why || !refused.kept_as.empty()) {
        refused = {path, why, {}};
        LogError(kConfiguratorUnit, routine, "Settings file refused, kept as it is, " + path + ": " + why);
      }
      continue;
    }
    // A file that now parses is no longer refused.
    FRefused.erase(path);
    found.push_back({path, file.description});
  }
  if (ec) LogError(kConfiguratorUnit, routine, "Cannot list " + FSettingsDir + ": " + ec.message());
  return found;
}

std::string TConfigurator::NewestConfig() const {
  // Once a file has loaded in this run, nothing is "newest", and callers fall back to the default
  // pair.
  if (FCurConfigTF) return {};
  std::string best;
  double best_time = 0;
  // The comparison is strict and starts from 0. Files stored at time 0 or earlier are never
  // picked, and on equal times the first in folder order wins.
  for (const Found& f : ScanFolder("FindNewestConfig"))
    if (f.description.saved > best_time) {
      best_time = f.description.saved;
      best = f.path;
    }
  return best;
}

std::string TConfigurator::PreviousConfig() const {
  // The result is the first older file in folder order, not the newest of the older ones. The
  // current file is skipped even when its stored time is older.
  if (!FCurConfigTF) return {};
  for (const Found& f : ScanFolder("FindPreviousConfig"))
    if (!SameFile(f.path, FPathToCurrentConfig) && f.description.saved < FTimeOfCurrentConfig)
      return f.path;
  return {};
}

bool TConfigurator::ReturnToPreviousConfig(std::string& path) const {
  path = PreviousConfig();
  return !path.empty();
}

std::vector<TConfigurator::TRefusedFile> TConfigurator::TakeRefusedFiles() {
  std::vector<TRefusedFile> out;
  // The key joins path, reason and kept_as, so one file is handed out again once its reason
  // changes or it is moved aside. FRefused itself is never cleared here.
  for (const auto& [path, refused] : FRefused)
    if (FRefusedTold.insert(path + "\n" + refused.why + "\n" + refused.kept_as).second)
      out.push_back(refused);
  return out;
}

bool TConfigurator::SetAsideRefused(const std::string& path, const char* routine) {
  std::error_code ec;
  // A missing or valid file needs no move, so the caller may write at once.
  if (!fs::exists(path, ec)) return true;
  std::string why;
  if (CheckConfig(path, &why)) return true;
  std::string aside = path + ".refused";
  // Names are tried as ".refused", then ".refused-2", ".refused-3" and so on, until one does not
  // exist.
  for (int n = 2; fs::exists(aside, ec); ++n) aside = path + ".refused-" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec) {
    LogError(kConfiguratorUnit, routine,
             "Refused settings file " + path + " cannot be moved aside (" + ec.message() +
                 "): not written over");
    return false;
  }
  // The entry now carries kept_as, which lets TakeRefusedFiles report the file once more with its
  // new place.
  FRefused[path] = {path, why, aside};
  LogError(kConfiguratorUnit, routine, "Refused settings file " + path + " (" + why + ") kept as " + aside);
  return true;
}

// --- Loading ---

bool TConfigurator::LoadActualConfig(TConfigWorkspace& ws) {
  std::string path = NewestConfig();
  if (path.empty()) {
    // Empty also once a file was loaded in this run: the pair is then kept as it is.
    if (!LoadDefaultConfig(false)) {
      LogError(kConfiguratorUnit, "LoadActualConfig", "Failed to build default config");
      return false;
    }
    path = FSettingsDir + std::string(kConfigB) + ".rcd";
  }
  FPathToCurrentConfig = path;
  const bool ok = LoadConfig(ws, path);
  // FCurConfigTF is sticky: a later failed load does not clear it.
  FCurConfigTF = FCurConfigTF || ok;
  return ok;
}

bool TConfigurator::SetClearConfig() {
  std::string path = NewestConfig();
  if (path.empty()) {
    // Here both members are rewritten even when valid, because the default overwrite_valid is
    // true.
    if (!LoadDefaultConfig()) {
      LogError(kConfiguratorUnit, "SetClearConfig", "Failed to build default config");
      return false;
    }
    path = FSettingsDir + std::string(kConfigB) + ".rcd";
  }
  FPathToCurrentConfig = path;
  FTimeOfCurrentConfig = Now();
  // With no loaded path or run target, SaveTarget decides from FPathToCurrentConfig alone.
  FPathOfLoadedConfig.clear();
  FRunSaveTarget.clear();
  return true;
}

bool TConfigurator::LoadAdditionConfig(TConfigWorkspace& ws, const std::string& path) {
  // A file that fails its checks changes nothing, not even the current path and time.
  sf::TSettingsFile file;
  if (!ReadChecked(path, file)) return false;
  // NewestConfig runs before FCurConfigTF is set below. Once a file has loaded, it gives empty and
  // configB becomes the current path, while Loaded records `path` as the loaded one.
  std::string current = NewestConfig();
  if (current.empty()) current = FSettingsDir + std::string(kConfigB) + ".rcd";
  FPathToCurrentConfig = current;
  FTimeOfCurrentConfig = Now();
  Loaded(ws, path, file);
  FCurConfigTF = true;
  return true;
}

bool TConfigurator::CheckConfig(const std::string& path, std::string* why) const {
  sf::TSettingsFile file;
  return CheckConfigInto(path, file, why);
}

bool TConfigurator::ReadChecked(const std::string& path, sf::TSettingsFile& file) {
  std::string why;
  if (CheckConfigInto(path, file, &why)) {
    // A success clears the error of an earlier failure.
    FLastError.clear();
    return true;
  }
  FLastError = why;
  LogError(kConfiguratorUnit, "LoadActualConfig", "Settings file not loaded, " + path + ": " + why);
  return false;
}

bool TConfigurator::CheckConfigInto(const std::string& path, sf::TSettingsFile& file,
                                    std::string* why) {
  std::vector<uint8_t> bytes;
  // Parse runs only when the read succeeded.
  return sf::ReadWholeFile(path, bytes, why) && sf::Parse(bytes, file, why);
}

void TConfigurator::Loaded(TConfigWorkspace& ws, const std::string& path,
                           const sf::TSettingsFile& file) {
  for (const std::string& repair : file.repairs)
    LogWarning(kConfiguratorUnit, "LoadActualConfig", "Settings file " + path + " repaired: " + repair);
  Apply(ws, file);
  FPathOfLoadedConfig = path;
  // A newly loaded file makes SaveTarget choose its target afresh.
  FRunSaveTarget.clear();
}

bool TConfigurator::LoadConfig(TConfigWorkspace& ws, const std::string& path) {
  sf::TSettingsFile file;
  if (!ReadChecked(path, file)) return false;
  Loaded(ws, path, file);
  return true;
}

void TConfigurator::Apply(TConfigWorkspace& ws, const sf::TSettingsFile& file) {
  FNameOfCurrentConfig = file.description.version.utf8();
  FTimeOfCurrentConfig = file.description.saved;
  FLatestTime = std::max(FLatestTime, double{file.description.saved});
  FInitSett = file.init;
  FDevCount = static_cast<int32_t>(file.devices.size());
  // Every record is copied into FDevUnit before the callback, so the callback is handed that
  // member, not the file's copy.
  for (const TConnectionUnit& unit : file.devices) {
    FDevUnit = unit;
    if (FNewDevConnect) FNewDevConnect(*this, FDevUnit);
  }
  view_general = file.view;
  // A view record not in use stops here: no view callback, and panes, screens and the current
  // screen are left untouched.
  if (view_general.toUse != 1) return;
  if (FGViewEvent) FGViewEvent(*this, view_general);
  if (!file.panes.empty()) {
    // The fresh workspace's pane of screen 1 gives way to the stored panes.
    if (ws.PaneSlotCount() == 2) ws.SimpleDestroyChildPanel(1);
    ws.SetCurScreenId(999);
    ws.SetScreenCount(view_general.view_screen_count);
    for (const TChildView& pane : file.panes) ws.BuildPanelFromCfg(pane);
  }
  ws.SetScreenNames(file.screen_names.utf8());
  int cur = view_general.cur_screen;
  // Valid screens are 1 to count - 1. With a count of 4, a stored 3 is kept, while a stored 4 or 0
  // becomes 1.
  if (cur < 1 || cur > view_general.view_screen_count - 1) cur = 1;
  ws.HideChildPanels();
  ws.SetCurScreenId(cur);
}

// --- Writing ---

double TConfigurator::StoreTime() {
  // A millisecond in days. When the clock has not passed FLatestTime, the stored time is
  // FLatestTime plus 1 ms, so two saves in the same instant still get increasing times.
  constexpr double kMillisecond = 1.0 / 86400000.0;
  FLatestTime = std::max(Now(), FLatestTime + kMillisecond);
  return FLatestTime;
}

bool TConfigurator::WriteSettings(const std::string& path, const sf::TSettingsFile& file,
                                  const char* routine, const std::string& failure) {
  std::string why;
  if (sf::ReplaceFile(path, sf::Serialize(file), &why, before_rename_)) return true;
  LogError(kConfiguratorUnit, routine, failure + ": " + why);
  return false;
}

bool TConfigurator::LoadDefaultConfig(bool overwrite_valid) {
  const std::string path_a = FSettingsDir + std::string(kConfigA) + ".rcd";
  const std::string path_b = FSettingsDir + std::string(kConfigB) + ".rcd";
  // Whether the member at `path` is written: a valid file stays unless asked otherwise, a
  // refused one is moved aside first.
  auto write = [&](const std::string& path) {
    // A missing member fails CheckConfig and so is always written.
    if (!overwrite_valid && CheckConfig(path)) {
      LogInfo(kConfiguratorUnit, "LoadDefaultConfig", "Kept the settings file " + path);
      return false;
    }
    return true;
  };
  const bool write_a = write(path_a), write_b = write(path_b);
  // Both members are set aside before anything is written, so a refused member that cannot be
  // moved leaves the pair unwritten.
  if ((write_a && !SetAsideRefused(path_a, "LoadDefaultConfig")) ||
      (write_b && !SetAsideRefused(path_b, "LoadDefaultConfig")))
    return false;
  // One time for the pair: A stores t, B stores t plus the gap, and FLatestTime then holds B's
  // time so the next StoreTime lies beyond it.
  const double t = StoreTime();
  FDevCount = 0;
  if (write_a) {
    sf::TSettingsFile a;
    a.description = MakeDescription(kConfigA, t);
    a.init = TInitSettings{};
    a.view.toUse = 0;
    // configA ends after the device count: the file is the head alone.
    const std::string head = sf::Serialize(a).substr(0, sf::kHeadSize);
    std::string why;
    if (!sf::ReplaceFile(path_a, head, &why, before_rename_)) {
      LogError(kConfiguratorUnit, "LoadDefaultConfig",
               "Failed to write description to default configA: " + why);
      return false;
    }
  }
  if (write_b) {
    sf::TSettingsFile b;
    FLatestTime = t + kDefaultPairGap;
    b.description = MakeDescription(kConfigB, FLatestTime);
    b.init = TInitSettings{};
    b.view = view_general;
    // With toUse 0, loading this file stops in Apply after the devices.
    b.view.toUse = 0;
    if (!WriteSettings(path_b, b, "LoadDefaultConfig",
                       "Failed to write description to default configB"))
      return false;
  }
  LogInfo(kConfiguratorUnit, "LoadDefaultConfig", "Default configs were created");
  return true;
}

std::string TConfigurator::SaveTarget() const {
  const std::string a = FSettingsDir + std::string(kConfigA) + ".rcd";
  const std::string b = FSettingsDir + std::string(kConfigB) + ".rcd";
  const std::string& current =
      FPathOfLoadedConfig.empty() ? FPathToCurrentConfig : FPathOfLoadedConfig;
  if (SameFile(current, a)) return b;
  if (SameFile(current, b)) return a;
  if (!FRunSaveTarget.empty()) return FRunSaveTarget;
  // Neither member is current: the older one goes (a missing or invalid one first).
  auto stored = [](const std::string& path) {
    std::vector<uint8_t> bytes;
    sf::TSettingsFile file;
    if (!sf::ReadWholeFile(path, bytes) || !sf::Parse(bytes, file)) return -1.0;
    return file.description.saved;
  };
  // A missing or invalid member counts as -1 and is chosen first. With A missing and B valid,
  // stored(b) < -1 is false, so A is the target; equal times also give A.
  return stored(b) < stored(a) ? b : a;
}

bool TConfigurator::SaveActualConfig(TConfigWorkspace& ws) {
  const std::string target = SaveTarget();
  // The run target is pinned only after a successful save, so a failed first save leaves the next
  // one free to choose.
  if (!SetAsideRefused(target, "SaveActualConfig") || !SaveConfig(ws, target)) return false;
  FRunSaveTarget = target;
  return true;
}

bool TConfigurator::SaveConfig(TConfigWorkspace& ws, const std::string& path) {
  constexpr const char* kRoutine = "SaveActualConfig";
  sf::TSettingsFile file;
  file.description =
      MakeDescription(FNameOfCurrentConfig != kConfigA ? kConfigA : kConfigB, StoreTime());
  file.init = FInitSett;
  const int count = ws.DeviceCount();
  for (int i = 0; i < count; ++i) {
    TConnectionUnit unit;
    // A device that cannot be collected is left out and the rest are still saved, so the file may
    // hold fewer devices than DeviceCount.
    if (!ws.CollectDeviceInfo(unit, i)) {
      LogError(kConfiguratorUnit, kRoutine, "Failed to collect info of dev " + std::to_string(i));
      continue;
    }
    file.devices.push_back(unit);
  }
  file.view = view_general;
  if (file.view.toUse == 1) {
    // Slot 0, the solo pane, is never saved; slots run from 1 to child_panel_count - 1.
    for (int i = 1; i < file.view.child_panel_count; ++i) {
      TChildView pane;
      if (ws.GetChildPaneDescription(pane, i)) file.panes.push_back(pane);
    }
    // Names are converted to CP1251 before CutScreenNames shortens them, so the warning counts
    // converted characters.
    const std::string names = platform::Utf8ToCp1251(ws.ScreenNames());
    const std::string cut = sf::CutScreenNames(names);
    if (cut.size() != names.size())
      LogWarning(kConfiguratorUnit, kRoutine,
                 "Screen names cut to " + std::to_string(cut.size()) + " characters");
    file.screen_names.assign(cut);
  }
  // A file that would be refused when read is not written: the old one stays.
  const std::string image = sf::Serialize(file);
  sf::TSettingsFile check;
  std::string why;
  // The image is parsed as a load would parse it, so a record out of range is refused here instead
  // of on the next start.
  if (!sf::Parse({reinterpret_cast<const uint8_t*>(image.data()), image.size()}, check, &why)) {
    FLastError = why;
    LogError(kConfiguratorUnit, kRoutine,
             "Workspace not saved to " + path + ", its record is out of range: " + why);
    return false;
  }
  // ReplaceFile runs before_rename_ between writing its temporary file and the rename, and a
  // failure leaves its reason in FLastError.
  if (!sf::ReplaceFile(path, image, &why, before_rename_)) {
    FLastError = why;
    LogError(kConfiguratorUnit, kRoutine, "Failed to write settings file: " + why);
    return false;
  }
  return true;
}
