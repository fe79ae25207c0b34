// Feeds any bytes to the settings file reader, first as they come and then laid over a valid
// file with the same counts (so that the checks past the size are reached), and loads what
// passes through the configurator into a fake workspace. A file that passes must write back
// to an image that passes again and is stable; nothing may crash or read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "config/Configurator.h"
#include "config/fixture/FakeWorkspace.h"

namespace {

namespace sf = settings_file;
std::string g_dir;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The input with the signature in place and the size its own counts ask for, so that most
// inputs get past the size check to the field checks.
std::string Shaped(const uint8_t* data, size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  if (image.size() < sf::kHeadSize) image.resize(sf::kHeadSize);
  image[0] = static_cast<char>(sf::kSignature.size());
  std::memcpy(image.data() + 1, sf::kSignature.data(), sf::kSignature.size());
  int32_t count;
  std::memcpy(&count, image.data() + sf::kHeadSize - 4, 4);
  count = static_cast<int32_t>(static_cast<uint32_t>(count) % 4);
  std::memcpy(image.data() + sf::kHeadSize - 4, &count, 4);
  const std::size_t view_at = sf::kHeadSize + std::size_t{sf::kDeviceSize} * count;
  if (image.size() < view_at + sf::kViewSize) image.resize(view_at + sf::kViewSize);
  int32_t panes;
  std::memcpy(&panes, image.data() + view_at + 31, 4);
  panes = 1 + static_cast<int32_t>(static_cast<uint32_t>(panes) % 6);
  std::memcpy(image.data() + view_at + 31, &panes, 4);
  image.resize(sf::ExpectedSize(count, image[view_at] == 1, panes));
  return image;
}

void Exercise(const std::string& image) {
  sf::TSettingsFile file;
  std::string why;
  TConfigDescription description;
  sf::ReadDescription(Bytes(image), description, &why);
  if (!sf::Parse(Bytes(image), file, &why)) return;
  const std::string again = sf::Serialize(file);
  sf::TSettingsFile back;
  if (!sf::Parse(Bytes(again), back, &why) || sf::Serialize(back) != again) std::abort();
  const std::string path = g_dir + "/input.rcd";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
  }
  TConfigurator cfg(g_dir);
  config_test::FakeWorkspace ws;
  config_test::Attach(cfg, ws);
  if (!cfg.LoadConfig(ws, path)) std::abort();
  if (ws.devices.size() != file.devices.size()) std::abort();
  sf::CutScreenNames(file.screen_names.str(), 40);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char templ[] = "/tmp/fuzz-settings-file-XXXXXX";
  g_dir = mkdtemp(templ) ? templ : "/tmp";
  setenv("KORVALIS_HOME", g_dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(std::string(reinterpret_cast<const char*>(data), size));
  Exercise(Shaped(data, size));
  return 0;
}
