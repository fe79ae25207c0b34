// placeholder, replaced by the logger implementation
#include "shell/core/logger_unit.h"
void WriteLog(int, std::string_view, std::string_view, std::string_view) {}
// Error, warning and information messages go to WriteLog as levels 1, 2 and 3. WriteLog here drops
// every argument and writes nothing.
void LogError(std::string_view u, std::string_view r, std::string_view m) { WriteLog(1, u, r, m); }
void LogWarning(std::string_view u, std::string_view r, std::string_view m) { WriteLog(2, u, r, m); }
void LogInfo(std::string_view u, std::string_view r, std::string_view m) { WriteLog(3, u, r, m); }
namespace logger_unit { void ResetForTesting() {} }
