// Converts a damaged archive or journal to CSV files as the command line and the export
// dialog do: the check of the file, its range and channels, the worker and both archive
// layouts must end with a result and a message on any damage, never crash or hang. How an
// input damages the file: fuzz/damaged_file/DamagedFile.h; the first byte also picks the
// layout and the date format.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "export/csv_convert.h"
#include "fuzz/damaged_file/DamagedFile.h"

namespace {

const fuzz_files::TDamagedFiles* g_files = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_files = new fuzz_files::TDamagedFiles("fuzz-export");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = g_files->Write(data, size);
  if (path.empty()) return 0;
  TConvertOptions options;
  options.file = path;
  options.kind = (data[0] / 3) % 2 ? ET_CSV_GROUP : ET_CSV_CHANNEL;
  options.date_format = static_cast<TCsvDateFormat>((data[0] / 6) % 5);
  options.style = (data[0] / 30) % 2 ? TCsvStyle::kSpreadsheetRu : TCsvStyle::kPlain;
  options.out_dir = g_files->dir() + "/csv";
  const std::atomic<bool> stop{false};
  ConvertToCsv(
      options, [](int) {}, &stop);
  std::error_code ec;
  std::filesystem::remove_all(options.out_dir, ec);
  return 0;
}
