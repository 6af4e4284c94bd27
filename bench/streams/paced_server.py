#!/usr/bin/env python3
"""Serves the files of one folder over HTTP on loopback at a held byte rate, as a slow or bursty
link delivers them.

    paced_server.py ROOT --rate BYTES_PER_S [--burst BYTES] [--stop-after BYTES] [--run-s S]

Every response goes out in writes of 16 KiB. All connections share one link: the link sends
--burst bytes back to back, then pauses until the mean rate since the link began is --rate again
(--burst 16384, the default, pauses after each write). An idle link banks no more than one burst.
Range requests (bytes=A-B, A-, -N) get 206 and the bytes asked for. With --stop-after the server
sends no further body byte once it has sent that many in all, and keeps the connections open,
silent, until the client closes them or the run ends. The server listens on 127.0.0.1 only,
prints its port on the first line of standard output, and ends after --run-s seconds (600).
"""

import argparse
import os
import select
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

WRITE_BYTES = 16 * 1024

CONTENT_TYPES = {
    ".m3u8": "application/vnd.apple.mpegurl",
    ".mkv": "video/x-matroska",
    ".mp4": "video/mp4",
    ".ts": "video/mp2t",
}


class Link:
    """The shared link: when each write may go out, and the stop-after budget."""

    def __init__(self, rate, burst, stop_after):
        self.rate = float(rate)
        self.burst = max(WRITE_BYTES, int(burst))
        self.stop_after = stop_after
        self.lock = threading.Lock()  # guards every field below
        self.start = None  # monotonic time the current schedule began
        self.scheduled = 0  # bytes handed out since self.start
        self.sent = 0  # body bytes handed out since the server began

    def take(self, wanted):
        """Blocks until the link may send; returns how many of `wanted` bytes to send now (0 once
        the stop-after budget is spent)."""
        with self.lock:
            if self.stop_after is not None:
                wanted = min(wanted, self.stop_after - self.sent)
                if wanted <= 0:
                    return 0
            now = time.monotonic()
            burst_s = self.burst / self.rate
            if self.start is None or now - (self.start + self.scheduled / self.rate) > burst_s:
                # A new or long-idle link starts a fresh schedule: one burst's credit at most.
                self.start = now
                self.scheduled = 0
            # The burst this write belongs to may begin once the bursts before it are paid for.
            burst_index = self.scheduled // self.burst
            at = self.start + burst_index * burst_s
            self.scheduled += wanted
            self.sent += wanted
        delay = at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        return wanted


def parse_range(header, size):
    """(first, last) inclusive for a single "bytes=" range, None for no usable range header,
    or "bad" for a range that cannot be satisfied."""
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    spec = header[len("bytes="):].strip()
    first_text, dash, last_text = spec.partition("-")
    if not dash:
        return None
    try:
        if first_text == "":
            suffix = int(last_text)
            if suffix <= 0:
                return "bad"
            return (max(0, size - suffix), size - 1)
        first = int(first_text)
        last = int(last_text) if last_text else size - 1
    except ValueError:
        return None
    if first >= size or last < first:
        return "bad"
    return (first, min(last, size - 1))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "paced"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("paced_server: " + (fmt % args) + "\n")

    def resolve(self):
        rel = unquote(urlsplit(self.path).path).lstrip("/")
        root = self.server.root
        path = os.path.realpath(os.path.join(root, rel))
        if os.path.commonpath([root, path]) != root or not os.path.isfile(path):
            return None
        return path

    def do_HEAD(self):
        self.respond(body=False)

    def do_GET(self):
        self.respond(body=True)

    def respond(self, body):
        path = self.resolve()
        if path is None:
            self.send_error(404)
            return
        size = os.path.getsize(path)
        wanted = parse_range(self.headers.get("Range"), size)
        if wanted == "bad":
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        first, last = wanted if wanted else (0, size - 1)
        self.send_response(206 if wanted else 200)
        ext = os.path.splitext(path)[1].lower()
        self.send_header("Content-Type", CONTENT_TYPES.get(ext, "application/octet-stream"))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(last - first + 1))
        if wanted:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.end_headers()
        if not body:
            return
        with open(path, "rb") as f:
            f.seek(first)
            left = last - first + 1
            while left > 0:
                n = self.server.link.take(min(WRITE_BYTES, left))
                if n == 0:
                    self.hold_open()
                    return
                data = f.read(n)
                if not data:
                    break
                try:
                    self.wfile.write(data)
                    self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True
                    return
                left -= len(data)

    def hold_open(self):
        """Sends nothing more and waits until the client closes the connection."""
        self.close_connection = True
        sock = self.connection
        while True:
            readable, _, _ = select.select([sock], [], [], 1.0)
            if not readable:
                continue
            try:
                if not sock.recv(4096):
                    return
            except OSError:
                return


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A player closing or resetting its connection is how a playback ends, not a fault.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def main():
    p = argparse.ArgumentParser(description="Serves a folder over loopback HTTP at a held byte rate.")
    p.add_argument("root")
    p.add_argument("--rate", type=float, required=True, help="mean bytes per second of the link")
    p.add_argument("--burst", type=int, default=WRITE_BYTES, help="bytes sent back to back before a pause")
    p.add_argument("--stop-after", type=int, default=None, help="body bytes after which nothing more is sent")
    p.add_argument("--run-s", type=float, default=600, help="seconds after which the server ends")
    p.add_argument("--verbose", action="store_true")
    a = p.parse_args()
    if a.rate <= 0:
        p.error("--rate must be positive")

    server = Server(("127.0.0.1", 0), Handler)
    server.root = os.path.realpath(a.root)
    server.link = Link(a.rate, a.burst, a.stop_after)
    server.verbose = a.verbose
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    time.sleep(a.run_s)
    # Held-open and mid-write handlers are daemon threads: leaving ends them with the process.
    server.server_close()
    os._exit(0)


if __name__ == "__main__":
    main()
