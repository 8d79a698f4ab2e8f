#!/usr/bin/env python3
"""Hostile clients against `pagehost serve` (or a proxy in front of it).

Each attack runs for a bounded time while a normal client keeps asking for a
small page; for each attack the script prints what the server answered, the
server's peak resident memory during the attack and how long the normal
requests took.

    hostile_clients.py --pagehost build/bin/pagehost [--short] [--check]
        starts its own server on a free loopback port over a site it writes
    hostile_clients.py --make-site DIR
        writes the site only, for a server or proxy started by hand
    hostile_clients.py --target 127.0.0.1:8080 [--pid PID]
        attacks a running server (PID: the pagehost process, for its memory)

--short runs small counts and short intervals (seconds in all, for ctest; a
server it starts gets --request-timeout 2);
--check exits 1 when an attack gets through (an answer multiplied by ranges,
a normal request that fails, a page that frames its own response, ...).
Only loopback addresses are accepted as targets.
"""

import argparse
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SMALL_SIZE = 1800
BITMAP_SIZE = 54 + 1200 * 300  # the chart: 400 x 300, 24 bits

SITE = {
    "small.txt": b"x" * (SMALL_SIZE - 1) + b"\n",
    "chart.bmp": b"BM" + b"\0" * (BITMAP_SIZE - 2),
    "hello.asp": b"hello <%= Request.QueryString('name') %>",
    "mappath.asp": b"<%= Server.MapPath('up/' + Request('name') + '.bmp') %>",
    "framing.asp": b"<% Response.AddHeader('Content-Length', '5'); %>hello world",
    "informational.asp": b"<% Response.Status = '101 Switching Protocols'; %>body",
    "nocontent.asp": b"<% Response.Status = '204 No Content'; %>a body after all",
    "broken.asp": b"<% var secret = 'TOPSECRET'; undefinedThing(); %>",
    # A regular expression that backtracks for hours: a page that only its
    # time limit ends.
    "stuck.asp": b"<% /^(a|a)*b$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'); %>",
    ".env": b"PASSWORD=TOPSECRET\n",
    "sub/index.html": b"sub",
    "up/.keep": b"",
}


def make_site(folder):
    for name, content in SITE.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)


