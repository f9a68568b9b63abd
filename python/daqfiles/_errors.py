class DamagedFile(ValueError):
    """A file that does not hold what its format says. path is the file; record the number of
    the record (RUMP and compressed files) where the damage was found, else None."""

    def __init__(self, path, reason, record=None, offset=None):
        self.path = str(path)
        self.reason = reason
        self.record = record
        self.offset = offset
        where = ""
        if record is not None:
            where = f"record {record}" + (f" at byte {offset}" if offset is not None else "") + ": "
        super().__init__(f"{self.path}: damaged: {where}{reason}")
