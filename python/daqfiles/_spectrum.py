"""Spectrum files: RUMP files (.rbs), compressed files (.cdf) and text spectra (.dat).

RUMP and compressed files are records: a 32-bit word count N (3 to 1027), a type word, N - 3
payload words and a checksum word that makes the sum of the N words 0 modulo 2**32, all most
significant byte first. Text spectra are a header line of six numbers (disk, tag, first and
last channel, date, time) and the values as eight-digit fields, ten to a line."""
import re
import struct

import numpy as np

from ._errors import DamagedFile

RUMP_MAGIC = 0x10211210
COMPRESSED_MAGIC = 0x11223344

REC_ID = 0
REC_COMMENT = 1
REC_LABEL = 2
REC_DATA_HEADER = 0x10
REC_DATA = 0x11
REC_IDENTIFIER = 0x101
REC_LTCT = 0x102
REC_DATE = 0x103
REC_CORRECTION = 0x110
REC_BEAM = 0x111
REC_MCA = 0x112
REC_GEOMETRY = 0x120
REC_COMPRESSED_HEADER = 0x130

MAX_CHANNELS = 32767
BLOCK_CHANNELS = 1024
TEXT_CHARS = 79  # a header text keeps at most this many characters
MAX_TEXT_FILE_BYTES = 4 << 20


def _read_bytes(path, limit=MAX_TEXT_FILE_BYTES):
    with open(path, "rb") as f:
        data = f.read(limit + 1)
    if len(data) > limit:
        raise DamagedFile(path, "larger than any file the system writes")
    return data


def is_record_file(data):
    return data[:8] == b"\0\0\0\5\0\0\0\0"


class _Payload:
    """The fields of a payload in order; reading past its end is damage."""

    def __init__(self, data, start, end, fail):
        self.data, self.pos, self.end, self.fail = data, start, end, fail

    def _take(self, n):
        if self.pos + n > self.end:
            self.fail("payload too short for its fields")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u32(self):
        return struct.unpack(">I", self._take(4))[0]

    def s16_of_u32(self):  # a 16-bit value stored sign-extended in 32 bits
        return struct.unpack(">h", self._take(4)[2:])[0]

    def u16(self):
        return struct.unpack(">H", self._take(2))[0]

    def f32(self):
        return struct.unpack(">f", self._take(4))[0]

    def text(self):
        n = self.u32()
        if n > self.end - self.pos:
            self.fail("payload too short for its fields")
        b = self._take(n)
        self.pos += (-n) % 4
        return b[:TEXT_CHARS].split(b"\0")[0].decode("latin-1")


def _float_channel(v):
    if v != v or abs(v) >= 2147483648.0:
        return 0
    return int(v) & 0xFFFF


def _decode_block(mode, data, start, end, n, fail):
    """n channels of one data record's payload data[start:end]."""
    if mode in (0, 1):
        if end - start < 4 * n:
            fail("too few channel words")
        words = np.frombuffer(data, dtype=">u4" if mode == 1 else ">f4", count=n, offset=start)
        if mode == 1:
            return (words & 0xFFFF).astype(np.uint16)
        return np.array([_float_channel(float(v)) for v in words], dtype=np.uint16)
    # Mode 2 (and any other): the first channel whole, then differences.
    out = np.empty(n, dtype=np.uint16)
    if end - start < 4:
        fail("bad data compression")
    value = struct.unpack_from(">I", data, start)[0] & 0xFFFF
    out[0] = value
    p = start + 4
    for i in range(1, n):
        if p >= end:
            fail("bad data compression")
        b = data[p]
        p += 1
        if b != 0x80:
            value = (value + (b - 256 if b > 127 else b)) & 0xFFFF
        else:
            if p + 2 > end:
                fail("bad data compression")
            d = struct.unpack_from(">H", data, p)[0]
            p += 2
            if d != 0x8000:
                value = (value + (d - 65536 if d > 32767 else d)) & 0xFFFF
            else:
                if p + 4 > end:
                    fail("bad data compression")
                value = struct.unpack_from(">I", data, p)[0] & 0xFFFF
                p += 4
        out[i] = value
    return out


