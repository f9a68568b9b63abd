#!/usr/bin/env python3
"""The display window on a real X server: what it shows against the framebuffer (scaled,
letterboxed, exact palette colours), the text screen, the BIOS key codes and the mouse that
arrive from it, F12's picture, and its close. Usage: window_test.py WINDOW_PROBE"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwindow  # noqa: E402

MED_LINES = 350
EGA = {"black": (0, 0, 0), "blue": (0, 0, 170), "red": (170, 0, 0), "white": (255, 255, 255),
       "yellow": (255, 255, 85)}

# xdotool's name of a key, and the BIOS code the display must get for it.
KEYS = [
    ("z", 0x2C7A), ("shift+z", 0x2C5A), ("ctrl+z", 0x2C1A), ("alt+x", 0x2D00), ("alt+g", 0x2200),
    ("2", 0x0332), ("shift+equal", 0x0D2B), ("comma", 0x332C), ("shift+period", 0x343E),
    ("shift+slash", 0x353F), ("space", 0x3920),
    ("F1", 0x3B00), ("F10", 0x4400), ("ctrl+F3", 0x6000), ("shift+F2", 0x5500), ("alt+F10", 0x7100),
    ("Up", 0x4800), ("Down", 0x5000), ("ctrl+Left", 0x7300), ("ctrl+Right", 0x7400), ("ctrl+Up", 0x8D00),
    ("Home", 0x4700), ("End", 0x4F00), ("Prior", 0x4900), ("Next", 0x5100), ("ctrl+Home", 0x7700),
    ("KP_Add", 0x4E2B), ("KP_Subtract", 0x4A2D), ("KP_Multiply", 0x372A),
    ("Return", 0x1C0D), ("KP_Enter", 0x1C0D), ("Escape", 0x011B), ("BackSpace", 0x0E08), ("Tab", 0x0F09),
    # The keypad's 7 with NumLock off, then on, then off again.
    ("KP_Home", 0x4700), ("Num_Lock", None), ("KP_Home", 0x4737), ("KP_Begin", 0x4C35), ("KP_Insert", 0x5230),
    ("KP_Delete", 0x532E), ("Num_Lock", None), ("KP_Begin", 0x4C00),
]


class Probe(xwindow.Program):
    """The probe program with its command pipe."""

    def __init__(self, server, probe, work, env=None, picture="framebuffer.png"):
        read_end, self.control = os.pipe()
        super().__init__(server, [probe, os.path.join(work, picture), str(read_end)], cwd=work,
                         env=env if env is not None else {"DAQ_DISPLAY": "window"}, pass_fds=(read_end,))
        os.close(read_end)

    def command(self, text):
        os.write(self.control, (text + "\n").encode())
        return self.expect("done " + text)

    def quit(self):
        os.write(self.control, b"quit\n")
        return self.finish()


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def check_picture(server, wid, page, work, name):
    geometry = server.geometry(wid)
    shot = server.screenshot(os.path.join(work, name))
    bad = xwindow.compare_page(shot, geometry, page)
    check(not bad, "%s: %d pixels differ from the framebuffer, first %r" % (name, len(bad), bad[:5]))
    outside = xwindow.letterbox_colours(shot, geometry)
    check(outside <= {EGA["black"]}, "%s: the letterbox is not black: %r" % (name, outside))
    return geometry


def codes_in(lines):
    return [int(line.split()[1], 16) for line in lines if line.startswith("key ")]


def main():
    xwindow.skip_unless_tools()
    probe = os.path.abspath(sys.argv[1])
    keep = os.environ.get("DAQ_WINDOW_TEST_KEEP")  # a folder for the screenshots, to look at them
    with tempfile.TemporaryDirectory() as work, xwindow.XServer() as server:
        if keep:
            work = keep
        p = Probe(server, probe, work)
        p.expect("ready")
        wid = server.find_window("DAQ")
        page = xwindow.load_rgb(os.path.join(work, "framebuffer.png"))
        check(page.size == (640, MED_LINES), "framebuffer picture %r" % (page.size,))
        time.sleep(0.3)

        # What the window shows: 960 x 720 at start, then letterboxed in other shapes.
        geometry = check_picture(server, wid, page, work, "start.png")
        check((geometry.width, geometry.height) == (960, 720), "start size %dx%d" % (geometry.width, geometry.height))
        for width, height in ((1200, 600), (700, 900)):
            server.resize(wid, width, height)
            time.sleep(0.4)
            check_picture(server, wid, page, work, "window-%dx%d.png" % (width, height))
        server.resize(wid, 960, 720)
        time.sleep(0.4)
        geometry = check_picture(server, wid, page, work, "back-to-start.png")

        # Keys, as whole BIOS codes, in order.
        for name, _ in KEYS:
            server.keys(wid, name)
        wanted = [code for _, code in KEYS if code is not None]
        got = codes_in(p.expect("key %04x" % wanted[-1], timeout=20))
        check(got == wanted,
              "keys: got %s, wanted %s" % ([hex(c) for c in got], [hex(c) for c in wanted]))

        # F12 writes the visible page as a picture and is no key; a key not taken is dropped.
        server.keys(wid, "F12")
        lines = p.expect("Picture written to ")
        check(not codes_in(lines), "F12 was passed on as a key: %r" % lines)
        picture = lines[-1][len("Picture written to "):]
        check(picture.startswith("daq-") and picture.endswith(".png"), "picture name %r" % picture)
        check(xwindow.load_rgb(os.path.join(work, picture)).tobytes() == page.tobytes(),
              "F12's picture is not the framebuffer")
        p.command("keys off")
        server.keys(wid, "a")
        time.sleep(0.3)
        p.command("keys on")
        server.keys(wid, "b")
        check(codes_in(p.expect("key 3062")) == [0x3062], "a key pressed while keys were not taken arrived")

        # The mouse in page pixels, through the scaling; a click is seen pressed, then released.
        server.move_pointer(*geometry.page_to_screen(100, 200, MED_LINES))
        p.expect("mouse 100 200 0")
        server.click(1)
        p.expect("mouse 100 200 1")
        p.expect("mouse 100 200 0")
        server.move_pointer(*geometry.page_to_screen(600, 30, MED_LINES))
        p.expect("mouse 600 30 0")
        server.click(3)
        p.expect("mouse 600 30 2")
        p.expect("mouse 600 30 0")
        # A quick click (pressed and released between two pumps) is seen too.
        server.xdotool("click", 1)
        p.expect("mouse 600 30 1")
        p.expect("mouse 600 30 0")
        # set_position moves the pointer of the window.
        p.command("warp 320 175")
        check(server.pointer() == geometry.page_to_screen(320, 175, MED_LINES),
              "pointer at %r after set_position(320, 175)" % (server.pointer(),))

        # The 640 x 480 page fills the same 4:3 area; the mouse is in its pixels.
        p.command("high")
        check_picture(server, wid, xwindow.load_rgb(os.path.join(work, "framebuffer-high.png")), work, "high.png")
        server.move_pointer(*geometry.page_to_screen(500, 470, 480))
        p.expect("mouse 500 470 0")

        # The text screen: 80 x 25 cells of 8 x 14 pixels, in the cells' colours, with a cursor.
        p.command("text")
        time.sleep(0.2)
        shot = server.screenshot(os.path.join(work, "text.png"))
        pix = shot.load()

        def at(column, row, x, line):
            return pix[geometry.page_to_screen(column * 8 + x, row * 14 + line, MED_LINES)]

        check(at(0, 0, 0, 0) == EGA["blue"] and at(79, 24, 7, 13) == EGA["blue"], "text background")
        check(at(5, 3, 0, 0) == EGA["red"], "the cells written in red")
        f_pixels = {at(0, 1, x, line) for x in range(8) for line in range(14)}
        check(f_pixels == {EGA["blue"], EGA["white"]}, "the F in white on blue: %r" % f_pixels)
        check(at(28, 3, 3, 11) == EGA["white"] and at(28, 3, 3, 5) == EGA["blue"], "the cursor under column 28")

        # Closing the window while the display takes keys asks the display to end; the next
        # graphics start opens the window again. A close at any other time only closes it.
        server.close_window(wid)
        lines = p.expect("no window")
        check("closed" in lines, "no close request: %r" % lines)
        p.command("graphics")
        wid = server.find_window("DAQ")
        time.sleep(0.3)
        check_picture(server, wid, page, work, "reopened.png")
        p.command("keys off")
        server.close_window(wid)
        lines = p.expect("no window")
        check("closed" not in lines, "a close while no display ran asked a display to end: %r" % lines)
        status, errors = p.quit()
        check(status == 0 and "Sanitizer" not in errors and "runtime error" not in errors,
              "probe ended with %d: %s" % (status, errors))

        # DAQ_DISPLAY unset opens the window where there is a display; "none" says nothing.
        # The window is drawn without the GL driver (whose exit code met a corrupted heap when a
        # window was opened and the program ended at once, as here).
        p = Probe(server, probe, work, env={"DAQ_DISPLAY": None}, picture="unset.png")
        p.expect("ready")
        server.find_window("DAQ")
        with open("/proc/%d/maps" % p.proc.pid) as maps:
            gl = sorted({line.split()[-1] for line in maps if "libGLX" in line or "_dri.so" in line})
        check(not gl, "the window loaded the GL driver: %r" % gl)
        status, errors = p.quit()
        check(status == 0, "unset DAQ_DISPLAY: %d %r" % (status, errors))
        p = Probe(server, probe, work, env={"DAQ_DISPLAY": "none"}, picture="none.png")
        p.expect("no window")
        status, errors = p.finish()
        check(status == 3 and errors == "", "DAQ_DISPLAY=none: %d %r" % (status, errors))
    print("window test passed")


if __name__ == "__main__":
    main()
