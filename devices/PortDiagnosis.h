#pragma once
// Why a serial port did not open, in facts a user can act on: the refusal for lack of rights,
// the process that holds the device, a lock file left by a process that is gone. The process
// and lock folders are parameters so that tests build their own.
#include <string>

struct TPortDiagRoots {
  std::string proc = "/proc";          // the process table
  std::string lock_dir = "/var/lock";  // UUCP-style lock files "LCK..ttyUSB0"
};

struct TPortDiagnosis {
  int error = 0;            // errno of the failed open
  bool no_rights = false;   // EACCES or EPERM
  std::string holder;       // "ModemManager (pid 812)": another process has the device open
  std::string lock_file;    // a lock file naming the device, when there is one
  bool stale_lock = false;  // its process is gone
  std::string lock_owner;   // "minicom (pid 900)" when its process lives
};

// The path with its links followed; the path itself when it cannot be resolved.
std::string CanonicalDevicePath(const std::string& path);
// Looks around a failed open of `path` (a stable name is followed to its device).
TPortDiagnosis DiagnosePortOpen(const std::string& path, int error,
                                const TPortDiagRoots& roots = {});
// "name (pid N)" of a process other than this one that has `device` open; "" when none is found
// (or the process table may not be read).
std::string ProcessHoldingDevice(const std::string& device, const std::string& proc_root);
// English, for the log and the command line: the failure and what to do about it.
std::string PortDiagnosisText(const std::string& path, const TPortDiagnosis& d);
