"""daqfile export on a run of the demonstration laboratory, read back with h5py and compared
with the files themselves; a damaged file in the folder; the outputs that must not be lost."""
import csv
import io
import json
import os
import re
import shutil
import subprocess

import h5py
import numpy as np
import pytest

import daqfiles
from conftest import REPO


def export(daqfile, out, *paths, expect=0):
    done = subprocess.run([daqfile, "export", "-o", str(out), *map(str, paths)], capture_output=True, text=True)
    assert done.returncode == expect, done.stdout + done.stderr
    return done


@pytest.fixture(scope="module")
def exported(demo_run, daqfile, tmp_path_factory):
    out = tmp_path_factory.mktemp("export") / "run.h5"
    data = demo_run / "data"
    done = export(daqfile, out, data / "dsk0000", data / "evt0000")
    assert re.match(r".*run\.h5: 2 spectra, \d+ event files, 1 disks\n", done.stdout)
    return out


def test_spectra_are_the_files_channels_with_their_header(exported, demo_run):
    with h5py.File(exported, "r") as f:
        spectra = f["dsk0000/spectra"]
        assert sorted(spectra) == ["tag0000.dat", "tag0001.dat"]
        for name, array in (("tag0000.dat", "det0"), ("tag0001.dat", "det1")):
            channels, header = daqfiles.read_spectrum(demo_run / "data/dsk0000" / name)
            d = spectra[name]
            assert d.dtype == np.uint16 and d.compression == "gzip"
            assert np.array_equal(d[:], channels)
            assert d.attrs["name"] == array and d.attrs["format"] == "text"
            for key in ("disk", "tag", "first_channel", "last_channel", "date", "time"):
                assert d.attrs[key] == header[key], key
        assert spectra["tag0000.dat"][:].sum() > 0, "the run counted nothing into det0"


def test_events_are_every_file_in_sequence_order(exported, demo_run):
    files = sorted((demo_run / "data/evt0000").iterdir(), key=lambda p: int(p.suffix[1:]))
    read = [daqfiles.read_event_file(p) for p in files]
    words = np.concatenate([e.words for e in read])
    with h5py.File(exported, "r") as f:
        ev = f["dsk0000/events/ev"]
        assert np.array_equal(ev["words"][:], words)
        assert np.array_equal(ev["adc"][:], (words >> 12) & 7)
        assert np.array_equal(ev["value"][:], words & 0xFFF)
        assert set(ev["adc"][:]) == {0, 1}, "both ADCs go to the buffer"
        table = ev["files"][:]
        assert [t["file"].decode() for t in table] == [p.name for p in files]
        assert list(table["sequence"]) == [e.header["sequence"] for e in read]
        assert list(table["count"]) == [len(e.words) for e in read]
        assert list(table["offset"]) == list(np.cumsum([0] + [len(e.words) for e in read])[:-1])
        assert list(table["time"]) == [e.header["time"] for e in read]


def test_run_log_is_kept(exported, demo_run):
    with h5py.File(exported, "r") as f:
        text = f["dsk0000/run_log"].asstr()[()]
    assert text == (demo_run / "data/dsk0000/daq.log").read_text()


def test_read_run_agrees_with_the_export(exported, demo_run):
    run = daqfiles.read_run(demo_run / "data")
    with h5py.File(exported, "r") as f:
        for name, (channels, header) in run.spectra[0].items():
            assert np.array_equal(f["dsk0000/spectra"][name][:], channels)
            assert f["dsk0000/spectra"][name].attrs["name"] == header["name"]
        assert np.array_equal(f["dsk0000/events/ev/words"][:], run.events[0]["ev"].words)
    assert [r["sequence"] for r in run.events[0]["ev"].files] == sorted(r["sequence"] for r in run.events[0]["ev"].files)


