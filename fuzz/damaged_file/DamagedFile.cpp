/*
 * Builds three seed images once (plain archive, scrambled archive, journal), keeps them in memory
 * and, for each input, writes a patched copy to one fixed file in the scratch folder. Every call
 * to Write reuses that path, so each input overwrites the previous one.
 */
#include "fuzz/damaged_file/DamagedFile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "archive_db/fixture/archive_fixture.h"

namespace fuzz_files {
namespace {

// A fixed start time, so that the seed images come out the same on every run.
constexpr int32_t kT0 = 1577836800;

// The whole file in binary; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `which` 0 gives the plain archive, 1 the scrambled archive and 2 the journal.
std::string BuildImage(const std::string& dir, int which) {
  std::string path = dir + "/seed.db";
  fixture::WriteOptions options;
  options.scrambled = which == 1;
  options.page_size = 1024;
  if (which == 2) {
    fixture::GenerateJournal(path, 30, kT0, options);
  } else {
    fixture::ArchiveContent content;
    content.revisions = {{1, 1, 0, "T1", "C", 0, 100, 0, 1},
                         {2, 1, 0, "P", "kPa", 0, 10, 0, 2},
                         {2, 2, 0, "P2", "", 0, 1, 0, 0}};
    std::vector<int32_t> a(40), b(90);
    for (int i = 0; i < 40; ++i) a[i] = i * 3;
    // Every seventh sample (i = 0, 7, 14 …) is missing, so the readers meet gaps.
    for (int i = 0; i < 90; ++i) b[i] = i % 7 == 0 ? kMissingSample : i;
    content.segments = {{1, 1, kT0, 0, kT0 + 40, 1000, a, {}, {}},
                        {2, 1, kT0, 500, kT0 + 45, 500, b, {}, {}},
                        {1, 1, kT0 + 60, 0, 0, 1000, a, {}, {}},
                        {2, 2, kT0 + 50, 0, 0, 200, b, {}, {}}};
    fixture::WriteArchive(path, content, options);
  }
  // Only the in-memory image is kept; the seed file goes once it has been read.
  std::string image = ReadAll(path);
  ::unlink(path.c_str());
  return image;
}

}  // namespace

TDamagedFiles::TDamagedFiles(const char* name) {
  std::string templ = std::string("/tmp/") + name + "-XXXXXX";
  // When mkdtemp fails, /tmp itself is used.
  dir_ = mkdtemp(templ.data()) ? templ : "/tmp";
  setenv("KORVALIS_HOME", dir_.c_str(), 1);
  for (int i = 0; i < 3; ++i) images_.push_back(BuildImage(dir_, i));
}

std::string TDamagedFiles::Write(const uint8_t* data, std::size_t size) const {
  if (size < 1) return {};
  // The first byte picks the image: 5 gives 5 % 3 = 2, the journal.
  std::string image = images_[data[0] % images_.size()];
  for (std::size_t i = 1; i + 2 < size; i += 3) {
    // The two bytes are scaled to the image size and stay below it: 0x8000 on a 4096-byte image
    // gives 32768 * 4096 / 65536 = 2048.
    std::size_t offset = ((std::size_t{data[i]} << 8) | data[i + 1]) * image.size() / 65536;
    image[offset] = static_cast<char>(data[i + 2]);
  }
  // One byte left after the triples cuts the file: with size 5 the bytes 1..3 patch, byte 4 cuts,
  // and 128 halves the image. Two leftover bytes are ignored.
  if ((size - 1) % 3 == 1) image.resize(image.size() * data[size - 1] / 256);
  std::string path = dir_ + "/input.rad";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  return path;
}

}  // namespace fuzz_files
