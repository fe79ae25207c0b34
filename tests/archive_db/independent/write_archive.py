#!/usr/bin/python3
"""Independent writer of archive (.rad) and journal (.rjd) files, as a logger lays them out.

Written from the file format description only, not from the program's C++ code, so that the
program's readers can be checked against a second implementation. Only the standard library
is used. The key-stream constants are the program's defaults (see settings "scramble.ini").

Column names that the format leaves open are chosen differently from the program's own
fixture writer on purpose: the readers must address those columns by position.
"""
import os
import sqlite3
import struct

KEY_M, KEY_D, KEY_N, KEY_S1, KEY_S2 = 1103515245, 65536, 32768, 12059, 23101
REGION = 8000
MISSING = -999999999


def _wrap64(x):
    x &= (1 << 64) - 1
    return x - (1 << 64) if x >= (1 << 63) else x


def _tdiv(a, b):  # signed division truncating towards zero
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def _tmod(a, b):
    return a - b * _tdiv(a, b)


def set_key(m, d, n, s1, s2):
    """Other generator constants, as a "scramble.ini" would set them."""
    global KEY_M, KEY_D, KEY_N, KEY_S1, KEY_S2
    KEY_M, KEY_D, KEY_N, KEY_S1, KEY_S2 = m, d, n, s1, s2


def key_stream(seed, n, m=None, d=None, nn=None):
    m = KEY_M if m is None else m
    d = KEY_D if d is None else d
    nn = KEY_N if nn is None else nn
    state = _wrap64(seed)
    out = bytearray(n)
    for i in range(n):
        state = _wrap64(state * m)
        v = _tmod(_tdiv(state, d), nn)
        out[i] = _tmod(v, 256) & 0xFF
    return out


def scramble_image(image):
    """XORs the two regions; the same call unscrambles."""
    size = len(image)
    if size < REGION:
        return bytes(image)
    data = bytearray(image)
    k1 = key_stream(size + KEY_S1, REGION)
    for i in range(REGION):
        data[i] ^= k1[i]
    k2 = key_stream(size + KEY_S2, REGION)
    base = size - REGION
    for i in range(REGION):
        data[base + i] ^= k2[i]
    return bytes(data)


def trailer(serial):
    tag = b"Korvalis".ljust(12, b"\0")
    ser = serial.encode("utf-8")[:16].ljust(16, b"\0")
    return tag + ser + bytes(range(1, 39))


def _finish(path, serial, scrambled):
    with open(path, "rb") as f:
        image = f.read()
    if serial is not None:
        image += trailer(serial)
    if scrambled:
        image = scramble_image(image)
    with open(path, "wb") as f:
        f.write(image)


def _fresh(path, page_size=4096, wal=False):
    for p in (path, path + "-journal"):
        if os.path.exists(p):
            os.unlink(p)
    con = sqlite3.connect(path)
    con.execute("PRAGMA page_size=%d" % page_size)
    con.execute("PRAGMA journal_mode=%s" % ("WAL" if wal else "DELETE"))
    return con


# ----- archive -----------------------------------------------------------------------------

class Segment:
    def __init__(self, chan, rev, start_ms, period, samples, closed=True):
        self.chan, self.rev, self.start_ms, self.period = chan, rev, start_ms, period
        self.samples, self.closed = list(samples), closed

    def close_sec(self):
        """Close time as written: the second after the last sample; 0 while open."""
        if not self.closed:
            return 0
        return (self.start_ms + (len(self.samples) - 1) * self.period) // 1000 + 1

    def times(self):
        return [self.start_ms + i * self.period for i in range(len(self.samples))]


def write_archive(path, revisions, segments, serial="7654321", scrambled=True, page_size=4096):
    """revisions: list of (chan, rev, flag, name, unit, lo, hi, carried, decimals);
    segments: Segment objects in recording order."""
    con = _fresh(path, page_size)
    con.execute("CREATE TABLE a1 (Id INTEGER PRIMARY KEY, Chan_id INTEGER, Rev_id INTEGER, "
                "Create_Sec_time INTEGER, msec INTEGER, Close_Sec_time INTEGER, "
                "Period INTEGER, samples INTEGER, Segment_data BLOB)")
    con.execute("CREATE TABLE chan_rev (rec INTEGER PRIMARY KEY, Chan_id INTEGER, "
                "Rev_id INTEGER, flags INTEGER, nm TEXT, un TEXT, lo REAL, hi REAL, "
                "extra INTEGER, dp INTEGER)")
    con.execute("CREATE INDEX a1_chan ON a1 (Chan_id)")
    for r in revisions:
        con.execute("INSERT INTO chan_rev (Chan_id, Rev_id, flags, nm, un, lo, hi, extra, dp) "
                    "VALUES (?,?,?,?,?,?,?,?,?)", r)
    row = 100  # ids need not start at 1
    for s in segments:
        blob = struct.pack("<%di" % len(s.samples), *s.samples)
        close = s.close_sec()
        con.execute("INSERT INTO a1 VALUES (?,?,?,?,?,?,?,?,?)",
                    (row, s.chan, s.rev, s.start_ms // 1000, s.start_ms % 1000, close,
                     s.period, len(s.samples), blob))
        row += 1
    con.commit()
    con.close()
    _finish(path, serial, scrambled)


# ----- journal -----------------------------------------------------------------------------

def write_journal(path, events, channels, event_names, setpoints, serial="7654321",
                  scrambled=True, wal=False):
    """events: (sec, msec, code, p1, p2, p3, p4, rev); channels: (rev, chan, name);
    event_names: (rev, event_id, name); setpoints: 13-column rows of rev_setpoints."""
    con = _fresh(path, wal=wal)
    con.execute("CREATE TABLE j1 (Id INTEGER PRIMARY KEY, Sec_time INTEGER, ms INTEGER, "
                "code INTEGER, a INTEGER, b INTEGER, c INTEGER, d INTEGER, rv INTEGER)")
    con.execute("CREATE TABLE rev_events (event_id INTEGER, rev_id INTEGER, x INTEGER, "
                "nm TEXT)")
    con.execute("CREATE TABLE rev_channels (chan_id INTEGER, rev_id INTEGER, x INTEGER, "
                "nm TEXT)")
    con.execute("CREATE TABLE rev_setpoints (rev_id INTEGER, sp_id INTEGER, num INTEGER, "
                "nm TEXT, nm2 TEXT, x INTEGER, ck INTEGER, cw INTEGER, sk INTEGER, "
                "carried INTEGER, src TEXT, hyst TEXT, colour INTEGER)")
    row = 7
    for e in events:
        con.execute("INSERT INTO j1 VALUES (?,?,?,?,?,?,?,?,?)", (row,) + tuple(e))
        row += 1
    for rev, chan, name in channels:
        con.execute("INSERT INTO rev_channels VALUES (?,?,0,?)", (chan, rev, name))
    for rev, ev, name in event_names:
        con.execute("INSERT INTO rev_events VALUES (?,?,0,?)", (ev, rev, name))
    for sp in setpoints:
        con.execute("INSERT INTO rev_setpoints VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", sp)
    con.commit()
    con.close()
    _finish(path, serial, scrambled)
