"""Shared fixtures: the built programs (DAQ_BINARY, DAQFILE, set by the test command) and one
run of the demonstration laboratory with spectra saved and event files written."""
import os
import pathlib
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "python"))

# Two detectors of the demonstration laboratory, both ADCs' raw words into one event buffer
# small enough to fill during the run, so that the idle poll saves it more than once. The run
# lasts DAQ_DEMO_MS milliseconds (scripts/pictures gives a longer one).
DEMO_RUN = """disk 0
define ev 1000 type 10
vector 10 ev
vector 11 ev
a
&delay {delay}
s
save det0
save det1
save *
exit
""".format(delay=int(os.environ.get("DAQ_DEMO_MS", "700")))


def program(variable, name):
    path = os.environ.get(variable) or str(REPO / "build" / name)
    if not os.access(path, os.X_OK):
        pytest.fail(f"{name} is not built ({path}); the test command sets {variable}")
    return os.path.abspath(path)


@pytest.fixture(scope="session")
def daqfile():
    return program("DAQFILE", "daqfile")


@pytest.fixture(scope="session")
def daq_binary():
    return program("DAQ_BINARY", "daq")


def run_demo(daq_binary, folder, script=DEMO_RUN):
    folder = pathlib.Path(folder)
    (folder / "data").mkdir(parents=True)
    (folder / "root").mkdir()
    (folder / "$ipl.daq").write_text((REPO / "lab" / "demo-ipl.daq").read_text())
    env = dict(os.environ, DAQ_LAB=str(REPO / "lab" / "demo.toml"), DAQ_DISPLAY="none", DAQ_ROOT=str(folder / "root"),
               HOME=str(folder), TERM="dumb", PAGER="cat")
    done = subprocess.run([daq_binary], input=script, text=True, cwd=folder, env=env, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr[-2000:]
    return folder


@pytest.fixture(scope="session")
def demo_run(daq_binary, tmp_path_factory):
    folder = run_demo(daq_binary, tmp_path_factory.mktemp("demo"))
    events = sorted((folder / "data" / "evt0000").iterdir())
    assert len(events) >= 2, "the run filled the event buffer fewer than once"
    return folder
