#!/usr/bin/env python3
"""Hostile FTP clients against velk-serve, with its resident memory and open descriptors before,
during and after each abuse, and how quickly others are served meanwhile:
  list-flood   pipelined "LIST" of a 3,000-file folder without a data connection, never read
  noop-flood   "NOOP" after "NOOP" without reading a reply
  retr-stor    1,100 RETR and 1,100 STOR before any data connection
  deep-mkd     pipelined "MKD a/a/.../z" of 2,000 levels (4,001-byte lines), never read
Each abuse runs for a few seconds from one client, which then leaves; "after" is measured a
moment later. Prints one line per abuse and exits 1 when the figures do not return near idle
(RSS within 30 MB, descriptors within 4) or another client waited more than 2 s.

usage: bench/ftp/abuse.py VELK_SERVE [SECONDS]     (run from the repository root; a Release build
       of velk-serve gives the figures that matter: build/release/tools/velk-serve/velk-serve)
"""
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def start_server(velk_serve, work):
    out_path = os.path.join(work, "serve.json")
    out = open(out_path, "w+")
    env = dict(os.environ)
    env.setdefault("VELK_RESOURCES", os.path.join(os.getcwd(), "resources"))
    proc = subprocess.Popen([velk_serve, "--root", os.path.join(work, "device"), "--port", "0",
                             "--ftp-port", "0"], stdout=out, stderr=subprocess.DEVNULL, env=env)
    for _ in range(400):
        out.seek(0)
        text = out.read()
        if text.strip():
            return proc, json.loads(text)
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    proc.kill()
    raise SystemExit("velk-serve did not start")


def ftp_session(port, timeout_s):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout_s)
    greeting = b""
    while not greeting.endswith(b"\r\n"):
        chunk = s.recv(4096)
        if not chunk:
            break
        greeting += chunk
    return s


def others_wait_ms(info):
    """How long a new FTP session's greeting plus NOOP and an HTTP GET / take, in ms (the worse)."""
    start = time.monotonic()
    try:
        s = ftp_session(info["ftp_port"], 10)
        s.sendall(b"NOOP\r\n")
        reply = s.recv(4096)
        s.close()
        if not reply.startswith(b"200"):
            return float("inf")
        ftp_ms = (time.monotonic() - start) * 1000
        start = time.monotonic()
        urllib.request.urlopen("http://127.0.0.1:%d/" % info["port"], timeout=10).read()
        http_ms = (time.monotonic() - start) * 1000
    except OSError:
        return float("inf")
    return max(ftp_ms, http_ms)


def flood(port, payload, seconds, pid, samples):
    """Sends payload over and over without reading for the time; samples RSS meanwhile."""
    s = ftp_session(port, 120)
    s.setblocking(False)
    end = time.monotonic() + seconds
    at = 0
    sent = 0
    next_sample = 0.0
    while time.monotonic() < end:
        now = time.monotonic()
        if now >= next_sample:
            samples.append(rss_mb(pid))
            next_sample = now + 0.25
        try:
            n = s.send(payload[at:] if at else payload)
            sent += n
            at = (at + n) % len(payload)
        except BlockingIOError:
            select.select([], [s], [], 0.1)
    return s, sent


def run_abuse(name, info, pid, payload, seconds, idle):
    samples = []
    s, sent = flood(info["ftp_port"], payload, seconds, pid, samples)
    during_fds = descriptors(pid)
    wait_ms = others_wait_ms(info)
    s.close()
    # Until the services answer again (at once unless the abuse stalled them).
    left = time.monotonic()
    while others_wait_ms(info) == float("inf") and time.monotonic() - left < 120:
        pass
    recovered_s = time.monotonic() - left
    time.sleep(1.5)
    after_rss, after_fds = rss_mb(pid), descriptors(pid)
    line = ("%-10s idle %.1f MB %d fds | during: peak %.1f MB, %d fds, sent %.1f MB, others "
            "served in %s | after: answering %.1f s after the client left, %.1f MB, %d fds" %
            (name, idle[0], idle[1], max(samples), during_fds, sent / 1048576.0,
             "%.0f ms" % wait_ms if wait_ms != float("inf") else "no answer within 10 s",
             recovered_s, after_rss, after_fds))
    print(line, flush=True)
    return (after_rss - idle[0] <= 30 and after_fds - idle[1] <= 4 and wait_ms <= 2000 and
            recovered_s < 2)


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    seconds = float(sys.argv[2]) if len(sys.argv) == 3 else 5.0
    work = tempfile.mkdtemp(prefix="velk-ftp-abuse-")
    home = os.path.join(work, "device", "var", "mobile", "Media")
    os.makedirs(os.path.join(home, "many"))
    for i in range(3000):
        open(os.path.join(home, "many", "file-%04d.mp4" % i), "w").close()
    with open(os.path.join(home, "a.bin"), "wb") as f:
        f.write(os.urandom(20000))
    proc, info = start_server(sys.argv[1], work)
    ok = True
    try:
        time.sleep(0.5)
        others_wait_ms(info)  # warm up both services
        idle = (rss_mb(proc.pid), descriptors(proc.pid))
        abuses = [
            ("list-flood", b"LIST many\r\n" * 6000),
            ("noop-flood", b"NOOP\r\n" * 10000),
            ("retr-stor", b"RETR a.bin\r\n" * 1100 + b"STOR up.bin\r\n" * 1100),
            ("deep-mkd", (b"MKD " + b"a/" * 1998 + b"z\r\n") * 400),
        ]
        for name, payload in abuses:
            ok = run_abuse(name, info, proc.pid, payload, seconds, idle) and ok
        leftovers = [n for n in os.listdir(home) if n.startswith(".velk-upload-")]
        print("hidden upload files left: %d" % len(leftovers))
        ok = ok and not leftovers
        # SIGTERM is still heard after the abuses.
        proc.terminate()
        proc.wait(timeout=10)
        print("velk-serve ended on SIGTERM (exit %d)" % proc.returncode)
    finally:
        if proc.poll() is None:
            proc.kill()
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
