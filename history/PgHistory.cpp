/*
 * Reads the history back out of the database: the channel descriptions of one serial go into a map
 * keyed by channel and revision. The samples are read through a server-side cursor inside one
 * transaction, fetched 20000 rows at a time until a fetch returns none, and handed one by one to
 * the callback.
 */
#include "history/PgHistory.h"

namespace history {

bool ReadChannels(TPgConn& conn, const std::string& serial,
                  std::map<TChannelKey, THistoryChannel>& out) {
  TPgResult r = conn.Query(
      "SELECT channel, revision, name, unit, scale_low, scale_high, decimals"
      " FROM korvalis_channels WHERE serial = $1",
      {serial.c_str()});
  if (!r.Ok()) return false;
  for (int i = 0; i < r.Rows(); ++i) {
    THistoryChannel c;
    c.channel = static_cast<int32_t>(r.Int(i, 0));
    c.revision = static_cast<int32_t>(r.Int(i, 1));
    c.name = r.Text(i, 2);
    c.unit = r.Text(i, 3);
    c.scale_low = std::stod(r.Text(i, 4));
    c.scale_high = std::stod(r.Text(i, 5));
    c.decimals = static_cast<int32_t>(r.Int(i, 6));
    // A second row with the same channel and revision replaces the first; the primary key keeps
    // that from happening within one serial.
    out[{c.channel, c.revision}] = std::move(c);
  }
  return true;
}

bool ReadSamples(TPgConn& conn, const THistoryQuery& q,
                 const std::function<bool(const THistorySample&)>& each) {
  std::string channels = "{";
  // Builds a PostgreSQL array literal: channels 3 and 5 give "{3,5}", none give "{}", which the
  // query's cardinality test reads as all channels.
  for (int32_t c : q.channels) channels += (channels.size() > 1 ? "," : "") + std::to_string(c);
  channels += "}";
  const std::string from = q.from_sec ? std::to_string(*q.from_sec * 1000) : "";
  // Seconds become millisecond bounds that cover the whole last second: to_sec 100 gives 100999,
  // so a sample at 100.999 s still matches.
  const std::string to = q.to_sec ? std::to_string(*q.to_sec * 1000 + 999) : "";
  if (!conn.Exec("BEGIN")) return false;
  bool ok = conn.ExecParams(
      "DECLARE korvalis_history NO SCROLL CURSOR FOR"
      " SELECT channel, revision, (extract(epoch FROM time) * 1000)::bigint, raw"
      " FROM korvalis_samples WHERE serial = $1"
      " AND ($2::bigint IS NULL OR time >= timestamptz 'epoch' + $2::bigint * interval '1 ms')"
      " AND ($3::bigint IS NULL OR time <= timestamptz 'epoch' + $3::bigint * interval '1 ms')"
      " AND (cardinality($4::integer[]) = 0 OR channel = ANY($4::integer[]))"
      " ORDER BY channel, time",
      {q.serial.c_str(), q.from_sec ? from.c_str() : nullptr, q.to_sec ? to.c_str() : nullptr,
       channels.c_str()});
  while (ok) {
    TPgResult r = conn.Query("FETCH 20000 FROM korvalis_history");
    ok = r.Ok();
    if (!ok || r.Rows() == 0) break;
    for (int i = 0; ok && i < r.Rows(); ++i) {
      THistorySample s;
      s.channel = static_cast<int32_t>(r.Int(i, 0));
      s.revision = static_cast<int32_t>(r.Int(i, 1));
      s.time_ms = r.Int(i, 2);
      if (!r.IsNull(i, 3)) s.raw = static_cast<int32_t>(r.Int(i, 3));
      ok = each(s);
    }
  }
  // COMMIT also closes the cursor; a stop requested by each ends in ROLLBACK and a false result.
  conn.Exec(ok ? "COMMIT" : "ROLLBACK");
  return ok;
}

}  // namespace history
