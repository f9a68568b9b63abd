"""The README's examples, run as written: the three lines that plot det0 from run.h5 after a
run of the demonstration laboratory, and the package's own example. DAQ_PICTURE, when set,
is where the plot is kept (scripts/pictures puts it in docs/)."""
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import REPO

README = (REPO / "README.md").read_text()


def example_after(heading):
    at = README.index(heading)
    return re.search(r"```python\n(.*?)```", README[at:], re.S).group(1)


def run_python(code, cwd):
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=str(REPO / "python"))
    done = subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr


def test_three_lines_plot_det0_from_the_export(demo_run, daqfile, tmp_path):
    code = example_after("### Plotting det0 from run.h5")
    assert len(code.strip().splitlines()) == 3
    data = demo_run / "data"
    subprocess.run([daqfile, "export", "-o", str(tmp_path / "run.h5"), str(data / "dsk0000"), str(data / "evt0000")],
                   check=True, capture_output=True)
    run_python(code, tmp_path)
    picture = tmp_path / "det0.png"
    head = picture.read_bytes()[:24]
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
    assert width >= 400 and height >= 300
    if os.environ.get("DAQ_PICTURE"):
        shutil.copy(picture, os.environ["DAQ_PICTURE"])


def test_package_example_runs(demo_run, tmp_path):
    code = example_after("### The Python package daqfiles")
    shutil.copytree(demo_run / "data", tmp_path / "run" / "data")
    run_python(code, tmp_path)
