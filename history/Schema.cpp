/*
 * Makes sure the history's three tables exist on a connection. When all three are already there it
 * only looks up, on request, whether the samples table is a TimescaleDB hypertable. Otherwise it
 * creates them in one transaction, tries TimescaleDB inside a savepoint, falls back to a plain
 * time index, and commits; any failure is logged, rolled back and returns false.
 */
#include "history/Schema.h"

#include "logging/logger_unit.h"

namespace history {

namespace {

constexpr char kSchemaUnit[] = "PgSchema";

// Raw NULL is a missing sample (a gap the logger marked); value is raw / 10^decimals.
constexpr char kCreateTables[] = R"sql(
CREATE TABLE IF NOT EXISTS korvalis_channels (
  serial     text             NOT NULL,
  channel    integer          NOT NULL,
  revision   integer          NOT NULL,
  name       text             NOT NULL,
  unit       text             NOT NULL,
  scale_low  double precision NOT NULL,
  scale_high double precision NOT NULL,
  decimals   integer          NOT NULL,
  PRIMARY KEY (serial, channel, revision));
CREATE TABLE IF NOT EXISTS korvalis_samples (
  serial   text             NOT NULL,
  channel  integer          NOT NULL,
  time     timestamptz      NOT NULL,
  revision integer          NOT NULL,
  raw      integer,
  value    double precision,
  PRIMARY KEY (serial, channel, time));
CREATE TABLE IF NOT EXISTS korvalis_sync (
  source  text    NOT NULL,
  segment bigint  NOT NULL,
  sent    integer NOT NULL,
  PRIMARY KEY (source, segment));
)sql";

}  // namespace

bool EnsureSchema(TPgConn& conn, bool* hypertable) {
  // Tables an administrator made already are used as they are: the program's role then needs
  // no right to create anything.
  TPgResult made = conn.Query(
      "SELECT to_regclass('korvalis_samples') IS NOT NULL AND"
      " to_regclass('korvalis_channels') IS NOT NULL AND to_regclass('korvalis_sync') IS NOT NULL,"
      " EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'timescaledb')");
  if (!made.Ok()) {
    LogError(kSchemaUnit, "EnsureSchema", "reading the catalogue failed: " + conn.Error());
    return false;
  }
  // libpq gives booleans in text form, so true arrives as "t".
  if (made.Text(0, 0) == "t") {
    if (hypertable) {
      *hypertable = false;
      if (made.Text(0, 1) == "t") {
        TPgResult h = conn.Query(
            "SELECT 1 FROM timescaledb_information.hypertables"
            " WHERE hypertable_name = 'korvalis_samples'");
        *hypertable = h.Ok() && h.Rows() > 0;
      }
    }
    return true;
  }
  bool hyper = false;
  // The transaction-scoped advisory lock is released by the COMMIT or ROLLBACK below; a second
  // program blocks here until the first is done, then finds everything already made and the IF NOT
  // EXISTS clauses skip it.
  bool ok = conn.Exec("BEGIN") && conn.Exec("SELECT pg_advisory_xact_lock(7316853201)") &&
            conn.Exec(kCreateTables);
  if (ok) {
    TPgResult avail =
        conn.Query("SELECT 1 FROM pg_available_extensions WHERE name = 'timescaledb'");
    ok = avail.Ok();
    if (ok && avail.Rows() > 0) {
      // The extension must be preloaded by the server; when it is not, stay with a plain table.
      ok = conn.Exec("SAVEPOINT ts");
      if (ok && conn.Exec("CREATE EXTENSION IF NOT EXISTS timescaledb") &&
          conn.Exec("SELECT create_hypertable('korvalis_samples', 'time', if_not_exists => TRUE,"
                    " migrate_data => TRUE)")) {
        hyper = true;
      } else if (ok) {
        LogWarning(kSchemaUnit, "EnsureSchema", "timescaledb not usable: " + conn.Error());
        ok = conn.Exec("ROLLBACK TO SAVEPOINT ts");
      }
    }
  }
  // create_hypertable makes its own time index by default, so the plain index is created only when
  // the table stayed plain.
  if (ok && !hyper)
    ok = conn.Exec("CREATE INDEX IF NOT EXISTS korvalis_samples_time ON korvalis_samples (time)");
  if (ok) ok = conn.Exec("COMMIT");
  if (!ok) {
    LogError(kSchemaUnit, "EnsureSchema", "creating the history tables failed: " + conn.Error());
    conn.Exec("ROLLBACK");
    return false;
  }
  // On this path *hypertable is written only after COMMIT succeeded.
  if (hypertable) *hypertable = hyper;
  return true;
}

}  // namespace history
