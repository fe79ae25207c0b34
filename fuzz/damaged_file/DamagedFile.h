#pragma once
// A fuzz input turned into a damaged logger file. The first byte picks the base file (plain
// or scrambled archive, journal); then every 3 bytes patch one byte of its image (offset
// high, offset low, value; offsets spread over the whole image); a trailing odd byte cuts
// the file to that many 256ths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_files {

class TDamagedFiles {
 public:
  // Builds the base images in a scratch folder of its own, which also becomes the base
  // folder (KORVALIS_HOME), so that the built-in scramble key is the one in force.
  explicit TDamagedFiles(const char* name);

  const std::string& dir() const { return dir_; }
  // Writes the damaged file for the input; returns its path, or an empty string for an
  // empty input.
  std::string Write(const uint8_t* data, std::size_t size) const;

 private:
  std::string dir_;
  std::vector<std::string> images_;
};

}  // namespace fuzz_files
