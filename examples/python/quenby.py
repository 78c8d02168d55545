"""A small ctypes binding over libquenby.so for packaging scripts.

    import quenby
    q = quenby.Library(appdir="/srv/pack")      # the installed libquenby.so.1
    q.pack_folder("dist/app", "out/ZmData1.dat")
    for item in q.index("out/ZmData1.dat"):
        print(item.name, item.size)

Texts go to the library as bytes of the code page it speaks (936 unless its Syscfg.ini says
"[Quenby] CodePage=N"; give the same N to Library): str arguments are encoded in it, and
answers come back as str decoded from it, except read_text and unscramble, which give bytes.

The library serves one application folder: Syscfg.ini and the logs live there, and unless
Syscfg.ini says "[Quenby] CheckCrc=0" its first call checks the files of that folder against
the CRC list of the archive there (QbFun1 codes and results as in include/quenby.h). That
folder is `appdir` (the library reads it as QUENBY_APPDIR when it is loaded), else the
library's own folder. A failed call raises QuenbyError.
"""

import ctypes
import os
import struct
from collections import namedtuple

# Operation codes and results of include/quenby.h.
PACK_INI_LIST, UNPACK_FILE, CHECK_CRC, PACK_LIST, CHECK_CRC_PATH, UNPACK, PACK_FOLDER = range(7)
CHECK_CRC_LOG = 8
FILE_CRC, STRING_CRC = 10, 11
GET_SETTING, GET_INI_KEY = 15, 16
REFRESH_CRC, READ_TEXT, REMOVE_DIR, INDEX = 20, 21, 22, 23
SCRAMBLE, UNSCRAMBLE = 30, 31
SET_ARCHIVE = 100

OK, FAILED, BAD_EXE_HEADER, NOT_ARCHIVE = 0, -1, 3, 4
NO_ARCHIVE, CRC_MISMATCH, BAD_SECTION_KEY = -5006, -5007, -5011

# Bounds of the index answer: a line is at most a 256-byte name, a date and time, three
# numbers, CR LF and four separators; every file item takes at least its 12-byte head.
_INDEX_LINE_MOST = 360
_ITEM_LEAST = 12
_INDEX_SEPARATOR = "|"

IndexItem = namedtuple("IndexItem", "name time data_length data_position item_position size")


class QuenbyError(Exception):
    """A call whose result says it failed; `result` holds the library's code."""

    def __init__(self, code, result, what):
        super().__init__("QbFun1(%d) gave %d: %s" % (code, result, what))
        self.code = code
        self.result = result


def _block_length(archive, position):
    """The uncompressed length word at the start of a data block (0 for an empty one)."""
    with open(archive, "rb") as f:
        f.seek(position)
        word = f.read(4)
    return struct.unpack("<I", word)[0] if len(word) == 4 else 0


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def _loaded_file(function):
    """The file that the system loaded `function` from (a soname resolves to a real path)."""
    info = _DlInfo()
    if ctypes.CDLL(None).dladdr(ctypes.cast(function, ctypes.c_void_p), ctypes.byref(info)) == 0:
        raise OSError("dladdr cannot name the library of QbFun1")
    return os.path.realpath(os.fsdecode(info.dli_fname))


