#!/usr/bin/env python3
"""Reads the PostgreSQL history back with psql, from the table layout alone, and checks that
it agrees with `korvalis-cli table` on the archive that was sent.

Layout read here:
  korvalis_samples(serial text, channel integer, time timestamptz, revision integer,
                   raw integer NULL = missing sample, value double precision)
  korvalis_channels(serial, channel, revision, name, unit, scale_low, scale_high, decimals)
A value is raw / 10^decimals of its (serial, channel, revision); times are logger times kept
as UTC.

usage: check_history.py KORVALIS_CLI KORVALIS_FIXTURE WORKDIR
Starts its own server (Debian postgresql-15) on a Unix socket in WORKDIR, as the user
"korvalis" when run as root.
"""
import calendar
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

PG_BIN = "/usr/lib/postgresql/15/bin/"
SERIAL = "4455667"


def as_server_user(cmd):
    if os.geteuid() == 0:
        return ["runuser", "-u", "korvalis", "--"] + cmd
    return cmd


def psql(sock, sql):
    out = subprocess.run(["psql", "-X", "-q", "-h", sock, "-U", "korvalis", "-d", "postgres",
                          "-At", "-F", "|", "-v", "ON_ERROR_STOP=1", "-c", sql],
                         check=True, capture_output=True, text=True).stdout
    return [line.split("|") for line in out.splitlines() if line]


def ms_of(text):
    date, clock = text.split(" ")
    y, mo, d = (int(x) for x in date.split("-"))
    hms, frac = clock.split(".")
    h, mi, s = (int(x) for x in hms.split(":"))
    return calendar.timegm((y, mo, d, h, mi, s)) * 1000 + int(frac)


def main():
    cli, fixture, work = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(work, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="kpg-", dir="/tmp")  # short: the socket path has a limit
    failures = []
    try:
        if os.geteuid() == 0:
            pw = pwd.getpwnam("korvalis")
            os.chown(tmp, pw.pw_uid, pw.pw_gid)
        log = open(os.path.join(work, "server.log"), "w")
        subprocess.run(as_server_user([PG_BIN + "initdb", "-D", tmp + "/data", "-A", "trust",
                                       "-U", "korvalis", "-E", "UTF8", "--locale=C",
                                       "--no-sync"]), check=True, stdout=log, stderr=log)
        subprocess.run(as_server_user([PG_BIN + "pg_ctl", "-D", tmp + "/data", "-l",
                                       tmp + "/log", "-w", "-o",
                                       "-k " + tmp + " -c listen_addresses=''", "start"]),
                       check=True, stdout=log, stderr=log)
        conninfo = "host=%s dbname=postgres user=korvalis" % tmp
        archive = os.path.join(work, "sent.rad")
        subprocess.run([fixture, "archive", archive, "--size", "200K", "--channels", "5",
                        "--start", "2026-03-01 10:00:00", "--serial", SERIAL], check=True,
                       stdout=subprocess.DEVNULL)
        for _ in range(2):  # the second send must add nothing
            subprocess.run([cli, "send", "--pg", conninfo, archive], check=True,
                           stderr=subprocess.DEVNULL)

        decimals = {}
        for ch, rev, dec in psql(tmp, "SELECT channel, revision, decimals FROM korvalis_channels"
                                      " WHERE serial = '%s'" % SERIAL):
            decimals[(int(ch), int(rev))] = int(dec)
        history = {}
        dupes = 0
        for ch, ms, rev, raw in psql(tmp, "SELECT channel, (extract(epoch FROM time) * 1000)"
                                          "::bigint, revision, raw FROM korvalis_samples"
                                          " WHERE serial = '%s'" % SERIAL):
            key = (int(ch), int(ms))
            dupes += key in history
            history[key] = None if raw == "" else int(raw) / 10 ** decimals[(int(ch), int(rev))]
        if dupes:
            failures.append("%d samples twice in the history" % dupes)
        if not history:
            failures.append("the history is empty")

        info = subprocess.run([cli, "info", "--json", archive], check=True, capture_output=True,
                              text=True).stdout
        meta = json.loads(info)
        channels = sorted({c for c, _ in history})
        first = min(ms for _, ms in history) // 1000
        last = max(ms for _, ms in history) // 1000
        seen = set()
        compared = 0
        window = 1500
        # One channel per table: its lines are then that channel's own sample times.
        for channel in channels:
            for start in range(first, last + 1, window):
                out = subprocess.run([cli, "table", archive, "--print", "--json", "--from",
                                      str(start), "--to", str(min(start + window - 1, last)),
                                      "--channels", str(channel)],
                                     check=True, capture_output=True, text=True).stdout
                for line in json.loads(out)["lines"]:
                    t = ms_of(line["time"])
                    if (channel, t) not in history:
                        continue
                    seen.add((channel, t))
                    h, v = history[(channel, t)], line["values"][0]
                    compared += 1
                    same = (h is None and (v is None or v != v)) or (
                        h is not None and v is not None and abs(h - v) <= 1e-9 * max(1, abs(h)))
                    if not same and len(failures) < 10:
                        failures.append("channel %d at %s: history %r, table %r"
                                        % (channel, line["time"], h, v))
        missing = [k for k in history if k not in seen]
        if missing:
            failures.append("%d history samples have no table line, e.g. %r"
                            % (len(missing), sorted(missing)[:3]))
        if meta.get("serial") not in (SERIAL, int(SERIAL)):
            failures.append("info gives serial %r" % meta.get("serial"))
        print("compared %d samples of %d channels" % (compared, len(channels)))
    finally:
        subprocess.run(as_server_user([PG_BIN + "pg_ctl", "-D", tmp + "/data", "-m", "fast",
                                       "-w", "stop"]),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(tmp, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
