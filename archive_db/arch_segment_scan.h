#pragma once
// Reads every segment of an archive once, in recording (Id) order, through its own read-only
// connection and a small chunk buffer: a pass over a file of any size holds one chunk, never
// the file. Used by the viewer's overview on its worker thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class TSegmentScan {
 public:
  // Raw samples of one channel (ScaleSample with `decimals` gives the value): raw[i] was taken
  // at first_ms + i * period_ms.
  using TChunkFn = std::function<void(int32_t chan, int64_t first_ms, int32_t period_ms,
                                      int32_t decimals, const int32_t* raw, int n)>;

  static constexpr int kChunkSamples = 4096;

  // Reads `path` through the read-only file layer (scrambled or plain; nothing is written).
  explicit TSegmentScan(const std::string& path);
  ~TSegmentScan();
  TSegmentScan(const TSegmentScan&) = delete;
  TSegmentScan& operator=(const TSegmentScan&) = delete;

  // The smallest and largest segment row id (both 0 for an empty table); false when the file
  // cannot be read.
  bool IdBounds(int64_t& lo, int64_t& hi);
  // Later passes read only the segments with from_id <= Id <= to_id (to split a file in parts).
  void Limit(int64_t from_id, int64_t to_id) {
    from_id_ = from_id;
    to_id_ = to_id;
  }

  // Passes over every segment; stops early (returning false) when `stop` becomes true or the
  // database fails (error() says why). Segments without samples or with a period that is not
  // positive are skipped. `bytes_read` (may be null) counts the blob bytes read so far.
  bool Run(const TChunkFn& fn, const std::atomic<bool>& stop,
           std::atomic<int64_t>* bytes_read = nullptr);

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what, bool sqlite_failed = true);
  bool Open();

  std::string path_;
  struct sqlite3* db_ = nullptr;
  std::string error_;
  int64_t from_id_ = INT64_MIN, to_id_ = INT64_MAX;
};
