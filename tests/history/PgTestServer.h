#pragma once
// A throw-away PostgreSQL server for the history tests: a cluster in a temporary folder,
// listening only on a Unix socket in that folder, run as the unprivileged user "korvalis"
// when the tests run as root. Started on first use, stopped when the test program ends.
#include <string>

namespace history_test {

class PgTestServer {
 public:
  // The one server of this test program, started on the first call; nullptr with *why when
  // it cannot be started.
  static PgTestServer* Get(std::string* why);

  // libpq connection string for a database of this server.
  std::string Conninfo(const std::string& dbname = "postgres") const;
  // A new, empty database; its connection string (empty on failure).
  std::string FreshDatabase(const std::string& name);
  bool Stop();   // pg_ctl stop -m fast
  bool Start();  // pg_ctl start on the same socket
  const std::string& Folder() const { return dir_; }
  ~PgTestServer();
  // Stops and removes the server of this program (at its end).
  static void StopForGood();

 private:
  PgTestServer() = default;
  bool Init(std::string* why);
  int Run(const std::string& command) const;  // as the server's user

  std::string dir_;
  bool as_korvalis_ = false;
};

}  // namespace history_test
