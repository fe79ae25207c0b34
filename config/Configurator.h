#pragma once
// The settings manager: the start settings "app_config.rac" and the ".rcd" workspace files of
// the settings folder, with the two versions "configA.rcd" / "configB.rcd" that alternate so
// that the user can roll back one step. Runs on the user-interface thread; no Qt.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigWorkspace.h"
#include "config/SettingsFile.h"

class TConfigurator {
 public:
  // Keeps the folder (created when missing) and reads the start settings, writing the
  // default ones when there is no "app_config.rac".
  explicit TConfigurator(std::string settings_dir);
  // The "settings" folder under the base folder, ending with "/".
  static std::string DefaultSettingsDir();

  // A device record was read (the main window adds the device to the workspace).
  std::function<void(TConfigurator&, const TConnectionUnit&)> FNewDevConnect;
  // A general view record in use was read (the main window applies geometry and modes).
  std::function<void(TConfigurator&, const TViewSettings&)> FGViewEvent;

  const TAppStartSett& gStartSett() const { return FStartSett; }
  // Stores the start settings and rewrites "app_config.rac"; false for values out of range or
  // a failed write (the file is then left as it was).
  bool SetStartSett(const TAppStartSett& value);

  // Loads the newest settings file, writing the default pair first when there is none.
  bool LoadActualConfig(TConfigWorkspace& ws);
  // Prepares the A/B pair without loading anything.
  bool SetClearConfig();
  // Loads the given file (chosen by the user, or the previous version on roll back); a file
  // that fails its checks leaves the current path and time as they were.
  bool LoadAdditionConfig(TConfigWorkspace& ws, const std::string& path);
  // Reads the whole file and checks it before anything is handed out: a file that cannot be
  // opened or fails a check changes nothing and gives false (reason in gLastError()).
  bool LoadConfig(TConfigWorkspace& ws, const std::string& path);
  // Checks a file as LoadConfig does, without applying it (the main window asks before it
  // rebuilds the workspace).
  bool CheckConfig(const std::string& path, std::string* why = nullptr) const;
  // Writes the default "configA.rcd" and "configB.rcd", B stored 1.1 s later than A. A member
  // that is a valid settings file is kept unless `overwrite_valid`; a refused one is moved
  // aside first, never written over.
  bool LoadDefaultConfig(bool overwrite_valid = true);
  // Saves into the older member of the configA/configB pair (never the loaded file).
  bool SaveActualConfig(TConfigWorkspace& ws);
  // Writes the workspace to `path` through a temporary file renamed over it.
  bool SaveConfig(TConfigWorkspace& ws, const std::string& path);
  // The previous settings file: false when there is none.
  bool ReturnToPreviousConfig(std::string& path) const;

  // A settings file of the folder that the searches refused: where, and why.
  struct TRefusedFile {
    std::string path;
    std::string why;
    std::string kept_as;  // where it was moved aside; empty while it is still at `path`
  };
  // The refused files met since the last call, each once (the window tells the user).
  std::vector<TRefusedFile> TakeRefusedFiles();
  // Before the program writes its own file at `path`: a file there that fails the checks is
  // renamed to "<path>.refused" (or "<path>.refused-N"), so that it is never lost. False
  // when it is there and cannot be moved.
  bool SetAsideRefused(const std::string& path, const char* routine);

  // The valid settings file with the greatest stored time; empty once a file was loaded.
  std::string NewestConfig() const;
  // The first valid settings file, in folder order, older than the loaded one; empty while
  // nothing was loaded.
  std::string PreviousConfig() const;
  // Where SaveActualConfig writes.
  std::string SaveTarget() const;

  std::string gTmpConfig() const { return FSettingsDir + "tmp_config.rcd"; }
  const std::string& gSettingsDir() const { return FSettingsDir; }
  bool gAutoConnect() const { return FInitSett.AutoConnect != 0; }
  bool gAutoReading() const { return FInitSett.AutoReading != 0; }
  bool gAutoSyncData() const { return FInitSett.AutoSyncData != 0; }
  const TInitSettings& gInitSettings() const { return FInitSett; }
  void SetInitSettings(const TInitSettings& value) { FInitSett = value; }

