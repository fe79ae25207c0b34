#!/usr/bin/python3
"""A small logger peer for checking the Ethernet link and korvalis-cli by hand or from ctest.

Written from the protocol description alone (frames, requests 10/20/50/110 and their
replies), independent of the program and of korvalis-sim. Standard library only.

Frame: "****" + three length digits + payload + "++++" + two zero bytes.
Replies: 111 serial number, a series of 21 (configuration image, packets numbered down to 1),
51 relay count, 11 values (48 doubles at 8, relays bit field at 392, inputs at 396).

The values it sends are fixed so that a checker can compare them (see expected_values):
channel i = i * 10 + 0.5 + n / 1000 where n counts the values replies of the connection,
channel 47 is NaN; relays bytes 01 80 00 40 (relays 0, 15, 30); inputs bytes 05 08
(inputs 0, 2, 11).

With --rs485 it plays one logger on a pseudo-terminal instead (it prints the path to open):
the same frames, with the serial-line layouts (serial number in bytes 1-25 of reply 111,
discrete inputs at payload offset 424 of reply 11).

Faults (all per connection unless said otherwise):
  --drop-after N      close the connection after N replies (first --drop-times connections)
  --delay-ms D        wait D ms before each reply
  --corrupt N         spoil reply number N (1 = first) of each connection; --corrupt-kind:
                      end (end marker), length (a letter among the length digits),
                      prefix (garbage before a correct frame)
  --silent-after N    after N replies read requests but never answer; connection stays open
  --mute              accept connections and read requests, never answer
  --dribble-ms D      send replies one byte at a time, D ms apart
  --ignore CODE:N     leave the first N requests with this code unanswered (over all
                      connections; the connection stays open)
  --unasked-every N   around every N-th reply send frames nobody asked for: an archive-ranges
                      reply (207) before it, a values reply and a few stray bytes after it
  --repeat-config N   send the configuration packet numbered N twice in a row
  --damage-config N   spoil one packet (the end marker of the middle one) of each of the
                      first N configuration series (over all connections)
  --pause-after N:MS  after N answered requests (over all connections) answer nothing for MS ms:
                      requests are read and dropped, connections stay open; then go on
  --away-after N:MS   after N replies close the connection and stop listening; listen again
                      on the same port after MS ms (once)
  --downloads DIR     serve archive and journal downloads (download_store.py); built files
                      are kept in DIR; --download-fault KIND[:N] (repeatable) as listed there
"""
import argparse
import math
import socket
import struct
import sys
import threading
import time

START = b"****"
END = b"++++"
CONFIG_SIZE = 4512
CHANNELS = 48
RECORD = 80

# Names and units in UTF-8; index = channel number. A few edge cases: a name of exactly 25
# bytes with no terminator, one of 12 two-byte letters, the signs "№", "°", "Ё"/"ё".
NAMES = {
    0: "Температура",
    1: "АБВГДЕЁЖЗИЙК1",            # 12 two-byte letters + 1 = 25 bytes, no terminator
    2: "ёлкаЁЛКА",
    3: "Канал №4",
    4: "ДавлениеПара",             # 12 letters = 24 bytes
    5: "Flow",
}
UNITS = {0: "°C", 1: "кПа", 2: "м3/ч", 3: "%", 4: "МПа", 5: "l/s"}


def channel_name(i):
    return NAMES.get(i, "Канал %d" % (i + 1))


def channel_unit(i):
    return UNITS.get(i, "В")


def channel_record(i):
    rec = bytearray(RECORD)
    rec[0] = i
    name = channel_name(i).encode("utf-8")[:25]
    unit = channel_unit(i).encode("utf-8")[:25]
    rec[1:1 + len(name)] = name
    rec[26:26 + len(unit)] = unit
    rec[51] = 0 if i % 5 == 4 else 1
    rec[52:56] = b"\xAA\xBB\xCC\xDD"  # not interpreted by the program
    struct.pack_into("<d", rec, 56, -10.0 * i)
    struct.pack_into("<d", rec, 64, 100.0 + i * 0.25)
    rec[72] = i % 4
    rec[73] = i % 3
    rec[74:80] = b"\xEE" * 6
    return bytes(rec)


