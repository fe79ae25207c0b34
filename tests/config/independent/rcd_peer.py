#!/usr/bin/env python3
"""Independent reader and writer of the workspace settings files (".rcd") and of the start
settings file "app_config.rac", written from the file layout alone.

  rcd_peer.py write DIR   writes sample files into DIR and prints, for each, the dump of
                          what a loader must find in it
  rcd_peer.py dump FILE   checks FILE against the layout and prints its dump
  rcd_peer.py rac FILE    prints the two start settings of an app_config.rac

Dump lines (UTF-8, fields separated by one space, texts last on their line):
  file VERSION ONE YYYY-MM-DD hh:mm:ss
  init AUTOCONNECT AUTOREADING AUTOSYNC DEFAULTSTART
  device CONN IP PORT COM ADDRESS BAUD PERIOD CONNECTED READING SERIAL
  view TOUSE LEFT TOP WIDTH HEIGHT SIDE SIDEWIDTH DESIGN CURRENT SCREENS PANES ("view 0" for a
       view record not in use or missing; panes and names follow only a view in use)
  pane ID SCREEN LEFT TOP L T B R LEFTI TOPI BOTTOMI RIGHTI WPART HPART WIDGET COLOURS COUNTER CAPTION|SOURCE
  names NAMES
"""
import datetime
import os
import struct
import sys

SIGNATURE = b"korvalis_config"
DESCRIPTION = 110
INIT = 68
DEVICE = 103
VIEW = 91
PANE = 336
NAMES = 256
EPOCH = datetime.datetime(1899, 12, 30)


class FileError(Exception):
    pass


def short_string(text, n):
    """string[n]: length byte, then n bytes of code page 1251 text (unused bytes zero)."""
    raw = text.encode("cp1251")
    if len(raw) > n:
        raise ValueError("text longer than %d: %r" % (n, text))
    return bytes([len(raw)]) + raw + bytes(n - len(raw))


def read_short_string(raw, n, what):
    if raw[0] > n:
        raise FileError("%s: length %d over %d" % (what, raw[0], n))
    return raw[1:1 + raw[0]].decode("cp1251")


def days(moment):
    delta = moment - EPOCH
    return delta.days + (delta.seconds + delta.microseconds / 1e6) / 86400.0


def time_text(value):
    moment = EPOCH + datetime.timedelta(days=value)
    moment = (moment + datetime.timedelta(milliseconds=500)).replace(microsecond=0)
    return moment.strftime("%Y-%m-%d %H:%M:%S")


def ip_text(value):
    return ".".join(str((value >> (8 * k)) & 0xFF) for k in range(4))


def ip_value(text):
    parts = [int(p) for p in text.split(".")]
    return parts[0] | parts[1] << 8 | parts[2] << 16 | parts[3] << 24


# ---------------------------------------------------------------- writing

def description(version, saved):
    return (short_string("korvalis_config", 16) + short_string(version, 16) +
            struct.pack("<id", 1, days(saved)) + bytes(64))


def init_part(flags=(1, 1, 0, 0)):
    return bytes(flags) + bytes(64)


def device(conn, serial, ip="0.0.0.0", port=0, com=0, address=0, baud=0, period=1000,
           connected=1, reading=0, device_type=1, index=0):
    raw = (bytes([conn]) + short_string(serial, 7) + struct.pack("<iii", index, -1, index) +
           bytes([device_type]) + struct.pack("<Ii", ip_value(ip), port) +
           bytes([com, address, baud]) + struct.pack("<i", period) +
           bytes([connected, reading]) + bytes(64))
    assert len(raw) == DEVICE
    return raw


def view(to_use, left, top, width, height, side, side_width, design, current, screens, panes):
    raw = (bytes([to_use]) + struct.pack("<iiii", left, top, width, height) + bytes([side]) +
           struct.pack("<i", side_width) + bytes([design]) +
           struct.pack("<iii", current, screens, panes) + bytes(56))
    assert len(raw) == VIEW
    return raw


def pane(pane_id, screen, caption, source, left=0, top=0, moves=(0, 0, 1, 1),
         neighbours=(-1, -1, -1, -1), parts=(100, 100), widget=0, colours=0, counter=0):
    raw = (struct.pack("<ii", pane_id, screen) + short_string(caption, 32) +
           short_string(source, 255) + struct.pack("<ii", left, top) + bytes(moves) +
           struct.pack("<6i", *neighbours, *parts) + bytes([widget, colours, counter]))
    assert len(raw) == PANE
    return raw


def settings_file(version, saved, devices, view_record=None, panes=(), names=""):
    raw = description(version, saved) + init_part() + struct.pack("<i", len(devices))
    raw += b"".join(devices)
    if view_record is not None:
        raw += view_record
        if view_record[0] == 1:
            raw += b"".join(panes) + short_string(names, 255)
    return raw


