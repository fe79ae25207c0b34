/*
 * Serves a simulated logger's archive and journal downloads from two SQLite databases written by
 * the fixture generator. Prepare writes them and records their time ranges. Reply decodes each
 * request under the mutex; for a build request, Build copies the chosen database, deletes the rows
 * outside the requested range and channels, compresses the result and arms the packet state, which
 * Packets then slices into numbered bursts. Faults set by SetFaults act on these steps, the
 * one-shot ones through flags that SetFaults clears. A build must come before packet requests of
 * the same kind.
 */
#include "tools/sim/LoggerDownloads.h"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "archive_db/fixture/archive_fixture.h"
#include "devices/protocol_codes.h"

namespace sim {

using namespace devices;

namespace {
// Compressed bytes carried by each data packet; a packet is an 8-byte head plus up to this many
// bytes.
constexpr std::size_t kPacketData = 512;
constexpr std::size_t kTrailer = 66;  // product tag and serial behind the database pages

// Reads a native-endian 32-bit value at byte `at`, or 0 when the span is too short, so a truncated
// request yields zeros instead of reading past its end.
int32_t I32(std::span<const uint8_t> p, std::size_t at) {
  int32_t v = 0;
  if (p.size() >= at + 4) std::memcpy(&v, p.data() + at, 4);
  return v;
}
void Put(std::vector<uint8_t>& out, std::size_t at, int32_t v) { std::memcpy(&out[at], &v, 4); }

// The 8-byte reply used for acknowledgements: code in byte 0, result in byte 1, the rest zero.
std::vector<uint8_t> Short(uint8_t code, uint8_t result = 0) {
  std::vector<uint8_t> out(8, 0);
  out[0] = code;
  out[1] = result;
  return out;
}

// Returns the whole file; a missing file gives an empty vector, which Build treats as no database.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SQLite's message is copied into `error` before it is freed.
bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  error = msg ? msg : "sqlite error";
  sqlite3_free(msg);
  return false;
}

// Reads two integers from the first row of `sql` on a read-only connection; false when opening,
// preparing or stepping fails. Finalize and close run on every path, and both accept a null
// handle.
bool MinMax(const std::string& path, const char* sql, int32_t& lo, int32_t& hi) {
  sqlite3* db = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      lo = sqlite3_column_int(st, 0);
      hi = sqlite3_column_int(st, 1);
      ok = true;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return ok;
}
}  // namespace

// Records the setup and paths first, then generates the archive and takes its first and last
// seconds from the generator, then generates the journal and reads its range back with a query.
// Any failure stops with `error` set and leaves the later fields unchanged.
bool LoggerDownloads::Prepare(const DownloadSetup& setup, std::string& error) {
  std::lock_guard lock(mutex_);
  setup_ = setup;
  namespace fs = std::filesystem;
  archive_path_ = (fs::path(setup.folder) / "logger_archive.db").string();
  journal_path_ = (fs::path(setup.folder) / "logger_journal.db").string();
  fixture::WriteOptions options;
  options.trailer = fixture::Trailer{"Korvalis", setup.serial};
  fixture::GeneratedArchive info;
  if (!fixture::GenerateArchive(archive_path_, setup.archive_bytes, setup.archive_channels,
                                setup.archive_start, options, &info, &error))
    return false;
  archive_from_ = info.first_sec;
  archive_to_ = info.last_sec;
  if (!fixture::GenerateJournal(journal_path_, setup.journal_events, setup.journal_start, options,
                                &error))
    return false;
  if (!MinMax(journal_path_, "SELECT min(Sec_time), max(Sec_time) FROM j1", journal_from_,
              journal_to_)) {
    error = "journal range unreadable";
    return false;
  }
  return true;
}

// Clearing the three one-shot flags lets skip, duplicate and drop each fire once again under the
// new faults.
void LoggerDownloads::SetFaults(const DownloadFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  skipped_ = duplicated_ = dropped_ = false;
}