def expected_config():
    """What a correct link shows per channel (names and units as text)."""
    out = []
    for i in range(CHANNELS):
        out.append({
            "channel": i + 1, "name": channel_name(i), "unit": channel_unit(i),
            "on": i % 5 != 4, "min": -10.0 * i, "max": 100.0 + i * 0.25,
            "digits": i % 4, "point": i % 3,
        })
    return out


def config_image():
    img = bytearray(CONFIG_SIZE)
    for i in range(CHANNELS):
        img[i * RECORD:(i + 1) * RECORD] = channel_record(i)
    for k in range(CHANNELS * RECORD, CONFIG_SIZE):
        img[k] = k & 0xFF
    return bytes(img)


RELAY_BYTES = bytes([0x01, 0x80, 0x00, 0x40])
INPUT_BYTES = bytes([0x05, 0x08])


def expected_values(n):
    vals = [i * 10 + 0.5 + n / 1000.0 for i in range(CHANNELS)]
    vals[47] = math.nan
    return vals


def frame(payload):
    if not 0 < len(payload) < 1000:
        raise ValueError("payload length %d cannot be framed" % len(payload))
    return START + b"%03d" % len(payload) + payload + END + b"\0\0"


class PtyLine:
    """The master side of a pseudo-terminal with the socket calls the connection uses."""

    def __init__(self, fd):
        self.fd = fd

    def recv(self, n):
        import os
        try:
            return os.read(self.fd, n)
        except OSError:
            return b""

    def sendall(self, data):
        import os
        while data:
            data = data[os.write(self.fd, data):]

    def setsockopt(self, *a):
        pass

    def shutdown(self, how):
        pass

    def close(self):
        pass


def serve_pty(args, log):
    import os
    import tty
    master, slave = os.openpty()
    tty.setraw(slave)
    print(os.ttyname(slave), flush=True)
    # The slave stays open here so that the line survives the program closing and reopening it.
    while True:
        Connection(PtyLine(master), args, 1, log).run()
        time.sleep(0.1)


PAUSE = {"replies": 0, "until": None, "done": False}  # --pause-after, over all connections
DAMAGED_SERIES = [0]  # configuration series spoilt so far (--damage-config)
AWAY = threading.Event()  # --away-after: set when the listener is to go away


def paused(args):
    """Whether --pause-after says this request goes unanswered now."""
    if not args.pause_after:
        return False
    after, ms = (int(x) for x in args.pause_after.split(":"))
    with IGNORED_LOCK:
        if PAUSE["done"]:
            return False
        now = time.monotonic()
        if PAUSE["until"] is None:
            if PAUSE["replies"] < after:
                PAUSE["replies"] += 1
                return False
            PAUSE["until"] = now + ms / 1000.0
        if now < PAUSE["until"]:
            return True
        PAUSE["done"] = True
        return False


STORE = None  # the download store, shared by the connections (--downloads)
IGNORED = {}  # request code -> requests left unanswered so far, over all connections
IGNORED_LOCK = threading.Lock()


def ignore_request(args, code):
    """Whether --ignore says this request goes unanswered (and counts it)."""
    if not args.ignore:
        return False
    want, _, count = args.ignore.partition(":")
    if int(want) != code:
        return False
    with IGNORED_LOCK:
        if IGNORED.get(code, 0) >= int(count):
            return False
        IGNORED[code] = IGNORED.get(code, 0) + 1
        return True


def unasked_frames(data):
    """A reply wrapped in frames no request asked for."""
    values = bytearray(398)
    values[0] = 11
    for i in range(CHANNELS):
        struct.pack_into("<d", values, 8 + 8 * i, -1.0)
    return frame(bytes([207]) + bytes(15)) + data + frame(bytes(values)) + b"**x\0\1"