def _read_records(path, data):
    header = {}
    blocks = []
    stored = 0
    mode = count = None
    offset = 0
    index = 0
    size = len(data)
    while True:
        def fail(reason, index=index, offset=offset):
            raise DamagedFile(path, reason, record=index, offset=offset)

        if offset == size and index > 0:
            break
        if size - offset < 8:
            fail("file ends inside the record")
        words, rtype = struct.unpack_from(">II", data, offset)
        if words < 3 or words > 1027:
            fail(f"record length out of range (3 to 1027 words) (length word {words})")
        end = offset + 4 * words
        if end > size:
            fail("file ends inside the record")
        if int(np.frombuffer(data, dtype=">u4", count=words, offset=offset).sum(dtype=np.uint64)) % (1 << 32):
            fail("checksum does not match")
        rtype &= 0xFFFF
        p = _Payload(data, offset + 8, end - 4, fail)
        if index == 0:
            magic = p.u32() if end - 4 - (offset + 8) >= 4 else None
            if rtype != REC_ID or magic not in (RUMP_MAGIC, COMPRESSED_MAGIC):
                fail("not a RUMP or compressed identification record")
            major, minor = p.u16(), p.u16()
            header["format"] = "RUMP" if magic == RUMP_MAGIC else "compressed"
            header["version"] = f"{major}.{minor:02d}"
        elif rtype == REC_DATA_HEADER:
            mode, count = p.u32(), p.u32()
            if count > MAX_CHANNELS:
                fail("bad data header")
            header["encoding"] = mode
        elif rtype == REC_DATA:
            if count is None:
                fail("data before the data header")
            n = min(count - stored, BLOCK_CHANNELS)
            if n <= 0:
                fail(f"data beyond the {count} channels announced")
            blocks.append(_decode_block(mode, data, offset + 8, end - 4, n, fail))
            stored += n
        elif rtype == REC_COMMENT:
            header.setdefault("comments", []).append(p.text())
        elif rtype == REC_LABEL:
            header.setdefault("labels", []).append(p.text())
        elif rtype == REC_IDENTIFIER:
            header["identifier"] = p.text()
        elif rtype == REC_LTCT:
            header["ltct"] = p.text()
        elif rtype == REC_DATE:
            header["date"] = p.text().split("\n")[0]
        elif rtype == REC_CORRECTION:
            header["correction"] = p.f32()
        elif rtype == REC_BEAM:
            header["e0"] = p.f32()
            header["beam_z"] = p.s16_of_u32()
            header["beam_mass"] = p.f32()
            header["charge_state"] = p.s16_of_u32()
            header["charge"] = p.f32()
            header["current"] = p.f32()
        elif rtype == REC_MCA:
            for name in ("econv", "econv_offset", "first_channel", "fwhm"):
                header[name] = p.f32()
        elif rtype == REC_GEOMETRY:
            header["geometry"] = p.s16_of_u32()
            for name in ("theta", "phi", "psi", "omega"):
                header[name] = p.f32()
        elif rtype == REC_COMPRESSED_HEADER:
            header["first_channel"] = p.u16()
            header["last_channel"] = p.u16()
            header["disk"] = p.u16()
            header["tag"] = p.u16()
            header["time"] = p.u32()
            header["date"] = p.u32()
        else:
            header.setdefault("unknown_records", []).append(rtype)
        offset = end
        index += 1
    if count is None:
        raise DamagedFile(path, "no data header")
    if stored != count:
        raise DamagedFile(path, f"{stored} of {count} channels present")
    channels = np.concatenate(blocks) if blocks else np.zeros(0, dtype=np.uint16)
    return channels, header


_HEADER = re.compile(rb"\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)(?=\s|$)")
_VALUE = re.compile(rb"\s*(\d{1,8})")
_HEADER_NAMES = ("disk", "tag", "first_channel", "last_channel", "date", "time")


def parse_text_header(path, data):
    """The six numbers of a text file's header and where the values start."""
    m = _HEADER.match(data)
    if not m or any(int(g) > 0xFFFFFFFF for g in m.groups()):
        raise DamagedFile(path, "the header line does not hold six numbers")
    header = dict(zip(_HEADER_NAMES, (int(g) for g in m.groups())))
    if header["first_channel"] > header["last_channel"]:
        raise DamagedFile(path, "the first channel is above the last")
    if header["last_channel"] - header["first_channel"] >= MAX_CHANNELS:
        raise DamagedFile(path, "more than 32767 channels")
    return header, m.end()


def parse_text_values(path, data, start, count):
    """count values of up to eight digits each from data[start:], as the system reads them:
    white space before a value is passed over, and the next value may follow at once."""
    body = data[start:]
    lines = body.split(b"\n")
    # The usual file: lines of whole eight-digit fields only, read in one step.
    if b" " not in body and b"\t" not in body and all(len(l.rstrip(b"\r")) % 8 == 0 for l in lines):
        digits = b"".join(l.rstrip(b"\r") for l in lines)[:8 * count]
        if len(digits) == 8 * count and digits.isdigit():
            d = np.frombuffer(digits, dtype=np.uint8).reshape(count, 8).astype(np.uint32) - ord("0")
            values = d @ (10 ** np.arange(7, -1, -1, dtype=np.uint32))
            if values.size and values.max() > 0xFFFF:
                raise DamagedFile(path, "a value is not a number from 0 to 65535")
            return values.astype(np.uint16)
    out = np.empty(count, dtype=np.uint16)
    pos = 0
    for i in range(count):
        m = _VALUE.match(body, pos)
        if not m:
            if body[pos:].strip() == b"":
                raise DamagedFile(path, "fewer values than the header announces")
            raise DamagedFile(path, "a value is not a number from 0 to 65535")
        v = int(m.group(1))
        if v > 0xFFFF:
            raise DamagedFile(path, "a value is not a number from 0 to 65535")
        out[i] = v
        pos = m.end()
    return out


def read_spectrum(path):
    """The channels of a spectrum file as a NumPy uint16 array, and its header as a dict.

    RUMP files give their parameters (identifier, ltct, date, correction, e0, beam_z,
    beam_mass, charge_state, charge, current, econv, econv_offset, first_channel, fwhm,
    geometry, theta, phi, psi, omega); compressed and text files their first and last
    channel, disk, tag, date and time. header["format"] is "RUMP", "compressed" or "text".
    Text and compressed files carry no array name, type or calibration of their own."""
    data = _read_bytes(path)
    if is_record_file(data):
        return _read_records(path, data)
    header, start = parse_text_header(path, data)
    count = header["last_channel"] - header["first_channel"] + 1
    channels = parse_text_values(path, data, start, count)
    header["format"] = "text"
    return channels, header
