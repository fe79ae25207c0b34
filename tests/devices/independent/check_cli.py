#!/usr/bin/python3
"""Runs korvalis-cli probe and watch against logger_peer.py in its fault modes and checks the
output, the exit codes and that every run ends in bounded time.

Usage: check_cli.py PATH/TO/korvalis-cli [SCENARIO ...]   (no scenario: all of them)
Exit code 0 when every scenario passed.
"""
import concurrent.futures
import json
import math
import re
import os
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "logger_peer.py")
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written beside the sources
import logger_peer  # noqa: E402

CLI = None


class Peer:
    def __init__(self, *options):
        self.proc = subprocess.Popen([sys.executable, PEER, "--quiet", *options],
                                     stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline().strip()
        self.port = int(first) if first.isdigit() else 0
        self.device = first  # the pseudo-terminal's path with --rs485

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()


def run_cli(args, limit):
    start = time.monotonic()
    try:
        p = subprocess.run([CLI, *args], capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        raise AssertionError("korvalis-cli %s did not end within %s s" % (" ".join(args), limit))
    return p.returncode, p.stdout, p.stderr, time.monotonic() - start


def check(cond, text):
    if not cond:
        raise AssertionError(text)


def check_probe_json(out, relays=24):
    got = json.loads(out)
    check(got["serial"] == "7340215", "serial %r" % got["serial"])
    check(got.get("relays") == relays, "relays %r" % got.get("relays"))
    want = logger_peer.expected_config()
    check(len(got["channels"]) == 48, "channel count %d" % len(got["channels"]))
    for g, w in zip(got["channels"], want):
        for key in w:
            check(g[key] == w[key], "channel %d %s: got %r, want %r" % (w["channel"], key, g[key], w[key]))


def check_watch_lines(out, count, relays_on=(0, 15), relay_count=24):
    lines = [json.loads(l) for l in out.splitlines() if l.strip()]
    check(len(lines) == count, "%d polls printed, %d wanted" % (len(lines), count))
    for n, line in enumerate(lines, 1):
        check(line["poll"] == n, "poll number %r" % line["poll"])
        ch = line["channels"]
        check(len(ch) == 48 and ch[47] is None, "channel 47 should be null (NaN)")
        frac = ch[0] - 0.5
        check(0 < frac < 1, "channel 1 value %r" % ch[0])
        for i in range(47):
            check(abs(ch[i] - (i * 10 + 0.5 + frac)) < 1e-9, "channel %d value %r" % (i + 1, ch[i]))
        relays = line["relays"]
        check(len(relays) == relay_count, "%d relays printed" % len(relays))
        check([i for i, r in enumerate(relays) if r] == list(relays_on), "relays on: %r" % relays)
        check([i for i, r in enumerate(line["inputs"]) if r] == [0, 2, 11],
              "inputs on: %r" % line["inputs"])
    return lines


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def sc_probe():
    with Peer() as p:
        rc, out, err, _ = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--json"], 20)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_probe_json(out)
        rc, out, err, _ = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port], 20)
        check(rc == 0 and "Температура" in out and "7340215" in out, "table output:\n" + out)


def sc_watch():
    with Peer() as p:
        rc, out, err, _ = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--count", "5"], 20)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_watch_lines(out, 5)


def sc_refused():
    rc, out, err, t = run_cli(["probe", "--tcp", "127.0.0.1:%d" % free_port()], 10)
    check(rc == 1, "exit %d" % rc)
    check("refused" in err, "message: %r" % err)


def sc_bad_arguments():
    for args in (["probe", "--tcp", "127.0.0.1"], ["probe", "--tcp", "127.0.0.1:0"],
                 ["probe", "--tcp", "127.0.0.1:70000"], ["probe", "--tcp", "127.0.0.1:12x"],
                 ["probe"], ["probe", "--tcp", "127.0.0.1:1", "--timeout", "0"],
                 ["watch", "--tcp", "127.0.0.1:1", "--period", "5"],
                 ["watch", "--tcp", "127.0.0.1:1", "--count", "-1"],
                 ["probe", "--tcp", "127.0.0.1:1", "stray"]):
        rc, out, err, _ = run_cli(args, 10)
        check(rc == 2, "%s: exit %d" % (" ".join(args), rc))
        check(err.startswith("korvalis-cli "), "%s: message %r" % (" ".join(args), err))


def sc_silent_from_start():
    with Peer("--silent-after", "1") as p:  # answers the serial number, then nothing
        rc, out, err, t = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--timeout", "3000"], 15)
        check(rc == 1, "exit %d" % rc)
        check("time-out" in err, "message %r" % err)
        check(t < 8, "took %.1f s" % t)


def sc_mute():
    with Peer("--mute") as p:
        for command in (["probe"], ["watch", "--json"]):
            rc, out, err, t = run_cli([*command, "--tcp", "127.0.0.1:%d" % p.port, "--timeout", "2000"], 15)
            check(rc == 1, "%s: exit %d" % (command[0], rc))
            check("time-out" in err and out == "", "%s: message %r" % (command[0], err))
            check(t < 6, "%s took %.1f s" % (command[0], t))


