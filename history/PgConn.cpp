/*
 * Wraps libpq for the history. TPgResult owns one PGresult and clears it on destruction or
 * move-assignment, and TPgConn owns the connection and a cancel object kept under a mutex, so
 * Cancel may come from another thread. Each failed call goes through Fail, which stores the
 * message without trailing newlines or spaces, stores the SQLSTATE and returns false, so callers
 * can chain calls with && and read the error afterwards. The free functions check connection
 * strings and mask passwords in both URI and key = value form.
 */
#include "history/PgConn.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>

namespace history {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool IsUri(std::string_view s) {
  return StartsWith(s, "postgresql://") || StartsWith(s, "postgres://");
}

std::string MaskUri(std::string_view uri) {
  std::string out(uri);
  const std::size_t scheme = out.find("://") + 3;
  const std::size_t end = out.find_first_of("/?", scheme);
  const std::size_t at = out.rfind('@', end == std::string::npos ? out.size() : end);
  if (at != std::string::npos && at >= scheme) {
    const std::size_t colon = out.find(':', scheme);
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  // password=... among the query parameters
  std::size_t q = out.find('?');
  while (q != std::string::npos) {
    const std::size_t key = q + 1;
    const std::size_t amp = out.find('&', key);
    const std::string_view item(out.data() + key,
                                (amp == std::string::npos ? out.size() : amp) - key);
    if (StartsWith(item, "password=")) {
      // 9 is the length of "password=". The search restarts from key because the replacement
      // shifted every later position.
      out.replace(key + 9, item.size() - 9, "***");
      q = out.find('&', key);
    } else {
      q = amp;
    }
  }
  return out;
}

// "key = value" pairs; a value is a word or a quoted text with backslash escapes.
std::string MaskPairs(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      out += s[i++];
      continue;
    }
    const std::size_t key_start = i;
    while (i < s.size() && s[i] != '=' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::string_view key = s.substr(key_start, i - key_start);
    out += key;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) out += s[i++];
    // A key with no '=' after it is copied as it stands, and scanning goes on.
    if (i >= s.size() || s[i] != '=') continue;
    out += s[i++];
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) out += s[i++];
    const std::size_t value_start = i;
    if (i < s.size() && s[i] == '\'') {
      ++i;
      while (i < s.size() && s[i] != '\'') i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
      if (i < s.size()) ++i;
    } else {
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
        i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
    }
    i = std::min(i, s.size());
    // Only the value is replaced: "host=h password='x y'" becomes "host=h password=***".
    out += key == "password" ? std::string_view("***") : s.substr(value_start, i - value_start);
  }
  return out;
}

}  // namespace

std::string MaskConninfo(std::string_view conninfo) {
  return IsUri(conninfo) ? MaskUri(conninfo) : MaskPairs(conninfo);
}

bool ConninfoHasPassword(std::string_view conninfo) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(std::string(conninfo).c_str(), &err);
  if (err) PQfreemem(err);
  bool found = false;
  for (PQconninfoOption* o = opts; o && o->keyword; ++o)
    if (std::string_view(o->keyword) == "password" && o->val) found = true;
  if (opts) PQconninfoFree(opts);
  // A string libpq cannot parse may still carry one: look for the word itself.
  if (!opts) {
    std::string lower(conninfo);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Falls back to a case-insensitive search for the word, or to any change that masking would
    // make.
    found = lower.find("password") != std::string::npos || MaskConninfo(conninfo) != conninfo;
  }
  return found;
}

bool ConninfoValid(const std::string& conninfo, std::string* error) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  if (opts) PQconninfoFree(opts);
  if (err) {
    if (error) *error = err;
    PQfreemem(err);
  }
  // Valid exactly when libpq could parse the string; its message is copied before being freed.
  return opts != nullptr;
}

TPgResult::~TPgResult() {
  if (r_) PQclear(r_);
}

