#pragma once
// Where the program keeps its files: the program's folder when writable and not an installed
// program folder, else the user's data folder; KORVALIS_HOME overrides both.
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

// Folder names used under the base folder.
inline constexpr std::string_view kSettingsFolder = "settings";
inline constexpr std::string_view kLogsFolder = "logs";
inline constexpr std::string_view kExportCsvFolder = "Export_to_csv";
inline constexpr std::string_view kExportDbFolder = "Export_to_db";
inline constexpr std::string_view kTempFilesFolder = "temp_files_folder";

// One decision of the base folder, taken from the environment at its first use and kept.
class TBaseDir {
 public:
  TBaseDir() = default;
  TBaseDir(const TBaseDir&) = delete;
  TBaseDir& operator=(const TBaseDir&) = delete;

  // Without a trailing "/".
  const std::string& Path() const;

 private:
  mutable std::once_flag decided_;
  mutable std::string path_;
};

// Makes BaseDir() read `dir` (nullptr: the process's own decision) and returns the one it read
// before. A scratch home that lives shorter than the program installs its own; `dir` must
// outlive its use.
TBaseDir* UseBaseDir(TBaseDir* dir);

// The base folder, without a trailing "/": the process's own decision, taken at its first use.
const std::string& BaseDir();

// BaseDir() + "/" + relative.
std::string BasePath(std::string_view relative);

// Directory holding the running executable ("" when it cannot be told).
std::string ExecutableDir();

// True for a folder that installed programs live in: /bin, /sbin, or a bin, sbin or games
// folder with a "usr" folder above it (/usr/bin, /usr/local/bin, a packaging root's
// .../usr/bin). Such a folder is never the base folder, even when it can be written (as by
// root): an installed program keeps its files in the user's data folder.
bool IsInstalledProgramDir(std::string_view dir);

// Creates a folder with its parents; true when it exists afterwards.
bool EnsureDir(const std::string& path);

// `path` when no such file exists, else the first of "stem_2.ext", "stem_3.ext" ... that does
// not exist (the extension is the part after the last dot of the file name): an earlier file
// of the same name is never replaced.
std::string UniqueFileName(const std::string& path);

}  // namespace platform
