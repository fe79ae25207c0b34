/*
 * Scrambles and unscrambles archive files and lets SQLite read them without writing. The scheme
 * XORs two key-stream regions of kRegionSize bytes, one at the head and one at the tail. Each
 * stream is seeded by the file size plus S1 or S2 and driven by the M, D and N of a key read from
 * a settings file. StoreScrambledCopy and ScrambleOwnFile apply the scheme to files. TPlainView
 * gives a file's plain image, either removing the stream or rolling a plain file back through its
 * rollback journal, and the read-only VFS serves main databases through it.
 */
#include "archive_db/db_crypt.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/BaseDir.h"
#include "helpers/SettingsText.h"
#include "logging/logger_unit.h"

namespace db_crypt {
namespace {

constexpr std::string_view kDbCryptUnit = "db_crypt";
constexpr char kSqliteHeader[] = "SQLite format 3";  // 15 characters

// Loops over partial reads and retries on EINTR; reaching end of file before n bytes counts as
// failure.
bool PreadAll(int fd, int64_t offset, uint8_t* out, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::pread(fd, out, n, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

}  // namespace

bool ParseScrambleKey(std::string_view text, TScrambleKey& key, std::string* error) {
  // The key is changed only when every line parses, so a bad file leaves the caller's key as it
  // was; a name given twice keeps its last value.
  TScrambleKey parsed = key;
  const bool ok = settings_text::ForEachLine(text, [&](const settings_text::Line& line) {
    auto fail = [&](const char* why) {
      if (error) *error = "line " + std::to_string(line.number) + ": " + why;
      return false;
    };
    if (!line.has_equals) return fail("expected NAME = value");
    const std::string_view name = line.name;
    const std::string_view value = line.value;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size())
      return fail("the value is not a whole number");
    // M, D and N must be positive, which keeps the divisions and remainders of GenerateKeyStream
    // defined for a parsed key; S1 and S2 may be any 64-bit value.
    bool positive32 = v > 0 && v <= INT32_MAX;
    if (name == "M" || name == "D" || name == "N") {
      if (!positive32) return fail("M, D and N must be positive 32-bit numbers");
      (name == "M" ? parsed.M : name == "D" ? parsed.D : parsed.N) = v;
    } else if (name == "S1") {
      parsed.S1 = v;
    } else if (name == "S2") {
      parsed.S2 = v;
    } else {
      return fail("unknown name (expected M, D, N, S1 or S2)");
    }
    return true;
  });
  if (!ok) return false;
  key = parsed;
  return true;
}

TScrambleKey CurrentScrambleKey(std::string* problem) {
  TScrambleKey key;
  if (problem) problem->clear();
  std::string path = platform::BasePath(std::string(platform::kSettingsFolder) + "/" +
                                        std::string(kScrambleIniName));
  std::ifstream in(path, std::ios::binary);
  // A missing key file is not an error: the built-in key is returned without a problem text.
  if (!in) return key;
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  // ParseScrambleKey leaves key untouched on failure, so the built-in key is what is returned.
  if (!ParseScrambleKey(text.str(), key, &error)) {
    LogError(kDbCryptUnit, "CurrentScrambleKey",
             "malformed " + path + " (" + error + "); the built-in key is used");
    if (problem) *problem = path + ": " + error + "; the built-in key is used";
  }
  return key;
}

void GenerateKeyStream(int64_t seed, const TScrambleKey& key, uint8_t* out, std::size_t n) {
  // Wrapping 64-bit multiplication, then signed division truncating towards zero.
  uint64_t state = static_cast<uint64_t>(seed);
  const uint64_t m = static_cast<uint64_t>(key.M);
  for (std::size_t i = 0; i < n; ++i) {
    // Output i uses the seed times M to the power i + 1, wrapping modulo 2^64; that product is
    // read as signed, divided by D, reduced modulo N and then modulo 256.
    state *= m;
    int64_t s = static_cast<int64_t>(state);
    int64_t v = (s / key.D) % key.N;
    // A negative v gives a negative remainder, and the conversion to uint8_t wraps it modulo 256,
    // so -3 becomes 253.
    out[i] = static_cast<uint8_t>(v % 256);
  }
}

TKeyRegions::TKeyRegions(int64_t file_size, const TScrambleKey& key)
    : size_(file_size), tail_start_(file_size - kRegionSize) {
  // The seed sums are done in unsigned arithmetic, so an overflowing sum wraps instead of being
  // undefined.
  GenerateKeyStream(
      static_cast<int64_t>(static_cast<uint64_t>(file_size) + static_cast<uint64_t>(key.S1)), key,
      k1_, sizeof k1_);
  GenerateKeyStream(
      static_cast<int64_t>(static_cast<uint64_t>(file_size) + static_cast<uint64_t>(key.S2)), key,
      k2_, sizeof k2_);
}

// offset is the file position of data[0], so any slice of the file can be unscrambled on its own.
void TKeyRegions::Apply(int64_t offset, std::span<uint8_t> data) const {
  // A file shorter than one region is never scrambled, so reads of it pass through unchanged.
  if (size_ < kRegionSize) return;
  const int64_t end = offset + static_cast<int64_t>(data.size());
  // Head region [0, 8000) with K1; where the regions overlap both streams apply (XOR commutes).
  for (int64_t o = std::max<int64_t>(offset, 0); o < std::min(end, kRegionSize); ++o)
    data[o - offset] ^= k1_[o];
  // The tail region starts kRegionSize bytes before the end; for a 10000-byte file with 8000-byte
  // regions it covers [2000, 10000), and bytes 2000 to 7999 get both streams.
  for (int64_t o = std::max(offset, tail_start_); o < std::min(end, size_); ++o)
    data[o - offset] ^= k2_[o - tail_start_];
}

bool IsPlainSqliteHeader(std::span<const uint8_t> head) {
  return head.size() >= 15 && std::memcmp(head.data(), kSqliteHeader, 15) == 0;
}

bool ApplyKeyStream(std::span<uint8_t> image, const TScrambleKey& key) {
  if (static_cast<int64_t>(image.size()) < kRegionSize) return false;
  TKeyRegions regions(static_cast<int64_t>(image.size()), key);
  regions.Apply(0, image);
  return true;
}

namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteAtomically(const std::string& dest, const std::vector<uint8_t>& bytes,
                     std::string* error) {
  // The data goes to a ".part" file first and is renamed over dest only when complete, so dest
  // never holds a half-written image; a failed step removes the temporary file.
  std::string tmp = dest + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + tmp;
      out.close();
      ::unlink(tmp.c_str());
      return false;
    }
  }
  if (::rename(tmp.c_str(), dest.c_str()) != 0) {
    if (error) *error = "cannot rename " + tmp + " to " + dest;
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool StoreScrambledCopy(const std::string& plain_path, const std::string& dest_path,
                        const TScrambleKey& key, std::string* error) {
  std::vector<uint8_t> image;
  if (!ReadWholeFile(plain_path, image, error)) return false;
  // Only a plain database is accepted, so an already scrambled file is not put through the stream
  // again, which would undo it.
  if (!IsPlainSqliteHeader(image)) {
    if (error) *error = plain_path + " is not a plain SQLite database";
    return false;
  }
  // Files shorter than one region are stored as they are, as the loggers do.
  if (static_cast<int64_t>(image.size()) >= kRegionSize) ApplyKeyStream(image, key);
  return WriteAtomically(dest_path, image, error);
}

// Scrambles in place: only the bytes of the two regions are read and rewritten, so the middle of a
// large file is never touched.
bool ScrambleOwnFile(const std::string& path, const TScrambleKey& key, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  struct stat st {};
  // A file shorter than one region is left as it is and reported as a failure.
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= kRegionSize;
  if (ok) {
    TKeyRegions regions(st.st_size, key);
    auto patch = [&](int64_t offset) {
      std::vector<uint8_t> buf(kRegionSize);
      if (!PreadAll(fd, offset, buf.data(), buf.size())) return false;
      regions.Apply(offset, buf);
      return ::pwrite(fd, buf.data(), buf.size(), offset) == static_cast<ssize_t>(buf.size());
    };
    // Regions may overlap; Apply covers both streams per byte, so patch the union once.
    if (st.st_size >= 2 * kRegionSize) {
      // Disjoint regions are each read, XORed and written in place. Overlapping ones are done in
      // one whole-file buffer, because patching them one after the other would XOR the overlap
      // with both streams twice and leave it unchanged.
      ok = patch(0) && patch(st.st_size - kRegionSize);
    } else {
      std::vector<uint8_t> buf(static_cast<std::size_t>(st.st_size));
      ok = PreadAll(fd, 0, buf.data(), buf.size());
      if (ok) {
        regions.Apply(0, buf);
        ok = ::pwrite(fd, buf.data(), buf.size(), 0) == static_cast<ssize_t>(buf.size());
      }
    }
  }
  if (::close(fd) != 0) ok = false;
  if (!ok && error) *error = "cannot scramble " + path;
  return ok;
}

// ---------------------------------------------------------------------------------------
// Plain view of a file

TPlainView::~TPlainView() { Close(); }

bool TPlainView::Open(const std::string& path, const TScrambleKey& key) {
  Close();
  // Non-blocking so that a FIFO or device given as a database cannot hang the open.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  size_ = file_size_ = st.st_size;
  uint8_t head[16] = {};
  // A plain file needs at least 15 bytes to show the header. Any other file at least one region
  // long is taken as scrambled, and a shorter non-plain file is neither, which
  // PrepareFileForReading rejects.
  bool plain = size_ >= 15 && PreadAll(fd_, 0, head, 15) && IsPlainSqliteHeader(head);
  scrambled_ = !plain && size_ >= kRegionSize;
  if (scrambled_) regions_ = std::make_unique<TKeyRegions>(size_, key);
  // Only SQLite writes a plain file in place; a scrambled one is never mid-transaction.
  if (plain) LoadJournal(path + "-journal");
  return true;
}

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// The rollback journal's layout: segments, each a header padded to the sector size (magic,
// record count, checksum nonce, the database's page count before the transaction, sector
// size, page size) and then records of page number, original page and checksum. A record
// that is cut short or fails its checksum ends the journal, as SQLite's own rollback does.
void TPlainView::LoadJournal(const std::string& path) {
  static constexpr uint8_t kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  const int64_t journal_size = st.st_size;
  std::map<int64_t, std::vector<uint8_t>> pages;
  int64_t committed_pages = -1, page_size = 0, at = 0;
  uint8_t header[28];
  // The walk goes segment by segment and stops at the first header that is short, unreadable or
  // does not start with kMagic.
  while (at + 28 <= journal_size && PreadAll(fd, at, header, 28) &&
         std::memcmp(header, kMagic, 8) == 0) {
    int64_t records = BigEndian32(header + 8);
    const uint32_t nonce = BigEndian32(header + 12);
    const int64_t sector = BigEndian32(header + 20);
    const int64_t psize = BigEndian32(header + 24);
    // Page sizes are powers of two from 512 to 65536; sectors likewise, 32 bytes and up.
    if (psize < 512 || psize > 65536 || (psize & (psize - 1)) != 0 || sector < 32 ||
        sector > 65536 || (sector & (sector - 1)) != 0 || (page_size && psize != page_size))
      break;
    page_size = psize;
    // Only the first segment's page count is kept; it sets the view's size at the end.
    if (committed_pages < 0) committed_pages = BigEndian32(header + 16);
    // The header occupies a whole sector, so records begin one sector in.
    at += sector;
    const int64_t record_size = 4 + page_size + 4;
    // A count of 0 or all ones (a journal not yet synced, or synchronous off): as many
    // records as the file holds.
    if (records == 0 || records == 0xffffffff) records = (journal_size - at) / record_size;
    std::vector<uint8_t> record(static_cast<std::size_t>(record_size));
    bool ok = true;
    for (int64_t i = 0; i < records; ++i, at += record_size) {
      if (at + record_size > journal_size || !PreadAll(fd, at, record.data(), record.size())) {
        ok = false;
        break;
      }
      uint32_t sum = nonce;
      // The checksum adds the nonce and every 200th byte counted back from the page's end: with
      // 4096-byte pages that is offsets 3896, 3696 and so on down to 96, twenty bytes.
      for (int64_t x = page_size - 200; x >= 0; x -= 200) sum += record[4 + x];
      const int64_t pgno = BigEndian32(record.data());
      // Page number 0 or a wrong checksum ends the journal here, together with every later
      // segment.
      if (pgno == 0 || sum != BigEndian32(record.data() + 4 + page_size)) {
        ok = false;
        break;
      }
      // The first record of a page holds its committed bytes; later ones are newer.
      pages.try_emplace(pgno - 1, record.begin() + 4, record.begin() + 4 + page_size);
    }
    if (!ok) break;
    // The next segment header starts at the next sector boundary: with 512-byte sectors, a segment
    // ending at 5000 continues at 5120.
    at = (at + sector - 1) / sector * sector;
  }
  ::close(fd);
  if (committed_pages < 0) return;  // no journal header: nothing to roll back
  page_size_ = page_size;
  journal_ = std::move(pages);
  // The view then shows the file at its committed length: 10 pages of 4096 bytes give 40960 bytes,
  // whatever the file's length on disk.
  size_ = committed_pages * page_size;
}

void TPlainView::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = file_size_ = 0;
  scrambled_ = false;
  regions_.reset();
  page_size_ = 0;
  journal_.clear();
}

bool TPlainView::Read(int64_t offset, std::span<uint8_t> data) const {
  const int64_t end = offset + static_cast<int64_t>(data.size());
  // A read must lie wholly inside the view's size, which after a journal is the committed length.
  if (fd_ < 0 || offset < 0 || end > size_) return false;
  // A transaction may have cut the file short: what lies past it comes from the journal.
  const int64_t on_disk = std::clamp<int64_t>(file_size_ - offset, 0, end - offset);
  if (!PreadAll(fd_, offset, data.data(), static_cast<std::size_t>(on_disk))) return false;
  std::fill(data.begin() + on_disk, data.end(), uint8_t{0});
  // Only a scrambled view has regions and only a plain one can have a journal, so at most one of
  // these two steps changes the data.
  if (regions_) regions_->Apply(offset, data);
  if (journal_.empty()) return true;
  // lower_bound starts at the page that holds offset, and the loop ends at the first page that
  // starts at or past end.
  for (auto it = journal_.lower_bound(offset / page_size_);
       it != journal_.end() && it->first * page_size_ < end; ++it) {
    const int64_t page_start = it->first * page_size_;
    const int64_t from = std::max(offset, page_start);
    const int64_t to = std::min(end, page_start + page_size_);
    std::memcpy(data.data() + (from - offset), it->second.data() + (from - page_start),
                static_cast<std::size_t>(to - from));
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Read-only VFS: the main database file is opened read-only and, when scrambled, the key
// stream is removed on every read. Nothing is ever written to it; the file is declared
// immutable so SQLite takes no locks and looks for no journal. Temporary files SQLite
// needs for sorting go to the default VFS unchanged.

namespace {

// base must come first so that SQLite's sqlite3_file pointer can be cast to RoFile; view is owned
// here and freed by RoClose.
struct RoFile {
  sqlite3_file base;
  TPlainView* view;
};

int RoClose(sqlite3_file* f) {
  auto* p = reinterpret_cast<RoFile*>(f);
  delete p->view;
  p->view = nullptr;
  return SQLITE_OK;
}

int RoRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  auto* p = reinterpret_cast<RoFile*>(f);
  auto* bytes = static_cast<uint8_t*>(out);
  int64_t size = p->view->size();
  // SQLite requires the unread part of a short read to be zero-filled, so past the end everything
  // is zeros and a short read is reported.
  if (offset >= size) {
    std::memset(out, 0, static_cast<std::size_t>(amount));
    return SQLITE_IOERR_SHORT_READ;
  }
  int64_t avail = std::min<int64_t>(amount, size - offset);
  if (!p->view->Read(offset, std::span<uint8_t>(bytes, static_cast<std::size_t>(avail))))
    return SQLITE_IOERR_READ;
  if (avail < amount) {
    std::memset(bytes + avail, 0, static_cast<std::size_t>(amount - avail));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

// Writes and truncation are refused; sync and locks succeed as no-ops, since nothing is written
// and the file is declared immutable.
int RoWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int RoTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int RoSync(sqlite3_file*, int) { return SQLITE_OK; }
int RoFileSize(sqlite3_file* f, sqlite3_int64* size) {
  *size = reinterpret_cast<RoFile*>(f)->view->size();
  return SQLITE_OK;
}
int RoLock(sqlite3_file*, int) { return SQLITE_OK; }
int RoCheckReservedLock(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int RoFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int RoSectorSize(sqlite3_file*) { return 4096; }
int RoDeviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

// Version 1 leaves the shared-memory and memory-map entries empty; RoLock serves as both xLock and
// xUnlock.
const sqlite3_io_methods kRoMethods = {1,
                                       RoClose,
                                       RoRead,
                                       RoWrite,
                                       RoTruncate,
                                       RoSync,
                                       RoFileSize,
                                       RoLock,
                                       RoLock,
                                       RoCheckReservedLock,
                                       RoFileControl,
                                       RoSectorSize,
                                       RoDeviceCharacteristics,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};

// Filled once by RegisterReadOnlyVfs and registered with SQLite, which keeps the pointer, so the
// object must outlive every connection; a global does.
sqlite3_vfs g_ro_vfs;

int RoOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  // Temporary files and other non-main files are opened by the default VFS in the same
  // sqlite3_file space, which szOsFile sizes for both kinds.
  if (!(flags & SQLITE_OPEN_MAIN_DB)) return real->xOpen(real, name, f, flags, out_flags);
  auto* p = reinterpret_cast<RoFile*>(f);
  // pMethods stays null on every failure path, so SQLite does not call xClose on a file that never
  // opened.
  p->base.pMethods = nullptr;
  if (!name) return SQLITE_CANTOPEN;
  auto view = std::make_unique<TPlainView>();
  if (!view->Open(name, CurrentScrambleKey())) return SQLITE_CANTOPEN;
  p->view = view.release();
  p->base.pMethods = &kRoMethods;
  if (out_flags) *out_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB;
  return SQLITE_OK;
}

// This and every other VFS call is passed to the default VFS saved in pAppData.
int RoDelete(sqlite3_vfs* vfs, const char* name, int sync) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return real->xDelete(real, name, sync);
}
int RoAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return real->xAccess(real, name, flags, out);
}
int RoFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return real->xFullPathname(real, name, n, out);
}
int RoRandomness(sqlite3_vfs* vfs, int n, char* out) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return real->xRandomness(real, n, out);
}
int RoSleep(sqlite3_vfs* vfs, int us) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return real->xSleep(real, us);
}
int RoCurrentTime(sqlite3_vfs* vfs, double* out) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return real->xCurrentTime(real, out);
}
int RoGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  return real->xGetLastError ? real->xGetLastError(real, n, out) : 0;
}

}  // namespace

void RegisterReadOnlyVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    g_ro_vfs.iVersion = 1;
    // Files of either VFS are allocated with szOsFile bytes, so that size must fit both an RoFile
    // and the default VFS's own file.
    g_ro_vfs.szOsFile = std::max<int>(static_cast<int>(sizeof(RoFile)), real->szOsFile);
    g_ro_vfs.mxPathname = real->mxPathname;
    g_ro_vfs.zName = kReadOnlyVfsName;
    g_ro_vfs.pAppData = real;
    g_ro_vfs.xOpen = RoOpen;
    g_ro_vfs.xDelete = RoDelete;
    g_ro_vfs.xAccess = RoAccess;
    g_ro_vfs.xFullPathname = RoFullPathname;
    g_ro_vfs.xRandomness = RoRandomness;
    g_ro_vfs.xSleep = RoSleep;
    g_ro_vfs.xCurrentTime = RoCurrentTime;
    g_ro_vfs.xGetLastError = RoGetLastError;
    // Passing 0 registers the VFS without making it the default, so only connections that name
    // kReadOnlyVfsName use it.
    sqlite3_vfs_register(&g_ro_vfs, 0);
  });
}

}  // namespace db_crypt
