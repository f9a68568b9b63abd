#!/usr/bin/env python3
"""The plot display of the program itself in a window on an X server: the window shows what the
framebuffer holds (the screen against the display's own pictures), keys and a mouse click typed
into the window act on the display, and closing the window takes the display's exit path with
the program going on at its prompt. Usage: plot_window_test.py DAQ"""

import glob
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform"))
import xwindow  # noqa: E402

LINES = 350


def check(condition, what):
    if not condition:
        raise AssertionError(what)


class Daq(xwindow.Program):
    """The program with a pipe as its standard input, kept open so it waits as at a keyboard."""

    def __init__(self, server, daq, work):
        read_end, self.input = os.pipe()
        super().__init__(server, [daq], cwd=work, stdin=read_end,
                         env={"DAQ_DISPLAY": "window", "DAQ_SNAPSHOT": os.path.join(work, "shot-%d.png"),
                              "HOME": work, "DAQ_ROOT": work, "DAQ_LAB": None})
        os.close(read_end)

    def send(self, text):
        os.write(self.input, text.encode())


def picture(server, daq, wid, work, before):
    """F12's picture of the visible page, once the window has shown it."""
    time.sleep(0.4)
    server.keys(wid, "F12")
    name = daq.expect("Picture written to ")[-1][len("Picture written to "):]
    check(name not in before, "F12 wrote no new picture")
    return xwindow.load_rgb(os.path.join(work, name)), name


WHITE, GRAY = (255, 255, 255), (170, 170, 170)


def shows(server, wid, page, work, shot_name, live=False):
    """The window shows the page, scaled, pixel for pixel. While the display draws, the picture
    and the screenshot are moments apart: a dot on a grid line is white after the pass and grey
    after the grid's redraw, and only such pixels may differ."""
    geometry = server.geometry(wid)
    shot = server.screenshot(os.path.join(work, shot_name))
    bad = xwindow.compare_page(shot, geometry, page)
    if live:
        bad = [b for b in bad if {b[2], b[3]} != {WHITE, GRAY}]
    check(not bad, "%s: %d pixels differ from the framebuffer, first %r" % (shot_name, len(bad), bad[:5]))
    return geometry


def main():
    xwindow.skip_unless_tools()
    daq_binary = os.path.abspath(sys.argv[1])
    keep = os.environ.get("DAQ_WINDOW_TEST_KEEP")
    with tempfile.TemporaryDirectory() as work, xwindow.XServer() as server:
        if keep:
            work = keep
        daq = Daq(server, daq_binary, work)
        daq.send("define spec 1024\n&poke spec 100 40\n&poke spec 500 20\nplot spec interactive\n")
        wid = server.find_window("DAQ")
        names = set()

        first, name = picture(server, daq, wid, work, names)
        names.add(name)
        geometry = shows(server, wid, first, work, "plot.png", live=True)

        # "z" zooms: the picture changes, and the window shows the new one.
        server.keys(wid, "z")
        zoomed, name = picture(server, daq, wid, work, names)
        names.add(name)
        check(zoomed.tobytes() != first.tobytes(), "z changed nothing on the screen")
        shows(server, wid, zoomed, work, "zoomed.png", live=True)

        # A left click in the plot region puts the start channel at the mouse.
        server.move_pointer(*geometry.page_to_screen(320, 200, LINES))
        time.sleep(0.3)
        server.click(1)
        clicked, name = picture(server, daq, wid, work, names)
        names.add(name)
        check(clicked.tobytes() != zoomed.tobytes(), "the click changed nothing on the screen")

        # "t" shows the preset prompt on the text screen, in the window too, and takes the
        # value typed there; graphics come back after Return.
        server.keys(wid, "t")
        daq.expect("Current analyze preset time is 0 seconds.")
        time.sleep(0.4)
        shot = server.screenshot(os.path.join(work, "prompt.png"))
        ax, ay = geometry.page_to_screen(320, 300, LINES)
        check(shot.getpixel((ax, ay)) == (0, 0, 170), "the text screen is not shown: %r" % (shot.getpixel((ax, ay)),))
        server.keys(wid, "1", "2", "Return")
        prompted, name = picture(server, daq, wid, work, names)
        names.add(name)
        shows(server, wid, prompted, work, "after-prompt.png", live=True)

        # Keypad 5 with NumLock on is the interactive display's selection 5: it returns with the
        # picture on the screen, and the window goes on showing it.
        server.keys(wid, "Num_Lock", "KP_Begin")
        daq.send("&type selection &return1\n")
        daq.expect("selection 5")
        time.sleep(0.4)  # the window shows the last picture at its next present
        left = xwindow.load_rgb(os.path.join(work, "shot-0.png"))
        shows(server, wid, left, work, "selection.png")

        # Closing the window during a display is its exit path; the program goes on.
        daq.send("plot spec\n")
        time.sleep(0.6)
        wid = server.find_window("DAQ")
        server.close_window(wid)
        daq.expect("*** No Interrupt Installed ***")  # the exit path's line: the display has ended
        daq.send("&type still here\n")
        daq.expect("still here")
        check(os.path.exists(os.path.join(work, "shot-1.png")), "the exit path wrote no picture")
        daq.send("exit\n")
        status, errors = daq.finish()
        check(status == 0, "exit status %d, stderr %r" % (status, errors))
        check(not glob.glob(os.path.join(work, "shot-2.png")), "more returns than displays")
    print("the plot display in a real window: pictures, keys, mouse and close as expected")


if __name__ == "__main__":
    main()
