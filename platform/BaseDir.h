#pragma once
// Where the program keeps its files: the program's folder when writable and not an installed
// program folder, else the user's data folder; KORVALIS_HOME overrides both.
#include <string>
#include <string_view>

namespace platform {

// Folder names used under the base folder.
inline constexpr std::string_view kSettingsFolder = "settings";
inline constexpr std::string_view kLogsFolder = "logs";
inline constexpr std::string_view kExportCsvFolder = "Export_to_csv";
inline constexpr std::string_view kExportDbFolder = "Export_to_db";
inline constexpr std::string_view kTempFilesFolder = "temp_files_folder";

// The base folder, without a trailing "/". Decided once per process unless
// ResetBaseDirForTesting() is called.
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

// Forget the cached base folder (tests change KORVALIS_HOME between cases).
void ResetBaseDirForTesting();

}  // namespace platform
