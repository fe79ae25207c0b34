/*
 * Decides the base folder once per TBaseDir and lets a caller swap in its own. BaseDir() reads the
 * installed TBaseDir if there is one, else a function-local one, and Path() resolves it on first
 * use. Resolution prefers KORVALIS_HOME made absolute, then the executable's folder when it is
 * writable and not an installed program folder, then the user's data folder.
 */
#include "platform/BaseDir.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

// Null until UseBaseDir installs a folder; BaseDir() then falls back to its own instance.
std::atomic<TBaseDir*> g_in_use{nullptr};

bool IsWritableDir(const std::string& dir) {
  // Creating files inside a folder needs both write and search permission. An empty path, as from
  // a failed ExecutableDir, counts as not writable.
  return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string UserDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/korvalis-pc";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/korvalis-pc";
  return "/tmp/korvalis-pc";
}

std::string Resolve() {
  if (const char* env = std::getenv("KORVALIS_HOME"); env && *env) {
    // Made absolute at once: the working directory may change later.
    std::error_code ec;
    std::string dir = std::filesystem::absolute(env, ec).string();
    if (ec) dir = env;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    EnsureDir(dir);
    return dir;
  }
  std::string exe_dir = ExecutableDir();
  if (!IsInstalledProgramDir(exe_dir) && IsWritableDir(exe_dir)) return exe_dir;
  std::string data = UserDataDir();
  EnsureDir(data);
  return data;
}

}  // namespace

std::string ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

bool IsInstalledProgramDir(std::string_view dir) {
  std::filesystem::path p = std::filesystem::path(dir).lexically_normal();
  if (p.filename().empty()) p = p.parent_path();  // a trailing "/"
  const std::string leaf = p.filename().string();
  if (leaf != "bin" && leaf != "sbin" && leaf != "games") return false;
  const std::filesystem::path above = p.parent_path();
  // Directly under the root, bin and sbin count but games does not. Deeper, any "usr" component
  // above the leaf counts: /opt/pkg/usr/local/bin gives true, /home/u/bin false.
  if (above == "/") return leaf != "games";
  for (const auto& part : above)
    if (part == "usr") return true;
  return false;
}

bool EnsureDir(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

std::string UniqueFileName(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) return path;
  const fs::path p(path);
  const std::string stem = p.stem().string();
  const std::string ext = p.extension().string();
  for (int n = 2;; ++n) {
    const fs::path candidate = p.parent_path() / (stem + "_" + std::to_string(n) + ext);
    if (!fs::exists(candidate, ec)) return candidate.string();
  }
}

const std::string& TBaseDir::Path() const {
  // call_once makes concurrent first calls resolve only once; environment changes after that have
  // no effect on this instance.
  std::call_once(decided_, [this] { path_ = Resolve(); });
  return path_;
}

TBaseDir* UseBaseDir(TBaseDir* dir) { return g_in_use.exchange(dir, std::memory_order_acq_rel); }

const std::string& BaseDir() {
  // Function-local: read from other static initialisers too.
  static TBaseDir own;
  TBaseDir* in_use = g_in_use.load(std::memory_order_acquire);
  return (in_use ? *in_use : own).Path();
}

std::string BasePath(std::string_view relative) {
  std::string out = BaseDir();
  if (!relative.empty()) {
    out += '/';
    out += relative;
  }
  return out;
}

}  // namespace platform
