/*
 * Runs a throw-away PostgreSQL 15 cluster for the tests. Get builds the single instance lazily and
 * remembers why it failed. Init makes a temporary folder, gives it to the korvalis user when the
 * process is root, runs initdb, then Start. Every command goes through Run, which adds runuser
 * when needed and appends output to cmd.log in the folder. The instance sits in a function-local
 * unique_ptr so StopForGood can destroy it before static destruction; the destructor stops the
 * server and deletes the folder.
 */
#include "PgTestServer.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "history/PgConn.h"

namespace history_test {

namespace {

// Ends in a slash so that program names such as initdb and pg_ctl can be appended directly.
constexpr char kBin[] = "/usr/lib/postgresql/15/bin/";

// The holder that both Get and StopForGood reach; resetting it runs the destructor.
std::unique_ptr<PgTestServer>& Instance() {
  static std::unique_ptr<PgTestServer> server;
  return server;
}

}  // namespace

// Only the first call tries to start the server. Later calls return the same instance, or nullptr
// with the same stored reason, and never retry.
PgTestServer* PgTestServer::Get(std::string* why) {
  static bool tried = false;
  static std::string failure;
  if (!tried) {
    tried = true;
    // The constructor is private, so the object is made with new here rather than through
    // make_unique.
    std::unique_ptr<PgTestServer> server(new PgTestServer);
    if (server->Init(&failure)) Instance() = std::move(server);
  }
  // why may be null; the reason is only copied out on failure.
  if (!Instance() && why) *why = failure;
  return Instance().get();
}

int PgTestServer::Run(const std::string& command) const {
  // Output goes to cmd.log in the folder, where the failure messages of Init point. The result is
  // std::system's status, so 0 means success.
  const std::string line =
      (as_korvalis_ ? "runuser -u korvalis -- " : "") + command + " >>" + dir_ + "/cmd.log 2>&1";
  return std::system(line.c_str());
}

bool PgTestServer::Init(std::string* why) {
  if (!std::filesystem::exists(std::string(kBin) + "initdb")) {
    *why = "PostgreSQL 15 is not installed (scripts/setup installs postgresql-15)";
    return false;
  }
  // mkdtemp replaces the trailing XXXXXX in place, so the array must be writable.
  char templ[] = "/tmp/korvalis-pg-XXXXXX";
  if (!mkdtemp(templ)) {
    *why = "no temporary folder";
    return false;
  }
  dir_ = templ;
  if (geteuid() == 0) {
    // The server refuses to run as root: it runs as the package's unprivileged user.
    const passwd* pw = getpwnam("korvalis");
    if (!pw) {
      *why = "the user korvalis is missing (scripts/setup creates it)";
      return false;
    }
    // Without this the unprivileged user could not create the data directory inside the folder.
    if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      *why = "cannot hand the folder to korvalis";
      return false;
    }
    as_korvalis_ = true;
  }
  // -A trust lets connections in without a password. -U korvalis names the superuser that Conninfo
  // connects as. --no-sync skips flushing to disk to save time.
  if (Run(std::string(kBin) + "initdb -D " + dir_ + "/data -A trust -U korvalis -E UTF8" +
          " --locale=C --no-sync") != 0) {
    *why = "initdb failed, see " + dir_ + "/cmd.log";
    return false;
  }
  if (!Start()) {
    *why = "the server did not start, see " + dir_ + "/log";
    return false;
  }
  return true;
}

bool PgTestServer::Start() {
  // Where TimescaleDB is installed it must be preloaded for the hypertable case.
  const std::string preload =
      std::filesystem::exists("/usr/share/postgresql/15/extension/timescaledb.control")
          ? " -c shared_preload_libraries=timescaledb"
          : "";
  // -w waits up to 60 s until the server accepts connections. -k puts the socket in the folder,
  // and an empty listen_addresses opens no TCP port.
  return Run(std::string(kBin) + "pg_ctl -D " + dir_ + "/data -l " + dir_ + "/log -w -t 60" +
             " -o \"-k " + dir_ + " -c listen_addresses='' -c fsync=off" + preload + "\" start") ==
         0;
}

bool PgTestServer::Stop() {
  // Fast mode ends open sessions instead of waiting for them, which the outage and lock tests rely
  // on.
  return Run(std::string(kBin) + "pg_ctl -D " + dir_ + "/data -m fast -w -t 60 stop") == 0;
}

PgTestServer::~PgTestServer() {
  // dir_ is still empty only when Init failed before the folder existed. After any later failure
  // the destructor still stops the server and removes the folder.
  if (dir_.empty()) return;
  Stop();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

std::string PgTestServer::Conninfo(const std::string& dbname) const {
  // A host that is a directory path makes libpq use the Unix socket in that directory.
  return "host=" + dir_ + " dbname=" + dbname + " user=korvalis";
}

// Dropping first lets a repeated run with the same name start from an empty database. Any failed
// step returns an empty string instead of a connection string.
std::string PgTestServer::FreshDatabase(const std::string& name) {
  history::TPgConn conn;
  // Test names are plain identifiers; they are ours, not outside input.
  if (!conn.Connect(Conninfo()) || !conn.Exec(("DROP DATABASE IF EXISTS " + name).c_str()) ||
      !conn.Exec(("CREATE DATABASE " + name).c_str()))
    return {};
  return Conninfo(name);
}

// Called from the gtest environment's TearDown, so the server stops while the test program is
// still running.
void PgTestServer::StopForGood() { Instance().reset(); }

}  // namespace history_test
