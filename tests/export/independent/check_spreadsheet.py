#!/usr/bin/python3
"""Converts archives and a journal with `korvalis-cli convert` in the plain CSV form and in the
spreadsheet form (--csv-style spreadsheet-ru), reads the spreadsheet files as a spreadsheet in
a Russian locale types its cells, and checks that every value and time it reads equals the one
read from the plain file.

The reader below follows the Russian locale's rules alone: fields separated by ";", a number
has a decimal comma (an optional exponent "E"), a date is "dd.mm.yyyy", a time "hh:mm:ss"
(an optional fraction after a comma), date and time may share a cell after one blank; a file
that starts with the UTF-8 byte order mark is UTF-8, otherwise code page 1251. A cell that
fits none of these is text: "12.5" is text (or a date) there, never the number 12.5.

Usage: check_spreadsheet.py PATH_TO_KORVALIS_CLI [WORK_DIR]
"""
import datetime
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "archive_db", "independent"))
import write_archive as wa  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="ssheet-"))
os.makedirs(WORK, exist_ok=True)
# The plain form follows the system's locale: "C" gives the decimal point.
ENV = dict(os.environ, KORVALIS_HOME=WORK, TZ="Asia/Kolkata", LC_ALL="C")
FAILS = []
BOM = b"\xef\xbb\xbf"


def fail(msg):
    FAILS.append(msg)
    print("DISAGREE:", msg)


# ----- a spreadsheet's reading of one cell in the Russian locale ------------------------------

RU_NUMBER = re.compile(r"^-?\d+(,\d+)?([Ee][+-]?\d+)?$")
RU_DATE = r"(\d{2})\.(\d{2})\.(\d{4})"
RU_TIME = r"(\d{2}):(\d{2}):(\d{2})(?:,(\d{1,3}))?"
RU_DATE_ONLY = re.compile("^" + RU_DATE + "$")
RU_TIME_ONLY = re.compile("^" + RU_TIME + "$")
RU_DATE_TIME = re.compile("^" + RU_DATE + " " + RU_TIME + "$")


def ru_cell(text):
    """(kind, value): ("empty", None), ("number", float), ("date", date), ("time", seconds
    since midnight), ("datetime", datetime) or ("text", text)."""
    if text == "":
        return "empty", None
    if RU_NUMBER.match(text):
        return "number", float(text.replace(",", "."))
    m = RU_DATE_TIME.match(text)
    if m:
        d, mo, y, h, mi, s, frac = m.groups()
        us = int((frac or "0").ljust(6, "0"))
        return "datetime", datetime.datetime(int(y), int(mo), int(d), int(h), int(mi), int(s), us)
    m = RU_DATE_ONLY.match(text)
    if m:
        d, mo, y = m.groups()
        return "date", datetime.date(int(y), int(mo), int(d))
    m = RU_TIME_ONLY.match(text)
    if m:
        h, mi, s, frac = m.groups()
        return "time", int(h) * 3600 + int(mi) * 60 + int(s) + int((frac or "0").ljust(3, "0")) / 1000
    return "text", text


def ru_rows(data):
    text = data[len(BOM):].decode("utf-8") if data.startswith(BOM) else data.decode("cp1251")
    return [line.split(";") for line in text.split("\r\n") if line != ""]


# ----- the plain form: decimal point, "dd.mm.yy", code page 1251 ------------------------------

def plain_number(text):
    if text in ("NAN", "----", ""):
        return None
    return float(text)


def plain_time(cells, layout):
    """Seconds since 1970 (with the fraction) of the time columns of the plain form."""
    def civil(date, clock):
        d = datetime.datetime.strptime(date + " " + clock, "%d.%m.%y %H:%M:%S")
        return (d - datetime.datetime(1970, 1, 1)).total_seconds()
    if layout == "DATE_TIME_MSEC":
        return civil(cells[0], cells[1]) + int(cells[2]) / 1000
    if layout == "DATE_TIME":
        return civil(cells[0], cells[1])
    if layout == "DATETIME":
        return civil(*cells[0].split(" "))
    if layout == "DATETIME_MSEC":
        return civil(*cells[0].split(" ")) + int(cells[1]) / 1000
    date, clock = cells[0].split(" ")
    clock, ms = clock.split(".")
    return civil(date, clock) + int(ms) / 1000


