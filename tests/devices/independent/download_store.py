"""The archive and journal download of logger_peer.py, written from the protocol alone.

Requests and replies (payloads; integers little-endian int32):
  206 -> 207 [result]          ask for the archive ranges
  208 -> 209 image of 392 bytes: state, range count at 4, 32 entries (store, from, to) at 8
  140 -> 141 [result]          ask for the journal range
  142 -> 143 from at 4 (-1: not ready), to at 8
  220 (store 4, from 8, to 12, channel count 100, channel numbers 104..151) -> 221 [result]
  150 (from 4, to 8) -> 151 [result]
  204 / 134 (last packet received at 4) -> up to BURST packets 201 / 131 (number at 4, at most
      512 bytes of the zlib-compressed file from 8), or 203 / 133 not ready, 202 / 132 complete
  240 -> 241, 170 -> 171   cancel

A build writes a small SQLite database of its own for the request (sqlite3 module), appends
the 66-byte trailer (product tag, serial) and compresses it (zlib). Every built file stays in
the folder given, as built_N.db, for a checker to compare with what was downloaded.
"""
import os
import sqlite3
import struct
import zlib

PACKET = 512
ARCH_FROM = 1_700_000_000
ARCH_TO = ARCH_FROM + 6 * 3600
JOUR_FROM = ARCH_FROM + 600
JOUR_TO = ARCH_TO - 600


def i32(payload, at):
    return struct.unpack_from("<i", payload, at)[0] if len(payload) >= at + 4 else 0


def short(code, result=0):
    return bytes([code, result]) + bytes(6)


