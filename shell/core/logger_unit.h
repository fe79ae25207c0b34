#pragma once
// The process-wide diagnostic log: logs/common-<dd_mm_yy>-<n>.log under the base folder,
// settings from s_log.ini in the working directory, size-based rotation.
#include <string_view>

void WriteLog(int level, std::string_view unit, std::string_view routine, std::string_view message);
void LogError(std::string_view unit, std::string_view routine, std::string_view message);
void LogWarning(std::string_view unit, std::string_view routine, std::string_view message);
void LogInfo(std::string_view unit, std::string_view routine, std::string_view message);

namespace logger_unit {
// Drops the logger's state so that the next write initialises it again (tests only).
void ResetForTesting();
}  // namespace logger_unit