// Reads and clears the drop request in one locked step, so a drop set by Packets is reported to
// exactly one caller.
bool LoggerDownloads::TakeDrop() {
  std::lock_guard lock(mutex_);
  return std::exchange(drop_now_, false);
}

std::string LoggerDownloads::LastBuiltPath() const {
  std::lock_guard lock(mutex_);
  return built_path_;
}

int LoggerDownloads::Builds() const {
  std::lock_guard lock(mutex_);
  return builds_;
}

int LoggerDownloads::Cancels() const {
  std::lock_guard lock(mutex_);
  return cancels_;
}

// Called only from Reply, with the mutex held. The counter is raised first, so every attempt,
// failed or not, gets its own file: the third build writes built_3.db.
bool LoggerDownloads::Build(bool archive, std::span<const uint8_t> request, std::string& error) {
  namespace fs = std::filesystem;
  ++builds_;
  const std::string src = archive ? archive_path_ : journal_path_;
  built_path_ = (fs::path(setup_.folder) / ("built_" + std::to_string(builds_) + ".db")).string();
  std::vector<uint8_t> bytes = ReadAll(src);
  // The file must hold at least one byte beyond the 66-byte trailer.
  if (bytes.size() <= kTrailer) {
    error = "no database";
    return false;
  }
  // The trailer is set aside and the copy is written without it, so SQLite opens plain database
  // pages. VACUUM rewrites the file, and the trailer is appended only afterwards.
  const std::vector<uint8_t> trailer(bytes.end() - kTrailer, bytes.end());
  {
    std::ofstream out(built_path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size() - kTrailer));
  }
  std::string sql;
  if (archive) {
    // Archive request: first and last second at offsets 8 and 12, channel count at 100 (clamped to
    // 0..48) and one channel id per byte from 104. Rows are removed for unlisted channels, for
    // records created after `to` and for closed records that closed before `from`.
    const int32_t from = I32(request, 8), to = I32(request, 12);
    const int32_t count = std::clamp(I32(request, 100), 0, 48);
    std::string list;
    for (int i = 0; i < count && request.size() >= 152; ++i)
      list += (i ? "," : "") + std::to_string(request[104 + static_cast<std::size_t>(i)]);
    sql = "DELETE FROM a1 WHERE Chan_id NOT IN (" + list + ") OR Create_Sec_time > " +
          std::to_string(to) + " OR (Close_Sec_time <> 0 AND Close_Sec_time < " +
          std::to_string(from) + "); DELETE FROM chan_rev WHERE Chan_id NOT IN (" + list + ");";
  } else {
    // Journal request: events outside the seconds at offsets 4 and 8 are removed, and both bounds
    // are kept.
    sql = "DELETE FROM j1 WHERE Sec_time < " + std::to_string(I32(request, 4)) +
          " OR Sec_time > " + std::to_string(I32(request, 8)) + ";";
  }
  sqlite3* db = nullptr;
  // Open, delete and VACUUM short-circuit in that order; the handle is closed on every path.
  bool ok = sqlite3_open(built_path_.c_str(), &db) == SQLITE_OK && Exec(db, sql, error) &&
            Exec(db, "VACUUM;", error);
  sqlite3_close(db);
  if (!ok) return false;
  {
    std::ofstream out(built_path_, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(trailer.data()),
              static_cast<std::streamsize>(trailer.size()));
  }
  // The file with its trailer restored is read back whole and compressed at level 6 into a buffer
  // sized by compressBound, which is then shrunk to the real size.
  const std::vector<uint8_t> plain = ReadAll(built_path_);
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  compressed_.assign(size, 0);
  if (compress2(compressed_.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 6) != Z_OK) {
    error = "compression failed";
    return false;
  }
  compressed_.resize(size);
  // XORs up to 16 bytes from the middle: for 1000 compressed bytes, bytes 500 through 515.
  if (faults_.corrupt_stream) {
    for (std::size_t i = size / 2; i < std::min<std::size_t>(size, size / 2 + 16); ++i)
      compressed_[i] ^= 0x5A;
  }
  if (faults_.truncate_stream && compressed_.size() > 64) compressed_.resize(compressed_.size() - 64);
  // Arms the packet state: the kind built, readiness, and a fresh count of not-ready answers for
  // this build.
  built_archive_ = archive;
  ready_ = true;
  not_ready_left_ = faults_.not_ready;
  return true;
}

