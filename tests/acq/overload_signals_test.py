#!/usr/bin/env python3
"""The built program on an overloaded laboratory (six sources at the laboratory file's limit,
far more than the handler takes): SIGTERM and SIGHUP end the session with the recovery folder
and SIGINT ends the wait in progress, each soon after it comes, while the run goes on.

Usage: overload_signals_test.py DAQ."""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

LAB = "seed = 3\nfifo_depth = 4096\n" + "".join(
    f"[[source]]\nadc = {adc}\nrate = 5e7\npeaks = [ {{ centroid = {300 + 400 * adc}, width = 9 }} ]\n"
    for adc in range(6))
START = "define det0 4096\nvector 0 det0\nloadint adc8\na\n&type \"waiting\"\n&delay 60000\n"
# Far more than the time a signal may take; a generous bound against a loaded machine.
PATIENCE = 10.0


def check(condition, what):
    if not condition:
        raise AssertionError(what)


class Daq:
    def __init__(self, daq, work):
        with open(os.path.join(work, "lab.toml"), "w") as f:
            f.write(LAB)
        env = dict(os.environ, DAQ_LAB=os.path.join(work, "lab.toml"), DAQ_DISPLAY="none", HOME=work,
                   DAQ_ROOT=work, TERM="dumb", PAGER="cat")
        self.proc = subprocess.Popen([daq], cwd=work, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        self.output = b""

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def wait_for(self, text, what):
        end = time.monotonic() + PATIENCE
        while text.encode() not in self.output:
            left = end - time.monotonic()
            check(left > 0, f"{what}: no '{text}' in:\n{self.output.decode(errors='replace')[-600:]}")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                check(chunk, f"{what}: the program ended:\n{self.output.decode(errors='replace')[-600:]}")
                self.output += chunk
        return time.monotonic()

    def finish(self, what):
        try:
            rc = self.proc.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError(f"{what}: the program did not end")
        self.output += self.proc.stdout.read()
        return rc


def ending_signal(daq, sig, status):
    with tempfile.TemporaryDirectory() as work:
        p = Daq(daq, work)
        p.send(START)
        p.wait_for("waiting", sig.name)
        sent = time.monotonic()
        p.proc.send_signal(sig)
        rc = p.finish(sig.name)
        took = time.monotonic() - sent
        text = p.output.decode(errors="replace")
        check(rc == status, f"{sig.name}: exit status {rc}, expected {status}:\n{text[-600:]}")
        check(f"{sig.name}: the session ends; 1 array is written to" in text, f"{sig.name}: no recovery:\n{text[-600:]}")
        data = os.path.join(work, "data")
        folders = [f for f in os.listdir(data) if f.startswith("recovery-")]
        check(len(folders) == 1, f"{sig.name}: recovery folders {folders}")
        check(os.path.getsize(os.path.join(data, folders[0], "index.txt")) > 0, f"{sig.name}: empty index")
        print(f"{sig.name}: the session ended {took * 1000:.0f} ms after the signal")


def interrupt(daq):
    with tempfile.TemporaryDirectory() as work:
        p = Daq(daq, work)
        p.send(START)
        p.wait_for("waiting", "SIGINT")
        sent = time.monotonic()
        p.proc.send_signal(signal.SIGINT)
        p.send("&type \"after the delay\"\n")
        took = p.wait_for("after the delay", "SIGINT") - sent
        p.send("s\nexit\n")
        p.proc.stdin.close()
        rc = p.finish("SIGINT")
        check(rc == 0, f"SIGINT: exit status {rc}")
        print(f"SIGINT: the wait ended {took * 1000:.0f} ms after the signal")


def main():
    daq = sys.argv[1]
    ending_signal(daq, signal.SIGTERM, 128 + signal.SIGTERM)
    ending_signal(daq, signal.SIGHUP, 128 + signal.SIGHUP)
    interrupt(daq)


if __name__ == "__main__":
    main()
