"""Readers for the files of the data acquisition system.

    read_spectrum(path)    -> (channels, header)   a .dat, .rbs or .cdf file (or any text file)
    read_event_file(path)  -> EventFile(words, adc, value, header)
    read_run(folder)       -> Run: every disk's spectra, event buffers and run log

Channels and event words come as NumPy arrays of uint16; the header is a dictionary. A damaged
file raises DamagedFile, which names the file and, for the record files, the record.
"""
from ._errors import DamagedFile
from ._spectrum import read_spectrum
from ._events import EventFile, read_event_file
from ._run import EventBuffer, Run, read_run

__all__ = ["DamagedFile", "read_spectrum", "EventFile", "read_event_file", "EventBuffer", "Run", "read_run"]
__version__ = "1.0.0"
