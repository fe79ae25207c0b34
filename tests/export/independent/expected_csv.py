#!/usr/bin/python3
"""CSV files an archive or journal file must become, computed from the export rules alone
(not from the program's C++ code). Used by check_convert.py.

Locale of the run is "C": decimal point ".", long time format "hh:nn:ss", code page 1251.
expected_archive(...) and expected_journal_lines(...) return {relative path: bytes}.
"""
import datetime
import math
import sqlite3

LAYOUT_COLUMNS = {"DATE_TIME_MSEC": 3, "DATE_TIME": 2, "DATETIME": 1, "DATETIME_MSEC": 2,
                  "DATETIMEMSEC": 1}
MISSING_LIMIT = -999999999


def time_columns(sec, ms, layout):
    d = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=sec)
    date = d.strftime("%d.%m.%y")
    clock = d.strftime("%H:%M:%S")
    msec = "%d00" % (ms // 100)
    if layout == "DATE_TIME":
        return date + ";" + clock
    if layout == "DATETIME":
        return date + " " + clock
    if layout == "DATETIME_MSEC":
        return date + " " + clock + ";" + msec
    if layout == "DATETIMEMSEC":
        return date + " " + clock + "." + msec
    return date + ";" + clock + ";" + msec


def prefix(layout):
    return ";" * LAYOUT_COLUMNS.get(layout, 3)


def format_export_value(decimals, x):
    if x is None or (isinstance(x, float) and math.isnan(x)):
        return "----"
    if x == -1000000000:
        return "nan"
    if decimals == 0:
        return "%d" % round(x)  # Python rounds halves to even
    return "%.*f" % (decimals, x)


def general(x):
    """The platform's general text: up to 15 significant digits, "NAN" for no value, and
    below 0.0001 a mantissa, "E" and the exponent without padding (0.00005 is "5E-5")."""
    if x is None:
        return "NAN"
    text = "%.15g" % x
    if "e" in text:
        mantissa, exponent = text.split("e")
        text = mantissa + "E" + str(int(exponent))
    return text


def decode_device_text(raw):
    """Bytes of the logger character set to text."""
    out, i, n = [], 0, len(raw)
    while i < n and raw[i] != 0:
        b = raw[i]
        if b == 0xD0 and i + 1 < n:
            c = raw[i + 1]
            i += 2
            if 0x90 <= c <= 0xAF:
                out.append(chr(0x410 + c - 0x90))
            elif 0xB0 <= c <= 0xBF:
                out.append(chr(0x430 + c - 0xB0))
            elif c in (0x65, 0x81):  # the logger's own code and the plain UTF-8 one
                out.append("Ё")
            continue
        if b == 0xD1 and i + 1 < n:
            c = raw[i + 1]
            i += 2
            if 0x80 <= c <= 0x8F:
                out.append(chr(0x440 + c - 0x80))
            elif c == 0x91:
                out.append("ё")
            continue
        if b == 0xE2:
            out.append("№")
            i += 3
            continue
        if b == 0xC2:
            i += 1
            continue
        if b < 0xD0:
            out.append(chr(b))
        i += 1
    return "".join(out)


def clean(text):
    """A name or unit may not shift columns or split a line."""
    return text.replace(";", " ").replace("\r", " ").replace("\n", " ")


def safe_serial(serial):
    s = "".join(c for c in (serial or "")[:8] if c.isascii() and (c.isalnum() or c == "-"))
    return s or "123456"


def serial_from_name(path):
    """The serial of a file without a serial record: the digits of the third "_" field of
    its name, or -1."""
    import os
    fields = os.path.basename(path).split(".")[0].split("_")
    digits = "".join(c for c in fields[2] if c.isdigit()) if len(fields) > 2 else ""
    return str(int(digits)) if digits else "-1"


def seconds_of(text):
    d = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    return int((d - datetime.datetime(1970, 1, 1)).total_seconds())


def stamp(sec):
    d = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=sec)
    return d.strftime("%m_%d-%H_%M_%S")


def encode(lines):
    return "".join(l + "\r\n" for l in lines).encode("cp1251")


# ----- the archive as stored ----------------------------------------------------------------

