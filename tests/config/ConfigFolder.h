#pragma once
// A scratch settings folder for configurator tests: each Run() is a new run of the program on
// the same folder, with a clock that moves one second per reading.
#include <gtest/gtest.h>

#include <memory>

#include "config/fixture/FakeWorkspace.h"
#include "TempHome.h"

namespace config_test {

inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The sample workspace (FillSample) as a file in memory.
inline settings_file::TSettingsFile SampleFile(const char* version = "configA") {
  FakeWorkspace ws;
  FillSample(ws);
  settings_file::TSettingsFile f;
  f.description.signature.assign(settings_file::kSignature);
  f.description.version.assign(version);
  f.description.saved = 46000.5;
  f.devices = ws.devices;
  f.view = ws.WindowState();
  f.panes = ws.Panes();
  f.screen_names.assign_utf8(ws.names);
  return f;
}

class ConfigFolderTest : public ::testing::Test {
 protected:
  static constexpr double kSecond = 1.0 / 86400.0;

  std::unique_ptr<TConfigurator> Run() {
    auto cfg = std::make_unique<TConfigurator>(dir_);
    cfg->SetClockForTesting([this] { return clock_ += kSecond; });
    return cfg;
  }
  std::string Path(const std::string& name) const { return dir_ + name; }
  settings_file::TSettingsFile Read(const std::string& name) const {
    const std::string image = testing_support::ReadFile(Path(name));
    settings_file::TSettingsFile f;
    std::string why;
    EXPECT_TRUE(settings_file::Parse(Bytes(image), f, &why)) << name << ": " << why;
    return f;
  }
  // A first run: the default pair is made, B loaded, and the sample workspace saved into A.
  void SavedSample() {
    auto cfg = Run();
    FakeWorkspace ws;
    ASSERT_TRUE(cfg->LoadActualConfig(ws));
    FillSample(ws);
    ASSERT_TRUE(Save(*cfg, ws));
  }

  testing_support::TempHome home_;
  std::string dir_ = home_.file("settings/");
  double clock_ = 46000.25;  // 2025-12-08 06:00
};

}  // namespace config_test