def test_damaged_files_are_named_and_skipped(demo_run, daqfile, tmp_path):
    data = tmp_path / "data"
    shutil.copytree(demo_run / "data", data)
    (data / "dsk0000/tag0099.dat").write_bytes(b" 0 99 0 9 1 1\n00000001")
    rump = bytearray((REPO / "tests/files/golden/rump_1024.rbs").read_bytes())
    rump[300] ^= 4
    (data / "dsk0000/tag0098.RBS").write_bytes(bytes(rump))
    (data / "evt0000/ev.500").write_text(" 0000000 0000500 0000000 0000002 1 1\n00000002")
    out = tmp_path / "run.h5"
    done = export(daqfile, out, data, expect=1)
    assert "tag0099.dat: damaged: fewer values than the header announces" in done.stderr
    assert re.search(r"tag0098\.RBS: damaged: record \d+ at byte \d+: checksum does not match", done.stderr)
    assert "ev.500: damaged:" in done.stderr
    assert "3 files could not be exported" in done.stderr
    with h5py.File(out, "r") as f:
        assert sorted(f["dsk0000/spectra"]) == ["tag0000.dat", "tag0001.dat"]
        assert "ev.500" not in [t["file"].decode() for t in f["dsk0000/events/ev/files"][:]]
    assert sorted(os.listdir(tmp_path)) == ["data", "run.h5"], "no temporary file is left"
    with pytest.raises(daqfiles.DamagedFile, match="tag0098.RBS"):
        daqfiles.read_run(data)
    run = daqfiles.read_run(data, errors="skip")
    assert sorted(os.path.basename(p) for p, _ in run.skipped) == ["ev.500", "tag0098.RBS", "tag0099.dat"]


def test_an_existing_output_is_not_replaced_unasked(demo_run, daqfile, tmp_path):
    out = tmp_path / "run.h5"
    out.write_bytes(b"the lab's own file")
    done = export(daqfile, out, demo_run / "data", expect=2)
    assert "exists; give -f to replace it" in done.stderr
    assert out.read_bytes() == b"the lab's own file"
    subprocess.run([daqfile, "export", "-f", "-o", str(out), str(demo_run / "data")], check=True, capture_output=True)
    with h5py.File(out, "r") as f:
        assert "dsk0000" in f


def test_an_output_that_cannot_be_written_leaves_nothing(demo_run, daqfile, tmp_path):
    out = tmp_path / "missing" / "run.h5"
    done = export(daqfile, out, demo_run / "data", expect=2)
    assert "cannot create" in done.stderr
    assert not (tmp_path / "missing").exists()


def test_csv_and_json_hold_the_spectra(demo_run, daqfile, tmp_path):
    data = demo_run / "data"
    export(daqfile, tmp_path / "run.csv", data)
    export(daqfile, tmp_path / "run.json", data)
    det0, _ = daqfiles.read_spectrum(data / "dsk0000/tag0000.dat")
    det1, _ = daqfiles.read_spectrum(data / "dsk0000/tag0001.dat")
    rows = list(csv.reader(io.StringIO((tmp_path / "run.csv").read_text())))
    assert rows[0] == ["channel", "dsk0000/tag0000.dat", "dsk0000/tag0001.dat"]
    assert len(rows) == 1 + 4096
    assert [int(r[1]) for r in rows[1:]] == det0.tolist()
    assert [int(r[2]) for r in rows[1:1025]] == det1.tolist() and rows[1025][2] == ""
    spectra = json.loads((tmp_path / "run.json").read_text())["spectra"]
    assert [(s["name"], s["file"], s["length"], s["start"], s["stop"]) for s in spectra] == [
        ("det0", "tag0000.dat", 4096, 0, 4095), ("det1", "tag0001.dat", 1024, 0, 1023)]
    assert spectra[0]["channels"] == det0.tolist()


def test_a_disk_given_twice_or_by_two_paths_is_exported_once(demo_run, daqfile, tmp_path):
    data = demo_run / "data"
    export(daqfile, tmp_path / "run.h5", data, data / "dsk0000", data / "dsk0000/tag0000.dat")
    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert sorted(f["dsk0000/spectra"]) == ["tag0000.dat", "tag0001.dat"]