class Library:
    """One loaded copy of libquenby.so. Call it from one thread at a time.

    `path` is the library file, by default the installed one found by its soname,
    libquenby.so.1. `appdir` names the application folder (Syscfg.ini, the logs, the
    current archive of the gate and of get_setting/get_ini_key); without it, the library's
    own folder, or QUENBY_APPDIR if the environment sets it. A library loaded once serves
    the folder it was first loaded for: the system hands out the same copy again.
    """

    def __init__(self, path="libquenby.so.1", codepage=936, appdir=None):
        # Python's codec of the library's code page: a name with no form in it raises.
        self._encoding = "utf-8" if codepage == 65001 else "cp%d" % codepage
        self._lib = self._load(path, appdir)
        self._fun = self._lib.QbFun1
        self._fun.argtypes = [ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p]
        self._fun.restype = ctypes.c_int32
        self.path = _loaded_file(self._fun)
        self.appdir = os.path.abspath(appdir or os.environ.get("QUENBY_APPDIR") or os.path.dirname(self.path))
        self._archive_name = "ZmData1.dat"

    @staticmethod
    def _load(path, appdir):
        """Loads the library with QUENBY_APPDIR set to `appdir` (it reads it while loading)."""
        if os.sep in path:
            path = os.path.abspath(path)
        if appdir is None:
            return ctypes.CDLL(path)
        saved = os.environ.get("QUENBY_APPDIR")
        os.environ["QUENBY_APPDIR"] = os.path.abspath(appdir)
        try:
            return ctypes.CDLL(path)
        finally:
            if saved is None:
                del os.environ["QUENBY_APPDIR"]
            else:
                os.environ["QUENBY_APPDIR"] = saved

    def _bytes(self, text):
        return text if isinstance(text, bytes) else text.encode(self._encoding)

    def _text(self, data):
        return data.decode(self._encoding)

    def call(self, code, in_text=b"", io_text=b"", size=0):
        """QbFun1 with IoText in a buffer of at least `size` bytes. Returns (result, answer):
        the int the library returned and the buffer's bytes up to their first zero."""
        io = self._bytes(io_text)
        buffer = ctypes.create_string_buffer(io, max(size, len(io) + 1))
        result = self._fun(code, self._bytes(in_text), buffer)
        return result, buffer.value

    def _checked(self, code, in_text, io_text, what):
        result, _ = self.call(code, in_text, io_text)
        if result != OK:
            raise QuenbyError(code, result, what)

    def set_archive(self, name):
        """Names the current archive, relative to the application folder: the one that the
        gate and get_setting/get_ini_key read (ZmData1.dat until then). Returns None."""
        self._checked(SET_ARCHIVE, b"", name, "archive name")
        self._archive_name = self._text(self._bytes(name))

    def pack_folder(self, folder, archive):
        """Packs the files lying directly in `folder` (not its subfolders) into `archive`,
        each as "%AppPath%" + its name. Returns None."""
        self._checked(PACK_FOLDER, folder, archive, "packing %s" % folder)

    def pack_list(self, lines, archive):
        """Packs lines "1 FLAGS SOURCE^ARCHIVED NAME^" (str or bytes) into `archive`.
        Returns None."""
        text = b"".join(self._bytes(line) + b"\r\n" for line in lines)
        self._checked(PACK_LIST, text, archive, "packing a list")

    def unpack(self, folder, archive):
        """Unpacks `archive` into `folder` ("%AppPath%" in the archived names). Returns None;
        an archive the library refuses (result 3 or 4) raises QuenbyError."""
        self._checked(UNPACK, folder, archive, "unpacking %s" % self._text(self._bytes(archive)))

    def refresh_crc(self, archive):
        """Records the current digests of the files of the archive's CRC list, relative to
        the archive's folder, in the archive. Returns None."""
        self._checked(REFRESH_CRC, b"", archive, "refreshing the CRC list")

    def check_crc(self, folder, archive_name, log=False):
        """Returns the number (int) of files of the archive's CRC list that are missing or
        changed in `folder`: 0 when all match. With `log`, those files are written to the
        mismatch log beside the archive."""
        folder = self._bytes(folder)
        if not folder.endswith((b"/", b"\\")):
            folder += b"/"
        result, _ = self.call(CHECK_CRC_LOG if log else CHECK_CRC, folder, archive_name)
        if result < 0:
            raise QuenbyError(CHECK_CRC, result, "the CRC list cannot be read")
        return result

    def index(self, archive):
        """Returns a list of IndexItem, one per file item in archive order: the name (str,
        without "%AppPath%"), the time (str, as the library formats it), the data length, the
        data and item positions and the unpacked size (int)."""
        separator = _INDEX_SEPARATOR.encode()
        size = (os.path.getsize(archive) // _ITEM_LEAST + 1) * (_INDEX_LINE_MOST + 4 * len(separator)) + 1
        result, text = self.call(INDEX, archive, separator, size)
        if result != OK:
            raise QuenbyError(INDEX, result, "index")
        items = []
        for line in text.split(b"\r\n"):
            fields = line.split(separator)
            if len(fields) != 5:  # a name that holds the separator makes its line ambiguous
                continue
            position = int(fields[3])
            items.append(IndexItem(self._text(fields[0]), self._text(fields[1]), int(fields[2]), position,
                                   int(fields[4]), _block_length(archive, position)))
        return items

    @staticmethod
    def _largest(items):
        return max([item.size for item in items] + [0])

    def read_text(self, archive, name):
        """Returns bytes: the content, up to its first zero byte, of the last archived file
        whose index line holds `name`; b"" when there is none."""
        result, text = self.call(READ_TEXT, archive, name, self._largest(self.index(archive)) + 1)
        if result != OK:
            raise QuenbyError(READ_TEXT, result, "reading %s" % self._text(self._bytes(name)))
        return text

    def _largest_item(self):
        archive = os.path.join(self.appdir, self._archive_name)
        return self._largest(self.index(archive)) if os.path.isfile(archive) else 0

    def get_setting(self, item_name, key):
        """Returns the value (str, trimmed) of `key` in the name=value text `item_name` of
        the current archive; "" when there is none."""
        result, value = self.call(GET_SETTING, item_name, key, self._largest_item() + 1)
        if result != OK:
            raise QuenbyError(GET_SETTING, result, "setting %s" % key)
        return self._text(value)

    def get_ini_key(self, item_name, section, key):
        """Returns the value (str, trimmed) of `key` in `[section]` of the INI-like text
        `item_name` of the current archive; "" when there is none."""
        io = self._bytes(section) + b"\n" + self._bytes(key)
        result, value = self.call(GET_INI_KEY, item_name, io, max(self._largest_item() + 1, len(io) + 1))
        if result != OK:
            raise QuenbyError(GET_INI_KEY, result, "section and key")
        return self._text(value)

    def file_crc(self, path):
        """Returns the file's CRC-32 as str in capital hexadecimal (six to eight digits);
        "" when the file is missing or unreadable."""
        return self._text(self.call(FILE_CRC, path, b"", 9)[1])

    def string_crc(self, text):
        """Returns the text's digest as str, eight capital hexadecimal digits."""
        return self._text(self.call(STRING_CRC, text, b"", 9)[1])

    def _codec(self, code, text, store, fetch):
        result, length = self.call(code, text, store, 16)
        if result != OK:
            raise QuenbyError(code, result, "codec")
        return self.call(code, b"", fetch, int(length) + 1)[1]

    def scramble(self, text):
        """Returns the scrambled form (str) of `text` (str or bytes): decimal numbers
        separated by blanks."""
        return self._text(self._codec(SCRAMBLE, text, b"-1", b"-2"))

    def unscramble(self, scrambled):
        """Returns bytes: the text that `scrambled` (a scrambled form, str or bytes) came
        from, in the library's code page (decode it with that code page for str)."""
        return self._codec(UNSCRAMBLE, scrambled, b"-2", b"-1")
