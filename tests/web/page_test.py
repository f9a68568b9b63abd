#!/usr/bin/env python3
"""The web view's page in a real browser (headless Chromium, driven over its DevTools
protocol) on a run of the demonstration laboratory: the array list and the run state in the
page's DOM, the spectrum drawn on the plot's canvas, the channel and counts under the
pointer, zoom by dragging, the log scale, the peaks listed and their curves drawn, a
two-parameter array as a colour map, an address naming no array, an array whose name is not
UTF-8, and a screenshot.

Usage: page_test.py DAQ [SCREENSHOT]. Exits 77 (skipped) where Chromium or Debian's
python3-websocket is missing (scripts/setup installs both)."""

import base64
import itertools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

try:
    import websocket  # Debian's python3-websocket
except ImportError:
    websocket = None

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOKEN = "page-test-token"


def check(condition, what):
    if not condition:
        raise AssertionError(what)


class Daq:
    """The program on the demonstration laboratory, its standard input a pipe kept open."""

    def __init__(self, daq, work):
        shutil.copy(os.path.join(ROOT, "lab", "demo-ipl.daq"), os.path.join(work, "$ipl.daq"))
        shutil.copy(os.path.join(ROOT, "lab", "coinc.daq"), work)
        env = dict(os.environ, DAQ_LAB=os.path.join(ROOT, "lab", "demo.toml"), DAQ_DISPLAY="none",
                   HOME=work, DAQ_ROOT=work, DAQ_HTTP="127.0.0.1:0", DAQ_HTTP_TOKEN=TOKEN)
        self.proc = subprocess.Popen([daq], cwd=work, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        self.output = ""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.url = self.expect(r"Web view on (http://\S+/) ").group(1)

    def _read(self):
        for chunk in iter(lambda: self.proc.stdout.read1(4096), b""):
            with self.lock:
                self.output += chunk.decode(errors="replace")

    def expect(self, pattern, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            with self.lock:
                m = re.search(pattern, self.output)
            if m:
                return m
            time.sleep(0.05)
        raise AssertionError("no %r in the program's output:\n%s" % (pattern, self.output[-2000:]))

    def send(self, text):
        self.send_bytes(text.encode())

    def send_bytes(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def api(self, path):
        request = urllib.request.Request(self.url + path.lstrip("/"), headers={"Authorization": "Bearer " + TOKEN})
        with urllib.request.urlopen(request, timeout=10) as r:
            return json.load(r)

    def close(self):
        try:
            self.send("s\nexit\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=20)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()


class Browser:
    """Headless Chromium with a fresh profile, and one page of it over the DevTools protocol."""

    def __init__(self, chromium, profile):
        args = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                "--hide-scrollbars", "--remote-debugging-port=0", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        # A process group of its own: the browser's helpers (zygote, renderer, GPU process) are
        # waited for with it before its profile folder goes.
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        port_file = os.path.join(profile, "DevToolsActivePort")
        end = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().count("\n") >= 1):
            check(time.time() < end and self.proc.poll() is None, "Chromium did not start")
            time.sleep(0.05)
        port = open(port_file).read().split()[0]
        with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port, timeout=10) as r:
            page = next(t for t in json.load(r) if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=20)
        self.ids = itertools.count(1)
        self.call("Emulation.setDeviceMetricsOverride", width=1280, height=720, deviceScaleFactor=1, mobile=False)

    def call(self, method, **params):
        n = next(self.ids)
        self.ws.send(json.dumps({"id": n, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == n:
                check("error" not in message, "%s: %s" % (method, message.get("error")))
                return message["result"]

    def js(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        check("exceptionDetails" not in r, "%s: %s" % (expression, r.get("exceptionDetails")))
        return r["result"].get("value")

    def wait(self, expression, what, timeout=10):
        # Until the page has loaded, its body and elements may not exist yet.
        guarded = "(() => { try { return Boolean(%s); } catch (e) { return false; } })()" % expression
        end = time.time() + timeout
        while time.time() < end:
            if self.js(guarded):
                return
            time.sleep(0.05)
        raise AssertionError(what)

    def mouse(self, kind, x, y, **more):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, **more)

    def drag(self, x0, x1, y):
        self.mouse("mouseMoved", x0, y)
        self.mouse("mousePressed", x0, y, button="left", clickCount=1)
        for k in range(1, 6):
            self.mouse("mouseMoved", x0 + (x1 - x0) * k / 5, y, button="left")
        self.mouse("mouseReleased", x1, y, button="left", clickCount=1)

    def rect(self, selector):
        return self.js("(() => { const r = document.querySelector(%r).getBoundingClientRect();"
                       " return {x: r.x, y: r.y, w: r.width, h: r.height}; })()" % selector)

    def body(self, name):
        return self.js("document.body.dataset.%s || ''" % name)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def group_alive(self):
        """Whether a process of the browser's group still runs (zombies aside)."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == self.proc.pid and fields[0] != "Z":
                return True
        return False

    def close(self):
        """Ends the browser and waits until all of it has gone: a helper still running writes
        into the profile while the folder is being removed."""
        try:
            try:
                self.ws.send(json.dumps({"id": next(self.ids), "method": "Browser.close", "params": {}}))
            except Exception:
                pass
            self.ws.close()
        finally:
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
            end = time.monotonic() + 30
            while self.group_alive():
                if time.monotonic() > end:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                    end = time.monotonic() + 30
                time.sleep(0.02)


def chromium_program():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def refreshes_after(page, count):
    page.wait("Number(document.body.dataset.refreshed || 0) >= %d" % count, "the page stopped refreshing")


def check_spectrum(daq, page):
    """det0 of the running system: the list, the run state, the plot drawn."""
    page.wait("Number(document.body.dataset.drawnPixels || 0) > 500", "det0 is not drawn on the plot's canvas")
    refreshes_after(page, 2)
    names = page.js("[...document.querySelectorAll('#arrays tbody td:first-child')].map(td => td.textContent)")
    check(names == ["det0", "det1", "xy (64\u00d764)"], "the page lists %r" % names)
    totals = page.js("[...document.querySelectorAll('#arrays tbody td:last-child')].map(td => +td.textContent)")
    check(totals[0] > 5000, "the page's total of det0 is %r" % totals[0])
    check(page.js("document.getElementById('run-state').textContent") == "ON", "the page does not show the run ON")
    check(page.js("document.getElementById('run-handler').textContent").startswith("handler adc8: "),
          "the page does not show the handler")
    check(page.js("document.getElementById('array-name').textContent") == "det0", "det0 is not the one shown")
    check(page.js("document.getElementById('connection').textContent") == "", "the page lost its connection")


def channel_under(page, plot, fraction):
    page.mouse("mouseMoved", plot["x"] + plot["w"] * fraction, plot["y"] + plot["h"] / 2)
    text = page.js("document.getElementById('readout').textContent")
    m = re.fullmatch(r"channel (\d+): (\d+) counts", text)
    check(m, "the read-out under the pointer says %r" % text)
    return int(m.group(1)), int(m.group(2))


def check_pointer_zoom_and_log(daq, page):
    """With the run stopped: the read-out against the interface, a zoom by dragging and back,
    the log scale."""
    daq.send("s\n")
    page.wait("document.getElementById('run-state').textContent === 'OFF'", "the page does not show the run OFF")
    refreshes_after(page, int(page.body("refreshed")) + 1)  # the last counts are in
    plot = page.rect("#plot .u-over")
    channel, counts = channel_under(page, plot, 0.5)
    check(abs(channel - 2048) <= 8, "half-way across the plot is channel %d" % channel)
    want = daq.api("/api/arrays/det0?start=%d&stop=%d" % (channel, channel))["channels"][0]
    check(counts == want, "the page says %d counts in channel %d, the interface %d" % (counts, channel, want))

    page.drag(plot["x"] + plot["w"] * 700 / 4095, plot["x"] + plot["w"] * 950 / 4095, plot["y"] + plot["h"] / 2)
    low, high = map(int, page.body("zoom").split("-"))
    check(abs(low - 700) <= 8 and abs(high - 950) <= 8, "the drag zoomed to %d-%d" % (low, high))
    channel, _ = channel_under(page, plot, 0.5)
    check(abs(channel - (low + high) / 2) <= 2, "half-way across %d-%d is channel %d" % (low, high, channel))
    page.mouse("mousePressed", plot["x"] + 50, plot["y"] + 50, button="left", clickCount=2)
    page.mouse("mouseReleased", plot["x"] + 50, plot["y"] + 50, button="left", clickCount=2)
    page.wait("document.body.dataset.zoom === '0-4095'", "a double-click does not show the whole array")

    page.js("document.querySelector('input[value=log]').click()")
    page.wait("document.body.dataset.scale === 'log' && Number(document.body.dataset.drawnPixels) > 500",
              "the log scale is not drawn")


def check_peaks(daq, page, screenshot):
    """The peaks of det0 beside the plot and their fitted curves over it, then those of a zoom."""
    page.js("document.querySelector('input[value=linear]').click()")
    page.wait("document.body.dataset.scale === 'linear'", "the linear scale is not back")
    page.js("document.getElementById('show-peaks').click()")
    page.wait("Number(document.body.dataset.peaks || 0) >= 3 && Number(document.body.dataset.curvePixels || 0) > 100",
              "the peaks are not listed and drawn")
    want = daq.api("/api/arrays/det0/peaks?start=0&stop=4095")
    rows = page.js("[...document.querySelectorAll('#peaks-table tbody tr')].map(tr => "
                   "[...tr.cells].map(td => td.textContent))")
    check(len(rows) == len(want["peaks"]), "the page lists %d peaks, the interface %d" % (len(rows), len(want["peaks"])))
    for row, p in zip(rows, want["peaks"]):
        check(row[0] == str(p["number"]) and row[1] == "%.2f \u00b1 %.2f" % (p["centroid"], p["dcentroid"]),
              "the page's row %r is not peak %r" % (row, p))
    check(abs(want["peaks"][0]["centroid"] - 820) < 3, "the first peak is at %r" % want["peaks"][0]["centroid"])
    # The curve's top over the first peak: at its centroid across the plot, in the curves' colour.
    x, y = map(int, page.body("curveTop").split(","))
    over, canvas = page.rect("#plot .u-over"), page.rect("#plot canvas")
    expect_x = over["x"] - canvas["x"] + over["w"] * want["peaks"][0]["centroid"] / 4095
    check(abs(x - expect_x) <= 3, "the first curve peaks at x %d, its centroid is at %.1f" % (x, expect_x))
    rgba = page.js("(() => { const c = document.querySelector('#plot canvas'); let best = 0; const d = "
                   "c.getContext('2d').getImageData(%d, %d, 3, 5).data; for (let i = 0; i < d.length; i += 4)"
                   " if (Math.abs(d[i] - 214) < 30 && Math.abs(d[i+1] - 96) < 30 && Math.abs(d[i+2]) < 40) best++;"
                   " return best; })()" % (x - 1, y - 2))
    check(rgba > 0, "no curve pixel at the first curve's top (%d, %d)" % (x, y))
    if screenshot:
        page.mouse("mouseMoved", 1, 1)
        page.screenshot(screenshot.replace(".png", "-peaks.png"))
    # A zoom on the first line asks for the peaks of its channels alone.
    plot = page.rect("#plot .u-over")
    page.drag(plot["x"] + plot["w"] * 700 / 4095, plot["x"] + plot["w"] * 950 / 4095, plot["y"] + plot["h"] / 2)
    page.wait("document.body.dataset.peaks === '1'", "the zoom's peaks are not listed")
    note = page.js("document.getElementById('peaks-note').textContent")
    check(re.match(r"1 peak in channels 7\d\d\u20139\d\d", note), "the note says %r" % note)
    page.mouse("mousePressed", plot["x"] + 50, plot["y"] + 50, button="left", clickCount=2)
    page.mouse("mouseReleased", plot["x"] + 50, plot["y"] + 50, button="left", clickCount=2)
    page.js("document.getElementById('show-peaks').click()")
    page.wait("document.getElementById('peaks').hidden && document.body.dataset.curvePixels === '0'",
              "the peaks do not go when unchecked")


def check_colour_map(daq, page):
    page.js("location.hash = 'xy'")
    page.wait("document.getElementById('array-name').textContent === 'xy' && !document.getElementById('map').hidden",
              "xy is not shown as a colour map")
    check(int(page.body("drawnPixels")) > 20, "the colour map has no coloured cells")
    matrix = daq.api("/api/arrays/xy")["matrix"]
    y, x = max(((y, x) for y in range(64) for x in range(64)), key=lambda c: matrix[c[0]][c[1]])
    cells = page.rect("#map-canvas")
    page.mouse("mouseMoved", cells["x"] + cells["w"] * (x + 0.5) / 64, cells["y"] + cells["h"] * (63 - y + 0.5) / 64)
    text = page.js("document.getElementById('readout').textContent")
    want = "x %d, y %d: %d counts (channel %d)" % (x, y, matrix[y][x], 64 * y + x)
    check(text == want, "over the fullest cell the read-out says %r, not %r" % (text, want))


def check_unknown_and_undecodable(daq, page):
    """An address naming no array says so, showing no other; an array whose name is not UTF-8
    reaches the page with U+FFFD in it and is shown all the same (the page asks by its id)."""
    page.js("location.hash = 'nosuch'")
    page.wait("document.body.dataset.unknown === 'nosuch'", "an unknown array is not said to be unknown")
    check(page.js("document.getElementById('array-name').textContent") == "no array named \u201cnosuch\u201d",
          "the heading says %r" % page.js("document.getElementById('array-name').textContent"))
    check(page.js("document.getElementById('plot').hidden && document.getElementById('map').hidden"),
          "an unknown array still shows a plot")
    daq.send_bytes(b"define caf\xe9 100\n")
    end = time.time() + 10
    while time.time() < end and not any(a["name"] == "caf\ufffd" for a in daq.api("/api/arrays")["arrays"]):
        time.sleep(0.1)
    page.js("location.hash = encodeURIComponent('caf\\ufffd')")
    page.wait("document.getElementById('array-name').textContent === 'caf\\ufffd' && "
              "!document.getElementById('plot').hidden", "the array named caf\\xe9 is not shown")
    refreshes_after(page, int(page.body("refreshed")) + 1)
    check(page.js("document.getElementById('connection').textContent") == "",
          "the page lost its connection: %s" % page.js("document.getElementById('connection').textContent"))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    chromium = chromium_program()
    if not chromium or not websocket:
        print("skipped: %s is not installed (scripts/setup installs it)" %
              ("Debian's chromium" if not chromium else "python3-websocket"))
        return 77
    screenshot = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as work:
        daq = Daq(sys.argv[1], work)
        page = None
        try:
            # The coincidence map first, then the two detectors running.
            daq.send("coinc\na\n&delay 1500\ns\nloadint adc8\na\n")
            end = time.time() + 30
            while time.time() < end:
                totals = {a["name"]: a.get("total", 0) for a in daq.api("/api/arrays")["arrays"]}
                if totals.get("det0", 0) > 5000 and daq.api("/api/status")["running"]:
                    break
                time.sleep(0.2)
            check(totals.get("det0", 0) > 5000 and totals.get("xy", 0) > 0, "the run counts nothing: %r" % totals)

            page = Browser(chromium, os.path.join(work, "profile"))
            page.call("Page.navigate", url=daq.url + "?token=" + TOKEN + "#det0")
            check_spectrum(daq, page)
            if screenshot:
                page.mouse("mouseMoved", 1, 1)
                page.screenshot(screenshot)
                print("screenshot written to", screenshot)
            check_pointer_zoom_and_log(daq, page)
            check_peaks(daq, page, screenshot)
            check_colour_map(daq, page)
            check_unknown_and_undecodable(daq, page)
        finally:
            if page:
                page.close()
            daq.close()
    print("page test: 1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