// Returns the burst that follows packet `after`. With 1300 compressed bytes, total is (1300 + 511)
// / 512 = 3. After 0 with a burst of 15 gives packets 1, 2 and 3, the last carrying 1300 - 1024 =
// 276 bytes; after 3 gives only the completion reply.
std::vector<std::vector<uint8_t>> LoggerDownloads::Packets(int32_t after, bool archive) {
  const uint8_t code = archive ? kRepArchivePacket : kRepJournalPacket;
  const auto total = static_cast<int32_t>((compressed_.size() + kPacketData - 1) / kPacketData);
  std::vector<std::vector<uint8_t>> out;
  if (after < 0) after = 0;
  if (after >= total) {
    out.push_back(Short(archive ? kRepArchiveComplete : kRepJournalComplete));
    return out;
  }
  // A drop ends the burst before packet n and leaves it unsent; a skip leaves out only packet n
  // and keeps the rest of the burst.
  for (int32_t n = after + 1; n <= std::min(total, after + setup_.burst); ++n) {
    if (faults_.drop_at_packet == n && !dropped_) {
      dropped_ = true;
      drop_now_ = true;
      break;
    }
    if (faults_.skip_packet == n && !skipped_) {
      skipped_ = true;
      continue;
    }
    // Packet n carries the bytes from (n - 1) * 512 on; its number sits at offset 4 and its data
    // starts at offset 8.
    const std::size_t at = static_cast<std::size_t>(n - 1) * kPacketData;
    const std::size_t len = std::min(kPacketData, compressed_.size() - at);
    std::vector<uint8_t> p(8 + len, 0);
    p[0] = code;
    Put(p, 4, n);
    std::memcpy(p.data() + 8, compressed_.data() + at, len);
    out.push_back(p);
    if (faults_.duplicate_packet == n && !duplicated_) {
      duplicated_ = true;
      out.push_back(p);
    }
  }
  return out;
}