class DownloadStore:
    def __init__(self, folder, serial, burst, faults, log):
        self.folder = folder
        self.serial = serial
        self.burst = burst
        self.faults = faults  # dict: skip, duplicate, not_ready, empty, refuse, corrupt, cut, drop_at
        self.log = log
        self.builds = 0
        self.file = b""
        self.kind = None
        self.not_ready_left = 0
        self.empty_left = 0
        self.once = set()
        self.drop_now = False

    def trailer(self):
        tag = b"Korvalis".ljust(12, b"\0")
        serial = self.serial.encode("utf-8")[:15].ljust(16, b"\0")
        return tag + serial + bytes(38)

    def build(self, archive, req):
        self.builds += 1
        path = os.path.join(self.folder, "built_%d.db" % self.builds)
        if os.path.exists(path):
            os.remove(path)
        db = sqlite3.connect(path)
        if archive:
            frm, to, count = i32(req, 8), i32(req, 12), max(0, min(48, i32(req, 100)))
            channels = list(req[104:104 + count])
            db.execute("CREATE TABLE a1 (Id INTEGER PRIMARY KEY, Chan_id INTEGER, Rev_id INTEGER, "
                       "Create_Sec_time INTEGER, Create_MSec_time INTEGER, "
                       "Close_Sec_time INTEGER, Period INTEGER, Count INTEGER, "
                       "Segment_data BLOB)")
            for ch in channels:
                for start in range(frm - frm % 3600, to + 1, 3600):
                    samples = [(ch * 1000 + start // 60 + k) % 100000 for k in range(120)]
                    db.execute("INSERT INTO a1 (Chan_id, Rev_id, Create_Sec_time, "
                               "Create_MSec_time, Close_Sec_time, Period, Count, Segment_data) "
                               "VALUES (?,1,?,0,?,30000,120,?)",
                               (ch, start, start + 3599, struct.pack("<%di" % 120, *samples)))
        else:
            frm, to = i32(req, 4), i32(req, 8)
            db.execute("CREATE TABLE j1 (Id INTEGER PRIMARY KEY, Sec_time INTEGER, "
                       "MSec_time INTEGER, Code INTEGER, P1 INTEGER, P2 INTEGER, P3 INTEGER, "
                       "P4 INTEGER, Rev INTEGER)")
            for t in range(max(frm, JOUR_FROM), min(to, JOUR_TO) + 1, 7):
                db.execute("INSERT INTO j1 (Sec_time, MSec_time, Code, P1, P2, P3, P4, Rev) "
                           "VALUES (?,?,?,?,?,?,?,1)", (t, t % 1000, t % 13, t % 5, 0, 0, 0))
        db.commit()
        db.close()
        with open(path, "ab") as f:
            f.write(self.trailer())
        with open(path, "rb") as f:
            data = zlib.compress(f.read(), 6)
        if self.faults.get("corrupt"):
            mid = len(data) // 2
            data = data[:mid] + bytes(b ^ 0x5A for b in data[mid:mid + 16]) + data[mid + 16:]
        if self.faults.get("cut"):
            data = data[:-64]
        self.file = data
        self.kind = "archive" if archive else "journal"
        self.not_ready_left = self.faults.get("not_ready", 0)
        self.log("built %s (%d bytes compressed)" % (path, len(data)))

    def packets(self, after, archive):
        code = 201 if archive else 131
        total = (len(self.file) + PACKET - 1) // PACKET
        after = max(0, after)
        if after >= total:
            return [short(202 if archive else 132)]
        out = []
        for n in range(after + 1, min(total, after + self.burst) + 1):
            if self.faults.get("drop_at") == n and "drop" not in self.once:
                self.once.add("drop")
                self.drop_now = True
                break
            if self.faults.get("skip") == n and "skip" not in self.once:
                self.once.add("skip")
                continue
            p = bytes([code, 0, 0, 0]) + struct.pack("<i", n) + self.file[(n - 1) * PACKET:n * PACKET]
            out.append(p)
            if self.faults.get("duplicate") == n and "dup" not in self.once:
                self.once.add("dup")
                out.append(p)
        return out

    def answer(self, req):
        """Reply payloads for a download request, or None for another request."""
        code = req[0]
        if code in (206, 140):
            self.empty_left = self.faults.get("empty", 0)
            return [short(code + 1, 1)]
        if code == 208:
            img = bytearray(392)
            img[0] = 209
            if self.empty_left > 0:
                self.empty_left -= 1
                return [bytes(img)]
            struct.pack_into("<i", img, 4, 2)
            struct.pack_into("<3i", img, 8, 0, ARCH_FROM, ARCH_TO)
            struct.pack_into("<3i", img, 20, 3, ARCH_FROM, ARCH_FROM + 3600)
            return [bytes(img)]
        if code == 142:
            if self.empty_left > 0:
                self.empty_left -= 1
                return [bytes([143, 0, 0, 0]) + struct.pack("<ii", -1, 0)]
            return [bytes([143, 0, 0, 0]) + struct.pack("<ii", JOUR_FROM, JOUR_TO)]
        if code in (220, 150):
            archive = code == 220
            self.kind = None
            if self.faults.get("refuse") or len(req) < (152 if archive else 96):
                return [short(code + 1, 0)]
            self.build(archive, req)
            return [short(code + 1, 1)]
        if code in (204, 134):
            archive = code == 204
            if self.kind != ("archive" if archive else "journal") or self.not_ready_left > 0:
                self.not_ready_left = max(0, self.not_ready_left - 1)
                return [short(203 if archive else 133)]
            return self.packets(i32(req, 4), archive)
        if code in (240, 170):
            self.kind = None
            return [short(code + 1)]
        return None


def parse_faults(items):
    """"skip:N", "duplicate:N", "not-ready:N", "empty-ranges:N", "drop-at:N", "refuse",
    "corrupt", "cut" -> dict."""
    names = {"skip": "skip", "duplicate": "duplicate", "not-ready": "not_ready",
             "empty-ranges": "empty", "drop-at": "drop_at"}
    faults = {}
    for item in items:
        kind, _, value = item.partition(":")
        if kind in names and value.isdigit():
            faults[names[kind]] = int(value)
        elif kind in ("refuse", "corrupt", "cut") and not value:
            faults[kind] = True
        else:
            raise ValueError("unknown download fault " + item)
    return faults
