/*
 * Gathers the facts behind a failed serial port open and turns them into advice. DiagnosePortOpen
 * resolves the path to its device and, unless the open was refused for lack of rights, scans the
 * process table for another process with that device open. It then reads a UUCP lock file for the
 * device to tell a live owner from one that is gone. PortDiagnosisText writes the errno text and
 * these findings as one line.
 */
#include "devices/PortDiagnosis.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string FirstLine(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string ProcessName(const std::string& proc_root, long pid) {
  const std::string comm = FirstLine(proc_root + "/" + std::to_string(pid) + "/comm");
  return (comm.empty() ? std::string("process") : comm) + " (pid " + std::to_string(pid) + ")";
}

// The PID a lock file names: ASCII (padded to ten places) or, from older tools, a binary int.
long LockPid(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream s(text);
  long pid = 0;
  if (s >> pid && pid > 0) return pid;
  if (text.size() == sizeof(int32_t)) {
    int32_t v = 0;
    std::memcpy(&v, text.data(), sizeof v);
    return v > 0 ? v : 0;
  }
  return 0;
}

// Signal 0 sends nothing and only checks the PID. EPERM means the process exists but belongs to
// another user, so it counts as alive.
bool ProcessLives(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

std::string ProcessHoldingDevice(const std::string& device, const std::string& proc_root) {
  const std::string wanted = CanonicalDevicePath(device);
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& proc : fs::directory_iterator(proc_root, ec)) {
    const std::string pid = proc.path().filename().string();
    // Entries such as "self" are skipped, and so is this process, so that a port this program
    // holds is not reported.
    if (!AllDigits(pid) || pid == self) continue;
    std::error_code fd_ec;
    for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fd_ec)) {
      std::error_code link_ec;
      const fs::path target = fs::read_symlink(fd.path(), link_ec);
      // The raw link target is compared first, then its canonical form, so a link to /dev/ttyUSB0
      // matches too. A process whose fd folder cannot be read gives an empty loop and is passed
      // over.
      if (!link_ec && (target.string() == wanted || CanonicalDevicePath(target.string()) == wanted))
        return ProcessName(proc_root, std::stol(pid));
    }
  }
  return {};
}

TPortDiagnosis DiagnosePortOpen(const std::string& path, int error, const TPortDiagRoots& roots) {
  TPortDiagnosis d;
  d.error = error;
  d.no_rights = error == EACCES || error == EPERM;
  const std::string device = CanonicalDevicePath(path);
  if (!d.no_rights) d.holder = ProcessHoldingDevice(device, roots.proc);
  const std::string lock = roots.lock_dir + "/LCK.." + fs::path(device).filename().string();
  std::error_code ec;
  if (fs::exists(lock, ec)) {
    d.lock_file = lock;
    const long pid = LockPid(lock);
    // An empty or unreadable lock file (PID 0) counts as stale, like one whose process has ended.
    d.stale_lock = pid <= 0 || !ProcessLives(pid);
    if (!d.stale_lock) d.lock_owner = ProcessName(roots.proc, pid);
  }
  return d;
}

std::string PortDiagnosisText(const std::string& path, const TPortDiagnosis& d) {
  std::string text = "cannot open " + path + ": " + std::strerror(d.error);
  if (d.no_rights)
    text +=
        " (serial ports belong to the group 'dialout': add the user to it with"
        " 'sudo usermod -aG dialout $USER' and log in again)";
  if (!d.holder.empty()) text += "; the port is held by " + d.holder;
  if (!d.lock_file.empty()) {
    // A live lock owner is named only when no holder was found.
    if (d.stale_lock)
      text += "; stale lock file " + d.lock_file + " (its process is gone): remove it";
    else if (d.holder.empty())
      text += "; locked by " + d.lock_owner + " (" + d.lock_file + ")";
  }
  return text;
}

std::string CanonicalDevicePath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  // On any error the input comes back unchanged, so a missing device keeps the name it was given.
  return ec ? path : p.string();
}
