#!/usr/bin/python3
"""Runs korvalis-cli probe and watch over a serial line played by rs485_peer.py, in its fault
modes, and checks what the tool prints, its exit codes and that every run ends in time.

Usage: rs485_check.py PATH/TO/korvalis-cli      Exit code 0 when every scenario passed.
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "rs485_peer.py")
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written beside the sources
import rs485_peer  # noqa: E402

CLI = None


class Line:
    def __init__(self, *options):
        self.proc = subprocess.Popen([sys.executable, PEER, *options], stdout=subprocess.PIPE,
                                     text=True)
        self.path = self.proc.stdout.readline().strip()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()


def run(args, limit, env=None):
    start = time.monotonic()
    try:
        p = subprocess.run([CLI, *args], capture_output=True, text=True, timeout=limit, env=env)
    except subprocess.TimeoutExpired:
        raise AssertionError("korvalis-cli %s did not end within %s s" % (" ".join(args), limit))
    return p.returncode, p.stdout, p.stderr, time.monotonic() - start


def check(cond, text):
    if not cond:
        raise AssertionError(text)


def check_probe(out, serial):
    got = json.loads(out)
    check(got["serial"] == serial, "serial %r" % got["serial"])
    check(len(got["channels"]) == 48, "channel count")
    for i, ch in enumerate(got["channels"]):
        name, unit, on, lo, hi, digits, point = rs485_peer.channel(i)
        want = (name, unit, bool(on), lo, hi, digits, point)
        have = (ch["name"], ch["unit"], ch["on"], ch["min"], ch["max"], ch["digits"], ch["point"])
        check(have == want, "channel %d: %r, expected %r" % (i + 1, have, want))


def check_polls(out, address, count):
    lines = [json.loads(l) for l in out.splitlines() if l.startswith("{")]
    check(len(lines) == count, "%d polls, expected %d" % (len(lines), count))
    for line in lines:
        # The logger counts its polls; its first value says which poll this was.
        poll = round((line["channels"][0] - address * 1000.0) / 0.5)
        want = rs485_peer.values(address, poll)
        for i in range(47):
            check(line["channels"][i] == want[i], "channel %d: %r" % (i + 1, line["channels"][i]))
        check(line["channels"][47] is None and math.isnan(want[47]), "channel 48 is not NaN")
        check(line["relays"] == [int(b) for b in rs485_peer.relays(address, poll)], "relays")
        check(line["inputs"] == [int(b) for b in rs485_peer.inputs(address, poll)],
              "inputs %r (taken from the Ethernet offset?)" % line["inputs"])


def serial_args(path, baud, address, *more):
    return ["--serial", path, "--baud", str(baud), "--address", str(address), *more]


def scenario_plain():
    with Line("--logger", "7:19200:RS7-19200") as line:
        code, out, err, _ = run(["probe", *serial_args(line.path, 19200, 7, "--json")], 20)
        check(code == 0, "probe: %d %s" % (code, err))
        check_probe(out, "RS7-19200")
        code, out, err, _ = run(["watch", *serial_args(line.path, 19200, 7, "--json", "--count",
                                                       "3", "--period", "50")], 20)
        check(code == 0, "watch: %d %s" % (code, err))
        check_polls(out, 7, 3)


def scenario_two_rates():
    with Line("--logger", "2:9600:SLOW", "--logger", "3:57600:FAST") as line:
        for address, baud, serial in ((3, 57600, "FAST"), (2, 9600, "SLOW")):
            code, out, err, _ = run(["probe", *serial_args(line.path, baud, address, "--json")],
                                    20)
            check(code == 0, "probe at %d: %s" % (baud, err))
            check_probe(out, serial)
        # Nobody listens at 4800: a bounded time-out with exit code 1.
        code, _, err, took = run(["probe", *serial_args(line.path, 4800, 1, "--timeout", "800")],
                                 20)
        check(code == 1 and "time-out" in err, "silent rate: %d %s" % (code, err))
        check(took < 5, "silent rate took %.1f s" % took)


def scenario_faults():
    cases = [
        (["--corrupt", "1"], 0),   # noise and a damaged copy before every good reply
        (["--twice"], 0),          # every frame twice, back to back
        (["--dribble", "0"], 0),   # one byte per write
        (["--delay", "150"], 0),
        (["--damage", "4"], 0),    # every 4th reply lost: asked again within the time-out
        (["--mute-after", "0"], 1),
        (["--mute-after", "3"], 1),  # answers the probe and one poll, then falls silent
    ]
    for options, want in cases:
        with Line(*options) as line:
            code, out, err, took = run(
                ["watch", *serial_args(line.path, 9600, 1, "--json", "--count", "3", "--period",
                                       "50", "--timeout", "2000")], 30)
            check(code == want, "%s: exit %d, expected %d: %s" % (options, code, want, err))
            check(took < 10, "%s took %.1f s" % (options, took))
            if want == 0:
                check_polls(out, 1, 3)
            else:
                check("time-out" in err, "%s: %s" % (options, err))


def scenario_startup_replies_lost():
    # The link asks a start-up request again by itself: two lost answers still end in a probe.
    for code in ("110", "20"):
        with Line("--logger", "4:9600:LOST-" + code, "--ignore", code + ":2") as line:
            code_, out, err, took = run(
                ["probe", *serial_args(line.path, 9600, 4, "--json", "--timeout", "4000")], 20)
            check(code_ == 0, "ignore %s twice: exit %d %s" % (code, code_, err))
            check_probe(out, "LOST-" + code)
    # A logger that never answers the serial request: the tries run out, a bounded failure.
    with Line("--logger", "4:9600:NEVER", "--ignore", "110:1000") as line:
        code, _, err, took = run(["probe", *serial_args(line.path, 9600, 4, "--timeout", "2000")],
                                 20)
        check(code == 1 and "time-out" in err, "never answers: %d %s" % (code, err))
        check(took < 6, "never answers took %.1f s" % took)


def scenario_repeated_and_unasked_frames():
    # A configuration packet sent twice is stored once; frames nobody asked for (before and
    # after a reply) are never taken for the next reply.
    for options in (["--repeat-config", "8"], ["--repeat-config", "4"], ["--repeat-config", "1"],
                    ["--unasked", "1"], ["--unasked", "3"]):
        with Line("--logger", "3:9600:REP", *options) as line:
            code, out, err, _ = run(["probe", *serial_args(line.path, 9600, 3, "--json")], 20)
            check(code == 0, "%s: probe exit %d %s" % (options, code, err))
            check_probe(out, "REP")
            code, out, err, _ = run(["watch", *serial_args(line.path, 9600, 3, "--json", "--count",
                                                           "6", "--period", "50")], 20)
            check(code == 0, "%s: watch exit %d %s" % (options, code, err))
            check_polls(out, 3, 6)


def scenario_damaged_config_images():
    # The first images arrive with a packet spoilt: the link asks again until one is whole.
    for series in (1, 2):
        with Line("--logger", "2:9600:DMG", "--damage-config", str(series)) as line:
            code, out, err, _ = run(["probe", *serial_args(line.path, 9600, 2, "--json",
                                                           "--timeout", "8000")], 30)
            check(code == 0, "%d damaged: probe exit %d %s" % (series, code, err))
            check_probe(out, "DMG")
    # Never a whole image: a bounded failure that says what went wrong.
    with Line("--logger", "2:9600:DMG", "--damage-config", "1000") as line:
        code, out, err, took = run(["probe", *serial_args(line.path, 9600, 2, "--timeout",
                                                          "4000")], 30)
        check(code == 1 and out == "", "never whole: exit %d, printed %r" % (code, out[:80]))
        check("configuration" in err, "never whole: message %r" % err)
        check(took < 10, "never whole took %.1f s" % took)


def scenario_pause_while_polling():
    # The logger stops answering for a while, then goes on: polling comes back by itself.
    with Line("--logger", "5:19200:PAUSE", "--pause-after", "6:1500") as line:
        code, out, err, _ = run(["watch", *serial_args(line.path, 19200, 5, "--json", "--count",
                                                       "10", "--period", "50", "--timeout",
                                                       "8000")], 40)
        check(code == 0, "pause: exit %d %s" % (code, err))
        check_polls(out, 5, 10)


def scenario_line_hangs_up_and_comes_back():
    home = tempfile.mkdtemp(prefix="rs485check-")
    try:
        link = os.path.join(home, "ttyLINE")
        with Line("--logger", "6:19200:BACK", "--link", link, "--hangup-after", "6:700") as line:
            check(line.path == link, "peer serves %r" % line.path)
            # Probe (2 answers) and 4 polls, then the line is gone for 0.7 s; the port is
            # reopened under the same name and polling goes on.
            code, out, err, took = run(
                ["watch", *serial_args(link, 19200, 6, "--json", "--count", "10", "--period",
                                       "50", "--timeout", "6000")], 40)
            check(code == 0, "hang-up: exit %d %s" % (code, err))
            check_polls(out, 6, 10)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def scenario_port_and_arguments():
    home = tempfile.mkdtemp(prefix="rs485check-")
    try:
        with Line("--logger", "5:38400:PINNED") as line:
            os.makedirs(os.path.join(home, "settings"))
            with open(os.path.join(home, "settings", "com_ports.ini"), "w") as f:
                f.write("COM9 = %s\n" % line.path)
            env = dict(os.environ, KORVALIS_HOME=home)
            code, out, err, _ = run(["probe", *serial_args("COM9", 38400, 5, "--json")], 20, env)
            check(code == 0, "pinned COM9: %s" % err)
            check_probe(out, "PINNED")
            for args, want, says in (
                    (serial_args("COM42", 38400, 5), 1, "cannot open serial port COM42"),
                    (serial_args("/dev/no-such-tty", 9600, 1), 1, "cannot open serial port"),
                    (serial_args(line.path, 12345, 1), 2, "bad --baud"),
                    (serial_args(line.path, 9600, 999), 2, "bad --address"),
                    (["--serial", "ttyX"], 2, "bad --serial")):
                code, _, err, _ = run(["probe", *args], 20, env)
                check(code == want and says in err, "%s: %d %s" % (args, code, err))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main(argv):
    global CLI
    CLI = argv[1]
    failed = 0
    for name, fn in sorted(globals().items()):
        if not name.startswith("scenario_"):
            continue
        try:
            fn()
            print("ok   %s" % name)
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (name, e))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