TPgResult& TPgResult::operator=(TPgResult&& o) noexcept {
  if (this != &o) {
    // Frees the result held before taking over o's, leaving o empty so that only one object clears
    // it.
    if (r_) PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

bool TPgResult::Ok() const {
  if (!r_) return false;
  const ExecStatusType s = PQresultStatus(r_);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}
int TPgResult::Rows() const { return r_ ? PQntuples(r_) : 0; }
// IsNull, Text and Int expect a result and an in-range cell. Int gives 0 for text that does not
// start with a number, as strtoll does.
bool TPgResult::IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
std::string TPgResult::Text(int row, int col) const {
  return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}
int64_t TPgResult::Int(int row, int col) const {
  return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10);
}
std::string TPgResult::State() const {
  const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}
std::string TPgResult::Error() const {
  return r_ ? PQresultErrorMessage(r_) : "no result (connection lost)";
}

TPgConn::~TPgConn() { Close(); }

void TPgConn::Close() {
  {
    std::lock_guard l(cancel_mutex_);
    // The cancel object is freed before the connection, under the mutex, so a Cancel from another
    // thread never uses one that is being freed.
    if (cancel_) PQfreeCancel(cancel_);
    cancel_ = nullptr;
  }
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

void TPgConn::Cancel() {
  std::lock_guard l(cancel_mutex_);
  char why[256];
  // libpq's reason for a failed cancel request is discarded.
  if (cancel_) PQcancel(cancel_, why, sizeof why);
}

bool TPgConn::Connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

bool TPgConn::Fail(const std::string& what, const std::string& state) {
  error_ = what;
  state_ = state;
  while (!error_.empty() && (error_.back() == '\n' || error_.back() == ' ')) error_.pop_back();
  return false;
}

bool TPgConn::FailWith(const TPgResult& r) {
  // Without a result, the connection's own message is used and the state is empty.
  return Fail(r.get() ? r.Error() : std::string(PQerrorMessage(conn_)), r.State());
}

bool TPgConn::Connect(const std::string& conninfo, int connect_timeout_s) {
  Close();
  // The caller's string comes first and wins (expand_dbname); the time-out only fills a gap.
  const std::string timeout = std::to_string(connect_timeout_s);
  const char* keys[] = {"connect_timeout", "dbname", "fallback_application_name", nullptr};
  const char* values[] = {timeout.c_str(), conninfo.c_str(), "korvalis", nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  if (!conn_) return Fail("out of memory");
  if (PQstatus(conn_) != CONNECTION_OK) {
    Fail(PQerrorMessage(conn_));
    // The failed connection object is freed, but its message stays for the caller.
    Close();
    return false;
  }
  // Notices (NOTICE: relation exists ...) are not ours to print.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  std::lock_guard l(cancel_mutex_);
  cancel_ = PQgetCancel(conn_);
  return true;
}

bool TPgConn::Exec(const char* sql) {
  if (!conn_) return Fail("not connected");
  // PQexec: a fixed script of several statements, never with outside values.
  TPgResult r(PQexec(conn_, sql));
  return r.Ok() || FailWith(r);
}

TPgResult TPgConn::Query(const char* sql, const std::vector<const char*>& params) {
  if (!conn_) return TPgResult();
  // Parameters are sent as text with no types, lengths or formats, and the result comes back as
  // text.
  TPgResult r(PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr, params.data(),
                           nullptr, nullptr, 0));
  if (!r.Ok()) FailWith(r);
  return r;
}

bool TPgConn::ExecParams(const char* sql, const std::vector<const char*>& params) {
  return Query(sql, params).Ok();
}

bool TPgConn::CopyIn(const char* copy_sql, std::string_view data) {
  if (!conn_) return Fail("not connected");
  TPgResult start(PQexec(conn_, copy_sql));
  if (!start.get() || PQresultStatus(start.get()) != PGRES_COPY_IN) return FailWith(start);
  // Data goes in 1 MiB pieces so that each length fits the int that PQputCopyData takes.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t pos = 0; pos < data.size(); pos += kPiece) {
    const std::size_t n = std::min(kPiece, data.size() - pos);
    if (PQputCopyData(conn_, data.data() + pos, static_cast<int>(n)) != 1)
      return Fail(PQerrorMessage(conn_));
  }
  if (PQputCopyEnd(conn_, nullptr) != 1) return Fail(PQerrorMessage(conn_));
  bool ok = true;
  // The copy's own result, then the end of the command.
  while (pg_result* raw = PQgetResult(conn_)) {
    TPgResult r(raw);
    if (!r.Ok()) ok = FailWith(r);
  }
  return ok;
}

}  // namespace history
