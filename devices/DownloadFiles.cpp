/*
 * Inflates a zlib-wrapped file into a destination file in fixed pieces, stopping at a byte cap,
 * and turns outside text into a part fit for a file name. Every failure path goes through Fail,
 * which removes the partly written destination, fills the caller's error text, logs under the
 * caller's unit and returns false.
 */
#include "devices/DownloadFiles.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "logging/logger_unit.h"

namespace {
// Input is read in 4096-byte pieces; the output buffer is four times that (16384 bytes), so one
// input piece usually needs few inflate passes.
constexpr std::size_t kPiece = 4096;

struct TInflater {
  z_stream z{};
  bool ready = false;
  // A window of 15 makes zlib expect the zlib header and trailing checksum; ready records whether
  // init worked so the destructor only ends a stream that started.
  TInflater() { ready = inflateInit2(&z, 15) == Z_OK; }
  ~TInflater() {
    if (ready) inflateEnd(&z);
  }
};

// Errors while removing are swallowed through the error_code, so a destination that was never
// created is no problem; returning false lets callers write `return Fail(...)`.
bool Fail(const std::string& dest, const std::string& why, std::string& error, const char* unit) {
  std::error_code ec;
  std::filesystem::remove(dest, ec);
  error = why;
  LogError(unit, "UnCompressFile", why);
  return false;
}
}  // namespace

bool UnCompressFile(const std::string& source, const std::string& dest, std::string& error,
                    uint64_t max_bytes, const char* unit) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return Fail(dest, "error, file [" + source + "] does not exist", error, unit);
  std::ofstream out(dest, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(dest, "cannot create [" + dest + "]", error, unit);
  TInflater inf;
  if (!inf.ready) return Fail(dest, "zlib cannot start", error, unit);
  std::vector<unsigned char> src(kPiece), dst(kPiece * 4);
  uint64_t written = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    in.read(reinterpret_cast<char*>(src.data()), static_cast<std::streamsize>(src.size()));
    const auto got = static_cast<uInt>(in.gcount());
    if (got == 0) break;  // the source ended before the stream did
    inf.z.next_in = src.data();
    inf.z.avail_in = got;
    while (inf.z.avail_in > 0 && rc != Z_STREAM_END) {
      inf.z.next_out = dst.data();
      inf.z.avail_out = static_cast<uInt>(dst.size());
      rc = inflate(&inf.z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END)
        return Fail(dest, "broken compressed file [" + source + "]: " +
                              (inf.z.msg ? inf.z.msg : "zlib error " + std::to_string(rc)),
                    error, unit);
      // Bytes produced by this pass: with a 16384-byte buffer and 1000 left free, n is 15384.
      const std::size_t n = dst.size() - inf.z.avail_out;
      written += n;
      // The total is checked before the piece is written, so the piece that crosses the cap never
      // reaches the file before it is removed.
      if (written > max_bytes)
        return Fail(dest, "database from [" + source + "] is larger than " +
                              std::to_string(max_bytes) + " bytes",
                    error, unit);
      out.write(reinterpret_cast<const char*>(dst.data()), static_cast<std::streamsize>(n));
    }
  }
  // Reached when the source ran out (got == 0) before zlib saw the stream's end.
  if (rc != Z_STREAM_END)
    return Fail(dest, "compressed file [" + source + "] is cut short", error, unit);
  out.close();
  // Closing flushes the last buffered bytes; the stream state after close also reflects failed
  // earlier writes.
  if (!out) return Fail(dest, "cannot write [" + dest + "]", error, unit);
  return true;
}

// Bytes outside the ASCII ranges are dropped one by one, so "SN 12/ab" gives "SN12ab" and an empty
// or all-dropped text gives "unknown".
std::string SafeNamePart(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
      out.push_back(c);
  }
  return out.empty() ? std::string("unknown") : out;
}