  bool gCurConfigTF() const { return FCurConfigTF; }
  const std::string& gPathToCurrentConfig() const { return FPathToCurrentConfig; }
  const std::string& gNameOfCurrentConfig() const { return FNameOfCurrentConfig; }
  double gTimeOfCurrentConfig() const { return FTimeOfCurrentConfig; }
  int gDevCount() const { return FDevCount; }
  const std::string& gLastError() const { return FLastError; }

  // The workspace was built by the user in this run (a device added, a screen or pane made):
  // from now on closing may save it even though no settings file was loaded.
  void SetWorkspaceBuilt() { FWorkspaceBuiltTF = true; }
  // Closing saves automatically only with CFG_AUTO and a workspace that came from a settings
  // file or was built in this run; an empty workspace never replaces a saved one.
  bool gSaveOnClose() const {
    return FStartSett.config_save == CFG_AUTO && (FCurConfigTF || FWorkspaceBuiltTF);
  }

  // General view record: read from a file, or filled by the main window before saving.
  TViewSettings view_general;

  // Replaces the clock giving the stored times (days since 1899-12-30).
  void SetClockForTesting(std::function<double()> clock) { clock_ = std::move(clock); }
  // Called by every file save between the write of its temporary file and the rename.
  void SetBeforeRenameHookForTesting(settings_file::TBeforeRename hook) {
    before_rename_ = std::move(hook);
  }

 private:
  struct Found {
    std::string path;
    TConfigDescription description;
  };
  // Every valid settings file of the folder in folder order; the others are logged and
  // skipped.
  std::vector<Found> ScanFolder(const char* routine) const;
  void ReadStartSettings();
  bool WriteStartSettings(const char* routine, const char* failure);
  bool WriteSettings(const std::string& path, const settings_file::TSettingsFile& file,
                     const char* routine, const std::string& failure);
  static bool CheckConfigInto(const std::string& path, settings_file::TSettingsFile& file,
                              std::string* why);
  // Reads and checks a file; a failure is logged and kept in FLastError.
  bool ReadChecked(const std::string& path, settings_file::TSettingsFile& file);
  // Hands a checked file out and remembers where the workspace came from.
  void Loaded(TConfigWorkspace& ws, const std::string& path,
              const settings_file::TSettingsFile& file);
  void Apply(TConfigWorkspace& ws, const settings_file::TSettingsFile& file);
  double Now() const { return clock_ ? clock_() : settings_file::NowDateTime(); }
  // The time a file written now stores: never earlier than a time this run wrote or loaded,
  // so that a save is always newer than the file it follows (the second default file is
  // stored 1.1 s ahead of the clock).
  double StoreTime();

  std::string FSettingsDir;
  TAppStartSett FStartSett;
  bool FCurConfigTF = false;
  bool FWorkspaceBuiltTF = false;
  std::string FPathToCurrentConfig;
  std::string FPathOfLoadedConfig;  // the file the workspace was last loaded from
  // Where this run's saves go when the loaded file is neither member of the pair: the first
  // save's choice holds for the run, so that the other member stays as the previous version.
  std::string FRunSaveTarget;
  std::string FNameOfCurrentConfig;
  double FTimeOfCurrentConfig = 0;
  double FLatestTime = 0;  // latest stored time written or loaded in this run
  TInitSettings FInitSett;
  int32_t FDevCount = 0;
  TConnectionUnit FDevUnit;
  std::string FLastError;
  // Refused files met by the searches or moved aside (by path), and those already handed out.
  mutable std::map<std::string, TRefusedFile> FRefused;
  std::set<std::string> FRefusedTold;
  std::function<double()> clock_;
  settings_file::TBeforeRename before_rename_;
};