class Target:
    def __init__(self, host, port, pid=None):
        if not (host.startswith("127.") or host in ("::1", "localhost")):
            raise SystemExit("hostile_clients: only loopback targets are allowed")
        self.host, self.port, self.pid = host, port, pid

    def connect(self, timeout=10.0):
        s = socket.create_connection((self.host, self.port), timeout=timeout)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return s

    def exchange(self, raw, timeout=10.0, limit=1 << 30):
        """Sends raw bytes and reads until the server closes; (bytes, error)."""
        s = self.connect(timeout)
        data = bytearray()
        try:
            s.sendall(raw)
            while len(data) < limit:
                chunk = s.recv(1 << 16)
                if not chunk:
                    break
                data += chunk
        except OSError as e:
            return bytes(data), str(e)
        finally:
            s.close()
        return bytes(data), None

    def get(self, path, headers=(), timeout=10.0):
        lines = ["GET %s HTTP/1.1" % path, "Host: %s:%d" % (self.host, self.port),
                 "Connection: close", *headers]
        return self.exchange(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"), timeout)


def status_of(response):
    first = response.split(b"\r\n", 1)[0]
    parts = first.split(b" ")
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def header_values(response, name):
    head = response.split(b"\r\n\r\n", 1)[0].split(b"\r\n")[1:]
    key = name.lower().encode() + b":"
    return [line[len(key):].strip() for line in head if line.lower().startswith(key)]


def body_of(response):
    return response.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in response else b""


class MemoryWatch:
    """Peak VmRSS of a process, sampled every 10 ms while running."""

    def __init__(self, pid):
        self.pid, self.peak_kib, self._stop = pid, 0, threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def rss_kib(self):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def _run(self):
        while not self._stop.is_set():
            self.peak_kib = max(self.peak_kib, self.rss_kib())
            self._stop.wait(0.01)

    def __enter__(self):
        if self.pid:
            self.peak_kib = self.rss_kib()
            self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        if self.pid:
            self._thread.join()


class NormalClient:
    """Asks for /hello.asp again and again while an attack runs."""

    def __init__(self, target, limit):
        self.target, self.limit = target, limit
        self.times, self.failures = [], 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set() and len(self.times) + self.failures < self.limit:
            start = time.monotonic()
            response, _ = self.target.get("/hello.asp?name=normal", timeout=30.0)
            if status_of(response) == 200 and body_of(response) == b"hello normal":
                self.times.append(time.monotonic() - start)
            else:
                self.failures += 1
            self._stop.wait(0.05)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()

    def summary(self):
        if not self.times:
            return "no answer (%d failed)" % self.failures
        text = "median %.0f ms, max %.0f ms, %d requests" % (
            1000 * statistics.median(self.times), 1000 * max(self.times), len(self.times))
        if self.failures:
            text += ", %d FAILED" % self.failures
        return text


# Each attack returns (what the server did, whether the attack was held off).

def attack_ranges(target, path, size, count):
    ranges = ",".join(["0-"] * count)
    response, error = target.get(path, ["Range: bytes=" + ranges], timeout=60.0)
    got = len(body_of(response))
    return ("%d ranges: status %s, %d body bytes for a %d-byte file%s" %
            (count, status_of(response), got, size, " (%s)" % error if error else ""),
            got <= size)


def one_range(target):
    response, _ = target.get("/small.txt", ["Range: bytes=10-19"])
    body = body_of(response)
    return ("one range 10-19: status %s, %d body bytes, Content-Range %s" %
            (status_of(response), len(body), header_values(response, "Content-Range")),
            status_of(response) == 206 and body == SITE["small.txt"][10:20])


def attack_slow_headers(target, connections, interval, duration):
    socks = []
    refused = 0
    for _ in range(connections):
        try:
            s = target.connect(timeout=10.0)
            s.sendall(b"GET /hello.asp HTTP/1.1\r\nHost: x\r\n")
            socks.append(s)
        except OSError:
            refused += 1
    closed_after = {}
    start = time.monotonic()
    line = 0
    while time.monotonic() - start < duration:
        time.sleep(interval)
        line += 1
        for i, s in enumerate(socks):
            if i in closed_after:
                continue
            try:
                s.sendall(b"X-Slow-%d: %d\r\n" % (line, line))
                # An answer (408) or the end of the connection: the server let go.
                if select.select([s], [], [], 0)[0]:
                    s.recv(4096)
                    closed_after[i] = time.monotonic() - start
            except OSError:
                closed_after[i] = time.monotonic() - start
    for s in socks:
        s.close()
    if closed_after:
        held = "%d of %d closed by the server after %.0f-%.0f s" % (
            len(closed_after), len(socks), min(closed_after.values()), max(closed_after.values()))
    else:
        held = "none of %d closed in %.0f s" % (len(socks), duration)
    if refused:
        held += ", %d could not connect" % refused
    return ("%d connections, a header line every %.0f s: %s" % (connections, interval, held),
            len(closed_after) == len(socks) and not refused)


# Refused with 431 (pagehost) or 400 (nginx's answer to headers past its buffers).
def attack_header_flood(target, count, line_size):
    s = target.connect(timeout=30.0)
    sent = 0
    status = None
    try:
        s.sendall(b"GET /hello.asp HTTP/1.1\r\nHost: x\r\n")
        for i in range(count):
            name = b"X-Flood-%d: " % i
            s.sendall(name + b"v" * (line_size - len(name) - 2) + b"\r\n")
            sent += 1
        s.sendall(b"\r\n")
        status = status_of(s.recv(4096))
    except OSError:
        try:
            status = status_of(s.recv(4096))
        except OSError:
            pass
    finally:
        s.close()
    return ("%d header lines of %d bytes: %d sent before the server stopped reading, status %s" %
            (count, line_size, sent, status),
            status in (400, 431) or (status is None and sent < count))


def attack_nul_path(target, site):
    response, _ = target.get("/mappath.asp?name=evil.asp%00")
    status = status_of(response)
    leaked = b"\0" in body_of(response)
    return ("MapPath of 'up/evil.asp\\0.bmp': status %s, %s" %
            (status, "a path with a NUL came back" if leaked else "refused"),
            not leaked and status == 500)


def attack_framing(target):
    notes, held = [], True
    response, _ = target.get("/framing.asp")
    lengths = header_values(response, "Content-Length")
    notes.append("AddHeader Content-Length: %d Content-Length headers, status %s" %
                 (len(lengths), status_of(response)))
    held &= len(lengths) <= 1
    response, _ = target.get("/informational.asp")
    notes.append("Status 101: status %s" % status_of(response))
    held &= (status_of(response) or 0) >= 200
    response, _ = target.get("/nocontent.asp")
    notes.append("Status 204 with body: status %s, %d body bytes, Content-Length %s" %
                 (status_of(response), len(body_of(response)),
                  header_values(response, "Content-Length") or "absent"))
    held &= body_of(response) == b"" and not header_values(response, "Content-Length")
    return "; ".join(notes), held


def attack_edges(target):
    notes, held = [], True
    response, _ = target.get("/.env")
    notes.append("/.env: status %s" % status_of(response))
    held &= b"TOPSECRET" not in response
    response, _ = target.get("//sub")
    location = header_values(response, "Location")
    notes.append("//sub: status %s, Location %s" % (status_of(response), location or "none"))
    held &= not any(value.startswith(b"//") for value in location)
    response, _ = target.get("/broken.asp")
    shows = b"TOPSECRET" in response
    notes.append("script error: status %s, %s" % (status_of(response),
                                                  "source shown" if shows else "no source"))
    response, _ = target.get("/broken.asp", ["X-Forwarded-For: 192.0.2.1"])
    forwarded_shows = b"TOPSECRET" in response
    notes.append("as a proxied client: %s" % ("source shown" if forwarded_shows else "no source"))
    held &= not forwarded_shows
    target.exchange(b"GET /hello.asp?\x1b[2J\x07 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    return "; ".join(notes), held


def log_escapes(log_file):
    with open(log_file, "rb") as f:
        log = f.read()
    raw = b"\x1b[2J" in log
    return ("control bytes of a request in the log: %s" % ("RAW" if raw else "escaped"), not raw)


def stop_during_stuck_page(process, target, time_limit):
    threading.Thread(target=lambda: target.get("/stuck.asp", timeout=60.0), daemon=True).start()
    time.sleep(0.3)
    start = time.monotonic()
    process.send_signal(signal.SIGTERM)
    try:
        code = process.wait(timeout=time_limit + 20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return ("SIGTERM during an endless page: still running after %.0f s, killed" %
                (time_limit + 20), False)
    took = time.monotonic() - start
    return ("SIGTERM during an endless page: exit %d after %.1f s (time limit %d s)" %
            (code, took, time_limit), took <= time_limit + 3)


def start_server(pagehost, site, time_limit, threads, log_file, extra):
    with open(log_file, "wb") as log:
        process = subprocess.Popen(
            [pagehost, "serve", site, "--port", "0", "--timeout", str(time_limit),
             "--threads", str(threads)] + extra,
            stdout=subprocess.PIPE, stderr=log)
    line = process.stdout.readline().decode()
    if not line.startswith("Serving "):
        process.kill()
        raise SystemExit("hostile_clients: the server did not start: " + line)
    return process, int(line.rstrip().rstrip("/").rsplit(":", 1)[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pagehost", help="start this pagehost program on a free port")
    parser.add_argument("--target", help="HOST:PORT of a running server or proxy")
    parser.add_argument("--pid", type=int, help="process id of the pagehost behind --target")
    parser.add_argument("--make-site", metavar="DIR", help="write the attacked site into DIR and stop")
    parser.add_argument("--threads", type=int, default=8, help="the server's --threads (default 8)")
    parser.add_argument("--short", action="store_true", help="small counts, short intervals")
    parser.add_argument("--check", action="store_true", help="exit 1 when an attack gets through")
    args = parser.parse_args()

    if args.make_site:
        make_site(args.make_site)
        return 0
    if bool(args.pagehost) == bool(args.target):
        parser.error("give either --pagehost or --target")

    folder = tempfile.mkdtemp(prefix="hostile-clients-")
    process = None
    log_file = os.path.join(folder, "server.log")
    time_limit = 2
    try:
        if args.pagehost:
            site = os.path.join(folder, "site")
            make_site(site)
            # The short form shortens the request timeout so that trickling
            # clients are cut off within its few seconds.
            extra = ["--request-timeout", "2"] if args.short else []
            process, port = start_server(args.pagehost, site, time_limit, args.threads, log_file,
                                         extra)
            target = Target("127.0.0.1", port, process.pid)
        else:
            host, port = args.target.rsplit(":", 1)
            target = Target(host.strip("[]"), int(port), args.pid)
            site = None

        short = args.short
        attacks = [
            ("1 ranges, small file", lambda: attack_ranges(
                target, "/small.txt", SMALL_SIZE, 500 if short else 2500)),
            ("1 ranges, chart bitmap", lambda: attack_ranges(
                target, "/chart.bmp", BITMAP_SIZE, 50 if short else 1000)),
            ("1 one range", lambda: one_range(target)),
            ("2 slow headers", lambda: attack_slow_headers(
                target, args.threads, 1.0 if short else 5.0, 4.0 if short else 30.0)),
            ("3 header flood", lambda: attack_header_flood(
                target, 800 if short else 8000, 8000)),
            ("6 NUL in a path", lambda: attack_nul_path(target, site)),
            ("7 page framing", lambda: attack_framing(target)),
            ("8 paths, errors", lambda: attack_edges(target)),
        ]
        results = []
        for name, attack in attacks:
            with MemoryWatch(target.pid) as memory, NormalClient(target, 200) as normal:
                outcome, held = attack()
            results.append((name, outcome, held, memory.peak_kib, normal))

        if process:
            outcome, held = log_escapes(log_file)
            results.append(("8 log", outcome, held, 0, None))
            outcome, held = stop_during_stuck_page(process, target, time_limit)
            results.append(("8 SIGTERM", outcome, held, 0, None))

        failed = False
        for name, outcome, held, peak_kib, normal in results:
            ok = held and (normal is None or (normal.times and not normal.failures))
            failed |= not ok
            print("%-24s %s" % (name, "held" if ok else "GOT THROUGH"))
            print("    %s" % outcome)
            if normal is not None:
                memory = "%.1f MB" % (peak_kib / 1024) if peak_kib else "n/a (no --pid)"
                print("    server peak RSS %s; normal request: %s" % (memory, normal.summary()))
        return 1 if args.check and failed else 0
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
