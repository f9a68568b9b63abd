"""Event files: what the event-file save writes for an event buffer, in the text spectrum
format. The header's tag field is the file's sequence number and its last channel the count n
of event words; the values are n, then the n event words, each "%08u" or, when the program's
hex flag was set, "%04x". An event word holds the ADC number in bits 12 to 14 and the value in
bits 0 to 11. Files whose header gives 6 or 7 in place of the sequence number hold an
auxiliary array: those are spectra (read_spectrum)."""
from typing import NamedTuple

import numpy as np

from ._errors import DamagedFile
from ._spectrum import _read_bytes, is_record_file, parse_text_header, parse_text_values

AUXILIARY_TYPES = (6, 7)


class EventFile(NamedTuple):
    words: np.ndarray  # uint16, the event words
    adc: np.ndarray  # uint8, bits 12 to 14 of each word
    value: np.ndarray  # uint16, bits 0 to 11 of each word
    header: dict  # disk, sequence, count, date, time, hex


def split_words(words):
    words = np.asarray(words, dtype=np.uint16)
    return ((words >> 12) & 7).astype(np.uint8), (words & 0x0FFF).astype(np.uint16)


def _hex_values(path, data, start, count):
    body = data[start:]
    digits = bytes(c for c in body if c not in b" \t\r\n")[:4 * count]
    if len(digits) < 4 * count:
        raise DamagedFile(path, "fewer event words than the header announces")
    try:
        return np.array([int(digits[i:i + 4], 16) for i in range(0, 4 * count, 4)], dtype=np.uint16)
    except ValueError:
        raise DamagedFile(path, "an event word is not four hexadecimal digits") from None


def _is_hex(data, start, count):
    """Whether the first line of values holds fields of four characters rather than eight."""
    nl = data.find(b"\n", start)
    if nl < 0:
        return False
    end = data.find(b"\n", nl + 1)
    line = data[nl + 1:end if end >= 0 else len(data)].rstrip(b"\r")
    return len(line) == 4 * min(count, 10)


def _field_chars(data, start):
    """The characters of the fields after the header, up to a DOS end of text (Ctrl-Z): words
    past the count would otherwise be dropped unseen, where daqfile and evsort refuse the file."""
    body = data[start:].split(b"\x1a", 1)[0]
    return sum(len(field) for field in body.split())


def read_event_file(path):
    """The event words of one event file, with their ADC numbers and values."""
    data = _read_bytes(path)
    if is_record_file(data):
        raise DamagedFile(path, "a RUMP or compressed spectrum file, not an event file")
    h, start = parse_text_header(path, data)
    if h["tag"] in AUXILIARY_TYPES:
        raise DamagedFile(path, f"holds an auxiliary array (type {h['tag']}), not event words: read it with read_spectrum")
    count = h["last_channel"] - h["first_channel"] + 1
    # The file does not say which form it was written in: the one its first line shows, else the other.
    hex_words = _is_hex(data, start, count)
    try:
        values = _hex_values(path, data, start, count) if hex_words else parse_text_values(path, data, start, count)
    except DamagedFile as first:
        try:
            values = parse_text_values(path, data, start, count) if hex_words else _hex_values(path, data, start, count)
            hex_words = not hex_words
        except DamagedFile:
            raise first from None
    if int(values[0]) != count - 1:
        raise DamagedFile(path, "the count word does not match the number of event words")
    if _field_chars(data, start) > (4 if hex_words else 8) * count:
        raise DamagedFile(path, "more event words than the count")
    words = values[1:].copy()
    adc, value = split_words(words)
    header = {"disk": h["disk"], "sequence": h["tag"], "count": len(words), "date": h["date"], "time": h["time"],
              "hex": hex_words}
    return EventFile(words, adc, value, header)
