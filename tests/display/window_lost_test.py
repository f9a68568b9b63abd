#!/usr/bin/env python3
"""The display server going away during a display (the X server killed, as when an ssh -X
session drops): the program says so in one line on standard error, the display takes its exit
path, and the session goes on headless with every count kept; a later display draws headless.
Usage: window_lost_test.py DAQ"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform"))
import xwindow  # noqa: E402

# A burst of 5000 events on ADC 0 at the start, and a steady source on ADC 1 that goes on
# counting while the window is lost.
LAB = """seed = 3
fifo_depth = 8192
[[source]]
adc = 0
burst = 5000
peaks = [ { centroid = 1000, width = 20 } ]
[[source]]
adc = 1
rate = 2000.0
peaks = [ { centroid = 3000, width = 40 } ]
"""


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def counted(daq, array, label):
    daq.send("integrate %s 0 4095\n&type %s &return1\n" % (array, label))
    line = daq.expect(label + " ")[-1]
    return int(line.split()[1])


class Daq(xwindow.Program):
    def __init__(self, server, daq, work):
        read_end, self.input = os.pipe()
        super().__init__(server, [daq], cwd=work, stdin=read_end,
                         env={"DAQ_DISPLAY": "window", "HOME": work, "DAQ_ROOT": work,
                              "DAQ_LAB": os.path.join(work, "lab.toml")})
        os.close(read_end)

    def send(self, text):
        os.write(self.input, text.encode())


def main():
    xwindow.skip_unless_tools()
    daq_binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "lab.toml"), "w") as f:
            f.write(LAB)
        server = xwindow.XServer()
        try:
            daq = Daq(server, daq_binary, work)
            daq.send("define spec 4096\ndefine other 4096\nvector 0 spec\nvector 1 other\nloadint adc8\na\n")
            daq.send("&delay 200\n&type started\n")
            daq.expect("started")
            before = counted(daq, "other", "before")
            daq.send("plot spec\n")
            server.find_window("DAQ")
        finally:
            server.close()  # the X server goes away while the display waits for a key
        # The display's exit path writes the handler's line; the session goes on. Input that
        # came while the display still waited for a key would be its keys, so the next line
        # is sent only once it has left.
        daq.expect("8 ADC (vector 0 - 7 and event vectors 10 - 17)", timeout=20)
        daq.send("&type after the display\n")
        daq.expect("after the display", timeout=20)
        daq.send("&delay 300\n")
        check(counted(daq, "spec", "burst") == 5000, "the burst's counts are not all there")
        daq.send("s\n")
        after = counted(daq, "other", "after")
        check(after > before, "ADC 1 counted nothing after the window was lost (%d, %d)" % (before, after))
        # A later display draws headless and returns.
        daq.send("plot spec exec\n&type drawn again\nexit\n")
        daq.expect("drawn again")
        status, errors = daq.finish()
        check(status == 0, "exit status %d, stderr %r" % (status, errors))
        lost = [line for line in errors.splitlines() if "display window is lost" in line]
        check(len(lost) == 1, "not one line about the lost window: %r" % errors)
        check("X connection" not in errors, "Xlib's own message: %r" % errors)
    print("the X server went away during a display: the session went on headless, no count lost")


if __name__ == "__main__":
    main()