std::vector<std::vector<uint8_t>> LoggerDownloads::Reply(std::span<const uint8_t> request,
                                                          bool& handled) {
  // The whole request is handled under the mutex, which Build and Packets rely on. An empty
  // request is switched as code 0.
  handled = true;
  std::lock_guard lock(mutex_);
  std::string error;
  switch (request.empty() ? 0 : request[0]) {
    // Asking for ranges only re-arms the count of empty fetches and accepts.
    case kReqArchiveRangesAsk: {
      empty_left_ = faults_.empty_ranges;
      return {Short(kRepArchiveRangesAccepted, 1)};
    }
    case kReqArchiveRangesFetch: {
      // The 392-byte ranges reply holds count 2 at offset 4, then an index, first second and last
      // second for each range. The second range ends at the middle of the archive: for 1000..2000
      // it is 1000..1500. While empty fetches remain, the reply is all zeros after its code.
      std::vector<uint8_t> r(392, 0);
      r[0] = kRepArchiveRanges;
      if (empty_left_ > 0) {
        --empty_left_;
        return {r};
      }
      Put(r, 4, 2);
      Put(r, 8, 0);
      Put(r, 12, archive_from_);
      Put(r, 16, archive_to_);
      Put(r, 20, 1);
      Put(r, 24, archive_from_);
      Put(r, 28, archive_from_ + (archive_to_ - archive_from_) / 2);
      return {r};
    }
    case kReqJournalTimeAsk:
      empty_left_ = faults_.empty_ranges;
      return {Short(kRepJournalTimeAccepted, 1)};
    case kReqJournalTimeFetch:
    case kReqArchiveTimeFetch: {
      const bool journal = request[0] == kReqJournalTimeFetch;
      std::vector<uint8_t> r(12, 0);
      r[0] = journal ? kRepJournalTime : kRepArchiveTime;
      if (empty_left_ > 0) {
        --empty_left_;
        // -1 in the first-second field is the "nothing yet" answer.
        Put(r, 4, -1);
        return {r};
      }
      Put(r, 4, journal ? journal_from_ : archive_from_);
      Put(r, 8, journal ? journal_to_ : archive_to_);
      return {r};
    }
    case kReqArchiveBuild:
    case kReqJournalBuild: {
      const bool archive = request[0] == kReqArchiveBuild;
      const uint8_t built = archive ? kRepArchiveBuilt : kRepJournalBuilt;
      // Readiness drops before anything else, so after a refused, short or failed build, packet
      // requests are answered not ready.
      ready_ = false;
      // Archive builds need 152 bytes and journal builds 96; shorter requests are refused with
      // result 0 and no file is built.
      if (faults_.refuse_build || request.size() < (archive ? 152u : 96u)) return {Short(built, 0)};
      return {Short(built, Build(archive, request, error) ? 1 : 0)};
    }
    case kReqArchivePackets:
    case kReqJournalPackets: {
      const bool archive = request[0] == kReqArchivePackets;
      const uint8_t not_ready = archive ? kRepArchiveNotReady : kRepJournalNotReady;
      // Packets are served only for the kind last built, and only after the not-ready count from
      // the build is spent.
      if (!ready_ || built_archive_ != archive) return {Short(not_ready)};
      if (not_ready_left_ > 0) {
        --not_ready_left_;
        return {Short(not_ready)};
      }
      return Packets(I32(request, 4), archive);
    }
    case kReqArchiveCancel:
    case kReqJournalCancel:
      // Cancelling only counts and disarms; the built file and the compressed bytes stay until the
      // next build.
      ++cancels_;
      ready_ = false;
      return {Short(request[0] == kReqArchiveCancel ? kRepArchiveCancelled : kRepJournalCancelled)};
    default:
      // Codes outside the download set go back unanswered, with `handled` false.
      handled = false;
      return {};
  }
}

// "skip:3" sets skip_packet to 3 and "refuse" sets refuse_build. Counted kinds need a colon and
// flag kinds must have none, so "refuse:1" and "skip" both fail. The value must be 1 to 9 digits,
// which keeps stoi within int range.
bool ParseDownloadFault(const std::string& text, DownloadFaults& faults) {
  const std::size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  int n = 0;
  if (colon != std::string::npos) {
    const std::string value = text.substr(colon + 1);
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos)
      return false;
    n = std::stoi(value);
  }
  const bool counted = colon != std::string::npos;
  if (kind == "skip" && counted) faults.skip_packet = n;
  else if (kind == "duplicate" && counted) faults.duplicate_packet = n;
  else if (kind == "not-ready" && counted) faults.not_ready = n;
  else if (kind == "empty-ranges" && counted) faults.empty_ranges = n;
  else if (kind == "drop-at" && counted) faults.drop_at_packet = n;
  else if (kind == "refuse" && !counted) faults.refuse_build = true;
  else if (kind == "corrupt" && !counted) faults.corrupt_stream = true;
  else if (kind == "truncate" && !counted) faults.truncate_stream = true;
  else return false;
  return true;
}

std::shared_ptr<LoggerDownloads> MakeLoggerDownloads(const std::string& folder,
                                                     const std::string& serial, int burst,
                                                     const DownloadFaults& faults,
                                                     std::string& error) {
  DownloadSetup setup;
  // Each serial gets its own subfolder, so several loggers can share one `folder`.
  setup.folder = (std::filesystem::path(folder) / ("logger_" + serial)).string();
  setup.serial = serial;
  setup.burst = burst;
  // This form of create_directories does not throw; its result is not examined here.
  std::error_code ec;
  std::filesystem::create_directories(setup.folder, ec);
  auto downloads = std::make_shared<LoggerDownloads>();
  if (!downloads->Prepare(setup, error)) return nullptr;
  downloads->SetFaults(faults);
  return downloads;
}

}  // namespace sim