class Connection:
    def __init__(self, sock, args, index, log):
        self.sock = sock
        self.args = args
        self.index = index
        self.log = log
        self.replies = 0
        self.values_sent = 0
        self.buf = b""
        self.downloads = STORE

    def drops(self):
        return self.args.drop_after > 0 and (
            self.args.drop_times == 0 or self.index <= self.args.drop_times)

    def requests(self):
        """Yields request payloads; bad frames are skipped."""
        while True:
            while True:
                k = self.buf.find(START)
                if k < 0:
                    self.buf = self.buf[-3:]
                    break
                self.buf = self.buf[k:]
                if len(self.buf) < 7:
                    break
                digits = self.buf[4:7]
                if not digits.isdigit():
                    self.buf = self.buf[4:]
                    continue
                length = int(digits)
                if len(self.buf) < 13 + length:
                    break
                if self.buf[7 + length:11 + length] != END or length == 0:
                    self.buf = self.buf[4:]
                    continue
                payload = self.buf[7:7 + length]
                self.buf = self.buf[13 + length:]
                yield payload
            data = self.sock.recv(4096)
            if not data:
                return
            self.buf += data

    def send_reply(self, payload, spoil=False):
        data = frame(payload)
        self.replies += 1
        if spoil:
            data = data[:7 + len(payload)] + b"+-++" + data[11 + len(payload):]
        if self.args.corrupt and self.replies == self.args.corrupt:
            kind = self.args.corrupt_kind
            self.log("corrupting reply %d (%s)" % (self.replies, kind))
            if kind == "end":
                data = data[:7 + len(payload)] + b"+-++" + data[11 + len(payload):]
            elif kind == "length":
                data = data[:5] + b"x" + data[6:]
            else:
                data = b"\x13**garbage*" + data
        if self.args.unasked_every and self.replies % self.args.unasked_every == 0:
            self.log("unasked frames around reply %d" % self.replies)
            data = unasked_frames(data)
        if self.args.delay_ms:
            time.sleep(self.args.delay_ms / 1000.0)
        if self.args.dribble_ms:
            for b in data:
                self.sock.sendall(bytes([b]))
                time.sleep(self.args.dribble_ms / 1000.0)
        else:
            self.sock.sendall(data)

    def answer(self, code, payload=b""):
        rs485 = self.args.rs485
        replies = self.downloads.answer(payload) if self.downloads and payload else None
        if replies is not None:
            for reply in replies:
                self.send_reply(reply)
            return
        if code == 110:
            width = 25 if rs485 else 7
            serial = self.args.serial.encode("ascii")[:width]
            self.send_reply(bytes([111]) + serial + b"\0" * (width - len(serial)))
        elif code == 20:
            img = config_image()
            count = self.args.cfg_packets
            size = self.args.cfg_packet_size
            spoil = 0
            with IGNORED_LOCK:
                if DAMAGED_SERIES[0] < self.args.damage_config:
                    DAMAGED_SERIES[0] += 1
                    spoil = count // 2
                    self.log("damaging configuration series %d" % DAMAGED_SERIES[0])
            for p in range(count):
                number = count - p
                chunk = img[p * size:(p + 1) * size]
                for _ in range(2 if number == self.args.repeat_config else 1):
                    self.send_reply(bytes([21, 0, 0, 0]) + struct.pack("<i", number) + chunk,
                                    spoil=number == spoil)
                    if self.stop_now():
                        return
        elif code == 50:
            self.send_reply(bytes([51, self.args.relays]))
        elif code == 10:
            self.values_sent += 1
            payload = bytearray(426 if rs485 else 398)
            payload[0] = 11
            payload[1:8] = b"\x01\x02\x03\x04\x05\x06\x07"
            for i, v in enumerate(expected_values(self.values_sent)):
                struct.pack_into("<d", payload, 8 + 8 * i, v)
            payload[392:396] = RELAY_BYTES
            if rs485:
                payload[424:426] = INPUT_BYTES
            else:
                payload[396:398] = INPUT_BYTES
            self.send_reply(bytes(payload))
        else:
            self.log("request %d not answered" % code)

    def stop_now(self):
        return (self.drops() and self.replies >= self.args.drop_after) or (
            self.args.silent_after and self.replies >= self.args.silent_after)

    def run(self):
        try:
            for payload in self.requests():
                code = payload[0]
                self.log("request %d" % code)
                if self.args.mute or (
                        self.args.silent_after and self.replies >= self.args.silent_after):
                    self.log("silent: request %d not answered" % code)
                    continue
                if ignore_request(self.args, code):
                    self.log("ignoring request %d" % code)
                    continue
                if paused(self.args):
                    self.log("pausing: request %d not answered" % code)
                    continue
                self.answer(code, payload)
                if self.downloads and self.downloads.drop_now:
                    self.downloads.drop_now = False
                    self.log("dropping the connection in the middle of a transfer")
                    break
                if self.drops() and self.replies >= self.args.drop_after:
                    self.log("dropping the connection after %d replies" % self.replies)
                    break
                if self.args.away_after and not AWAY.is_set() and \
                        self.replies >= int(self.args.away_after.split(":")[0]):
                    self.log("going away after %d replies" % self.replies)
                    AWAY.set()
                    break
        except OSError as e:
            self.log("connection error: %s" % e)
        finally:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
            self.log("closed")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--port", type=int, default=0, help="0: any free port (printed)")
    p.add_argument("--port-file", help="write the port to this file once listening")
    p.add_argument("--serial", default="7340215")
    p.add_argument("--relays", type=int, default=24)
    p.add_argument("--cfg-packets", type=int, default=8)
    p.add_argument("--cfg-packet-size", type=int, default=512)
    p.add_argument("--drop-after", type=int, default=0)
    p.add_argument("--drop-times", type=int, default=1, help="0: every connection")
    p.add_argument("--delay-ms", type=int, default=0)
    p.add_argument("--corrupt", type=int, default=0)
    p.add_argument("--corrupt-kind", choices=["end", "length", "prefix"], default="end")
    p.add_argument("--silent-after", type=int, default=0)
    p.add_argument("--mute", action="store_true")
    p.add_argument("--dribble-ms", type=float, default=0)
    p.add_argument("--ignore", default="", help="CODE:N")
    p.add_argument("--unasked-every", type=int, default=0)
    p.add_argument("--repeat-config", type=int, default=0)
    p.add_argument("--damage-config", type=int, default=0)
    p.add_argument("--pause-after", default="", help="N:MS")
    p.add_argument("--away-after", default="", help="N:MS")
    p.add_argument("--rs485", action="store_true", help="a pseudo-terminal instead of TCP")
    p.add_argument("--quiet", action="store_true")
    p.add_argument("--downloads", help="serve downloads; built files are kept here")
    p.add_argument("--download-fault", action="append", default=[])
    p.add_argument("--print-expected", action="store_true",
                   help="print the expected configuration as JSON and exit")
    args = p.parse_args()

    if args.print_expected:
        import json
        print(json.dumps({"serial": args.serial, "relays": args.relays,
                          "channels": expected_config()}, ensure_ascii=False))
        return 0

    lock = threading.Lock()

    def make_log(index):
        def log(text):
            if args.quiet:
                return
            with lock:
                print("peer[%d] %s" % (index, text), file=sys.stderr, flush=True)
        return log

    if args.downloads:
        global STORE
        sys.dont_write_bytecode = True  # nothing written beside the sources
        import download_store
        STORE = download_store.DownloadStore(
            args.downloads, args.serial, 8 if args.rs485 else 15,
            download_store.parse_faults(args.download_fault), make_log(0))

    if args.rs485:
        try:
            serve_pty(args, make_log(1))
        except KeyboardInterrupt:
            pass
        return 0

    def listen(port):
        srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        srv.bind(("127.0.0.1", port))
        srv.listen(8)
        srv.settimeout(0.05)
        return srv

    srv = listen(args.port)
    port = srv.getsockname()[1]
    print(port, flush=True)
    if args.port_file:
        with open(args.port_file, "w") as f:
            f.write("%d\n" % port)
    index = 0
    away_done = False
    try:
        while True:
            if AWAY.is_set() and not away_done:
                # Away: nobody listens (connects are refused) until the pause is over.
                away_done = True
                srv.close()
                time.sleep(int(args.away_after.split(":")[1]) / 1000.0)
                srv = listen(port)
            try:
                sock, _ = srv.accept()
            except socket.timeout:
                continue
            sock.settimeout(None)
            if args.dribble_ms:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            index += 1
            conn = Connection(sock, args, index, make_log(index))
            conn.log("connected")
            threading.Thread(target=conn.run, daemon=True).start()
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