def samples():
    """The files written by `write`: name -> bytes."""
    saved = datetime.datetime(2026, 3, 14, 15, 9, 26)
    two_loggers = settings_file(
        "configA", saved,
        [device(2, "2001", ip="127.0.0.1", port=15021, period=1000, reading=1, index=0),
         device(2, "2002", ip="192.168.0.77", port=502, period=250, reading=1, index=1)],
        view(1, 40, 30, 1200, 800, 1, 260, 0, 2, 3, 5),
        [pane(11, 1, "Цифры", "1;0;0;0;2|1;0;1;1;2|2;2;11|", widget=0,
              neighbours=(-1, -1, -1, 12), parts=(40, 100)),
         pane(12, 1, "Столбики", "2;0;5;-1;-1|2;1;31|", left=480, widget=1,
              neighbours=(11, -1, -1, -1), parts=(60, 100), colours=1),
         pane(13, 2, "Тренд №1", "1;0;0;0;2|2;0;0;7;4|", widget=2, counter=1,
              neighbours=(-1, -1, 14, -1), parts=(100, 70)),
         pane(14, 2, "", "", top=500, widget=2, counter=2,
              neighbours=(-1, 13, -1, -1), parts=(100, 30))],
        "Обзор|Печь °C|")
    rs485_only = settings_file(
        "configB", saved + datetime.timedelta(seconds=1),
        [device(3, "485A", com=4, address=17, baud=3, period=2000, device_type=2)],
        view(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0))
    default_a = settings_file("configA", saved, [])
    return {"peer_two_loggers.rcd": two_loggers, "peer_rs485.rcd": rs485_only,
            "peer_default_a.rcd": default_a}


# ---------------------------------------------------------------- reading

def parse(raw):
    """Checks a whole file against the layout; returns the dump lines."""
    if len(raw) < DESCRIPTION or raw[0] != 15 or raw[1:16] != SIGNATURE:
        raise FileError("no settings file signature")
    if len(raw) < DESCRIPTION + INIT + 4:
        raise FileError("shorter than the head")
    version = read_short_string(raw[17:34], 16, "version")
    one, saved = struct.unpack_from("<id", raw, 34)
    lines = ["file %s %d %s" % (version, one, time_text(saved))]
    init = raw[DESCRIPTION:DESCRIPTION + 4]
    lines.append("init %d %d %d %d" % tuple(init))
    (count,) = struct.unpack_from("<i", raw, DESCRIPTION + INIT)
    if count < 0:
        raise FileError("negative device count")
    at = DESCRIPTION + INIT + 4
    if len(raw) < at + DEVICE * count:
        raise FileError("too short for %d devices" % count)
    for k in range(count):
        d = raw[at:at + DEVICE]
        serial = read_short_string(d[1:9], 7, "serial")
        ip, port = struct.unpack_from("<Ii", d, 22)
        (period,) = struct.unpack_from("<i", d, 33)
        lines.append("device %d %s %d %d %d %d %d %d %d %s" % (
            d[0], ip_text(ip), port, d[30], d[31], d[32], period, d[37], d[38], serial))
        at += DEVICE
    if at == len(raw) and count == 0:
        lines.append("view 0")  # the first default file ends after its device count
        return lines
    if len(raw) < at + VIEW:
        raise FileError("too short for the view record")
    v = raw[at:at + VIEW]
    to_use = v[0]
    left, top, width, height = struct.unpack_from("<iiii", v, 1)
    (side_width,) = struct.unpack_from("<i", v, 18)
    current, screens, panes = struct.unpack_from("<iii", v, 23)
    at += VIEW
    if to_use == 0:
        lines.append("view 0")
        if at != len(raw):
            raise FileError("bytes after a view record not in use")
        return lines
    lines.append("view %d %d %d %d %d %d %d %d %d %d %d" % (
        to_use, left, top, width, height, v[17], side_width, v[22], current, screens, panes))
    if len(raw) != at + PANE * (panes - 1) + NAMES:
        raise FileError("size %d does not fit %d devices and %d panes" % (len(raw), count, panes))
    for k in range(panes - 1):
        p = raw[at:at + PANE]
        pane_id, screen = struct.unpack_from("<ii", p, 0)
        caption = read_short_string(p[8:41], 32, "caption")
        source = read_short_string(p[41:297], 255, "source")
        left, top = struct.unpack_from("<ii", p, 297)
        pos = struct.unpack_from("<6i", p, 309)
        if not 1 <= screen < screens:
            raise FileError("pane %d on screen %d of %d" % (pane_id, screen, screens))
        lines.append("pane %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %s|%s" % (
            pane_id, screen, left, top, *p[305:309], *pos, p[333], p[334], p[335], caption, source))
        at += PANE
    lines.append("names " + read_short_string(raw[at:at + NAMES], 255, "screen names"))
    return lines


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        os.makedirs(argv[2], exist_ok=True)
        for name, raw in samples().items():
            with open(os.path.join(argv[2], name), "wb") as f:
                f.write(raw)
            print("== " + name)
            print("\n".join(parse(raw)))
        return 0
    if len(argv) == 3 and argv[1] == "dump":
        with open(argv[2], "rb") as f:
            raw = f.read()
        try:
            print("\n".join(parse(raw)))
        except FileError as e:
            print("refused: %s" % e)
            return 1
        return 0
    if len(argv) == 3 and argv[1] == "rac":
        with open(argv[2], "rb") as f:
            raw = f.read()
        print("start %d %d" % (raw[0], raw[1]) if len(raw) == 2 else "refused: %d bytes" % len(raw))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    sys.exit(main(sys.argv))