def sc_slow_dribble_times_out():
    # 20 ms a byte: the configuration alone would take over a minute.
    with Peer("--dribble-ms", "20") as p:
        rc, out, err, t = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--timeout", "3000"], 15)
        check(rc == 1 and "time-out" in err, "exit %d, %r" % (rc, err))
        check(t < 6, "took %.1f s" % t)


def sc_connect_timeout():
    # A listener whose backlog is full drops new connection attempts: connect times out.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    fillers = []
    for _ in range(4):
        c = socket.socket()
        c.setblocking(False)
        try:
            c.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        fillers.append(c)
    time.sleep(0.2)
    try:
        rc, out, err, t = run_cli(["probe", "--tcp", "127.0.0.1:%d" % port, "--timeout", "3000"], 15)
        check(rc == 1 and "time-out connecting" in err, "exit %d, %r" % (rc, err))
    finally:
        for c in fillers:
            c.close()
        listener.close()


def sc_silent_while_polling():
    # Probe (3 requests), 2 values, then silence on this and every later connection.
    with Peer("--pause-after", "5:600000") as p:
        rc, out, err, t = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--timeout", "2000"], 20)
        check(rc == 1, "exit %d, %s" % (rc, err))
        check("time-out" in err, "message %r" % err)
        check_watch_lines(out, 2)
    # Silent until the connection is made again: the link reconnects and polling goes on.
    with Peer("--silent-after", "12", "--drop-times", "0") as p:
        rc, out, err, t = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--count", "6", "--timeout", "6000"], 30)
        check(rc == 0, "exit %d, %s" % (rc, err))
        check("connection lost" in err and "connected again" in err, "message %r" % err)
        check_watch_lines(out, 6)


def sc_drop_and_reconnect():
    with Peer("--drop-after", "13") as p:  # probe, 3 values, drop; next connection is sound
        rc, out, err, _ = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--count", "8"], 30)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_watch_lines(out, 8)
        # The loss says why: the peer closed the connection (or reset it under a request).
        check(re.search(r"connection lost \((Reading|Writing) failed: [^)]+\); reconnecting", err),
              "message %r" % err)


def sc_drop_during_probe():
    with Peer("--drop-after", "4") as p:  # drop inside the configuration series
        rc, out, err, _ = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--json"], 30)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_probe_json(out)


def sc_corrupt():
    # Reply 1 serial, 2-9 configuration packets, 10 relay count, 11 on values.
    for kind in ("end", "length", "prefix"):
        for n in (1, 5, 9, 10, 12):
            with Peer("--corrupt", str(n), "--corrupt-kind", kind) as p:
                rc, out, err, _ = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                           "--period", "100", "--count", "4"], 30)
                check(rc == 0, "%s reply %d: exit %d: %s" % (kind, n, rc, err))
                check_watch_lines(out, 4)
    # A damaged configuration packet (first, middle, last) must not leave a garbled setup.
    for kind in ("end", "length"):
        for n in (2, 5, 9):
            with Peer("--corrupt", str(n), "--corrupt-kind", kind) as p:
                rc, out, err, _ = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--json"], 30)
                check(rc == 0, "%s reply %d: exit %d: %s" % (kind, n, rc, err))
                try:
                    check_probe_json(out)
                except AssertionError as e:
                    raise AssertionError("%s reply %d: %s" % (kind, n, e))


def sc_dribble():
    with Peer("--dribble-ms", "0.2") as p:
        rc, out, err, _ = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "200", "--count", "2", "--timeout", "30000"], 60)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_watch_lines(out, 2)


def sc_delay():
    with Peer("--delay-ms", "300") as p:
        rc, out, err, _ = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--count", "3"], 30)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_watch_lines(out, 3)


def sc_config_in_six_packets():
    with Peer("--cfg-packets", "6", "--cfg-packet-size", "752") as p:
        rc, out, err, _ = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--json"], 20)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_probe_json(out)


def sc_start_up_requests_ignored():
    # The logger misses the first two serial-number (configuration, relay count) requests;
    # the link asks again and reaches polling over its first connection.
    for code in (110, 20, 50):
        with Peer("--ignore", "%d:2" % code) as p:
            rc, out, err, _ = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                       "--period", "100", "--count", "3"], 30)
            check(rc == 0, "request %d ignored twice: exit %d: %s" % (code, rc, err))
            check_watch_lines(out, 3)


def sc_unasked_frames():
    # Frames nobody asked for are never read as the next reply.
    for every in (1, 3):
        with Peer("--unasked-every", str(every)) as p:
            rc, out, err, _ = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                       "--period", "100", "--count", "6"], 30)
            check(rc == 0, "every %d: exit %d: %s" % (every, rc, err))
            check_watch_lines(out, 6)


