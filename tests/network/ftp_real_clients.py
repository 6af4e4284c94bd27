#!/usr/bin/env python3
"""Real FTP clients against velk-serve --root: Python's ftplib, lftp and curl each upload, list,
rename, download and byte-compare a file; wget downloads one; every client runs with its default
options (they ask SIZE first). ftplib also works in active mode and on folders.

usage: ftp_real_clients.py VELK_SERVE    (exit 77 when lftp, curl or wget is missing)
"""
import ftplib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def start_server(velk_serve, root):
    out = open(os.path.join(root, "serve.json"), "w+")
    proc = subprocess.Popen([velk_serve, "--root", os.path.join(root, "device"), "--port", "0",
                             "--ftp-port", "0"], stdout=out, stderr=subprocess.DEVNULL)
    for _ in range(200):
        out.seek(0)
        text = out.read()
        if text.strip():
            return proc, json.loads(text)
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    proc.kill()
    raise SystemExit("velk-serve did not start")


def check(ok, what):
    if not ok:
        raise SystemExit("FAILED: " + what)
    print("ok:", what)


def with_ftplib(port, home, payload):
    for passive in (True, False):
        name = "py-%s.bin" % ("pasv" if passive else "port")
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", port, timeout=30)
        ftp.login("user", "pass")
        ftp.set_pasv(passive)
        check(ftp.pwd() == "/var/mobile/Media", "ftplib starts in the media home")
        ftp.storbinary("STOR " + name, io.BytesIO(payload))
        lines = []
        ftp.retrlines("LIST", lines.append)
        check(any(line.endswith(" " + name) and (" %d " % len(payload)) in line for line in lines),
              "ftplib lists its upload (%s)" % name)
        check(ftp.size(name) == len(payload), "ftplib reads the size (%s)" % name)
        ftp.rename(name, "renamed-" + name)
        got = io.BytesIO()
        ftp.retrbinary("RETR renamed-" + name, got.write)
        check(got.getvalue() == payload, "ftplib downloads byte-exact (%s)" % name)
        check(open(os.path.join(home, "renamed-" + name), "rb").read() == payload,
              "the file on disk is byte-exact (%s)" % name)
        ftp.quit()
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=30)
    ftp.login()
    ftp.mkd("folder")
    try:
        ftp.mkd("folder")
        check(False, "a second MKD fails")
    except ftplib.error_perm as e:
        check(str(e) == "550 Error folder exists", "a second MKD answers 550")
    ftp.cwd("folder")
    ftp.cwd("/")
    check(ftp.pwd() == "/", "CWD / reaches the device root")
    ftp.cwd("/var/mobile/Media/folder")
    ftp.mkd("inner")
    ftp.cwd("/")
    try:
        ftp.rmd("/var/mobile/Media/folder")
        check(False, "RMD of a folder that holds something fails")
    except ftplib.error_perm as e:
        check(str(e).startswith("550"), "RMD of a folder that holds something is refused")
    ftp.rmd("/var/mobile/Media/folder/inner")
    ftp.rmd("/var/mobile/Media/folder")
    check(not os.path.exists(os.path.join(home, "folder")), "ftplib removed the empty folders")
    try:
        ftp.delete("/var/mobile/Media")
        check(False, "the media home cannot be deleted")
    except ftplib.error_perm as e:
        check(str(e).startswith("550"), "deleting the media home is refused")
    ftp.quit()


def with_lftp(port, home, payload, work):
    src = os.path.join(work, "lftp-src.bin")
    dst = os.path.join(work, "lftp-dst.bin")
    open(src, "wb").write(payload)
    script = ("set net:max-retries 1; set net:timeout 20; set cmd:fail-exit yes; "
              "put %s -o lftp.bin; cls -l; mv lftp.bin lftp-moved.bin; get lftp-moved.bin -o %s; "
              "mkdir made; rmdir made; bye" % (src, dst))
    result = subprocess.run(["lftp", "-p", str(port), "-u", "user,pass", "127.0.0.1", "-e", script],
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "lftp runs its script (%s)" % result.stderr.strip()[-300:])
    check("lftp.bin" in result.stdout, "lftp lists its upload")
    check(open(dst, "rb").read() == payload, "lftp downloads byte-exact")
    check(open(os.path.join(home, "lftp-moved.bin"), "rb").read() == payload,
          "lftp's upload is byte-exact on disk")
    check(not os.path.exists(os.path.join(home, "made")), "lftp made and removed a folder")


def with_curl(port, home, payload, work):
    src = os.path.join(work, "curl-src.bin")
    dst = os.path.join(work, "curl-dst.bin")
    open(src, "wb").write(payload)
    base = "ftp://127.0.0.1:%d/" % port
    subprocess.run(["curl", "-s", "-S", "--max-time", "60", "-T", src, base + "curl.bin"],
                   check=True)
    for extra in ([], ["-P", "127.0.0.1"]):
        subprocess.run(["curl", "-s", "-S", "--max-time", "60"] + extra +
                       ["-o", dst, base + "curl.bin"], check=True)
        check(open(dst, "rb").read() == payload,
              "curl downloads byte-exact (%s)" % ("active" if extra else "passive"))
    listing = subprocess.run(["curl", "-s", "-S", "--max-time", "60", base], check=True,
                             capture_output=True, text=True).stdout
    check(" curl.bin\n" in listing, "curl lists the folder")


def with_wget(port, payload, work):
    dst = os.path.join(work, "wget-dst.bin")
    result = subprocess.run(["wget", "-q", "--tries=1", "--timeout=30", "-O", dst,
                             "ftp://127.0.0.1:%d/renamed-py-pasv.bin" % port],
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "wget runs (%s)" % result.stderr.strip()[-300:])
    check(open(dst, "rb").read() == payload, "wget downloads byte-exact")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if not all(shutil.which(tool) for tool in ("lftp", "curl", "wget")):
        print("lftp, curl or wget missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="velk-ftp-clients-")
    os.makedirs(os.path.join(work, "device"))
    proc, info = start_server(sys.argv[1], work)
    try:
        port = info["ftp_port"]
        home = info["home"]
        payload = os.urandom(3 * 1024 * 1024 + 123)
        with_ftplib(port, home, payload)
        with_lftp(port, home, payload, work)
        with_curl(port, home, payload, work)
        with_wget(port, payload, work)
        leftovers = [n for n in os.listdir(home) if n.startswith(".")]
        check(not leftovers, "no hidden upload files stay behind")
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    print("all real-client checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