def ru_time(cells, layout, where):
    """The same from the spreadsheet's typed cells; every time cell must be typed as a date,
    time, date and time or number."""
    typed = [ru_cell(c) for c in cells]
    want = {"DATE_TIME_MSEC": ["date", "time", "number"], "DATE_TIME": ["date", "time"],
            "DATETIME": ["datetime"], "DATETIME_MSEC": ["datetime", "number"],
            "DATETIMEMSEC": ["datetime"]}[layout]
    if [k for k, _v in typed] != want:
        fail("%s: time cells %r are read as %r" % (where, cells, [k for k, _v in typed]))
        return None
    epoch = datetime.datetime(1970, 1, 1)
    if want[0] == "date":
        sec = (datetime.datetime.combine(typed[0][1], datetime.time()) - epoch).total_seconds()
        sec += typed[1][1]
    else:
        sec = (typed[0][1] - epoch).total_seconds()
    if want[-1] == "number":
        sec += typed[-1][1] / 1000
    return sec


LAYOUT_COLUMNS = {"DATE_TIME_MSEC": 3, "DATE_TIME": 2, "DATETIME": 1, "DATETIME_MSEC": 2,
                  "DATETIMEMSEC": 1}


def same(a, b):
    if a is None or b is None:
        return a is None and b is None
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)


def compare_archive_file(label, plain, sheet, layout):
    if not sheet.startswith(BOM):
        fail("%s: the spreadsheet file has no byte order mark" % label)
    p_rows, s_rows = ru_rows(plain), ru_rows(sheet)
    if len(p_rows) != len(s_rows):
        fail("%s: %d lines, the plain file has %d" % (label, len(s_rows), len(p_rows)))
        return 0
    ncols = LAYOUT_COLUMNS[layout]
    values = 0
    for i, (p, s) in enumerate(zip(p_rows, s_rows)):
        where = "%s line %d" % (label, i + 1)
        if len(p) != len(s):
            fail("%s: %d fields, the plain line has %d" % (where, len(s), len(p)))
            continue
        if p[0] == "" or p == [" "]:  # header line or pause marker: the same texts, the
            # ranges' numbers with the decimal comma
            want = [re.sub(r"(\d)\.(\d)", r"\1,\2", c) for c in p]
            if s != want:
                fail("%s: header %r, expected %r" % (where, s, want))
            continue
        if not same(ru_time(s[:ncols], layout, where), plain_time(p[:ncols], layout)):
            fail("%s: time %r differs from the plain %r" % (where, s[:ncols], p[:ncols]))
        for pc, sc in zip(p[ncols:], s[ncols:]):
            kind, v = ru_cell(sc)
            if kind not in ("number", "empty"):
                fail("%s: value %r is read as %s" % (where, sc, kind))
            elif not same(v, plain_number(pc)):
                fail("%s: value %r reads %r, the plain %r reads %r"
                     % (where, sc, v, pc, plain_number(pc)))
            else:
                values += v is not None
    return values


def run(*args):
    p = subprocess.run([CLI] + list(args), capture_output=True, env=ENV, cwd=WORK)
    err = p.stderr.decode("utf-8", "replace")
    if p.returncode != 0 or "runtime error" in err or "Sanitizer" in err:
        fail("korvalis-cli %s: exit %d: %s" % (" ".join(args), p.returncode, err.strip()))
    return p.returncode


def convert(path, out, extra, style):
    shutil.rmtree(out, ignore_errors=True)
    args = ["convert", path, "--out", out] + extra
    if style:
        args += ["--csv-style", style]
    run(*args)
    got = {}
    for d, _dirs, names in os.walk(out):
        for n in names:
            with open(os.path.join(d, n), "rb") as fh:
                got[os.path.relpath(os.path.join(d, n), out)] = fh.read()
    return got


