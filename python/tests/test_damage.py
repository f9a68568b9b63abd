"""Damaged files: the reader names the file and the record, as daqfile check does."""
import os
import re
import struct
import subprocess
import sys

import pytest

import daqfiles
from conftest import REPO

GOLDEN = REPO / "tests/files/golden"


def flip(data, at):
    b = bytearray(data)
    b[at] ^= 1
    return bytes(b)


def record_offsets(data):
    offsets, at = [], 0
    while at < len(data):
        offsets.append(at)
        at += 4 * struct.unpack_from(">I", data, at)[0]
    return offsets


def frame(rtype, payload):
    record = struct.pack(">II", 3 + len(payload) // 4, rtype) + payload
    return record + struct.pack(">I", (-sum(struct.unpack(f">{len(record) // 4}I", record))) % (1 << 32))


RUMP = (GOLDEN / "rump_1025.rbs").read_bytes()
CDF = (GOLDEN / "plain_300.cdf").read_bytes()
R = record_offsets(RUMP)
C = record_offsets(CDF)

CASES = {
    # name: (bytes, record the damage is in, words of the reason)
    "checksum of a label": (flip(RUMP, R[1] + 12), 1, "checksum"),
    "checksum of a data block": (flip(RUMP, R[-1] + 9), len(R) - 1, "checksum"),
    "length word too large": (RUMP[:R[3]] + struct.pack(">I", 1028) + RUMP[R[3] + 4:], 3, "length"),
    "cut inside the last block": (RUMP[:-6], len(R) - 1, "ends inside"),
    "a stray byte after the last block": (RUMP + b"\0", len(R), "ends inside"),
    "identification word unknown": (frame(0, struct.pack(">II", 0x12345678, 0x10000)) + CDF[C[1]:], 0,
                                    "identification"),
}


@pytest.mark.parametrize("name", CASES)
def test_record_damage_names_file_and_record(name, tmp_path, daqfile):
    data, record, words = CASES[name]
    path = tmp_path / "damaged.rbs"
    path.write_bytes(data)
    with pytest.raises(daqfiles.DamagedFile) as damage:
        daqfiles.read_spectrum(path)
    e = damage.value
    assert e.path == str(path) and e.record == record and words in e.reason
    assert str(path) in str(e) and f"record {record}" in str(e)
    check = subprocess.run([daqfile, "check", str(path)], capture_output=True, text=True)
    assert check.returncode == 1 and re.search(f"record {record}[ :]", check.stderr)


def test_compressed_block_that_runs_out(tmp_path):
    # The last block of the 300 channels, its differences cut short and the record re-framed.
    at = C[-1]
    words = struct.unpack_from(">I", CDF, at)[0]
    payload = bytearray(CDF[at + 8:at + 4 * words - 4])
    record = frame(0x11, bytes(payload[:8]))
    path = tmp_path / "short.cdf"
    path.write_bytes(CDF[:at] + record)
    with pytest.raises(daqfiles.DamagedFile, match=r"record \d+ at byte \d+: bad data compression"):
        daqfiles.read_spectrum(path)


@pytest.mark.parametrize("text, words", [
    (b" 1 2 0 4 3 4\n000000070000000800000009", "fewer values"),
    (b" 1 2 0 2 3 4\n00000007x000000800000009", "not a number"),
    (b" 1 2 0 2 3 4\n000000070000000800070000", "not a number"),
    (b" 1 2 5 2 3 4\n", "above the last"),
    (b"kept", "six numbers"),
])
def test_text_damage_is_named(text, words, tmp_path):
    path = tmp_path / "tag0001.dat"
    path.write_bytes(text)
    with pytest.raises(daqfiles.DamagedFile, match=re.escape(str(path)) + ".*" + words):
        daqfiles.read_spectrum(path)


def test_hex_and_dos_event_files(tmp_path):
    hex_file = tmp_path / "ev.010"
    hex_file.write_bytes(b" 0000001 0000010 0000000 0000003 1231114 0221320\r\n000331230fff7001")
    e = daqfiles.read_event_file(hex_file)
    assert e.header["hex"] and e.words.tolist() == [0x3123, 0x0FFF, 0x7001]
    assert e.adc.tolist() == [3, 0, 7] and e.value.tolist() == [0x123, 0xFFF, 1]
    words = list(range(0x7000, 0x700C))  # twelve words: ten on the first line, then the count's rest
    fields = "".join(f"{w:04x}" for w in [12] + words)
    long_hex = tmp_path / "ev.012"
    long_hex.write_text(" 0000001 0000012 0000000 0000012 1231114 0221320\n" + fields[:40] + "\n" + fields[40:])
    assert daqfiles.read_event_file(long_hex).words.tolist() == words
    # Five decimal fields make a line of forty characters, as ten hexadecimal ones do.
    five = tmp_path / "ev.013"
    five.write_text(" 0000001 0000013 0000000 0000004 1231114 0221320\n" + "".join(f"{v:08d}" for v in [4, 10, 20, 30, 40]))
    e = daqfiles.read_event_file(five)
    assert not e.header["hex"] and e.words.tolist() == [10, 20, 30, 40]
    bad_count = tmp_path / "ev.011"
    bad_count.write_bytes(b" 0000001 0000011 0000000 0000002 1231114 0221320\n000000050000000100000002")
    with pytest.raises(daqfiles.DamagedFile, match="count word"):
        daqfiles.read_event_file(bad_count)


def test_a_fifo_in_a_run_folder_is_passed_over(tmp_path):
    disk = tmp_path / "dsk0001"
    disk.mkdir()
    (disk / "tag0000.dat").write_bytes(b" 1 0 0 1 1 1\n0000000300000004")
    os.mkfifo(disk / "tag0001.dat")
    os.mkfifo(disk / "ev.010")
    # In a process of its own, so that a reader that waits on the FIFO fails the test, not hangs it.
    code = ("import sys; sys.path.insert(0, sys.argv[1]); import daqfiles; "
            "run = daqfiles.read_run(sys.argv[2]); print(sorted(run.spectra[1]), run.events)")
    done = subprocess.run([sys.executable, "-c", code, str(REPO / "python"), str(tmp_path)], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "['tag0000.dat'] {}\n"


def test_words_past_the_count_are_damage_as_for_daqfile(tmp_path, daqfile):
    header = b" 0000001 0000010 0000000 0000002 1231114 0221320\n"
    cases = [(b"00000002000040970000409800004099\n", False), (b"0002100110021003\n", False),
             (b"000000020000409700004098\r\n\x1a00004099", True), (b"00000002 00004097\n00004098\n\n", True)]
    for body, sound in cases:
        path = tmp_path / "ev.010"
        path.write_bytes(header + body)
        check = subprocess.run([daqfile, "check", str(path)], capture_output=True, text=True)
        assert (check.returncode == 0) == sound, (body, check.stderr)
        if sound:
            assert daqfiles.read_event_file(path).words.tolist() == [4097, 4098]
        else:
            with pytest.raises(daqfiles.DamagedFile, match="more event words than the count"):
                daqfiles.read_event_file(path)
