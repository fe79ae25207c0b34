#!/usr/bin/python3
"""Records an independent logger peer with `korvalis-cli record` and reads the recording
back with a reader written from the archive file layout alone (SQLite tables "a1" and
"chan_rev", samples as signed 32-bit little-endian integers divided by 10 to the power of the
channel's decimal places, -999999999 for a missing sample, sample i at the segment's first
sample time plus i periods), then checks that `korvalis-cli table` agrees with it and that
the values are the ones the peer sent.

Usage: check_record.py PATH_TO_KORVALIS_CLI PATH_TO_LOGGER_PEER [WORK_DIR]
Exit status 0 when everything agrees; every disagreement is printed.
"""
import datetime
import glob
import json
import math
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

CLI = os.path.abspath(sys.argv[1])
PEER = os.path.abspath(sys.argv[2])
WORK = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="rec-"))
os.makedirs(WORK, exist_ok=True)
ENV = dict(os.environ, KORVALIS_HOME=WORK, TZ="America/St_Johns")
SERIAL = "7340215"
MISSING = -999999999
FAILS = []


def fail(msg):
    FAILS.append(msg)
    print("DISAGREE:", msg)


def time_text(ms):
    d = datetime.datetime.fromtimestamp(ms // 1000, datetime.timezone.utc)
    return d.strftime("%Y-%m-%d %H:%M:%S") + ".%03d" % (ms % 1000)


def read_channel(db, chan):
    """(time text, value or None) of every sample of a channel, in row order."""
    out = []
    rows = db.execute("SELECT * FROM a1 WHERE Chan_id = ? ORDER BY Id", (chan,)).fetchall()
    for row in rows:
        _, _, rev, sec, msec, close, period, count, blob = row[:9]
        dec = db.execute("SELECT * FROM chan_rev WHERE Chan_id = ? AND Rev_id = ?",
                         (chan, rev)).fetchone()[9]
        if close == 0:
            fail("channel %d: a segment left open" % chan)
        if not 100 <= period <= 300000:
            fail("channel %d: period %d outside what readers take" % (chan, period))
        if count * 4 != len(blob):
            fail("channel %d: count %d for %d blob bytes" % (chan, count, len(blob)))
        for i in range(len(blob) // 4):
            s = int.from_bytes(blob[4 * i:4 * i + 4], "little", signed=True)
            value = None if s <= MISSING else s / 10 ** dec
            out.append((time_text(sec * 1000 + msec + i * period), value))
    return out


def table(path, chan):
    r = subprocess.run([CLI, "table", path, "--at", "0", "--json", "--channels", str(chan),
                        "--lines", "10000"], env=ENV, capture_output=True, text=True)
    if r.returncode != 0:
        fail("table %s channel %d: exit %d %s" % (path, chan, r.returncode, r.stderr))
        return []
    return [(line["time"], line["values"][0]) for line in json.loads(r.stdout)["lines"]]


def main():
    peer = subprocess.Popen([sys.executable, PEER, "--quiet", "--serial", SERIAL],
                            stdout=subprocess.PIPE, text=True)
    try:
        port = int(peer.stdout.readline())
        out = os.path.join(WORK, "rec")
        shutil.rmtree(out, ignore_errors=True)  # a run before this one left its files
        r = subprocess.run([CLI, "record", "--tcp", "127.0.0.1:%d" % port, "--period", "100",
                            "--seconds", "3", "--out", out], env=ENV, capture_output=True,
                           text=True, timeout=60)
        if r.returncode != 0:
            fail("record: exit %d %s" % (r.returncode, r.stderr))
    finally:
        peer.terminate()
        peer.wait()

    analog = sorted(glob.glob(os.path.join(out, SERIAL, "rec_*_%s_*.rad" % SERIAL)))
    files = [f for f in analog if not f.endswith("_discrete.rad")]
    discrete = [f for f in analog if f.endswith("_discrete.rad")]
    if len(files) != 1 or len(discrete) != 1:
        fail("expected one analog and one discrete file, found %s" % analog)
        return
    # The serial is the file name's third field.
    if os.path.basename(files[0]).split("_")[2] != SERIAL:
        fail("serial not in the third field of " + files[0])

    db = sqlite3.connect("file:%s?mode=ro" % files[0], uri=True)
    tables = sorted(t for (t,) in db.execute("SELECT name FROM sqlite_master WHERE type='table'"))
    if tables != ["a1", "chan_rev"]:
        fail("tables %s" % tables)
    described = sorted(c for (c,) in db.execute("SELECT DISTINCT Chan_id FROM chan_rev"))
    on = [i + 1 for i in range(48) if i % 5 != 4]  # the peer's switched-on channels
    if described != on:
        fail("described channels %s, the peer has %s on" % (described, on))
    for chan in (1, 2, 3, 4, 48):
        mine = read_channel(db, chan)
        if len(mine) < 15:
            fail("channel %d: only %d samples in 3 s at 100 ms" % (chan, len(mine)))
        program = table(files[0], chan)
        if [t for t, _ in mine] != [t for t, _ in program]:
            fail("channel %d: times differ from korvalis-cli table" % chan)
        for (t, v), (_, w) in zip(mine, program):
            if (v is None) != (w is None) or (v is not None and abs(v - w) > 1e-9):
                fail("channel %d at %s: reader %s, table %s" % (chan, t, v, w))
                break
        dec = db.execute("SELECT Point_pos FROM chan_rev WHERE Chan_id = ?", (chan,)).fetchone()[0]
        sent = (chan - 1) * 10 + 0.5  # plus n / 1000 for the n-th values reply
        for t, v in mine:
            if chan == 48:
                if v is not None:
                    fail("channel 48 is NaN at the peer, recorded %s at %s" % (v, t))
            elif v is None or abs(v - sent) > 0.1 + 0.5 * 10 ** -dec:
                fail("channel %d at %s: %s, the peer sent about %s" % (chan, t, v, sent))
    db.close()

    db = sqlite3.connect("file:%s?mode=ro" % discrete[0], uri=True)
    on_bits = {1: 1, 16: 1, 31: 0, 33: 1, 35: 1, 44: 1, 34: 0, 2: 0}  # relays 0, 15; inputs 0, 2, 11
    for chan, want in on_bits.items():
        if chan == 31:
            continue  # relay 30 is beyond the peer's 24 relays: not recorded
        values = [v for _, v in read_channel(db, chan)]
        if not values or any(v != want for v in values):
            fail("discrete channel %d: %s, expected all %d" % (chan, values[:5], want))
    if db.execute("SELECT COUNT(*) FROM chan_rev WHERE Chan_id BETWEEN 25 AND 32").fetchone()[0]:
        fail("relays beyond the peer's 24 were described")
    db.close()


main()
print("%d disagreements" % len(FAILS))
sys.exit(1 if FAILS else 0)