T0 = 1767225600 - 3600 * 5 + 17  # 2025-12-31 19:00:17 UTC: a year changes in the files
REVS = [
    (1, 1, 0, "Давление", "МПа", 0.0, 25.0, 0, 1),
    (2, 1, 0, "Доли; малые", "мкА", -0.5, 0.5, 0, 6),
    (3, 1, 0, "Счётчик", "шт", 0.0, 1e6, 0, 0),
    (4, 1, 0, "Т печи", "°C", -50.0, 1200.0, 0, 3),
]
SEGS = [
    wa.Segment(1, 1, T0 * 1000, 1000, [125, -3, 0, wa.MISSING, 999999, 10, 7]),
    wa.Segment(2, 1, T0 * 1000 + 500, 1000, [5, 50, -500, 123456, 1500000, 0, wa.MISSING]),
    wa.Segment(3, 1, T0 * 1000, 2000, [1, 1000, 123456789, -42]),
    wa.Segment(4, 1, T0 * 1000 + 300, 500, [20000 + 37 * i for i in range(14)]),
    # channel 1 again after a pause, its period now shorter
    wa.Segment(1, 1, (T0 + 20) * 1000, 500, [i * 11 for i in range(6)]),
]


def archive_cases():
    a = os.path.join(WORK, "Arch_s_2468.rad")
    wa.write_archive(a, REVS, SEGS, serial="2468")
    values = 0
    for layout in LAYOUT_COLUMNS:
        for kind in ("channel", "group"):
            extra = ["--kind", kind, "--date-format", layout]
            plain = convert(a, os.path.join(WORK, "plain"), extra, None)
            sheet = convert(a, os.path.join(WORK, "sheet"), extra, "spreadsheet-ru")
            label = "%s %s" % (kind, layout)
            if sorted(plain) != sorted(sheet) or not plain:
                fail("%s: files %s, the plain form gave %s" % (label, sorted(sheet), sorted(plain)))
                continue
            for name in sorted(plain):
                values += compare_archive_file("%s %s" % (label, name), plain[name], sheet[name],
                                               layout)
    # The plain form is the default: naming it changes nothing.
    extra = ["--kind", "group"]
    if convert(a, os.path.join(WORK, "plain"), extra, None) != \
            convert(a, os.path.join(WORK, "named"), extra, "plain"):
        fail("--csv-style plain differs from no --csv-style")
    if values < 100:
        fail("only %d values compared" % values)


def journal_cases():
    events = [(T0 + i * 13, (i * 270) % 1000, c, p1, 0, 0, 0, 1)
              for i, (c, p1) in enumerate([(9, 0), (13, 1), (3, 5), (10, 0), (40, 1), (2, 3)])]
    j = os.path.join(WORK, "Jour_2468.rjd")
    wa.write_journal(j, events, [(1, 1, "Печь №1")], [(1, 5, "Авария")], [])
    for layout in LAYOUT_COLUMNS:
        extra = ["--date-format", layout]
        plain = convert(j, os.path.join(WORK, "plain"), extra, None)
        sheet = convert(j, os.path.join(WORK, "sheet"), extra, "spreadsheet-ru")
        if list(plain) != ["Jour_2468.csv"] or list(sheet) != list(plain):
            fail("journal %s: files %s and %s" % (layout, list(plain), list(sheet)))
            continue
        data = sheet["Jour_2468.csv"]
        if not data.startswith(BOM):
            fail("journal %s: no byte order mark" % layout)
        p_rows, s_rows = ru_rows(plain["Jour_2468.csv"]), ru_rows(data)
        if len(p_rows) != len(events) or len(s_rows) != len(p_rows):
            fail("journal %s: %d and %d lines for %d events"
                 % (layout, len(p_rows), len(s_rows), len(events)))
            continue
        n = LAYOUT_COLUMNS[layout]
        for i, (p, s) in enumerate(zip(p_rows, s_rows)):
            where = "journal %s line %d" % (layout, i + 1)
            if ru_cell(s[0]) != ("number", float(p[0])):
                fail("%s: number %r" % (where, s[0]))
            if not same(ru_time(s[1:1 + n], layout, where), plain_time(p[1:1 + n], layout)):
                fail("%s: time %r differs from the plain %r" % (where, s[1:1 + n], p[1:1 + n]))
            if s[1 + n:] != p[1 + n:] or not s[1 + n]:
                fail("%s: text %r, the plain text %r" % (where, s[1 + n:], p[1 + n:]))


archive_cases()
journal_cases()
print("%d disagreement(s)" % len(FAILS))
sys.exit(1 if FAILS else 0)
