#pragma once
// Where the program keeps its files: the program's folder when writable, else the
// user's data folder; KORVALIS_HOME overrides both.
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

// Creates a folder with its parents; true when it exists afterwards.
bool EnsureDir(const std::string& path);

// Forget the cached base folder (tests change KORVALIS_HOME between cases).
void ResetBaseDirForTesting();

}  // namespace platform