class Archive:
    def __init__(self, db_path):
        con = sqlite3.connect(db_path)
        self.rows = []
        for r in con.execute("SELECT * FROM a1 ORDER BY 1"):
            rid, ch, rev, create, ms, close, period, count, blob = r[:9]
            vals = [int.from_bytes(blob[4 * i:4 * i + 4], "little", signed=True)
                    for i in range(min(count, len(blob) // 4))]
            self.rows.append(dict(id=rid, ch=ch, rev=rev, start=create * 1000 + ms,
                                  create=create, close=close, period=period, vals=vals))
        self.desc = {}
        for r in con.execute("SELECT * FROM chan_rev"):
            nm = r[4].encode("utf-8") if isinstance(r[4], str) else (r[4] or b"")
            un = r[5].encode("utf-8") if isinstance(r[5], str) else (r[5] or b"")
            self.desc[(r[1], r[2])] = dict(num=r[1], name=decode_device_text(nm[:25]),
                                           unit=decode_device_text(un[:25]), lo=r[6], hi=r[7],
                                           dp=r[9])
        self.channels = sorted({k[0] for k in self.desc})
        con.close()
        self.first = min(r["create"] for r in self.rows)
        ends = []
        for r in self.rows:
            e = r["close"]
            if r["vals"] and r["period"] > 0:
                e = max(e, (r["start"] + (len(r["vals"]) - 1) * r["period"]) // 1000)
            ends.append(e)
        self.last = max(ends)


def user_range(arch, frm, to):
    f = arch.first if frm is None else frm
    t = arch.last if to is None else to
    if not (arch.first <= f <= arch.last):
        f = arch.first
    if t < arch.first or t > arch.last:
        t = arch.last
    return f, t, f != arch.first, t != arch.last


def segment_selected(row, f, t, cf, ct):
    if cf and not (row["close"] >= f or row["close"] == 0):
        return False
    if ct and not row["create"] <= t:
        return False
    return True


def value_of(raw, dp):
    if raw <= MISSING_LIMIT:
        return None
    return raw / (10 ** dp)


def header_lines(layout, descs):
    p = prefix(layout)
    return [p + "".join("%d:%s;" % (d["num"], clean(d["name"])) for d in descs),
            p + "".join(clean(d["unit"]) + ";" for d in descs),
            p + "".join("%s..%s;" % (format_export_value(d["dp"], d["lo"]),
                                     format_export_value(d["dp"], d["hi"])) for d in descs)]


def channel_file(arch, ch, f, t, cf, ct, layout):
    lines, cur_rev = [], None
    p = prefix(layout)
    for r in arch.rows:
        if r["ch"] != ch or not segment_selected(r, f, t, cf, ct):
            continue
        if r["rev"] != cur_rev:
            cur_rev = r["rev"]
            d = arch.desc[(ch, cur_rev)]
            lines += [p + "%d:%s" % (d["num"], clean(d["name"])), p + clean(d["unit"]),
                      p + "%s..%s;" % (format_export_value(d["dp"], d["lo"]),
                                       format_export_value(d["dp"], d["hi"]))]
        dp = arch.desc[(ch, cur_rev)]["dp"]
        for i, raw in enumerate(r["vals"]):
            tm = r["start"] + i * r["period"]
            if f <= tm // 1000 <= t:
                lines.append(time_columns(tm // 1000, tm % 1000, layout) + ";" +
                             general(value_of(raw, dp)))
    return lines


def group_file(arch, chans, period, f, t, cf, ct, layout):
    readers = []
    for ch in chans:
        segs = [r for r in arch.rows if r["ch"] == ch and r["period"] == period
                and segment_selected(r, f, t, cf, ct)]
        # a channel without segments in the range keeps an empty description
        empty = dict(num=0, name="", unit="", lo=0.0, hi=0.0, dp=0)
        readers.append(dict(ch=ch, segs=segs, seg=-1, idx=-2, rev=None, desc=empty,
                            time=None, value=None, online=True, done=False))
    need_header = False
    lines, last_line = [], None

    def next_sample(rd):
        nonlocal need_header
        if rd["idx"] != -2:
            rd["idx"] += 1
            if rd["idx"] >= len(rd["segs"][rd["seg"]]["vals"]):
                rd["idx"] = -1
        while rd["idx"] < 0:
            rd["seg"] += 1
            if rd["seg"] >= len(rd["segs"]):
                rd["done"] = True
                return
            s = rd["segs"][rd["seg"]]
            if s["rev"] != rd["rev"]:
                rd["rev"] = s["rev"]
                rd["desc"] = arch.desc[(rd["ch"], s["rev"])]
                need_header = True
            first = rd["idx"] == -2
            rd["idx"] = 0
            if first and cf and s["start"] < f * 1000:
                rd["idx"] = (f * 1000 - s["start"]) // s["period"]
            if rd["idx"] >= len(s["vals"]):
                rd["idx"] = -2 if first else -1
        s = rd["segs"][rd["seg"]]
        rd["value"] = value_of(s["vals"][rd["idx"]], rd["desc"]["dp"])
        rd["time"] = s["start"] + rd["idx"] * period

    while True:
        for rd in readers:
            if rd["online"] and not rd["done"]:
                next_sample(rd)
        live = [rd["time"] for rd in readers if not rd["done"]]
        if not live:
            break
        line_time = min(live)
        for rd in readers:
            rd["online"] = (not rd["done"]) and rd["time"] == line_time
        if line_time // 1000 > t:
            break
        text = time_columns(line_time // 1000, line_time % 1000, layout) + ";" + "".join(
            (format_export_value(rd["desc"]["dp"], rd["value"]) + ";") if rd["online"]
            else ";" for rd in readers)
        if line_time // 1000 >= f:
            if need_header:
                lines += header_lines(layout, [rd["desc"] for rd in readers])
                need_header = False
            elif last_line is not None and line_time - last_line > 2 * period:
                lines.append(" ")
            lines.append(text)
        last_line = line_time
    return lines


def expected_archive(db_path, serial, frm=None, to=None, channels=None, kind="channel",
                     layout="DATE_TIME_MSEC"):
    arch = Archive(db_path)
    f, t, cf, ct = user_range(arch, frm, to)
    chosen = list(channels) if channels else list(arch.channels)
    ser = safe_serial(serial)
    rng = "_%s-%s.csv" % (stamp(f), stamp(t))
    files = {}
    singles = chosen
    if kind == "group":
        # Only segments that reach the range form the groups (a row-id window alone would
        # also take in channels without any data there).
        rows = [r for r in arch.rows if segment_selected(r, f, t, cf, ct)]
        periods = sorted({r["period"] for r in rows})
        singles, number = [], 0
        for p in periods:
            members = sorted({r["ch"] for r in rows if r["period"] == p})
            members = [c for c in members if c in chosen]
            if len(members) == 1:
                singles.append(members[0])
            elif len(members) >= 2:
                number += 1
                files["%s/Dev%s_A_G%d%s" % (ser, ser, number, rng)] = encode(
                    group_file(arch, members, p, f, t, cf, ct, layout))
    for ch in singles:
        files["%s/Dev%s_A_Channel%d%s" % (ser, ser, ch, rng)] = encode(
            channel_file(arch, ch, f, t, cf, ct, layout))
    return files


# ----- journal event texts (a subset of the codes) -------------------------------------------

FIXED = {9: "Инженерные", 15: "Сохр. отчётов на Flash", 18: "Пароль оператора",
         22: "Настройки изменились: Общие", 32: "Настройки изменились: Архив",
         49: "Загрузка заводской конфигурации", 50: "Удаление архива"}
STATE = {0: "ВЫКЛ.", 1: "ВКЛ.", 2: "КВИТИРОВАНИЕ"}
CHANNEL_TEXTS = {40: "Обрыв датчика: ", 41: "Дефект датчика: ", 44: "Выход за начальное значение: "}
CLOCK = {0: "Перевод часов: синхронизация с NTP автоматически",
         2: "Перевод часов: оператором", 5: "Перевод часов: по интерфейсу"}


def event_text(con, code, p1, p2, p3, rev):
    """Text of one event for the codes these checks use; None for a code outside them."""
    if code in FIXED:
        return FIXED[code]
    if code == 13:
        return ("Сохранение архива на съемный накопитель", "Сохранение архива по интерфейсу")[p1]
    if code == 152:
        return "Сброс счетчика Мат.канал №%d" % p1
    if code in CHANNEL_TEXTS:
        (name,) = con.execute("SELECT nm FROM rev_channels WHERE rev_id=? AND chan_id=?",
                              (rev, p1)).fetchone()
        return ("НЕ " if p2 == 1 else "") + CHANNEL_TEXTS[code] + "%d:%s" % (p1, name)
    if code == 3:
        (name,) = con.execute("SELECT nm FROM rev_events WHERE rev_id=? AND event_id=?",
                              (rev, p1)).fetchone()
        return "%d:%s: %s" % (p1, name, STATE[p2])
    if code == 10:
        return "Восстановление питания" if p2 else "Потеря питания"
    if code == 11:
        return ("Включение прибора: загрузка началась", "Включение прибора: прибор готов",
                "Выключение прибора", "Выключение прибора: программа завершена")[p2]
    if code == 2:
        return "Дискретный вход %d: %s" % (p1, STATE[p2])
    if code == 45:
        return "Реле [Прибор] №%d: %s" % (p1, STATE[p2])
    if code == 53:
        addr = "?.?.?.?" if p3 == 0 else ".".join(str((p3 >> (8 * i)) & 255) for i in range(4))
        return ("Подключение: " if p1 == 1 else "Отключение: ") + addr
    if code == 17:
        return CLOCK[p3]
    if code == 12 and p1 != 0:
        return "Обновление ПО: v0.4.0-%d" % p1
    if code == 200:
        return ""
    return None


# ----- journals -----------------------------------------------------------------------------

def expected_journal(db_path, frm=None, to=None, layout="DATE_TIME_MSEC"):
    """Lines of a journal export: number, time columns and event text."""
    con = sqlite3.connect(db_path)
    rows = list(con.execute("SELECT * FROM j1 ORDER BY 1"))
    con.close()
    ids = [r[0] for r in rows]
    lo_id, hi_id = min(ids), max(ids)
    first = min(r[1] for r in rows if r[0] < lo_id + 1000)
    last = max(r[1] for r in rows if r[0] > hi_id - 1000)
    f = first if frm is None else frm
    t = last if to is None else to
    if not (first <= f <= last):
        f = first
    if t < first or t > last:
        t = last
    out, n = [], 1
    con = sqlite3.connect(db_path)
    for r in rows:
        if (f != first and r[1] < f) or (t != last and r[1] > t):
            continue
        text = event_text(con, r[3], r[4], r[5], r[6], r[8])
        out.append("%d;%s;%s" % (n, time_columns(r[1], r[2], layout), clean(text)))
        n += 1
    con.close()
    return out
