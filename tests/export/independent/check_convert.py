#!/usr/bin/python3
"""Writes archives and journals with the independent writer, converts them with
`korvalis-cli convert` and compares every CSV file byte for byte with expected_csv.py.

Usage: check_convert.py PATH_TO_KORVALIS_CLI [WORK_DIR]
Exit status 0 when everything agrees; every disagreement is printed.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "archive_db", "independent"))
import expected_csv as ex  # noqa: E402
import write_archive as wa  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="conv-"))
os.makedirs(WORK, exist_ok=True)
ENV = dict(os.environ, KORVALIS_HOME=WORK, TZ="America/St_Johns", LC_ALL="C")
FAILS = []


def fail(msg):
    FAILS.append(msg)
    print("DISAGREE:", msg)


def run(*args):
    p = subprocess.run([CLI] + list(args), capture_output=True, env=ENV, cwd=WORK)
    err = p.stderr.decode("utf-8", "replace")
    if "runtime error" in err or "Sanitizer" in err:
        fail("korvalis-cli %s: %s" % (" ".join(args), err.strip()))
    return p.returncode, p.stdout.decode("utf-8", "replace"), err


def first_difference(a, b):
    la, lb = a.split(b"\r\n"), b.split(b"\r\n")
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else b"<none>"
        y = lb[i] if i < len(lb) else b"<none>"
        if x != y:
            return "line %d: got %r, expected %r" % (i + 1, x, y)
    return "?"


def read_tree(root):
    got = {}
    for d, _dirs, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            with open(p, "rb") as fh:
                got[os.path.relpath(p, root)] = fh.read()
    return got


def convert_archive(label, path, serial, frm=None, to=None, channels=None, kind="channel",
                    layout="DATE_TIME_MSEC"):
    out = os.path.join(WORK, "out")
    shutil.rmtree(out, ignore_errors=True)
    args = ["convert", path, "--out", out, "--kind", kind, "--date-format", layout]
    # a bound is given as seconds or as "YYYY-MM-DD hh:mm:ss"
    if frm is not None:
        args += ["--from", str(frm)]
        frm = ex.seconds_of(frm) if isinstance(frm, str) else frm
    if to is not None:
        args += ["--to", str(to)]
        to = ex.seconds_of(to) if isinstance(to, str) else to
    if channels:
        args += ["--channels", ",".join(map(str, channels))]
    rc, _o, err = run(*args)
    want = ex.expected_archive(PLAIN[path], serial, frm, to, channels, kind, layout)
    if rc != 0:
        fail("%s: exit %d: %s" % (label, rc, err.strip()))
        return
    got = read_tree(out)
    for name in sorted(set(want) | set(got)):
        if name not in got:
            fail("%s: missing file %s" % (label, name))
        elif name not in want:
            fail("%s: unexpected file %s" % (label, name))
        elif got[name] != want[name]:
            fail("%s: %s differs: %s" % (label, name, first_difference(got[name], want[name])))


# ----- archives ---------------------------------------------------------------------------

T0 = 1710072000  # 2024-03-10 12:00:00 UTC
REVS = [
    (1, 1, 0, "Давление", "МПа", 0.0, 25.0, 0, 1),
    (1, 2, 0, "Давл.; новое", "кПа", -5.0, 250.0, 0, 2),
    (2, 1, 0, "Т1 печь", "°C", 0.0, 1200.0, 0, 0),
    (3, 1, 0, "Уровень", "м;3", -1.5, 10.0, 0, 3),
    (4, 1, 0, "Ёмкость ё", "л", 0.0, 500.0, 0, 0),
    (5, 0, 0, "Счётчик", "шт", 0.0, 100.0, 0, 0),
    (6, 1, 0, "Скорость", "м/с", 0.0, 50.0, 0, 1),
]
ch1 = [100 + 3 * i for i in range(40)]
ch1[10] = wa.MISSING
SEGS = [
    wa.Segment(1, 1, T0 * 1000, 1000, ch1[:20]),
    wa.Segment(2, 1, T0 * 1000, 1000, [(i * 7) % 23 - 5 for i in range(60)]),
    wa.Segment(3, 1, T0 * 1000 + 500, 1000, [1234 - 37 * i for i in range(30)] + [wa.MISSING]),
    wa.Segment(4, 1, T0 * 1000 + 300, 500, [i * i for i in range(50)]),
    wa.Segment(5, 0, T0 * 1000, 2000, [2 * i + 1 for i in range(10)]),
    # channel 6 changes its period from segment to segment without a pause
    wa.Segment(6, 1, T0 * 1000, 1000, [i * i for i in range(10)]),
    wa.Segment(6, 1, T0 * 1000 + 9500, 500, [200 - 5 * i for i in range(10)]),
    wa.Segment(6, 1, (T0 + 15) * 1000, 1000, [300 + i for i in range(5)]),
    # channel 1 pauses from 20 s to 30 s and comes back with a new revision
    wa.Segment(1, 2, (T0 + 30) * 1000, 1000, [5000 - 11 * i for i in range(20)]),
    wa.Segment(4, 1, (T0 + 40) * 1000 + 300, 500, [7 * i for i in range(20)]),
    wa.Segment(5, 0, (T0 + 60) * 1000, 2000, [-1000000000, 8, wa.MISSING, 9]),
    # the last segment of channel 3 is still open
    wa.Segment(3, 1, (T0 + 45) * 1000 + 500, 1000, [77, 78, 79, 80, 81, 82], closed=False),
]

# A second archive: a serial longer than the field, a 200 ms channel with carry into seconds
T1 = 1735689000  # 2024-12-31 23:50:00 UTC
REVS2 = [
    (4, 1, 0, "Расход", "м3/ч", 0.0, 100.0, 0, 3),
    (7, 3, 0, "Счётчик", "шт", 0.0, 1e6, 0, 0),
    (8, 3, 0, "Ток", "А", 0.0, 20.0, 0, 2),
]
SEGS2 = [
    wa.Segment(4, 1, T1 * 1000 + 900, 200, [(i * 37) % 1000 for i in range(600)]),
    wa.Segment(7, 3, (T1 + 2) * 1000, 1000, [1, 2, 3]),
    wa.Segment(8, 3, (T1 + 2) * 1000, 1000, [150, 250, 350, 450]),
    wa.Segment(7, 3, (T1 + 90) * 1000, 1000, [100 + i for i in range(30)], closed=False),
    wa.Segment(8, 3, (T1 + 91) * 1000, 1000, [i for i in range(25)], closed=False),
]


PLAIN = {}  # the file the program converts -> the same content as a plain SQLite file


def write_both(path, revs, segs, serial):
    wa.write_archive(path, revs, segs, serial=serial)
    PLAIN[path] = path + ".plain"
    wa.write_archive(PLAIN[path], revs, segs, serial=None, scrambled=False)


# A third archive without a serial record: the serial comes from the file name. Small values
# with six decimals, and ranges whose ends need rounding or are special.
REVS3 = [
    (1, 1, 0, "Малые", "В", 2.5, 3.5, 0, 0),
    (2, 1, 0, "Доли", "мкА", -0.5, 0.000001, 0, 6),
    (3, 1, 0, "Пусто", "", -1000000000.0, 1e9, 0, 0),
]
SEGS3 = [
    wa.Segment(1, 1, T0 * 1000, 1000, [1, 2, 3]),
    wa.Segment(2, 1, T0 * 1000, 1000, [5, 50, 500, -5, 123456789, 0, 1500000]),
    wa.Segment(3, 1, T0 * 1000, 1000, [0, 999999999, -999999998]),
]


def big_segments():
    """Three channels in short interleaved segments, more rows than the row-id margin; the
    newest segments still open; channel 2 pauses for a while in the middle."""
    segs = []
    for k in range(45):
        base = (T0 + 10 * k) * 1000
        segs.append(wa.Segment(1, 1 if k < 20 else 2, base, 1000, [k * 10 + i for i in range(10)],
                               closed=k < 44))
        if not 15 <= k < 25:
            segs.append(wa.Segment(2, 1, base + 500, 2000, [k * 3 + i for i in range(5)],
                                   closed=k < 44))
        segs.append(wa.Segment(3, 1, base + 250, 1000, [(k + i) % 97 for i in range(10)],
                               closed=k < 44))
    return segs


REVS4 = [
    (1, 1, 0, "Один", "А", 0.0, 1.0, 0, 1),
    (1, 2, 0, "Один-2", "А", 0.0, 2.0, 0, 2),
    (2, 1, 0, "Два", "Б", 0.0, 1.0, 0, 0),
    (3, 1, 0, "Три", "В", 0.0, 1.0, 0, 0),
]


def archive_cases():
    big = os.path.join(WORK, "Arch_b_31337.rad")
    write_both(big, REVS4, big_segments(), "31337")
    for frm, to in ((T0 + 101, T0 + 333), (T0 + 180, None), (None, T0 + 55),
                    (T0 + 160, T0 + 240)):
        for kind in ("channel", "group"):
            convert_archive("big %s %s..%s" % (kind, frm, to), big, "31337", frm, to, kind=kind,
                            layout="DATETIME_MSEC")
    # close times later than the last sample (a logger closes a segment when it stops it)
    late = os.path.join(WORK, "Arch_d_4242.rad")
    wa.write_archive(late, REVS, SEGS, serial=None, scrambled=False)
    con = sqlite3.connect(late)
    con.execute("UPDATE a1 SET Close_Sec_time = Close_Sec_time + 9 WHERE Close_Sec_time <> 0")
    con.commit()
    con.close()
    PLAIN[late] = late
    for frm, to in ((T0 + 22, T0 + 44), (T0 + 35, None), (None, None)):
        for kind in ("channel", "group"):
            convert_archive("late close %s %s..%s" % (kind, frm, to), late, "4242", frm, to,
                            kind=kind, layout="DATETIME")
    # a downloaded file of either kind
    tdb = os.path.join(WORK, "Dev_31337_x.tdb")
    shutil.copy(big, tdb)
    PLAIN[tdb] = PLAIN[big]
    convert_archive("big as .tdb", tdb, "31337", T0 + 101, T0 + 333, kind="group")
    # bounds given as logger date and time
    convert_archive("big text bounds", big, "31337", "2024-03-10 12:01:40",
                    "2024-03-10 12:05:00", kind="group", layout="DATETIME")
    for name in ("Arch_x_0055501.rad", "plain.rad", "Arch_x_55a501.rad"):
        c = os.path.join(WORK, name)
        wa.write_archive(c, REVS3, SEGS3, serial=None, scrambled=False)
        PLAIN[c] = c
        for kind in ("channel", "group"):
            convert_archive("C %s %s" % (name, kind), c, ex.serial_from_name(c), kind=kind,
                            layout="DATETIME")
    a = os.path.join(WORK, "Arch_x_7654321.rad")
    write_both(a, REVS, SEGS, "7654321")
    b = os.path.join(WORK, "second.rad")
    write_both(b, REVS2, SEGS2, "A.B-123456789")
    for layout in ex.LAYOUT_COLUMNS:
        for kind in ("channel", "group"):
            convert_archive("A %s %s" % (kind, layout), a, "7654321", kind=kind, layout=layout)
    ranges = [(T0 + 5, None), (None, T0 + 35), (T0 + 12, T0 + 50), (T0 + 21, T0 + 29),
              (T0 + 33, T0 + 33)]
    for frm, to in ranges:
        for kind in ("channel", "group"):
            convert_archive("A %s %s..%s" % (kind, frm, to), a, "7654321", frm, to, kind=kind,
                            layout="DATETIME")
    convert_archive("A channels 3,1", a, "7654321", channels=[3, 1], kind="channel")
    convert_archive("A group channels 1,2,5", a, "7654321", channels=[1, 2, 5], kind="group")
    convert_archive("A group channels 1,3 range", a, "7654321", T0 + 10, T0 + 48,
                    channels=[1, 3], kind="group", layout="DATETIMEMSEC")
    for kind in ("channel", "group"):
        convert_archive("B %s" % kind, b, "A.B-123456789", kind=kind, layout="DATETIME_MSEC")
        convert_archive("B %s range" % kind, b, "A.B-123456789", T1 + 3, T1 + 100, kind=kind,
                        layout="DATE_TIME")


# ----- journals ---------------------------------------------------------------------------

JOURNAL_EVENTS = [  # code, p1, p2, p3
    (9, 0, 0, 0), (13, 1, 0, 0), (152, 4, 0, 0), (40, 1, 0, 0), (41, 2, 1, 0), (44, 1, 1, 0),
    (3, 5, 1, 0), (3, 6, 2, 0), (10, 0, 0, 0), (10, 0, 1, 0), (11, 0, 3, 0), (2, 3, 0, 0),
    (45, 2, 1, 0), (53, 1, 0, 0x0100A8C0), (53, 0, 0, 0), (17, 0, 0, 5), (12, 77, 0, 0),
    (200, 0, 0, 0), (22, 0, 0, 0), (32, 0, 0, 0), (49, 0, 0, 0), (50, 0, 0, 0), (18, 0, 0, 0),
    (15, 0, 0, 0), (17, 0, 0, 2),
]


def journal_cases():
    events = [(T0 + i * 7, (i * 130) % 1000, c, p1, p2, p3, 0, 1)
              for i, (c, p1, p2, p3) in enumerate(JOURNAL_EVENTS)]
    channels = [(1, 1, "Печь №1"), (1, 2, "Вход; резерв")]
    names = [(1, 5, "Авария"), (1, 6, "Пуск насоса")]
    j = os.path.join(WORK, "Jour_7654321.rjd")
    wa.write_journal(j, events, channels, names, [])
    plain = os.path.join(WORK, "plain_journal.db")
    wa.write_journal(plain, events, channels, names, [], serial=None, scrambled=False)
    for layout in ex.LAYOUT_COLUMNS:
        for frm, to in ((None, None), (T0 + 21, T0 + 140), (T0 + 50, None)):
            out = os.path.join(WORK, "out")
            shutil.rmtree(out, ignore_errors=True)
            args = ["convert", j, "--out", out, "--date-format", layout]
            if frm is not None:
                args += ["--from", str(frm)]
            if to is not None:
                args += ["--to", str(to)]
            label = "J %s %s..%s" % (layout, frm, to)
            rc, _o, err = run(*args)
            if rc != 0:
                fail("%s: exit %d: %s" % (label, rc, err.strip()))
                continue
            want = ex.encode(ex.expected_journal(plain, frm, to, layout))
            got = read_tree(out)
            name = "Jour_7654321.csv"
            if list(got) != [name]:
                fail("%s: files %s, expected %s" % (label, sorted(got), name))
            elif got[name] != want:
                fail("%s: %s differs: %s" % (label, name, first_difference(got[name], want)))


def exit_codes():
    a = os.path.join(WORK, "Arch_x_7654321.rad")
    j = os.path.join(WORK, "Jour_7654321.rjd")
    out = os.path.join(WORK, "out")
    cases = [
        (["convert", os.path.join(WORK, "none.rad")], 1),
        (["convert", j.replace(".rjd", ".rad") if False else j, "--kind", "sideways"], 2),
        (["convert", a, "--from", "yesterday"], 2),
        (["convert", a, "--from", str(T0 + 50), "--to", str(T0 + 10)], 1),
        (["convert", a, "--date-format", "ISO"], 2),
        (["convert", a, "--out", out, "--channels", "9"], 1),
    ]
    # The kind is the file's content: a journal under an archive's name converts.
    wrong = os.path.join(WORK, "journal_named.rad")
    shutil.copy(j, wrong)
    cases.append((["convert", wrong, "--out", out], 0))
    for args, code in cases:
        rc, _o, err = run(*args)
        if rc != code:
            fail("%s: exit %d, expected %d (%s)" % (" ".join(args[1:]), rc, code, err.strip()))


archive_cases()
journal_cases()
exit_codes()
print("%d disagreement(s)" % len(FAILS))
sys.exit(1 if FAILS else 0)
