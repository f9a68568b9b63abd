"""Tests of the display window on a private X server (Xvfb).

The pieces a window test needs: an X server on a free display, a program started on it whose
standard output is read line by line, finding its window, screenshots, the window's 4:3
picture area (letterboxed as the window draws it), comparing the picture on the screen with a
PNG of the framebuffer pixel by pixel, keys and mouse clicks sent with xdotool, and closing the
window as a window manager does.

A test exits with SKIP (77) and a line saying why when the machine lacks a tool.
"""

import os
import queue
import shutil
import subprocess
import sys
import threading
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
# SDL and the X libraries keep some memory to the end of a program; the sanitizer build is told
# so for those libraries only.
LSAN_SUPPRESSIONS = os.path.join(HERE, "lsan_x11.supp")

PAGE_WIDTH = 640


def missing_tools():
    """Names of what a window test needs and this machine lacks."""
    missing = [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]
    try:
        import PIL.Image  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    try:
        import Xlib.display  # noqa: F401
    except ImportError:
        missing.append("python3-xlib")
    return missing


def skip_unless_tools():
    missing = missing_tools()
    if missing:
        print("SKIPPED: the window test needs %s (scripts/setup installs them)" % ", ".join(missing))
        sys.exit(SKIP)


def picture_area(width, height):
    """The largest 4:3 area of a width x height window, centred: (x, y, w, h)."""
    w, h = width, width * 3 // 4
    if h > height:
        h = height
        w = height * 4 // 3
    return (width - w) // 2, (height - h) // 2, w, h


class Geometry:
    """Where a window's picture is on the screen."""

    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.area = picture_area(width, height)

    def page_to_screen(self, px, py, lines):
        """Screen point at the centre of page pixel (px, py) of a page of `lines` lines."""
        ax, ay, aw, ah = self.area
        return (self.x + ax + (2 * px + 1) * aw // (2 * PAGE_WIDTH),
                self.y + ay + (2 * py + 1) * ah // (2 * lines))

    def screen_to_page(self, sx, sy, lines):
        ax, ay, aw, ah = self.area
        return (sx - self.x - ax) * PAGE_WIDTH // aw, (sy - self.y - ay) * lines // ah


def load_rgb(path):
    from PIL import Image
    return Image.open(path).convert("RGB")


def compare_page(shot, geometry, page):
    """Samples the screenshot at the centre of every scaled pixel of page (an RGB image of the
    framebuffer) and returns the mismatches as (x, y, expected, seen)."""
    lines = page.height
    want = page.load()
    seen = shot.load()
    bad = []
    for py in range(lines):
        for px in range(PAGE_WIDTH):
            sx, sy = geometry.page_to_screen(px, py, lines)
            if seen[sx, sy] != want[px, py]:
                bad.append((px, py, want[px, py], seen[sx, sy]))
    return bad


def letterbox_colours(shot, geometry):
    """The colours seen in the window outside its picture area."""
    ax, ay, aw, ah = geometry.area
    pix = shot.load()
    colours = set()
    for wy in range(0, geometry.height, 7):
        for wx in range(0, geometry.width, 7):
            inside = ax <= wx < ax + aw and ay <= wy < ay + ah
            if not inside:
                colours.add(pix[geometry.x + wx, geometry.y + wy])
    return colours


class XServer:
    """An Xvfb on a display number it chooses itself (so parallel tests never collide)."""

    def __init__(self, width=1280, height=1024):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        with os.fdopen(read_end, "rb", buffering=0) as f:
            while not number.endswith(b"\n") and time.time() < deadline:
                chunk = f.read(16)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        lsan = "suppressions=%s:print_suppressions=0" % LSAN_SUPPRESSIONS
        self.env["LSAN_OPTIONS"] = (self.env.get("LSAN_OPTIONS", "") + ":" + lsan).lstrip(":")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                              timeout=20).stdout

    def find_window(self, name="DAQ", timeout=15):
        """The id of the visible window titled name, waiting for it to appear."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name).split()
            if found:
                return int(found[0])
            time.sleep(0.05)
        raise AssertionError("no window %r appeared within %d s" % (name, timeout))

    def window_exists(self, wid):
        return str(wid) in self.xdotool("search", "--onlyvisible", "--name", "").split()

    def geometry(self, wid):
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", wid).split())
        return Geometry(int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def resize(self, wid, width, height, x=0, y=0):
        """A new size, and the window moved so that all of it is on the screen."""
        self.xdotool("windowmove", "--sync", wid, x, y)
        self.xdotool("windowsize", "--sync", wid, width, height)

    def screenshot(self, path=None):
        """The whole X screen as an RGB image (saved to path if given)."""
        from PIL import Image
        from Xlib import X, display
        d = display.Display(self.display)
        root = d.screen().root
        size = root.get_geometry()
        raw = root.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xFFFFFFFF)
        d.close()
        shot = Image.frombytes("RGB", (size.width, size.height), raw.data, "raw", "BGRX")
        if path:
            shot.save(path)
        return shot

    def keys(self, wid, *names):
        """Presses keys (xdotool names, e.g. "z", "ctrl+F3", "KP_Add") with the window focused."""
        self.xdotool("windowfocus", "--sync", wid)
        self.xdotool("key", "--delay", "30", *names)

    def move_pointer(self, sx, sy):
        self.xdotool("mousemove", "--sync", sx, sy)

    def pointer(self):
        values = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split())
        return int(values["X"]), int(values["Y"])

    def click(self, button=1, hold=0.1):
        self.xdotool("mousedown", button)
        time.sleep(hold)
        self.xdotool("mouseup", button)

    def close_window(self, wid):
        """Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW)."""
        from Xlib import X, display, protocol
        d = display.Display(self.display)
        window = d.create_resource_object("window", wid)
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.sync()  # the server has the message before this connection ends
        d.close()


class Program:
    """A program on the X server; its standard output read line by line as it comes."""

    def __init__(self, server, argv, cwd=None, env=None, pass_fds=(), stdin=subprocess.DEVNULL):
        """env: variables to set for the program on top of the server's; None unsets one."""
        environment = dict(server.env)
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        self.proc = subprocess.Popen(argv, cwd=cwd, env=environment, stdin=stdin,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=pass_fds)
        self.lines = queue.Queue()
        self.seen = []
        self._stderr = []
        threading.Thread(target=self._read, daemon=True).start()
        self._stderr_reader = threading.Thread(target=lambda: self._stderr.append(self.proc.stderr.read()), daemon=True)
        self._stderr_reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode(errors="replace").rstrip("\n"))
        self.lines.put(None)

    def stderr(self):
        self._stderr_reader.join(5)
        return b"".join(self._stderr).decode(errors="replace")

    def expect(self, wanted, timeout=10):
        """Waits for a line starting with wanted; returns the lines up to and with it."""
        got = []
        deadline = time.time() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.time()))
            except queue.Empty:
                raise AssertionError("no line %r within %d s; read %r" % (wanted, timeout, got))
            if line is None:
                self.proc.wait(10)
                raise AssertionError("the program ended before %r; read %r; stderr %r" % (wanted, got, self.stderr()))
            self.seen.append(line)
            got.append(line)
            if line.startswith(wanted):
                return got

    def finish(self, timeout=20):
        """Waits for the end; returns the exit status and standard error."""
        status = self.proc.wait(timeout)
        return status, self.stderr()
