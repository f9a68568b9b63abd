"""A run's folder: the spectra of each disk (data/dskNNNN), its event buffers (data/evtNNNN)
and its run log (data/dskNNNN/daq.log), gathered as the export gathers them."""
import os
import re
from dataclasses import dataclass, field

import numpy as np

from ._errors import DamagedFile
from ._events import AUXILIARY_TYPES, read_event_file, split_words
from ._spectrum import _read_bytes, is_record_file, parse_text_header, read_spectrum

_DISK_FOLDER = re.compile(r"^(?:dsk|evt)(\d{1,5})$", re.I)
_EVENT_NAME = re.compile(r"^(.+)\.(\d{3})$")
_SAVING = re.compile(r"Saving (\S+) as file ([^\n]*?)\.?\r?$", re.M)


@dataclass
class EventBuffer:
    name: str
    words: np.ndarray  # every file's event words in sequence order
    adc: np.ndarray
    value: np.ndarray
    files: list  # one dict a file: file, sequence, offset, count, date, time


@dataclass
class Run:
    spectra: dict = field(default_factory=dict)  # disk -> {file name: (channels, header)}
    events: dict = field(default_factory=dict)  # disk -> {buffer name: EventBuffer}
    run_logs: dict = field(default_factory=dict)  # disk -> text
    skipped: list = field(default_factory=list)  # (path, reason) of files not read (errors="skip")


def saved_names(log):
    """File name (lower case) -> the array the run log says it was saved from."""
    names = {}
    for m in _SAVING.finditer(log):
        names[re.split(r"[\\/]", m.group(2))[-1].lower()] = m.group(1)
    return names


def _kind(name):
    n = name.lower()
    if n == "daq.log":
        return "log"
    if n.endswith((".dat", ".rbs", ".cdf")):
        return "spectrum"
    if _EVENT_NAME.match(n):
        return "event"
    return None


def read_run(folder, errors="raise"):
    """Every spectrum file, event file and run log under folder (a run's data folder, or one
    dskNNNN or evtNNNN folder), walked in name order. A file in a dskNNNN or evtNNNN folder
    belongs to that disk, any other to the disk its header names. A damaged file raises
    DamagedFile (one that cannot be read, OSError), or with errors="skip" is left out and
    listed in run.skipped."""
    if errors not in ("raise", "skip"):
        raise ValueError("errors must be 'raise' or 'skip'")
    run = Run()
    pending = {}  # (disk, buffer) -> [(sequence, file, EventFile)]
    paths = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        paths.extend(os.path.join(root, f) for f in files)
    if not paths and not os.path.isdir(folder):
        raise FileNotFoundError(folder)
    for path in sorted(paths):
        name = os.path.basename(path)
        kind = _kind(name)
        # A FIFO or a device in the folder would be waited on or read without end: passed over,
        # as the export passes it over.
        if kind is None or not os.path.isfile(path):
            continue
        m = _DISK_FOLDER.match(os.path.basename(os.path.dirname(path)))
        disk = int(m.group(1)) if m else None
        try:
            if kind == "log":
                if disk is not None:
                    run.run_logs[disk] = _read_bytes(path).decode("utf-8", "replace")
                continue
            if kind == "event":
                data = _read_bytes(path)
                if not is_record_file(data):
                    h, _ = parse_text_header(path, data)
                    if h["tag"] in AUXILIARY_TYPES:
                        kind = "auxiliary"
            if kind in ("spectrum", "auxiliary"):
                channels, header = read_spectrum(path)
                if disk is None:
                    disk = header.get("disk", 0) if header["format"] != "RUMP" else _rump_disk(header)
                if header["format"] == "RUMP":
                    header["type"] = 5
                if kind == "auxiliary":
                    header["type"] = header["tag"]
                    header["name"] = name.rsplit(".", 1)[0]
                header["source"] = path
                run.spectra.setdefault(disk, {})[name] = (channels, header)
            else:
                e = read_event_file(path)
                if disk is None:
                    disk = e.header["disk"]
                buffer = _EVENT_NAME.match(name).group(1)
                pending.setdefault((disk, buffer), []).append((e.header["sequence"], name, e))
        except (DamagedFile, OSError) as e:
            if errors == "raise":
                raise
            run.skipped.append((path, str(e)))
    for disk, log in run.run_logs.items():
        names = saved_names(log)
        for file, (channels, header) in run.spectra.get(disk, {}).items():
            if file.lower() in names and "name" not in header:
                header["name"] = names[file.lower()]
    for (disk, buffer), files in sorted(pending.items()):
        files.sort(key=lambda f: f[0])
        rows, offset = [], 0
        for sequence, file, e in files:
            rows.append({"file": file, "sequence": sequence, "offset": offset, "count": len(e.words),
                         "date": e.header["date"], "time": e.header["time"]})
            offset += len(e.words)
        words = np.concatenate([e.words for _, _, e in files])
        adc, value = split_words(words)
        run.events.setdefault(disk, {})[buffer] = EventBuffer(buffer, words, adc, value, rows)
    return run


def _rump_disk(header):
    m = re.match(r"(\d{1,4})/", header.get("identifier", ""))
    return int(m.group(1)) if m else 0