def sc_repeated_config_packet():
    for number in (8, 5, 1):
        with Peer("--repeat-config", str(number)) as p:
            rc, out, err, _ = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--json"], 20)
            check(rc == 0, "packet %d twice: exit %d: %s" % (number, rc, err))
            try:
                check_probe_json(out)
            except AssertionError as e:
                raise AssertionError("packet %d twice: %s" % (number, e))


def sc_damaged_config_images():
    # Every configuration image of the first series arrives with a packet spoilt: the link
    # asks again (and the relay count after it) until a whole image arrives.
    for series in (1, 3):
        with Peer("--damage-config", str(series)) as p:
            rc, out, err, t = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                       "--period", "100", "--count", "3", "--timeout", "30000"], 45)
            check(rc == 0, "%d damaged images: exit %d: %s" % (series, rc, err))
            check_watch_lines(out, 3)
        with Peer("--damage-config", str(series)) as p:
            rc, out, err, t = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                       "--timeout", "30000"], 45)
            check(rc == 0, "%d damaged images: probe exit %d: %s" % (series, rc, err))
            check_probe_json(out)
    # Never a whole image: probe says so instead of printing settings the logger never sent;
    # watch still polls the values.
    with Peer("--damage-config", "1000") as p:
        rc, out, err, t = run_cli(["probe", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--timeout", "30000"], 45)
        check(rc == 1 and out == "", "never whole: probe exit %d, printed %r" % (rc, out[:80]))
        check("configuration" in err, "never whole: message %r" % err)
        rc, out, err, t = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--count", "3", "--timeout", "30000"], 45)
        check(rc == 0, "never whole: watch exit %d: %s" % (rc, err))
        check("configuration" in err, "never whole: watch says nothing: %r" % err)
        check_watch_lines(out, 3)


def sc_pause_while_polling():
    # The logger answers nothing for a while (connection open), then goes on: polling comes
    # back by itself, before watch's own time-out.
    with Peer("--pause-after", "6:1500") as p:  # probe (3 requests), 3 values, then 1.5 s
        rc, out, err, t = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--count", "10", "--timeout", "8000"], 30)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_watch_lines(out, 10)


def sc_away_and_back():
    # The logger closes the connection mid-poll and nobody listens for a while (connects are
    # refused); when it listens again under the same port, polling goes on.
    with Peer("--away-after", "13:1500") as p:  # probe (10 replies), 3 values, then away
        rc, out, err, t = run_cli(["watch", "--tcp", "127.0.0.1:%d" % p.port, "--json",
                                   "--period", "100", "--count", "10", "--timeout", "8000"], 30)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_watch_lines(out, 10)


def serial_args(p):
    return ["--serial", p.device, "--baud", "9600", "--address", "1"]


def sc_rs485_probe_and_watch():
    with Peer("--rs485") as p:
        rc, out, err, _ = run_cli(["probe", *serial_args(p), "--json"], 30)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_probe_json(out, relays=None)
        rc, out, err, _ = run_cli(["watch", *serial_args(p), "--json", "--period", "100",
                                   "--count", "3"], 30)
        check(rc == 0, "exit %d: %s" % (rc, err))
        check_watch_lines(out, 3, relays_on=(0, 15, 30), relay_count=32)


def sc_rs485_faults():
    for options in (["--dribble-ms", "0.3"], ["--corrupt", "12", "--corrupt-kind", "end"],
                    ["--corrupt", "12", "--corrupt-kind", "length"], ["--delay-ms", "200"]):
        with Peer("--rs485", *options) as p:
            rc, out, err, _ = run_cli(["watch", *serial_args(p), "--json", "--period", "200",
                                       "--count", "3", "--timeout", "30000"], 60)
            check(rc == 0, "%s: exit %d: %s" % (" ".join(options), rc, err))
            check_watch_lines(out, 3, relays_on=(0, 15, 30), relay_count=32)


def sc_rs485_mute():
    with Peer("--rs485", "--mute") as p:
        rc, out, err, t = run_cli(["probe", *serial_args(p), "--timeout", "2000"], 20)
        check(rc == 1 and "time-out" in err, "exit %d, %r" % (rc, err))
        check(t < 8, "took %.1f s" % t)


SCENARIOS = {name[3:]: f for name, f in sorted(globals().items()) if name.startswith("sc_")}


def main():
    global CLI
    CLI = sys.argv[1]
    names = sys.argv[2:] or list(SCENARIOS)

    def one(name):
        start = time.monotonic()
        try:
            SCENARIOS[name]()
            print("ok    %-22s %.1f s" % (name, time.monotonic() - start), flush=True)
            return True
        except AssertionError as e:
            print("FAIL  %-22s %s" % (name, e), flush=True)
            return False

    # Each scenario has its own peer and port, and most of its time is waiting for a
    # time-out: three run at a time, the longest first.
    names.sort(key=lambda n: n != "rs485_faults")
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(one, names))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
