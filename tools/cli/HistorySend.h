#pragma once
// Sending archive files to the PostgreSQL history from a command (send, download, record).
#include <string>

namespace cli {

// Connects, makes the tables when missing and sends what the history lacks of the file,
// printing one line per file on stderr. serial: the logger's, when the caller knows it
// (empty: the file's own). Returns an exit code; the password never shows in a message.
int SendToHistory(const char* command, const std::string& conninfo, const std::string& file,
                  const std::string& serial = {});

}  // namespace cli
