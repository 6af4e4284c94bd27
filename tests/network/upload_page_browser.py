#!/usr/bin/env python3
"""Drives the upload page in headless Chromium through chromedriver (standard library only).

Serves a folder with velk-serve, then in the page: the list shows the folder's file, an upload
shows its progress and the new file in the list (byte-exact on disk), a second file of that name is
refused with the page saying so, a download link fetches the file, and a delete removes it from the
list and the folder. Files named with a direction override or in bytes that are not UTF-8 are
listed with "?" in their place, and their links fetch them and their buttons delete them.

usage: upload_page_browser.py VELK_SERVE    (exit 77 when chromium or chromedriver is missing)
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
CHROME_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--disable-dev-shm-usage"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port
        self.session = None

    def call(self, method, path, body=None, timeout=60):
        data = json.dumps(body if body is not None else {}).encode() if method == "POST" else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read().decode() or "{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError("%s %s: %s" % (method, path, e.read().decode()[:500]))

    def s(self, path):
        return "/session/%s%s" % (self.session, path)

    def start(self, binary, profile):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": binary,
                                   "args": CHROME_ARGS + ["--user-data-dir=" + profile]}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def script(self, code, *args):
        return self.call("POST", self.s("/execute/sync"), {"script": code, "args": list(args)})

    def async_script(self, code, *args):
        return self.call("POST", self.s("/execute/async"), {"script": code, "args": list(args)})

    def find(self, css):
        found = self.call("POST", self.s("/element"), {"using": "css selector", "value": css})
        return list(found.values())[0]

    def wait_for(self, what, predicate, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            value = predicate()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError("timed out waiting for " + what)


def listed(driver):
    return driver.script(
        "return Array.from(document.querySelectorAll('#file-list tr.file'))"
        ".map(function (r) { return r.getAttribute('data-name'); });")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    serve = sys.argv[1]
    chromedriver = shutil.which("chromedriver")
    binary = next((b for b in ["/usr/lib/chromium/chromium", shutil.which("chromium") or ""]
                   if b and os.access(b, os.X_OK)), None)
    if not chromedriver or not binary:
        print("chromium or chromedriver missing: skipped")
        return SKIP

    work = tempfile.mkdtemp(prefix="velk-browser-")
    home = os.path.join(work, "home")
    os.mkdir(home)
    with open(os.path.join(home, "first.txt"), "w") as f:
        f.write("hello")
    # Names as other programs may leave them: shown as "?" there, reached through that form.
    odd = {b"caf\xe9.mp4": ("caf?.mp4", b"latin-1"),
           "rlo-\u202egpm.exe".encode(): ("rlo-?gpm.exe", b"rlo")}
    for raw, (_, data) in odd.items():
        with open(os.path.join(home.encode(), raw), "wb") as f:
            f.write(data)
    odd_shown = [shown for shown, _ in odd.values()]
    upload_name = "it's a clip.bin"
    upload_path = os.path.join(work, upload_name)
    payload = os.urandom(3 * 1024 * 1024)
    with open(upload_path, "wb") as f:
        f.write(payload)
    os.mkdir(os.path.join(work, "again"))
    second_path = os.path.join(work, "again", upload_name)
    with open(second_path, "wb") as f:
        f.write(b"another file of that name")

    procs = []
    driver = None
    try:
        server = subprocess.Popen([serve, "--home", home, "--port", "0"], stdout=subprocess.PIPE)
        procs.append(server)
        port = json.loads(server.stdout.readline().decode())["port"]
        page = "http://127.0.0.1:%d/" % port

        driver_port = free_port()
        procs.append(subprocess.Popen([chromedriver, "--port=%d" % driver_port],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        driver = WebDriver(driver_port)
        driver.wait_for("chromedriver", lambda: _ready(driver))
        driver.start(binary, os.path.join(work, "profile"))
        driver.call("POST", driver.s("/url"), {"url": page})

        # The list.
        assert driver.wait_for("the list", lambda: sorted(listed(driver)) == sorted(["first.txt"] + odd_shown))

        # The odd names: each link fetches its file, each delete button removes it.
        for raw, (shown, data) in odd.items():
            got = driver.async_script(
                "var name = arguments[0], done = arguments[arguments.length - 1];"
                "var row = Array.from(document.querySelectorAll('#file-list tr.file'))"
                ".filter(function (r) { return r.getAttribute('data-name') === name; })[0];"
                "fetch(row.querySelector('a.download').href).then(function (r) { return r.text(); }).then(done);",
                shown)
            assert got == data.decode(), (shown, got)
            _delete_row(driver, shown)
            driver.wait_for(shown + " gone from the list", lambda: shown not in listed(driver))
            assert not os.path.exists(os.path.join(home.encode(), raw)), shown
        assert listed(driver) == ["first.txt"]

        # An upload with its progress display; the new file is listed and stored byte for byte.
        field = driver.find("#newfile")
        driver.call("POST", driver.s("/element/%s/value" % field), {"text": upload_path})
        driver.call("POST", driver.s("/element/%s/click" % driver.find("#upload-button")))
        driver.wait_for("the uploaded file in the list",
                        lambda: sorted(listed(driver)) == sorted(["first.txt", upload_name]))
        assert driver.script("return document.getElementById('progress').hidden") is False
        assert driver.script("return document.getElementById('progress-name').textContent") == upload_name
        assert driver.script("return document.getElementById('progress-text').textContent") == "100.00%"
        with open(os.path.join(home, upload_name), "rb") as f:
            assert f.read() == payload, "stored upload differs"

        # A second file of the same name is refused: the page says so and the first one stays.
        assert driver.script("return document.getElementById('message').textContent") == ""
        driver.call("POST", driver.s("/element/%s/value" % field), {"text": second_path})
        driver.call("POST", driver.s("/element/%s/click" % driver.find("#upload-button")))
        message = driver.wait_for("the refusal", lambda: driver.script(
            "return document.getElementById('message').textContent"))
        assert upload_name + " was not uploaded" in message and "exists already" in message, message
        assert sorted(listed(driver)) == sorted(["first.txt", upload_name])
        with open(os.path.join(home, upload_name), "rb") as f:
            assert f.read() == payload, "the refused upload replaced the stored file"

        # A download through the row's link.
        size = driver.async_script(
            "var done = arguments[arguments.length - 1];"
            "var link = document.querySelector('#file-list tr.file[data-name=\"first.txt\"] a.download');"
            "fetch(link.href).then(function (r) { return r.text(); }).then(done);")
        assert size == "hello", size

        # A delete, confirmed.
        _delete_row(driver, upload_name)
        driver.wait_for("the file gone from the list", lambda: listed(driver) == ["first.txt"])
        assert not os.path.exists(os.path.join(home, upload_name))
        print("upload page: list, odd names, upload, refused upload, download and delete passed")
        return 0
    finally:
        if driver and driver.session:
            try:
                driver.call("DELETE", driver.s(""), timeout=10)
            except Exception:
                pass
        for p in procs:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


def _delete_row(driver, name):
    """Presses the delete button of the row named name and accepts the confirmation."""
    rows = driver.script(
        "return Array.from(document.querySelectorAll('#file-list tr.file'))"
        ".map(function (r) { return r.getAttribute('data-name'); }).indexOf(arguments[0]);",
        name)
    buttons = driver.call("POST", driver.s("/elements"),
                          {"using": "css selector", "value": "#file-list button.delete"})
    driver.call("POST", driver.s("/element/%s/click" % list(buttons[rows].values())[0]))
    driver.wait_for("the confirmation", lambda: _alert(driver))
    driver.call("POST", driver.s("/alert/accept"))


def _ready(driver):
    try:
        return driver.call("GET", "/status", timeout=2).get("ready")
    except Exception:
        return False


def _alert(driver):
    try:
        return driver.call("GET", driver.s("/alert/text"), timeout=5) is not None
    except RuntimeError:
        return False


if __name__ == "__main__":
    sys.exit(main())
