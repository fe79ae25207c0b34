#!/usr/bin/python3
"""A small RS-485 logger line on a pseudo-terminal, written from the logger protocol alone.

It prints the path of the terminal to open (first line of stdout) and then plays one or more
loggers on that line. The request frames carry no bus address: a logger answers only when the
line runs at its own baud rate, which the peer reads from the terminal's settings.

Usage:
  rs485_peer.py [--logger ADDR:BAUD[:SERIAL]]... [fault options]

Fault options:
  --delay MS          wait MS before every reply
  --dribble MS        send replies one byte at a time, MS between bytes
  --mute-after N      answer N requests, then stay silent (0: never answer)
  --corrupt N         every Nth reply is preceded by noise and a damaged frame (length letter)
  --damage N          every Nth reply goes out damaged only (end marker broken), no good copy
  --twice             every reply frame is sent twice, back to back in one write
  --ignore CODE:N     leave the first N requests with this code unanswered (repeatable)
  --link PATH         serve behind PATH, a symbolic link to the current terminal, and print
                      PATH instead of the terminal's own name
  --hangup-after N:MS after N answered requests hang the line up (the terminal closes and PATH
                      goes away), come back after MS ms on a new terminal behind PATH (once)
  --pause-after N:MS  after N answered requests answer nothing for MS ms, then go on (once)
  --repeat-config N   send the configuration packet numbered N twice in a row
  --damage-config N   spoil one packet (end marker of the middle one) of the first N
                      configuration series
  --unasked N         around every Nth reply send frames nobody asked for: an archive-ranges
                      reply (207) before it, a values reply (all -1) and stray bytes after it
  --cfg-packets N     configuration image in N packets (default 8)
  --cfg-size S        data bytes per configuration packet (default 512)
  --relays N          relay count of reply 51 (default 24)
  --log FILE          append one line per request: "<code> <baud> <answered-by-address|->"
  --lifetime S        exit after S seconds (default: run until killed)

Replies (payload offsets):
  111: 1-25 serial number, ASCII, zero-terminated
  21 : 4-7 packet number (counting down to 1), 8.. the next bytes of the configuration image
  51 : 1 relay count
  11 : 8-391 48 doubles, 392-395 relay bits, 424-425 discrete-input bits (396-397 hold a decoy)
"""
import math
import os
import select
import signal
import struct
import sys
import termios
import time
import tty

BAUDS = {getattr(termios, "B%d" % b): b
         for b in (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)
         if hasattr(termios, "B%d" % b)}

CONFIG_SIZE = 4512
CHANNELS = 48
RECORD = 80

# Channel names and units chosen to exercise the decoder: Cyrillic (with Ё/ё), №, °, ASCII,
# a name of exactly 25 bytes with no terminating zero, and a 24-byte all-Cyrillic name.
NAMES = {
    0: ("Температура", "°C"),
    1: ("Давление №2", "кПа"),
    2: ("Ёмкость ёлки", "л"),
    3: ("Level A", "mm"),
    4: ("АБВГДЕЖЗИКЛМx", "%"),          # 12 Cyrillic letters + 'x' = 25 bytes, no zero
    5: ("ПРОВЕРКАСВЯЗ", "В"),            # 12 Cyrillic letters = 24 bytes
}


def channel(i):
    """(name, unit, enabled, scale_min, scale_max, count_of_bits, point_pos) of channel i."""
    name, unit = NAMES.get(i, ("Канал %d" % (i + 1), "ед"))
    return (name, unit, 0 if i % 7 == 6 else 1, -10.0 * i if i else 0.0, 100.0 + i * 2.5, i % 4, (i + 1) % 3)


def config_image():
    img = bytearray(CONFIG_SIZE)
    for i in range(CHANNELS):
        name, unit, on, lo, hi, bits, point = channel(i)
        rec = bytearray(RECORD)
        rec[0] = i
        n = name.encode("utf-8")[:25]
        u = unit.encode("utf-8")[:25]
        rec[1:1 + len(n)] = n
        rec[26:26 + len(u)] = u
        rec[51] = on
        rec[52:56] = b"\xAA\xBB\xCC\xDD"
        rec[56:64] = struct.pack("<d", lo)
        rec[64:72] = struct.pack("<d", hi)
        rec[72] = bits
        rec[73] = point
        rec[74:80] = b"\x11" * 6
        img[i * RECORD:(i + 1) * RECORD] = rec
    for k in range(CHANNELS * RECORD, CONFIG_SIZE):
        img[k] = k & 0xFF
    return bytes(img)


