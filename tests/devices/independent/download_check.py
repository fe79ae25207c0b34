#!/usr/bin/python3
"""Runs korvalis-cli download against logger_peer.py --downloads, over TCP and over a
pseudo-terminal line, with the logger's faults, and checks that the stored database is the
peer's built file byte for byte (after removing the at-rest scrambling, computed here from the
file-format description with constants of this script's own in settings/scramble.ini), or
that a failed download exits non-zero with a message and leaves no file behind.

Usage: download_check.py PATH/TO/korvalis-cli [SCENARIO ...]   (no scenario: all of them)
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "logger_peer.py")
CLI = None
KEY = {"M": 69069, "D": 256, "N": 65521, "S1": 777, "S2": 31337}  # not the built-in values
REGION = 8000


def key_stream(seed, n):
    state = seed
    out = bytearray(n)
    for i in range(n):
        state = (state * KEY["M"]) & 0xFFFFFFFFFFFFFFFF
        signed = state - (1 << 64) if state >= 1 << 63 else state
        q = abs(signed) // KEY["D"] * (1 if signed >= 0 else -1)   # truncating division
        v = abs(q) % KEY["N"] * (1 if q >= 0 else -1)              # truncating remainder
        r = abs(v) % 256 * (1 if v >= 0 else -1)
        out[i] = r & 0xFF
    return out


def unscramble(data):
    size = len(data)
    if size < REGION:
        return data
    img = bytearray(data)
    k1 = key_stream(size + KEY["S1"], REGION)
    for i in range(REGION):
        img[i] ^= k1[i]
    k2 = key_stream(size + KEY["S2"], REGION)
    for i in range(REGION):
        img[size - REGION + i] ^= k2[i]
    return bytes(img)


def check(cond, text):
    if not cond:
        raise AssertionError(text)


class Peer:
    def __init__(self, folder, rs485, faults):
        args = [sys.executable, PEER, "--quiet", "--serial", "7340215", "--downloads", folder]
        if rs485:
            args.append("--rs485")
        for f in faults:
            args += ["--download-fault", f]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.first = self.proc.stdout.readline().strip()
        self.folder = folder

    def link_args(self):
        if self.first.isdigit():
            return ["--tcp", "127.0.0.1:" + self.first]
        return ["--serial", self.first, "--baud", "115200", "--address", "1"]

    def last_built(self):
        n = 0
        while os.path.exists(os.path.join(self.folder, "built_%d.db" % (n + 1))):
            n += 1
        return os.path.join(self.folder, "built_%d.db" % n) if n else None

    def close(self):
        self.proc.kill()
        self.proc.wait()


def run(home, peer, args, limit=90):
    env = dict(os.environ, KORVALIS_HOME=home)
    p = subprocess.run([CLI, "download", *peer.link_args(), *args], capture_output=True,
                       text=True, timeout=limit, env=env)
    return p.returncode, p.stdout, p.stderr


def scenario(rs485, kind, faults, ok):
    work = tempfile.mkdtemp(prefix="korvalis-dl-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "settings"))
        with open(os.path.join(home, "settings", "scramble.ini"), "w") as f:
            f.write("".join("%s = %d\n" % kv for kv in KEY.items()))
        built = os.path.join(work, "peer")
        os.makedirs(built)
        peer = Peer(built, rs485, faults)
        try:
            rc, out, err = run(home, peer, ["--" + kind, "--channels", "1,2,7"]
                               if kind == "archive" else ["--" + kind])
        finally:
            peer.close()
        temp = os.path.join(home, "temp_files_folder")
        left = os.listdir(temp) if os.path.isdir(temp) else []
        check(not left, "temporary files left: %r" % left)
        if not ok:
            check(rc == 1, "exit %d, want 1 (%s)" % (rc, err.strip()))
            # Link-state lines ("connection lost; reconnecting") may come first.
            check(any(line.startswith("korvalis-cli download: ") for line in err.splitlines()),
                  "message %r" % err)
            store = os.path.join(home, "Export_to_db")
            check(not os.path.exists(store) or not any(files for _, _, files in os.walk(store)),
                  "a file was stored")
            return
        check(rc == 0, "exit %d: %s" % (rc, err.strip()))
        path = out.strip().splitlines()[-1]
        want_dir = os.path.join(home, "Export_to_db", "7340215")
        check(os.path.dirname(path) == want_dir, "stored at %s" % path)
        check(os.path.basename(path).startswith("copy_a_7340215_" if kind == "archive"
                                                else "copy_j_7340215_"), path)
        with open(path, "rb") as f:
            stored = f.read()
        with open(peer.last_built(), "rb") as f:
            want = f.read()
        check(len(want) >= REGION, "the peer's file is too small to be scrambled")
        check(stored != want, "the stored file is not in the at-rest form")
        check(unscramble(stored) == want, "stored database differs from the peer's")
    finally:
        shutil.rmtree(work, ignore_errors=True)


SCENARIOS = {}
for link in ("tcp", "rs485"):
    for kind in ("archive", "journal"):
        SCENARIOS["%s-%s" % (link, kind)] = (link == "rs485", kind, [], True)
    for fault in ("skip:3", "duplicate:2", "not-ready:2", "empty-ranges:2"):
        SCENARIOS["%s-%s" % (link, fault.split(":")[0])] = (link == "rs485", "archive", [fault], True)
    for fault in ("refuse", "corrupt", "cut"):
        SCENARIOS["%s-%s" % (link, fault)] = (link == "rs485", "journal", [fault], False)
SCENARIOS["tcp-drop"] = (False, "archive", ["drop-at:3"], False)


def main():
    global CLI
    CLI = sys.argv[1]
    names = sys.argv[2:] or list(SCENARIOS)

    def one(name):
        start = time.monotonic()
        try:
            scenario(*SCENARIOS[name])
            print("ok   %-22s %.1f s" % (name, time.monotonic() - start), flush=True)
            return True
        except (AssertionError, subprocess.TimeoutExpired) as e:
            print("FAIL %-22s %s" % (name, e), flush=True)
            return False

    # Each scenario has its own folders, peer and port or line: three run at a time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(one, names))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
