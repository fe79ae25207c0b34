#pragma once
// TPgConn: one libpq connection with the few calls the history needs (parameters and COPY
// only, never values pasted into SQL), plus the rules for connection strings.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace history {

// The connection string with every password value replaced by "***" (for logs and messages).
// Both the "key=value" form and the URI form are masked.
std::string MaskConninfo(std::string_view conninfo);
// Whether the connection string itself carries a password (which the program never stores:
// the password belongs in the password file).
bool ConninfoHasPassword(std::string_view conninfo);
// Whether libpq can parse it; *error gets libpq's message otherwise.
bool ConninfoValid(const std::string& conninfo, std::string* error);

// A query result that frees itself.
class TPgResult {
 public:
  explicit TPgResult(pg_result* r = nullptr) : r_(r) {}
  ~TPgResult();
  TPgResult(TPgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  TPgResult& operator=(TPgResult&& o) noexcept;
  TPgResult(const TPgResult&) = delete;
  TPgResult& operator=(const TPgResult&) = delete;

  bool Ok() const;  // command or tuples ok
  int Rows() const;
  bool IsNull(int row, int col) const;
  std::string Text(int row, int col) const;
  int64_t Int(int row, int col) const;
  std::string Error() const;
  std::string State() const;  // SQLSTATE of a failed statement ("" when none)
  pg_result* get() const { return r_; }

 private:
  pg_result* r_;
};

class TPgConn {
 public:
  TPgConn() = default;
  ~TPgConn();
  TPgConn(const TPgConn&) = delete;
  TPgConn& operator=(const TPgConn&) = delete;

  // Connects (libpq's conninfo, environment and password file); a connect time-out of
  // connect_timeout_s applies when the string names none.
  bool Connect(const std::string& conninfo, int connect_timeout_s = 10);
  void Close();
  bool Connected() const;
  const std::string& Error() const { return error_; }
  // SQLSTATE of the last failed statement ("23505" a unique key met), "" when there was none.
  const std::string& ErrorState() const { return state_; }

  // Fixed statements without parameters (several may be given); false with Error() set.
  bool Exec(const char* sql);
  // A statement with text parameters ($1, $2, ...); nullptr entries are NULL.
  TPgResult Query(const char* sql, const std::vector<const char*>& params = {});
  bool ExecParams(const char* sql, const std::vector<const char*>& params);
  // COPY ... FROM STDIN in text format: sends the whole buffer and ends the copy.
  bool CopyIn(const char* copy_sql, std::string_view data);
  // Asks the server to cancel the statement under way; the one call another thread may make.
  void Cancel();

 private:
  bool Fail(const std::string& what, const std::string& state = {});
  bool FailWith(const TPgResult& r);

  pg_conn* conn_ = nullptr;
  std::string error_;
  std::string state_;
  std::mutex cancel_mutex_;  // guards cancel_ against Cancel from another thread
  pg_cancel* cancel_ = nullptr;
};

}  // namespace history
