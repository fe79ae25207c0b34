#pragma once
// One CSV output file: lines are gathered in a large buffer and written with write(2), every
// failure is kept, and closing checks that the path still names the file that was written
// (a folder removed during the export must not pass for a finished file).
#include <cstdint>
#include <string>
#include <string_view>

class TCsvFile {
 public:
  static constexpr std::size_t kFlushSize = 1 << 18;

  TCsvFile() = default;
  ~TCsvFile();
  TCsvFile(const TCsvFile&) = delete;
  TCsvFile& operator=(const TCsvFile&) = delete;

  // Creates or truncates the file. False (with error()) when it cannot be made.
  bool Create(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // Text is appended to buffer() and handed to the file by Commit() once enough has gathered.
  std::string& buffer() { return buf_; }
  bool Commit() { return buf_.size() < kFlushSize || Flush(); }
  bool Write(std::string_view text) {
    buf_.append(text);
    return Commit();
  }
  bool Flush();
  // Flushes and closes; false when anything went wrong since Create(). Closing a closed file
  // succeeds.
  bool Close();
  // Closes without reporting (cleanup after an earlier failure).
  void Abandon();

 private:
  bool Fail(const std::string& what, int err);

  int fd_ = -1;
  bool failed_ = false;
  uint64_t dev_ = 0, ino_ = 0;
  std::string path_;
  std::string buf_;
  std::string error_;
};

// Makes a folder and its parents; false when it does not exist afterwards.
bool MakeFolder(const std::string& path);
bool FolderExists(const std::string& path);
