/*
 * Writes one output file through a POSIX descriptor. Create opens or truncates the file and
 * records its device and inode, and Commit and Flush hand the buffer to write(2). Close flushes,
 * checks with stat that the path still names the same file, and then closes.
 */
#include "export/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

TCsvFile::~TCsvFile() { Abandon(); }

bool TCsvFile::Fail(const std::string& what, int err) {
  // Only the first failure's message is kept; later failures set failed_ but leave error_ as it
  // is.
  if (!failed_) error_ = what + " " + path_ + ": " + std::strerror(err);
  failed_ = true;
  return false;
}

bool TCsvFile::Create(const std::string& path) {
  Abandon();
  path_ = path;
  failed_ = false;
  error_.clear();
  buf_.clear();
  buf_.reserve(kFlushSize + 4096);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return Fail("cannot create", errno);
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  return true;
}

bool TCsvFile::Flush() {
  if (fd_ < 0) return buf_.empty();
  const char* p = buf_.data();
  std::size_t left = buf_.size();
  while (left > 0 && !failed_) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", errno);
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The buffer is dropped even after a failed write, so its text is lost.
  buf_.clear();
  return !failed_;
}

bool TCsvFile::Close() {
  if (fd_ < 0) return !failed_;
  Flush();
  // The file must still be reachable under its name: a removed or replaced folder loses it.
  struct stat st {};
  if (!failed_ && (::stat(path_.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != dev_ ||
                   static_cast<uint64_t>(st.st_ino) != ino_))
    Fail("output file vanished:", ENOENT);
  if (::close(fd_) != 0 && !failed_) Fail("cannot close", errno);
  fd_ = -1;
  return !failed_;
}

void TCsvFile::Abandon() {
  if (fd_ >= 0) {
    Flush();
    ::close(fd_);
    fd_ = -1;
  }
  buf_.clear();
}

bool MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The result comes from is_directory, so a folder that already exists succeeds whatever
  // create_directories reported.
  return std::filesystem::is_directory(path, ec);
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}
