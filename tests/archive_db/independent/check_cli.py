#!/usr/bin/python3
"""Writes archives and journals with the independent writer and checks what
`korvalis-cli info` and `korvalis-cli table` say about them against the format's rules.

Usage: check_cli.py PATH_TO_KORVALIS_CLI [WORK_DIR]
Exit status 0 when everything agrees; every disagreement is printed.
"""
import datetime
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import write_archive as wa  # noqa: E402

CLI = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="arch-"))
os.makedirs(WORK, exist_ok=True)
ENV = dict(os.environ, KORVALIS_HOME=WORK, TZ="America/St_Johns")
FAILS = []
NO_VALUE = None


def fail(msg):
    FAILS.append(msg)
    print("DISAGREE:", msg)


def at(sec):
    return datetime.datetime.fromtimestamp(sec, datetime.timezone.utc).strftime(
        "%Y-%m-%d %H:%M:%S")


def utc(sec, ms=0):
    d = datetime.datetime.fromtimestamp(sec, datetime.timezone.utc)
    return d.strftime("%Y-%m-%d %H:%M:%S") + ".%03d" % ms


def ms_text(total_ms):
    return utc(total_ms // 1000, total_ms % 1000)


def run(*args, env=None):
    p = subprocess.run([CLI] + list(args), capture_output=True, env=env or ENV, cwd=WORK)
    err = p.stderr.decode("utf-8", "replace")
    if "runtime error" in err or "Sanitizer" in err:
        fail("korvalis-cli %s: %s" % (" ".join(args), err.strip()))
    return p.returncode, p.stdout.decode("utf-8", "replace"), err


def table(label, path, chans, *args):
    """Runs korvalis-cli table for the channels; (channels, rows) or None after a failure."""
    rc, out, err = run("table", path, "--channels", chans, *args)
    if rc != 0:
        fail("%s: table failed: %s" % (label, err.strip()))
        return None
    return parse_table(out, chans)


# ----- the archive --------------------------------------------------------------------------

T0 = 1710072000  # 2024-03-10 12:00:00 UTC
REVS = [
    (1, 1, 0, "Давление", "МПа", 0.0, 25.0, 0, 1),
    (1, 2, 0, "Давл. новое", "кПа", -5.0, 250.0, 0, 2),
    (2, 1, 1, "Т1 печь", "°C", 0.0, 1200.0, 7, 0),
    (3, 1, 0, "Уровень", "м", 0.0, 10.0, 0, 0),
    (6, 1, 0, "Скорость", "м/с", 0.0, 50.0, 0, 1),
]
ch1a = [100 + 3 * i for i in range(40)]
ch1a[10] = wa.MISSING
SEGS1 = [
    wa.Segment(1, 1, T0 * 1000, 500, ch1a),
    wa.Segment(2, 1, T0 * 1000 + 250, 1000, [(i * 7) % 23 - 5 for i in range(70)]),
    wa.Segment(3, 1, T0 * 1000, 2000, [10 * i for i in range(6)] + [-999999998, -1000000000,
                                                                      -999999999, 90]),
    # channel 6 changes its period from segment to segment without a gap, then after one
    wa.Segment(6, 1, T0 * 1000, 1000, [i * i for i in range(10)]),
    wa.Segment(6, 1, T0 * 1000 + 9500, 500, [200 - 5 * i for i in range(10)]),
    wa.Segment(6, 1, (T0 + 15) * 1000, 1000, [300 + i for i in range(5)]),
    # a pause of channel 1 from 20 s to 30 s, then a new revision in an open segment
    wa.Segment(1, 2, (T0 + 30) * 1000, 500, [5000 - 11 * i for i in range(40)], closed=False),
]


# A second archive: a small page size so that the two scrambled regions overlap, a serial
# that fills its whole field, milliseconds that carry into seconds, a 200 ms channel and an
# open last segment that holds the archive's last sample.
T1 = 1735689000  # 2024-12-31 23:50:00 UTC
REVS2 = [
    (4, 1, 0, "Расход", "м3/ч", 0.0, 100.0, 0, 3),
    (5, 3, 0, "Счётчик", "шт", 0.0, 1e6, 0, 0),
]
SEGS2 = [
    wa.Segment(4, 1, T1 * 1000 + 900, 200, [(i * 37) % 1000 for i in range(2000)]),
    wa.Segment(5, 3, (T1 + 2) * 1000, 1000, [1, 2]),
    wa.Segment(5, 3, (T1 + 390) * 1000, 1000, [100 + i for i in range(20)], closed=False),
]


_SAMPLES = {}


def use(segs, revs):
    global SEGS, DECIMALS
    _SAMPLES.clear()
    SEGS = segs
    DECIMALS = {(c, r): dp for c, r, _f, _n, _u, _lo, _hi, _x, dp in revs}


def samples_of(chan):
    """Sorted (time_ms, value or NaN, own period) of a channel."""
    if chan not in _SAMPLES:
        _SAMPLES[chan] = _samples_of(chan)
    return _SAMPLES[chan]


def choose_main_ahead(chans, t_ms):
    """The main channel chosen from samples at or after a time (print data, and a screen
    cache asked for before the archive): the first of the smallest period whose sample is at
    most one period later."""
    best, best_p = None, 300000
    for c in chans:
        after = [(t, p) for (t, _v, p) in samples_of(c) if t >= t_ms]
        if after and period_ok(after[0][1]) and after[0][0] - t_ms <= after[0][1] \
                and after[0][1] < best_p:
            best, best_p = c, after[0][1]
    return best


def choose_main(chans, t_ms):
    """The main channel at a time for the screen cache: the first channel of the smallest
    period (100 to 300000 ms, below a running minimum from 300000) whose sample at or before
    the time is at most one period earlier; with none close, the smallest period of those
    with data."""
    best, best_p = None, 300000
    for c in chans:
        before = [(t, p) for (t, _v, p) in samples_of(c) if t <= t_ms]
        if before and period_ok(before[-1][1]) and t_ms - before[-1][0] <= before[-1][1] \
                and before[-1][1] < best_p:
            best, best_p = c, before[-1][1]
    if best is None:
        with_data = [(samples_of(c)[0][2], i, c) for i, c in enumerate(chans) if samples_of(c)]
        best = min(with_data)[2] if with_data else None
    return best


def _samples_of(chan):
    out = []
    for s in SEGS:
        if s.chan != chan:
            continue
        dp = DECIMALS[(s.chan, s.rev)]
        for t, raw in zip(s.times(), s.samples):
            v = float("nan") if raw < -999999998 else raw / 10 ** dp
            out.append((t, v, s.period))
    return sorted(out)


def expected_value(chan, t):
    """The value the rules give a channel on a line at t: its sample, an interpolation between
    two samples exactly one own period apart around t, or no value."""
    ss = samples_of(chan)
    prev = None
    for (st, sv, per) in ss:
        if st == t:
            return sv
        if st > t:
            if prev is not None and st - prev[0] == per:
                return prev[1] + (sv - prev[1]) / per * (t - prev[0])
            return NO_VALUE
        prev = (st, sv, per)
    return NO_VALUE


def expected_decimals(chan, t):
    """Decimal places of a value on a line at t: those of the revision of the sample at t,
    or, for a value interpolated up to a later sample, of that later sample."""
    best = None
    for seg in SEGS:
        if seg.chan != chan:
            continue
        for st in seg.times():
            if st >= t and (best is None or st < best[0]):
                best = (st, DECIMALS[(seg.chan, seg.rev)])
    return best[1] if best else None


def period_ok(p):
    return 100 <= p <= 300000


def next_line(chans, main, line, forward=True):
    """The next line time after (forwards) or before (backwards) `line`, by the grid rule:
    the main channel's next sample as it is, every other channel's next sample moved onto the
    main period grid through `line`, the earliest (latest) of them; a main sample within one
    main period of a far candidate wins. None at the end of the data."""
    def nxt(c):
        ts = [t for (t, _v, _p) in samples_of(c)]
        ts = [t for t in ts if t > line] if forward else [t for t in ts if t < line]
        if not ts:
            return None
        return min(ts) if forward else max(ts)
    mp = [p for (t, _v, p) in samples_of(main) if t <= line][-1:] or \
        [p for (_t, _v, p) in samples_of(main)][:1]
    period = mp[0]
    cands = []
    main_t = nxt(main)
    for c in chans:
        t = nxt(c)
        if t is None:
            continue
        if c != main:
            d = (t - line) if forward else (line - t)
            r = d % period
            if r:
                t = t + (period - r) if forward else t - (period - r)
        cands.append(t)
    if not cands:
        return None
    t = min(cands) if forward else max(cands)
    if main_t is not None and abs(t - line) > period and abs(main_t - t) <= period:
        t = main_t
    return t


def check_line_times(label, chans, rows, main):
    for i in range(1, len(rows)):
        want = next_line(chans, main, rows[i - 1][1])
        if want != rows[i][1]:
            fail("%s: line %d at %s, the grid rule gives %s" % (
                label, i, ms_text(rows[i][1]), want and ms_text(want)))
            return


def choose_main_at_start(chans):
    """The main channel at the start of the data: chosen from each channel's first sample
    as the print data chooses it, at the second the data starts in with 999 ms."""
    firsts = [samples_of(c)[0] for c in chans if samples_of(c)]
    if not firsts:
        return None
    t_ms = min(t for (t, _v, _p) in firsts) // 1000 * 1000 + 999
    best, best_p = None, 300000
    for c in chans:
        if not samples_of(c):
            continue
        t, _v, p = samples_of(c)[0]
        if period_ok(p) and t - t_ms <= p and p < best_p:
            best, best_p = c, p
    return best


def first_line_from(chans, main, from_ms):
    """The first forward line from a time: the main channel's first sample at or after it
    as it is, every other channel's first sample there moved onto the main channel's grid
    through that sample, the earliest of them."""
    firsts = {c: [t for (t, _v, _p) in samples_of(c) if t >= from_ms][:1] for c in chans}
    if not firsts[main]:
        return None
    m0 = firsts[main][0]
    period = [p for (t, _v, p) in samples_of(main) if t == m0][0]
    cands = []
    for c in chans:
        if not firsts[c]:
            continue
        t = firsts[c][0]
        if c != main:
            r = (t - m0) % period
            if r:
                t += period - r
        cands.append(t)
    return min(cands)


def start_of_data(chans, main=None):
    """(first line, main channel) of a cache that starts at the start of the data. Asked
    for a time at or before the first row, the main channel comes from the first segments;
    a cache whose backward pass ran off the start keeps the one chosen at its time."""
    if main is None:
        main = choose_main_at_start(chans)
    return first_line_from(chans, main, -2 ** 62), main


def centred_start(chans, main, t_ms, limit):
    """(first line, main channel) of the cache around a time: the main channel's sample at or
    before the time, then (limit - 1) // 2 lines back, and forwards again from there; when the
    data ends before that, the cache starts at the start of the data, the main channel kept."""
    line = max(st for (st, _v, _p) in samples_of(main) if st <= t_ms)
    for _ in range((limit - 1) // 2):
        prev = next_line(chans, main, line, forward=False)
        if prev is None:
            return start_of_data(chans, main)
        line = prev
    return first_line_from(chans, main, line), main


def parse_time(text):
    d = datetime.datetime.strptime(text[:19], "%Y-%m-%d %H:%M:%S").replace(
        tzinfo=datetime.timezone.utc)
    return int(d.timestamp()) * 1000 + int(text[20:23])


def parse_table(out, chan_list):
    lines = out.splitlines()
    chans = [int(c) for c in chan_list.split(",")]
    rows = []
    for ln in lines[1:]:
        cursor = ln.startswith(">")
        t = parse_time(ln[2:25])
        vals = ln[25:].split()
        rows.append((cursor, t, vals))
    return chans, rows


def value_matches(text, want, dp):
    if want is NO_VALUE:
        return text == "-"
    if want != want:
        return text == "NaN"
    if text in ("-", "NaN"):
        return False
    return abs(float(text) - want) <= 0.5 * 10 ** -dp + 1e-9


def check_rows(label, chans, rows):
    last = None
    for cursor, t, vals in rows:
        if last is not None and t <= last:
            fail("%s: line times do not rise at %s" % (label, ms_text(t)))
        last = t
        for c, text in zip(chans, vals):
            want = expected_value(c, t)
            dp = max(DECIMALS[k] for k in DECIMALS if k[0] == c)
            if "." not in text and text not in ("-", "NaN"):
                dp = 0
            if "." in text:
                dp = len(text.split(".")[1])
            if not value_matches(text, want, dp):
                fail("%s: channel %d at %s shows %s, the rules give %s"
                     % (label, c, ms_text(t), text, want))
            elif text not in ("-", "NaN") and dp != expected_decimals(c, t):
                fail("%s: channel %d at %s shows %s, its revision has %s decimals"
                     % (label, c, ms_text(t), text, expected_decimals(c, t)))


def check_main_lines(label, rows, chan, lo, hi):
    """Every sample of the main channel within [lo, hi] is a line."""
    times = {t for _c, t, _v in rows}
    for (st, _v, _p) in samples_of(chan):
        if lo <= st <= hi and st not in times:
            fail("%s: no line for the channel %d sample at %s" % (label, chan, ms_text(st)))


def check_archive(path, scrambled):
    label = os.path.basename(path)
    rc, out, err = run("info", path)
    if rc != 0:
        fail("%s: info failed: %s" % (label, err.strip()))
        return
    want_last = max(t for c in (1, 2, 3) for (t, _v, _p) in samples_of(c))
    expect = [
        "kind:    archive (%s)" % ("scrambled" if scrambled else "plain"),
        "serial:  7654321 (from the trailer)",
        "range:   %s .. %s (logger time)" % (utc(T0), ms_text(want_last)),
        "rows:    7 (Id 100 .. 106)",
        "channels: 4",
        "  channel 6, periods: 500 ms, 1000 ms",
        "  channel 1, periods: 500 ms",
        "  channel 2, periods: 1000 ms",
        "  channel 3, periods: 2000 ms",
        '    rev 1: name "Давление", unit "МПа", scale 0 .. 25, decimals 1',
        '    rev 2: name "Давл. новое", unit "кПа", scale -5 .. 250, decimals 2',
        '    rev 1: name "Т1 печь", unit "°C", scale 0 .. 1200, decimals 0',
    ]
    for e in expect:
        if e not in out.splitlines():
            fail("%s: info lacks the line %r" % (label, e))

    # A time inside the data: 21 lines centred on the cursor.
    res = table(label + " at +10 s", path, "1,2,3,6", "--at", at(T0 + 10), "--lines", "21")
    if res:
        chans, rows = res
        check_rows(label + " at +10 s", chans, rows)
        check_line_times(label + " at +10 s", chans, rows, 1)
        cur = [i for i, r in enumerate(rows) if r[0]]
        if cur != [10] or rows[10][1] != (T0 + 10) * 1000:
            fail("%s at +10 s: cursor %s, the rules give line 10 at %s"
                 % (label, cur, utc(T0 + 10)))
        check_main_lines(label + " at +10 s", rows, 1, rows[0][1], rows[-1][1])
        if rows and rows[0][1] != (T0 + 5) * 1000:
            fail("%s at +10 s: first line %s, the rules give %s"
                 % (label, ms_text(rows[0][1]), utc(T0 + 5)))

    # Across the pause and the revision change.
    res = table(label + " in the pause", path, "1,2", "--at", at(T0 + 25), "--lines", "41")
    if res:
        chans, rows = res
        check_rows(label + " at +25 s", chans, rows)
        check_line_times(label + " at +25 s", chans, rows, 2)
        want0 = centred_start(chans, 2, (T0 + 25) * 1000, 41)[0]
        if rows and rows[0][1] != want0:
            fail("%s at +25 s: the cache starts at %s, the backward pass gives %s" % (
                label, ms_text(rows[0][1]), ms_text(want0)))
        cur = [r[1] for r in rows if r[0]]
        firsts = [r[1] for r in rows if r[1] >= (T0 + 25) * 1000]
        if not cur or not firsts or cur[0] != firsts[0]:
            fail("%s at +25 s: cursor is not the first line at or after the time" % label)

    # From the end: the cursor on the last sample of any channel.
    res = table(label + " --at end", path, "1,2", "--at", "end", "--lines", "11")
    if res:
        chans, rows = res
        check_rows(label + " at end", chans, rows)
        if not rows or not rows[-1][0] or rows[-1][1] != want_last:
            fail("%s at end: the cursor is not on the last line at %s"
                 % (label, ms_text(want_last)))

    # The whole file printed: the first line is the first sample, nothing is lost.
    res = table(label + " --print of the whole file", path, "2,1,3,6", "--print")
    if res:
        chans, rows = res
        check_rows(label + " whole print", chans, rows)
        check_line_times(label + " whole print", chans, rows, 1)
        check_main_lines(label + " whole print", rows, 1, T0 * 1000, want_last)
        if not rows or rows[0][1] != T0 * 1000:
            fail("%s whole print: the first line is not the first sample" % label)
    # At the first sample: the cache starts there with the cursor on it.
    res = table(label + " at the start", path, "3,2,1", "--at", at(T0), "--lines", "9")
    if res:
        chans, rows = res
        check_rows(label + " at start", chans, rows)
        check_main_lines(label + " at start", rows, 1, rows[0][1], rows[-1][1])
        if len(rows) != 9 or not rows[0][0] or rows[0][1] != T0 * 1000:
            fail("%s at start: want 9 lines from %s with the cursor on the first"
                 % (label, utc(T0)))
    # Print data over a range.
    res = table(label + " print", path, "1,2,3", "--print", "--from", at(T0 + 5), "--to",
                at(T0 + 40))
    if res:
        chans, rows = res
        check_rows(label + " print", chans, rows)
        check_main_lines(label + " print", rows, 1, (T0 + 5) * 1000, (T0 + 40) * 1000)
        if rows and rows[0][1] < (T0 + 5) * 1000:
            fail("%s print: a line before the range start" % label)


# ----- the journal --------------------------------------------------------------------------

J0 = 1718000000
CHANNELS = [(1, 7, "Т1 печь"), (2, 7, "Т1 новый")]
EVENT_NAMES = [(1, 4, "Авария насоса")]
SETPOINTS = [
    (1, 1, 12, "Уставка А", "доп", 0, 1, 0, 1, 0, "7", "0.5", 2),
    (1, 2, 5, "Уставка Б", "вход дискр. длинный текст", 0, 0, 1, 0, 0, "DI3", "1.5", 3),
    (1, 3, 6, "Уставка В", "", 0, 0, 0, 1, 0, "8", "2", 0),
    (1, 4, 7, "Уставка Г", "", 0, 2, 0, 1, 0, "7", "2", 0),
    (1, 5, 8, "Уставка Д", "", 0, 0, 0, 1, 0, "7", "2", 4),
]
FW_TIME = 1700000000  # 2023-11-14 22:13:20 UTC
EVENTS = [  # (code, p1, p2, p3, rev, expected text or None for a failure)
    (45, 3, 1, 0, 1, "Реле [Прибор] №3: ВКЛ."),
    (40, 7, 1, 0, 1, "НЕ Обрыв датчика: 7:Т1 печь"),
    (5, 2, 0, 7, 1, "7:Т1 печь Отсечка вблизи нуля: ВЫКЛ."),
    (5, 9, 2, 7, 1, "Недопустимое значение для типа отсечки: 9"),
    (5, 9, 5, 7, 1, None),
    (3, 4, 2, 0, 1, "4:Авария насоса: КВИТИРОВАНИЕ"),
    (4, 1, 1, 0, 1, "12:Уставка А << Т1 печь г.[0.5] ВКЛ. (Синий)"),
    (6, 2, 0, 0, 1, "5:Уставка Б > DI3 " + "вход дискр. длинный текст".encode()[:20].decode(
        "utf-8", "ignore") + " г.[1.5] ВЫКЛ. (Оранжевый)"),
    (12, 0, 0, FW_TIME, 1, "Обновление ПО: v0.4.0 от 14.11.23 22:13:20"),
    (12, 57, 0, 0, 1, "Обновление ПО: v0.4.0-57"),
    (53, 1, 0, 16820416, 1, "Подключение: 192.168.0.1"),
    (53, 0, 0, 0, 1, "Отключение: ?.?.?.?"),
    (10, 0, 0, 0, 1, "Потеря питания"),
    (11, 0, 1, 0, 1, "Включение прибора: прибор готов"),
    (36, 0, 1, 0, 1, "Калибровка прибора: выход: завершение"),
    (17, 0, 0, 3, 1, "Перевод часов: на летнее время"),
    (17, 0, 0, 7, 1, None),
    (99, 0, 0, 0, 1, ""),
    (152, 4, 0, 0, 1, "Сброс счетчика Мат.канал №4"),
    (58, 7, 0, 6, 1, "Ошибка вычисления расхода [6] 7:Т1 печь"),
    (54, 2, 1, 3, 1, "НЕ Расход: Ошибка аргумента [3] в Мат.канале 2"),
    (63, 5, 1, 0, 1, "ВКЛ. Сбой связи с АЦП: АВ_5"),
    (41, 7, 0, 0, 2, "Дефект датчика: 7:Т1 новый"),
    (40, 9, 0, 0, 1, None),
    (13, 1, 0, 0, 1, "Сохранение архива по интерфейсу"),
    (14, 2, 0, 0, 1, None),
    (34, 1, 0, 0, 1, "Настройки изменились: Мнемосхемы"),
    (2, 11, 2, 0, 1, "Дискретный вход 11: КВИТИРОВАНИЕ"),
    # 192.168.1.200: the highest byte makes the parameter negative
    (53, 1, 0, 192 + (168 << 8) + (1 << 16) + (200 << 24) - (1 << 32), 1,
     "Подключение: 192.168.1.200"),
    # the channel is looked up even when the text does not use its name
    (5, 9, 0, 99, 1, None),
    (58, 7, 1, 4, 1, "НЕ Расход: Ошибка аргумента [4] 7:Т1 печь"),
    (152, -3, 0, 0, 1, "Сброс счетчика Мат.канал №-3"),
    (35, 0, 0, 0, 1, "Калибровка прибора: вход: начало"),
    (4, 3, 2, 0, 1, None),  # source channel 8 has no name in revision 1
    (4, 4, 1, 0, 1, None),  # comparison kind 2
    (6, 5, 0, 0, 1, None),  # colour 4
    (11, 0, 4, 0, 1, None),
    (52, 0, 0, 0, 1, ""),
    (65, 0, 0, 0, 1, ""),
    (1, 0, 0, 0, 1, ""),
    (9, 0, 0, 0, 1, "Инженерные"),
    (15, 0, 0, 0, 1, "Сохр. отчётов на Flash"),
    (16, 1, 0, 0, 1, "Сохранение конфигурации на съемный накопитель"),
    (21, 0, 0, 0, 1, "Инж. пароль"),
    (28, 0, 0, 0, 1, "Настройки изменились: Интерфейс. входы"),
    (49, 0, 0, 0, 1, "Загрузка заводской конфигурации"),
    (153, 12, 0, 0, 1, "Переполнение счетчика Мат.канал №12"),
    (8, 0, 0, 7, 1, "7:Т1 печь Частая запись:"),
    (38, 7, 0, 0, 1, "Сбой связи с АЦП: 7:Т1 печь"),
    (42, 7, 1, 0, 1, "НЕ Ошибка компенсации: 7:Т1 печь"),
    (43, 7, 0, 0, 1, "Выход за конечное значение: 7:Т1 печь"),
    (44, 7, 2, 0, 1, "Выход за начальное значение: 7:Т1 печь"),
    (59, 7, 0, 0, 1, "Ошибка аргумента в мат.канале: 7:Т1 печь"),
    (60, 7, 0, 0, 1, "Ошибка деления на 0 в мат.канале: 7:Т1 печь"),
    (61, 7, 0, 0, 1, "Ошибка кв.корень из отрицательного числа: 7:Т1 печь"),
    (62, 7, 0, 0, 1, "Шкала канала не позволяет вывести значение: 7:Т1 печь"),
    (64, 7, 1, 0, 1, "НЕ Невозможно перейти к меньшему диапазону: 7:Т1 печь"),
    (66, 7, 0, 0, 1, "Ошибка всех аргументов МК объединение входов: 7:Т1 печь"),
    (55, 3, 0, 0, 1, "Ошибка аргумента в мат.канале: 3"),
    (56, 3, 1, 0, 1, "НЕ Ошибка деления на 0 в мат.канале: 3"),
    (57, 3, 0, 0, 1, "Ошибка кв.корень из отрицательного числа в мат.канале: 3"),
    (54, 2, 0, 9, 1, "Ошибка вычисления расхода [9] в Мат.канале 2"),
    (7, 4, 0, 0, 1, "Невозможно перейти к меньшему диапазону, мат.канал 4"),
    (39, 2, 0, 0, 1, "Сбой связи с АЦП: ТХС 2"),
    (46, 5, 0, 0, 1, "Реле [команда по интерфейсу] №5: ВЫКЛ."),
    (47, 6, 2, 0, 1, "Реле [Тест уставок] №6: КВИТИРОВАНИЕ"),
    (47, 6, 3, 0, 1, None),
    (10, 0, 5, 0, 1, "Восстановление питания"),
    (11, 0, 3, 0, 1, "Выключение прибора: программа завершена"),
    (37, 0, 0, 0, 1, "Калибровка прибора: экран: начало"),
    (17, 0, 0, 6, 1, "Перевод часов: неудачная попытка синхронизации времени"),
    (17, 0, 0, 0, 1, "Перевод часов: синхронизация с NTP автоматически"),
    (5, 4, 1, 7, 1, "7:Т1 печь Отсечка верхний предел: ВКЛ."),
    (5, 1, 3, 7, 1, None),
    (3, 5, 0, 0, 1, None),  # no event 5 in revision 1
    (13, 0, 0, 0, 1, "Сохранение архива на съемный накопитель"),
    (16, 2, 0, 0, 1, None),
    (37, 0, 2, 0, 1, None),
]


def check_journal(path, scrambled, serial, serial_source, env=None):
    label = os.path.basename(path)
    rc, out, err = run("info", path, "--events", env=env)
    if rc != 0:
        fail("%s: info failed: %s" % (label, err.strip()))
        return
    lines = out.splitlines()
    n = len(EVENTS)
    expect = [
        "kind:    journal (%s)" % ("scrambled" if scrambled else "plain"),
        "serial:  %s (from the %s)" % (serial, serial_source),
        "range:   %s .. %s (logger time)" % (utc(J0), utc(J0 + 60 * (n - 1))),
        "rows:    %d (Id 7 .. %d)" % (n, 6 + n),
    ]
    for e in expect:
        if e not in lines:
            fail("%s: info lacks the line %r" % (label, e))
    for i, (code, _p1, _p2, _p3, _rev, text) in enumerate(EVENTS):
        shown = "(no text)" if text is None else '"%s"' % text
        want = "event %d %s code %d: %s" % (7 + i, utc(J0 + 60 * i, 5 * i), code, shown)
        if want not in lines:
            got = [ln for ln in lines if ln.startswith("event %d " % (7 + i))]
            fail("%s: event %d: want %r, got %r" % (label, 7 + i, want, got))


def check_archive2(path):
    label = os.path.basename(path)
    size = os.path.getsize(path)
    if not 8000 < size < 16000:
        fail("%s: the test file should have overlapping regions (%d bytes)" % (label, size))
    rc, out, err = run("info", path)
    if rc != 0:
        fail("%s: info failed: %s" % (label, err.strip()))
        return
    want_last = (T1 + 409) * 1000
    for e in ["kind:    archive (scrambled)",
              "serial:  1234567890123456 (from the trailer)",
              "range:   %s .. %s (logger time)" % (ms_text(T1 * 1000 + 900), ms_text(want_last)),
              "rows:    3 (Id 100 .. 102)",
              "  channel 4, periods: 200 ms",
              "  channel 5, periods: 1000 ms",
              '    rev 3: name "Счётчик", unit "шт", scale 0 .. 1e+06, decimals 0']:
        if e not in out.splitlines():
            fail("%s: info lacks the line %r" % (label, e))
    # Before the start: clamped to the start second with 0 ms.
    res = table(label + " before the start", path, "4,5", "--at", at(T1 - 100), "--lines", "9")
    if res:
        chans, rows = res
        check_rows(label + " before start", chans, rows)
        if not rows or not rows[0][0] or rows[0][1] != T1 * 1000 + 900 or len(rows) != 9:
            fail("%s before start: want 9 lines from %s, the cursor on the first"
                 % (label, ms_text(T1 * 1000 + 900)))
    # After the end: clamped to the end second.
    res = table(label + " after the end", path, "4,5", "--at", at(T1 + 5000), "--lines", "9")
    if res:
        chans, rows = res
        check_rows(label + " after end", chans, rows)
        cur = [r[1] for r in rows if r[0]]
        if cur != [want_last]:
            fail("%s after end: cursor %s, want one at %s"
                 % (label, [ms_text(c) for c in cur], ms_text(want_last)))
    # A 200 ms channel inside the data.
    res = table(label + " at +100 s", path, "5,4", "--at", at(T1 + 100), "--lines", "15")
    if res:
        chans, rows = res
        check_rows(label + " at +100 s", chans, rows)
        check_line_times(label + " at +100 s", chans, rows, 4)
        check_main_lines(label + " at +100 s", rows, 4, rows[0][1], rows[-1][1])
        # The backward pass centres the main channel's sample at or before the time
        # (99.900 s); the cursor is the first line at or after it, one line later.
        cur = [i for i, r in enumerate(rows) if r[0]]
        if cur != [8] or rows[8][1] != (T1 + 100) * 1000 + 100 or \
                rows[0][1] != (T1 + 98) * 1000 + 500:
            fail("%s at +100 s: cursor %s, want line 8 at %s"
                 % (label, cur, ms_text((T1 + 100) * 1000 + 100)))
    # A print range that starts after the last row began.
    res = table(label + " print after the last row", path, "4,5", "--print", "--from",
                at(T1 + 395), "--to", at(T1 + 420))
    if res:
        chans, rows = res
        check_rows(label + " print", chans, rows)
        check_line_times(label + " print", chans, rows, 4)
        check_main_lines(label + " print", rows, 4, (T1 + 395) * 1000, want_last)
        # After the main channel ends, channel 5's samples fall between the lines of the
        # main channel's grid (x.100 s) and are interpolated there.
        for k in range(401, 409):
            if (T1 + k) * 1000 + 100 not in {r[1] for r in rows}:
                fail("%s print: no grid line at %s" % (label, ms_text((T1 + k) * 1000 + 100)))


# A third archive with thousands of rows, so that the start row is found by halving: three
# channels recording in 10 s segments for two hours, channel 3 missing every 7th segment.
T2 = 1700000000
REVS3 = [(1, 1, 0, "A", "u", 0.0, 1.0, 0, 0), (2, 1, 0, "B", "u", 0.0, 1.0, 0, 1),
         (3, 1, 0, "C", "u", 0.0, 1.0, 0, 2), (4, 1, 0, "D", "u", 0.0, 1.0, 0, 1)]


def many_segments():
    segs = []
    for k in range(720):
        base = (T2 + 10 * k) * 1000
        segs.append(wa.Segment(1, 1, base, 1000, [k * 10 + i for i in range(10)]))
        segs.append(wa.Segment(2, 1, base + 500, 2000, [k * 3 + i for i in range(5)]))
        if k % 7 != 3:
            segs.append(wa.Segment(3, 1, base, 500, [(k + i) % 97 for i in range(20)]))
        # channel 4: 300 ms, segments of 11.1 s from 170 ms, off every other grid
        if k < 640:
            segs.append(wa.Segment(4, 1, T2 * 1000 + 170 + 11100 * k, 300,
                                   [(k * 37 + i * 11) % 1000 for i in range(37)]))
    segs.sort(key=lambda s: s.start_ms)  # rows in recording order
    return segs


def check_archive3(path):
    label = os.path.basename(path)
    for sec, lines, chans in [(T2 + 3600, 31, "1,2,3"), (T2 + 35, 15, "2,1"),
                              (T2 + 7000, 101, "3,2,1"), (T2 + 2345, 41, "2,1,3"),
                              (T2 + 34 * 10 + 4, 21, "3,2"), (T2 + 1234, 21, "3,1"),
                              (T2 + 5555, 51, "4,1"), (T2 + 2345, 31, "4,2"),
                              (T2 + 7190, 41, "2,4,3,1"), (T2 - 50, 11, "4,3")]:
        first = min(t for (t, _v, _p) in samples_of(1))
        ch = [int(c) for c in chans.split(",")]
        before = sec * 1000 <= first
        if before:  # clamped to the start second, then read from the first segments
            sec = first // 1000
            want0, main = start_of_data(ch)
        else:
            want0, main = centred_start(ch, choose_main(ch, sec * 1000), sec * 1000, lines)
        lab = "%s at +%d s" % (label, sec - T2)
        res = table(lab, path, chans, "--at", at(sec), "--lines", str(lines))
        if not res:
            continue
        ch, rows = res
        check_rows(lab, ch, rows)
        check_line_times(lab, ch, rows, main)
        at_end = rows and next_line(ch, main, rows[-1][1]) is None
        if (len(rows) != lines and not at_end) or not rows or rows[0][1] != want0:
            fail("%s: %d lines from %s, the rules give %d from %s" % (
                lab, len(rows), rows and ms_text(rows[0][1]), lines, ms_text(want0)))
        cur = [r[1] for r in rows if r[0]]
        firsts = [r[1] for r in rows if r[1] >= sec * 1000]
        if not firsts or cur != firsts[:1]:
            fail("%s: the cursor is not the first line at or after the time" % lab)
    for lo, hi, chans in [(4000, 4100, "1,2"), (3600, 3650, "4,3,1"), (2335, 2400, "2,3"),
                          (7000, 7300, "4,2")]:
        # the print's main channel is chosen at the start second with 999 ms
        main = choose_main_ahead([int(c) for c in chans.split(",")], (T2 + lo) * 1000 + 999)
        lab = "%s print +%d s" % (label, lo)
        res = table(lab, path, chans, "--print", "--from", at(T2 + lo), "--to", at(T2 + hi))
        if res:
            ch, rows = res
            check_rows(lab, ch, rows)
            check_line_times(lab, ch, rows, main)
            check_main_lines(lab, rows, main, (T2 + lo) * 1000, (T2 + hi) * 1000)


# An archive for the choice of the main channel and the start of readers: channel 1 (500 ms)
# starts 0.7 s after channel 2 (1 s) and, within second 30, closes one segment at 30.2 s and
# opens the next at 30.4 s; it pauses from 50 s to 100 s, where channel 3 (5 min) has a
# sample 80 s before; its last segment is recorded under a revision without decimals.
T3 = 1704067200  # 2024-01-01 00:00:00 UTC
REVS4 = [
    (1, 1, 0, "Быстрый", "В", 0.0, 10.0, 0, 2),
    (1, 2, 0, "Быстрый", "В", 0.0, 10.0, 0, 0),
    (2, 1, 0, "Медленный", "В", 0.0, 10.0, 0, 1),
    (3, 1, 0, "Пятиминутный", "В", 0.0, 10.0, 0, 0),
]
SEGS4 = sorted([
    wa.Segment(2, 1, T3 * 1000, 1000, [(i * 13) % 50 for i in range(130)], closed=False),
    wa.Segment(3, 1, T3 * 1000, 300000, [7, 9]),
    wa.Segment(1, 1, T3 * 1000 + 700, 500, [100 + i for i in range(60)]),
    wa.Segment(1, 1, (T3 + 30) * 1000 + 400, 500, [300 + 2 * i for i in range(40)]),
    wa.Segment(1, 2, (T3 + 100) * 1000, 500, [5 * i for i in range(40)], closed=False),
], key=lambda seg: seg.start_ms)


def check_archive4(path):
    label = os.path.basename(path)
    # In channel 1's pause the 5-minute channel is close to the time; the lines still
    # follow channel 1 every 500 ms.
    for sec, lines, chans in [(T3 + 80, 61, "3,1"), (T3 + 80, 41, "1,2,3")]:
        ch = [int(c) for c in chans.split(",")]
        lab = "%s at +%d s (%s)" % (label, sec - T3, chans)
        res = table(lab, path, chans, "--at", at(sec), "--lines", str(lines))
        if res:
            want0, main = centred_start(ch, choose_main(ch, sec * 1000), sec * 1000, lines)
            _c, rows = res
            check_rows(lab, ch, rows)
            check_line_times(lab, ch, rows, main)
            if not rows or rows[0][1] != want0:
                fail("%s: first line %s, the rules give %s"
                     % (lab, rows and ms_text(rows[0][1]), ms_text(want0)))
            steps = {b[1] - a[1] for a, b in zip(rows, rows[1:])}
            if max(steps, default=0) >= 300000:
                fail("%s: lines five minutes apart" % lab)
    # From the start: channel 1 sets the lines on its own grid although it starts later.
    for sec, lines in [(T3 - 10, 11), (T3 + 2, 21)]:
        ch = [2, 1]
        lab = "%s at %+d s from the start" % (label, sec - T3)
        res = table(lab, path, "2,1", "--at", at(sec), "--lines", str(lines))
        if res:
            want0, main = start_of_data(ch)
            _c, rows = res
            check_rows(lab, ch, rows)
            check_line_times(lab, ch, rows, main)
            if len(rows) != lines or rows[0][1] != want0:
                fail("%s: %d lines from %s, the rules give %d from %s" % (
                    lab, len(rows), rows and ms_text(rows[0][1]), lines, ms_text(want0)))
    # Printed from second 30: channel 1's 30.2 s sample of the earlier segment is a line.
    lab = label + " print from +30 s"
    res = table(lab, path, "2,1", "--print", "--from", at(T3 + 30), "--to", at(T3 + 33))
    if res:
        _c, rows = res
        check_rows(lab, [2, 1], rows)
        check_line_times(lab, [2, 1], rows, 1)
        check_main_lines(lab, rows, 1, (T3 + 30) * 1000, (T3 + 33) * 1000 + 999)
    # The whole file, across both revisions of channel 1: nothing lost.
    lab = label + " whole print"
    res = table(lab, path, "1,2,3", "--print")
    if res:
        _c, rows = res
        check_rows(lab, [1, 2, 3], rows)
        check_line_times(lab, [1, 2, 3], rows, 1)
        check_main_lines(lab, rows, 1, T3 * 1000, (T3 + 130) * 1000)
    # A channel the file does not have: reported, the other channel's lines printed.
    rc, out, err = run("table", path, "--channels", "9,1", "--at", at(T3 + 10), "--lines", "5")
    if rc != 1 or "channel 9" not in err:
        fail("%s: a missing channel 9 gives exit %d and %r" % (label, rc, err.strip()))
    else:
        _c, rows = parse_table(out, "1")
        check_rows(label + " without channel 9", [1], rows)
        if len(rows) != 5:
            fail("%s: %d lines of channel 1 beside the missing channel 9" % (label, len(rows)))
    # A time with a fraction of a second.
    for text in ("%d.6" % (T3 + 10), at(T3 + 10) + ".600"):
        lab = "%s at %s" % (label, text)
        res = table(lab, path, "2,1", "--at", text, "--lines", "7")
        if res:
            _c, rows = res
            cur = [r[1] for r in rows if r[0]]
            firsts = [r[1] for r in rows if r[1] >= (T3 + 10) * 1000 + 600]
            if not firsts or cur != firsts[:1]:
                fail("%s: the cursor is not the first line at or after 10.6 s" % lab)


def damage_leaf_page(path, fraction):
    """Spoils the cell pointers of the table leaf page nearest `fraction` of a plain database
    (the samples table holds nearly every leaf page); returns the page number."""
    data = bytearray(open(path, "rb").read())
    size = int.from_bytes(data[16:18], "big") or 65536
    pages = len(data) // size
    want = max(2, int(pages * fraction))
    for n in list(range(want, pages + 1)) + list(range(want - 1, 1, -1)):
        at_ = (n - 1) * size
        if data[at_] == 0x0D and int.from_bytes(data[at_ + 3:at_ + 5], "big") > 0:
            cells = int.from_bytes(data[at_ + 3:at_ + 5], "big")
            data[at_ + 8:at_ + 8 + 2 * cells] = b"\xff" * (2 * cells)
            open(path, "wb").write(bytes(data))
            return n
    return None


def check_damaged_page(segs):
    """A damaged page among the samples is reported as an error; it never silently shortens
    a table (the output is either refused or the same as from the sound file)."""
    sound = os.path.join(WORK, "temp_db_7654321_2.tdb")
    wa.write_archive(sound, REVS3, segs, serial=None, scrambled=False, page_size=1024)
    rc, want, err = run("table", sound, "--channels", "1,2", "--print")
    if rc != 0:
        fail("%s: table of the sound file failed: %s" % (sound, err.strip()))
        return
    for fraction in (0.3, 0.6, 0.9):
        p = os.path.join(WORK, "temp_db_7654321_3.tdb")
        wa.write_archive(p, REVS3, segs, serial=None, scrambled=False, page_size=1024)
        page = damage_leaf_page(p, fraction)
        if page is None:
            fail("%s: no leaf page to damage" % p)
            continue
        rc, out, err = run("table", p, "--channels", "1,2", "--print")
        label = "%s with page %d damaged" % (os.path.basename(p), page)
        if rc == 0 and out != want:
            fail("%s: exit 0 with %d lines instead of %d" % (
                label, len(out.splitlines()), len(want.splitlines())))
        elif rc != 0 and not err.strip():
            fail("%s: exit %d without a message" % (label, rc))
        elif rc != 0 and ("Sanitizer" in err or rc < 0):
            fail("%s: crashed: %s" % (label, err.strip()[:200]))


# An archive for the main channel of a cache that runs off the start and for the first line
# of a printout: channel 2 (300 ms) starts 1.5 s after channel 1 (500 ms); channel 3 (200 ms)
# records 2 s, pauses, and records again from 15 s; channel 4 (100 ms) records at 50, 150,
# ... ms, off the whole seconds where channel 1 records.
T5 = 1735689600  # 2025-01-01 00:00:00 UTC
REVS5 = [(c, 1, 0, "К%d" % c, "В", 0.0, 10.0, 0, 0) for c in (1, 2, 3, 4)]
SEGS5 = sorted([
    wa.Segment(1, 1, T5 * 1000, 500, [100 + i for i in range(80)]),
    wa.Segment(2, 1, T5 * 1000 + 1500, 300, [i for i in range(80)]),
    wa.Segment(3, 1, T5 * 1000, 200, [i for i in range(10)]),
    wa.Segment(3, 1, (T5 + 15) * 1000, 200, [50 + i for i in range(20)]),
    wa.Segment(4, 1, (T5 + 2) * 1000 + 50, 100, [i for i in range(50)]),
], key=lambda seg: seg.start_ms)


def check_archive5(path):
    label = os.path.basename(path)
    # Half a cache back runs off the start: the main channel is the one chosen at the time.
    for t_ms, lines, chans in [(3000, 41, "1,2"), (4000, 41, "1,3"), (2600, 21, "1,4"),
                               (3500, 41, "3,1,2")]:
        ch = [int(c) for c in chans.split(",")]
        t = T5 * 1000 + t_ms
        main = choose_main(ch, t)
        want0, main = centred_start(ch, main, t, lines)
        lab = "%s at +%d ms (%s)" % (label, t_ms, chans)
        res = table(lab, path, chans, "--at", ms_text(t), "--lines", str(lines))
        if not res:
            continue
        _c, rows = res
        check_rows(lab, ch, rows)
        check_line_times(lab, ch, rows, main)
        if rows:
            check_main_lines(lab, rows, main, rows[0][1], rows[-1][1])
        if not rows or rows[0][1] != want0:
            fail("%s: first line %s, the rules give %s"
                 % (lab, rows and ms_text(rows[0][1]), ms_text(want0)))
    # Printed from a second where another channel records before the main one: the first
    # line lies on the main channel's grid.
    for lo, hi, chans in [(3, 5, "1,4"), (2, 4, "4,1"), (1, 3, "1,2")]:
        ch = [int(c) for c in chans.split(",")]
        main = choose_main_ahead(ch, (T5 + lo) * 1000 + 999)
        lab = "%s print +%d s (%s)" % (label, lo, chans)
        res = table(lab, path, chans, "--print", "--from", at(T5 + lo), "--to", at(T5 + hi))
        if not res:
            continue
        _c, rows = res
        check_rows(lab, ch, rows)
        check_line_times(lab, ch, rows, main)
        check_main_lines(lab, rows, main, (T5 + lo) * 1000, (T5 + hi) * 1000)
        want0 = first_line_from(ch, main, (T5 + lo) * 1000)
        if not rows or rows[0][1] != want0:
            fail("%s: first line %s, the rules give %s"
                 % (lab, rows and ms_text(rows[0][1]), ms_text(want0)))


# An archive whose later rows hold earlier times (the logger's clock set back): each channel
# records 10 samples, then 10 more 100000 s earlier. Every row is shown, in recording order.
T6 = 1735700000
REVS6 = [(c, 1, 0, "К%d" % c, "В", 0.0, 10.0, 0, 0) for c in (1, 2)]
SEGS6 = [wa.Segment(c, 1, T6 * 1000, 1000, [c * 1000 + i for i in range(10)]) for c in (1, 2)] + \
    [wa.Segment(c, 1, (T6 - 100000) * 1000, 1000, [c * 1000 + 100 + i for i in range(10)])
     for c in (1, 2)]


def check_archive6(path):
    label = os.path.basename(path)
    # Rows in recording (Id) order: each channel's samples as the segments hold them.
    want = []
    for seg in [s for s in SEGS6 if s.chan == 1]:
        want += seg.times()
    for args, lab in [(["--print"], "whole print"),
                      (["--at", at(T6 - 100000), "--lines", "41"], "from the start")]:
        res = table("%s %s" % (label, lab), path, "1,2", *args)
        if not res:
            continue
        _c, rows = res
        times = [t for _cur, t, _v in rows]
        if times != want:
            fail("%s %s: lines %s, the recording holds %s"
                 % (label, lab, [ms_text(t) for t in times], [ms_text(t) for t in want]))
            continue
        for (_cur, t, vals), k in zip(rows, range(len(rows))):
            for c, text in zip((1, 2), vals):
                raw = c * 1000 + (k if k < 10 else 100 + k - 10)
                if text != str(raw):
                    fail("%s %s: channel %d at %s shows %s, the file holds %d"
                         % (label, lab, c, ms_text(t), text, raw))


def main():
    use(SEGS6, REVS6)
    p = os.path.join(WORK, "setback.rad")
    wa.write_archive(p, REVS6, SEGS6)
    check_archive6(p)

    use(SEGS5, REVS5)
    p = os.path.join(WORK, "start.rad")
    wa.write_archive(p, REVS5, SEGS5)
    check_archive5(p)

    use(SEGS4, REVS4)
    p = os.path.join(WORK, "edge.rad")
    wa.write_archive(p, REVS4, SEGS4)
    check_archive4(p)

    segs3 = many_segments()
    use(segs3, REVS3)
    p = os.path.join(WORK, "many.rad")
    wa.write_archive(p, REVS3, segs3)
    check_archive3(p)
    check_damaged_page(segs3)

    use(SEGS2, REVS2)
    p = os.path.join(WORK, "small.rad")
    wa.write_archive(p, REVS2, SEGS2, serial="1234567890123456", page_size=512)
    before = open(p, "rb").read()
    check_archive2(p)
    if open(p, "rb").read() != before:
        fail("%s: reading changed the file" % p)
    # A downloaded database: plain, no trailer, the serial in its name.
    use(SEGS2, REVS2)
    p = os.path.join(WORK, "temp_db_1234567_1.tdb")
    wa.write_archive(p, REVS2, SEGS2[:2], serial=None, scrambled=False)
    rc, out, err = run("info", p)
    for e in ["kind:    archive (plain)", "serial:  1234567 (from the file name)",
              "range:   %s .. %s (logger time)" % (ms_text(T1 * 1000 + 900),
                                                   ms_text(T1 * 1000 + 900 + 1999 * 200))]:
        if e not in out.splitlines():
            fail("%s: info lacks the line %r (%s)" % (os.path.basename(p), e, err.strip()))
    use(SEGS1, REVS)
    for scrambled in (True, False):
        p = os.path.join(WORK, "arch_%s.rad" % ("s" if scrambled else "p"))
        wa.write_archive(p, REVS, SEGS, scrambled=scrambled)
        before = open(p, "rb").read()
        check_archive(p, scrambled)
        if open(p, "rb").read() != before:
            fail("%s: reading changed the file" % p)
    events = [(J0 + 60 * i, 5 * i, c, p1, p2, p3, 0, rev)
              for i, (c, p1, p2, p3, rev, _t) in enumerate(EVENTS)]
    p = os.path.join(WORK, "jr_s.rjd")
    wa.write_journal(p, events, CHANNELS, EVENT_NAMES, SETPOINTS, scrambled=True)
    check_journal(p, True, "7654321", "trailer")
    p = os.path.join(WORK, "jr_db_5551234_1.rjd")
    wa.write_journal(p, events, CHANNELS, EVENT_NAMES, SETPOINTS, serial=None, scrambled=False)
    check_journal(p, False, "5551234", "file name")
    # A database left in write-ahead-log mode (the header says so) with a trailer.
    p = os.path.join(WORK, "jr_wal.rjd")
    wa.write_journal(p, events, CHANNELS, EVENT_NAMES, SETPOINTS, scrambled=True, wal=True)
    check_journal(p, True, "7654321", "trailer")
    # Other generator constants, set in settings/scramble.ini.
    home = os.path.join(WORK, "home2")
    os.makedirs(os.path.join(home, "settings"), exist_ok=True)
    with open(os.path.join(home, "settings", "scramble.ini"), "w") as f:
        f.write("M = 214013\nD = 7\nN = 2147483647\nS1 = -5\nS2 = 987654321\n")
    wa.set_key(214013, 7, 2147483647, -5, 987654321)
    p = os.path.join(WORK, "jr_key.rjd")
    wa.write_journal(p, events, CHANNELS, EVENT_NAMES, SETPOINTS, scrambled=True)
    wa.set_key(1103515245, 65536, 32768, 12059, 23101)
    check_journal(p, True, "7654321", "trailer", env=dict(ENV, KORVALIS_HOME=home))
    print("%d disagreement(s)" % len(FAILS))
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