def test_auxiliary_arrays_hex_buffers_and_loose_files(daqfile, tmp_path):
    evt = tmp_path / "evt0002"
    shutil.copytree(REPO / "tests/e2e/cases/files_event/expected_files/data/evt0002", evt)
    (evt / "ev.012").unlink()  # the case's file that is not an event file
    (evt / "HX.010").write_bytes(b" 0000002 0000010 0000000 0000003 1231114 0221320\r\n000331230fff7001")
    (evt / "FV.010").write_text(" 0000002 0000010 0000000 0000004 1231114 0221320\n" +
                                "".join(f"{v:08d}" for v in [4, 10, 20, 30, 40]))
    out = tmp_path / "run.h5"
    export(daqfile, out, evt, REPO / "tests/files/golden/plain_300.cdf", REPO / "tests/files/golden/rump_1024.rbs",
           REPO / "tests/e2e/cases/dos_pc_files/setup/data")
    with h5py.File(out, "r") as f:
        assert sorted(f) == ["dsk0000", "dsk0002", "dsk0003"]
        assert f["dsk0003/spectra/TAG0012.DAT"][:].tolist() == [1, 2, 3]
        spectra = f["dsk0002/spectra"]
        assert sorted(spectra) == ["aux.010", "aux.011", "plain_300.cdf", "scal.010", "scal.011"]
        assert spectra["scal.010"].attrs["type"] == 7 and spectra["scal.010"].attrs["name"] == "scal"
        assert spectra["scal.010"][:].tolist() == [42, 42, 42]
        assert spectra["plain_300.cdf"].attrs["format"] == "compressed" and "name" not in spectra["plain_300.cdf"].attrs
        assert spectra["plain_300.cdf"][100] == 41000
        assert f["dsk0002/events/ev/words"][:].tolist() == [3, 3, 3]
        assert list(f["dsk0002/events/ev/files"]["sequence"]) == [10, 11]
        assert f["dsk0002/events/HX/words"][:].tolist() == [0x3123, 0x0FFF, 0x7001]
        assert f["dsk0002/events/HX/adc"][:].tolist() == [3, 0, 7]
        assert f["dsk0002/events/FV/words"][:].tolist() == [10, 20, 30, 40]
        rump = f["dsk0000/spectra/rump_1024.rbs"]
        assert rump.attrs["format"] == "RUMP" and rump.attrs["type"] == 5
        assert rump.attrs["identifier"] == "run 12" and rump.attrs["fwhm"] == 18.0 and rump.attrs["beam_z"] == 6
        assert "run_log" not in f["dsk0002"]


def test_names_that_differ_only_in_case_are_not_merged(daqfile, tmp_path):
    disk = tmp_path / "dsk0001"
    disk.mkdir()
    (disk / "tag0001.dat").write_text(" 1 1 0 1 1 1\n0000000100000002")
    (disk / "TAG0001.DAT").write_text(" 1 1 0 1 1 1\n0000000300000004")
    (disk / "caf\xe9.dat".encode("latin-1").decode("utf-8", "surrogateescape")).write_text(" 1 2 0 0 1 1\n00000005")
    (disk / "daq.log").write_bytes(b"\nSaving d\xe9t as file data\\dsk0001\\TAG0001.DAT.\n")
    done = export(daqfile, tmp_path / "run.h5", disk, expect=1)
    assert "tag0001.dat: disk 1 already has" in done.stderr and "TAG0001.DAT" in done.stderr
    with h5py.File(tmp_path / "run.h5", "r") as f:
        assert f["dsk0001/spectra/TAG0001.DAT"][:].tolist() == [3, 4]
        # Bytes of a DOS code page are kept as they are, in the log, the names and the paths.
        assert f["dsk0001/run_log"][()] == b"\nSaving d\xe9t as file data\\dsk0001\\TAG0001.DAT.\n"
        assert f["dsk0001/spectra/TAG0001.DAT"].attrs["name"] in (b"d\xe9t", "d\udce9t")
        latin = [n for n in f["dsk0001/spectra"]
                 if (n if isinstance(n, bytes) else n.encode("utf-8", "surrogateescape")).startswith(b"caf")]
        assert len(latin) == 1 and f["dsk0001/spectra"][latin[0]][:].tolist() == [5]


def test_nothing_to_export_writes_nothing(daqfile, tmp_path):
    (tmp_path / "empty").mkdir()
    done = export(daqfile, tmp_path / "run.h5", tmp_path / "empty", tmp_path / "absent", expect=2)
    assert re.search("absent: no such file", done.stderr, re.I) and done.stdout == ""
    assert "no spectrum file, event file or run log to export" in done.stderr
    assert sorted(os.listdir(tmp_path)) == ["empty"]


@pytest.mark.parametrize("args, words", [
    (["-o", "run.txt", "data"], "must end in .h5, .csv or .json"),
    (["data"], "usage"),
    (["-o", "run.h5"], "usage"),
    (["-o", "a.h5", "-o", "b.h5", "data"], "usage"),
    (["-x", "-o", "run.h5", "data"], "usage"),
])
def test_command_line_errors(args, words, daqfile, tmp_path):
    done = subprocess.run([daqfile, "export", *args], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 2 and words in done.stderr
    assert os.listdir(tmp_path) == []


def test_a_loose_file_naming_no_disk_is_skipped(daqfile, tmp_path):
    (tmp_path / "tag0001.dat").write_text(" 4294967295 1 0 1 1 1\n0000000100000002")
    (tmp_path / "ev.010").write_text(" 12345 10 0 1 1 1\n0000000100000002")
    done = export(daqfile, tmp_path / "run.h5", tmp_path / "tag0001.dat", tmp_path / "ev.010", expect=2)
    assert done.stderr.count("names a disk above 9999") == 2
