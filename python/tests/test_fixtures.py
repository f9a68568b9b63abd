"""The reader against daqfile on every spectrum and event file the C++ tests keep: the same
channels, byte for byte in daqfile's CSV, and damage wherever daqfile finds damage."""
import pathlib
import subprocess

import numpy as np
import pytest

import daqfiles
from conftest import REPO

SUFFIXES = (".dat", ".rbs", ".cdf")


def fixture_files():
    found = []
    for f in sorted((REPO / "tests").rglob("*")):
        if not f.is_file() or "/build" in str(f):
            continue
        name = f.name.lower()
        if name.endswith(SUFFIXES) or (len(name) > 4 and name[-4] == "." and name[-3:].isdigit()):
            found.append(f)
    return found


FIXTURES = fixture_files()


def test_the_fixtures_are_found():
    kinds = {f.suffix.lower() for f in FIXTURES}
    assert {".dat", ".rbs", ".cdf", ".010"} <= kinds, kinds


def as_daqfile_csv(channels):
    return "channel,counts\n" + "".join(f"{i},{int(c)}\n" for i, c in enumerate(channels))


@pytest.mark.parametrize("path", FIXTURES, ids=[str(f.relative_to(REPO / "tests")) for f in FIXTURES])
def test_reader_agrees_with_daqfile(path, daqfile):
    done = subprocess.run([daqfile, "csv", str(path)], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    if done.returncode == 1:
        with pytest.raises(daqfiles.DamagedFile) as damage:
            daqfiles.read_spectrum(path)
        assert str(path) in str(damage.value)
        return
    if done.stdout.startswith("adc,value\n"):  # an event file: its words
        e = daqfiles.read_event_file(path)
        assert e.words.dtype == np.uint16
        assert "adc,value\n" + "".join(f"{a},{v}\n" for a, v in zip(e.adc, e.value)) == done.stdout
        return
    channels, header = daqfiles.read_spectrum(path)
    assert channels.dtype == np.uint16
    assert as_daqfile_csv(channels) == done.stdout
    assert header["format"] in ("text", "RUMP", "compressed")


def test_event_fixtures_give_their_words():
    folder = REPO / "tests/e2e/cases/files_event/expected_files/data/evt0002"
    e = daqfiles.read_event_file(folder / "ev.010")
    assert e.words.tolist() == [3, 3, 3]
    assert e.adc.tolist() == [0, 0, 0] and e.value.tolist() == [3, 3, 3]
    assert e.header["sequence"] == 10 and e.header["disk"] == 2 and not e.header["hex"]
    assert daqfiles.read_event_file(folder / "ev.011").words.size == 0
    with pytest.raises(daqfiles.DamagedFile, match="auxiliary array"):
        daqfiles.read_event_file(folder / "scal.010")
    with pytest.raises(daqfiles.DamagedFile, match="ev.012"):
        daqfiles.read_event_file(folder / "ev.012")