def values(address, poll):
    """48 channel values of a logger at a poll; channel 47 is NaN."""
    out = [address * 1000.0 + i + poll * 0.5 for i in range(CHANNELS)]
    out[47] = float("nan")
    return out


def relays(address, poll):
    """32 relay states: relay i is on when (i + address + poll) % 3 == 0."""
    return [(i + address + poll) % 3 == 0 for i in range(32)]


def inputs(address, poll):
    """12 discrete-input states: input i is on when (i + address + poll) % 4 == 1."""
    return [(i + address + poll) % 4 == 1 for i in range(12)]


def bits(states):
    out = bytearray((len(states) + 7) // 8)
    for i, on in enumerate(states):
        if on:
            out[i // 8] |= 1 << (i % 8)
    return bytes(out)


def frame(payload):
    assert 0 < len(payload) < 1000
    return b"****" + b"%03d" % len(payload) + payload + b"++++" + b"\x00\x00"


class Logger:
    def __init__(self, text):
        parts = text.split(":")
        self.address = int(parts[0])
        self.baud = int(parts[1]) if len(parts) > 1 else 9600
        self.serial = parts[2] if len(parts) > 2 else "48%05d" % self.address
        self.polls = 0

    def replies(self, code, opts):
        """Reply frames for a request code (a list; empty when the logger does not answer it)."""
        if code == 110:
            s = self.serial.encode("ascii")[:25]
            return [frame(bytes([111]) + s + bytes(25 - len(s)))]
        if code == 20:
            img = config_image()
            n, size = opts.cfg_packets, opts.cfg_size
            out = []
            spoil = 0
            if opts.damaged_series < opts.damage_config:
                opts.damaged_series += 1
                spoil = n // 2
            for k in range(n):
                num = n - k
                chunk = img[k * size:(k + 1) * size]
                f = frame(bytes([21, 0, 0, 0]) + struct.pack("<i", num) + chunk)
                if num == spoil:
                    f = f[:-6] + b"+-++" + f[-2:]
                out.extend([f, f] if num == opts.repeat_config else [f])
            return out
        if code == 50:
            return [frame(bytes([51, opts.relays]))]
        if code == 10:
            p = bytearray(426)
            p[0] = 11
            p[1:8] = b"\x01\x02\x03\x04\x05\x06\x07"
            v = values(self.address, self.polls)
            p[8:392] = struct.pack("<48d", *v)
            p[392:396] = bits(relays(self.address, self.polls))
            p[396:398] = b"\xFF\x0F"  # where the Ethernet reply keeps the inputs: not here
            p[424:426] = bits(inputs(self.address, self.polls))
            self.polls += 1
            return [frame(bytes(p))]
        return []


def parse_requests(buf):
    """Takes complete request frames off the front of buf; returns their payloads."""
    out = []
    while True:
        start = buf.find(b"****")
        if start < 0:
            del buf[:max(0, len(buf) - 3)]
            return out
        del buf[:start]
        if len(buf) < 7:
            return out
        digits = bytes(buf[4:7])
        if not digits.isdigit():
            del buf[:4]
            continue
        n = int(digits)
        if len(buf) < n + 13:
            return out
        if buf[7 + n:11 + n] != b"++++":
            del buf[:4]
            continue
        out.append(bytes(buf[7:7 + n]))
        del buf[:n + 13]


def line_baud(fd):
    try:
        attrs = termios.tcgetattr(fd)
    except termios.error:
        return None
    return BAUDS.get(attrs[5], attrs[5])  # ospeed


def main(argv):
    import argparse
    ap = argparse.ArgumentParser(description="RS-485 logger line on a pseudo-terminal")
    ap.add_argument("--logger", action="append", default=[])
    ap.add_argument("--delay", type=int, default=0)
    ap.add_argument("--dribble", type=int, default=-1)
    ap.add_argument("--mute-after", type=int, default=-1)
    ap.add_argument("--corrupt", type=int, default=0)
    ap.add_argument("--damage", type=int, default=0)
    ap.add_argument("--twice", action="store_true")
    ap.add_argument("--pause-after")
    ap.add_argument("--repeat-config", type=int, default=0)
    ap.add_argument("--damage-config", type=int, default=0)
    ap.add_argument("--unasked", type=int, default=0)
    ap.add_argument("--cfg-packets", type=int, default=8)
    ap.add_argument("--cfg-size", type=int, default=512)
    ap.add_argument("--relays", type=int, default=24)
    ap.add_argument("--ignore", action="append", default=[])
    ap.add_argument("--link")
    ap.add_argument("--hangup-after")
    ap.add_argument("--log")
    ap.add_argument("--lifetime", type=float, default=0)
    opts = ap.parse_args(argv)
    loggers = [Logger(s) for s in (opts.logger or ["1:9600"])]
    opts.damaged_series = 0
    quiet = None
    if opts.pause_after:
        after, ms = opts.pause_after.split(":")
        quiet = [int(after), int(ms) / 1000.0, None]  # answered count, length, end time

    ignore = {}
    for item in opts.ignore:
        code, times = item.split(":")
        ignore[int(code)] = int(times)
    hangup = None
    if opts.hangup_after:
        after, pause = opts.hangup_after.split(":")
        hangup = (int(after), int(pause) / 1000.0)

    def open_line():
        m, sl = os.openpty()
        tty.setraw(sl)
        if opts.link:
            tmp = opts.link + ".new"
            if os.path.lexists(tmp):
                os.unlink(tmp)
            os.symlink(os.ttyname(sl), tmp)
            os.replace(tmp, opts.link)  # the name never goes missing while it moves
        return m, sl

    # Keep our own slave descriptor open so that the program closing and reopening the port
    # (on every baud-rate change) does not hang up the master side.
    master, slave = open_line()
    path = opts.link or os.ttyname(slave)

    def cleanup(*_):
        if opts.link and os.path.lexists(opts.link):
            os.unlink(opts.link)
        sys.exit(0)

    signal.signal(signal.SIGTERM, cleanup)
    print(path, flush=True)
    log = open(opts.log, "a", buffering=1) if opts.log else None

    buf = bytearray()
    answered = 0
    deadline = time.monotonic() + opts.lifetime if opts.lifetime > 0 else None
    while deadline is None or time.monotonic() < deadline:
        if hangup and answered >= hangup[0]:
            # The far end goes away: the program sees its port hung up and the name gone.
            if opts.link and os.path.lexists(opts.link):
                os.unlink(opts.link)
            os.close(master)
            os.close(slave)
            time.sleep(hangup[1])
            master, slave = open_line()
            buf.clear()
            hangup = None
            continue
        ready, _, _ = select.select([master], [], [], 0.2)
        if not ready:
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:
            time.sleep(0.01)
            continue
        buf.extend(chunk)
        for payload in parse_requests(buf):
            code = payload[0]
            baud = line_baud(slave)
            who = [lg for lg in loggers if lg.baud == baud]
            if who and ignore.get(code, 0) > 0:
                ignore[code] -= 1
                if log:
                    log.write("%d %s ignored\n" % (code, baud))
                continue
            replies = who[0].replies(code, opts) if who else []
            if log:
                log.write("%d %s %s\n" % (code, baud, who[0].address if who and replies else "-"))
            if not replies:
                continue
            if 0 <= opts.mute_after <= answered:
                continue
            if quiet and answered >= quiet[0]:
                if quiet[2] is None:
                    quiet[2] = time.monotonic() + quiet[1]
                if time.monotonic() < quiet[2]:
                    if log:
                        log.write("%d %s paused\n" % (code, baud))
                    continue
                quiet = None
            answered += 1
            data = b"".join(r + r if opts.twice else r for r in replies)
            if opts.unasked and answered % opts.unasked == 0:
                stray = bytearray(426)
                stray[0] = 11
                stray[8:392] = struct.pack("<48d", *([-1.0] * CHANNELS))
                data = frame(bytes([207]) + bytes(15)) + data + frame(bytes(stray)) + b"**x\0\1"
            if opts.corrupt and answered % opts.corrupt == 0:
                bad = bytearray(replies[0])
                bad[5] = ord("x")
                data = b"\x07garbage*" + bytes(bad) + data
            if opts.damage and answered % opts.damage == 0:
                bad = bytearray(data)
                end = 7 + int(bad[4:7])
                bad[end:end + 4] = b"+-+-"
                data = bytes(bad)
            if opts.delay:
                time.sleep(opts.delay / 1000.0)
            write(master, data, opts.dribble)
    return 0


def write(fd, data, dribble_ms):
    if dribble_ms < 0:
        view = memoryview(data)
        while view:
            n = os.write(fd, view)
            view = view[n:]
        return
    for b in data:
        os.write(fd, bytes([b]))
        time.sleep(dribble_ms / 1000.0)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
