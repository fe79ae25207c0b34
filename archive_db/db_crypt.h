#pragma once
// The at-rest form of archive and journal files: two 8000-byte regions XOR-ed with a key
// stream that depends only on the file size. Reading never changes a file: the database is
// read through a read-only SQLite VFS that removes the key stream on the fly.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db_crypt {

inline constexpr int64_t kRegionSize = 8000;
inline constexpr int64_t kTrailerSize = 66;
inline constexpr std::string_view kProductTag = "Korvalis";
inline constexpr std::string_view kScrambleIniName = "scramble.ini";
// Name under which the read-only VFS is registered with SQLite.
inline constexpr const char* kReadOnlyVfsName = "korvalis-ro";

// The generator constants of the loggers' file format. The defaults below are the only
// place the built-in values live; "scramble.ini" in the settings folder overrides them.
struct TScrambleKey {
  int64_t M = 1103515245;
  int64_t D = 65536;
  int64_t N = 32768;
  int64_t S1 = 12059;
  int64_t S2 = 23101;
  bool operator==(const TScrambleKey&) const = default;
};

// Parses "NAME = value" lines (M, D, N, S1, S2; blank lines and lines starting with '#' or
// ';' are skipped). On any malformed line nothing is changed, false is returned and
// *error says which line.
bool ParseScrambleKey(std::string_view text, TScrambleKey& key, std::string* error);

// The key in force: the defaults, overridden by settings/scramble.ini when present and
// well formed (a malformed file is logged and the defaults stay). *problem, when given,
// receives what is wrong with the file ("" when it is absent or well formed).
TScrambleKey CurrentScrambleKey(std::string* problem = nullptr);

// n key bytes of the stream that starts with the given state.
void GenerateKeyStream(int64_t seed, const TScrambleKey& key, uint8_t* out, std::size_t n);

// Both key streams of a file of the given size, placed at their file offsets.
class TKeyRegions {
 public:
  TKeyRegions(int64_t file_size, const TScrambleKey& key);
  // XORs the key bytes that fall on [offset, offset + data.size()).
  void Apply(int64_t offset, std::span<uint8_t> data) const;
  int64_t file_size() const { return size_; }

 private:
  int64_t size_;
  int64_t tail_start_;
  uint8_t k1_[kRegionSize];
  uint8_t k2_[kRegionSize];
};

// True when the bytes start with "SQLite format 3".
bool IsPlainSqliteHeader(std::span<const uint8_t> head);

// Scrambles (or unscrambles: the operation is its own inverse) a whole file image.
// Images shorter than one region are left alone and false is returned.
bool ApplyKeyStream(std::span<uint8_t> image, const TScrambleKey& key);

// Writes the plain database image `plain_path` to `dest_path` in the scrambled at-rest form,
// through a temporary file renamed into place: a failure never leaves a half-written file.
// The source file is not changed.
bool StoreScrambledCopy(const std::string& plain_path, const std::string& dest_path,
                        const TScrambleKey& key, std::string* error);

// Scrambles a file the program itself has just written (never a user's file).
bool ScrambleOwnFile(const std::string& path, const TScrambleKey& key, std::string* error);

// Registers the read-only VFS once; safe to call from any thread.
void RegisterReadOnlyVfs();

// What the VFS sees of a file: its form and, for a scrambled file, the plain image's bytes.
// Reads go through the same code as the SQLite reads. A plain file with a rollback journal
// beside it (a writer mid-transaction, or one killed during a commit) is seen as it was at
// its last commit: the journal's original pages are laid over the file in memory, and
// neither file is changed.
class TPlainView {
 public:
  TPlainView() = default;
  ~TPlainView();
  TPlainView(const TPlainView&) = delete;
  TPlainView& operator=(const TPlainView&) = delete;

  // Opens read-only; false when the file cannot be opened.
  bool Open(const std::string& path, const TScrambleKey& key);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  int64_t size() const { return size_; }
  bool scrambled() const { return scrambled_; }
  // Reads exactly data.size() bytes of the plain image at offset; false on a short read.
  bool Read(int64_t offset, std::span<uint8_t> data) const;
  // Pages taken from a rollback journal at Open (0 when there was none).
  std::size_t journal_pages() const { return journal_.size(); }

 private:
  void LoadJournal(const std::string& path);

  int fd_ = -1;
  int64_t size_ = 0;
  int64_t file_size_ = 0;  // bytes on disk; size_ is the committed size
  bool scrambled_ = false;
  std::unique_ptr<TKeyRegions> regions_;
  int64_t page_size_ = 0;
  std::map<int64_t, std::vector<uint8_t>> journal_;  // page index from 0 -> committed bytes
};

}  // namespace db_crypt
