#pragma once
// The demo workspace: two Ethernet loggers on loopback and a screen of digit views, a bar
// graph and a trend chart, written as a settings file through the configurator.
#include <cstdint>
#include <string>
#include <vector>

// Writes the demo settings into `settings_dir` (the newest file of its A/B pair). Needs a
// QApplication. False with `why` when the file cannot be written.
bool WriteDemoSettings(const std::string& settings_dir, const std::vector<uint16_t>& ports,
                       std::string& why);
