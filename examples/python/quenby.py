"""A small ctypes binding over libquenby.so for packaging scripts.

    import quenby
    q = quenby.Library("/opt/pack/libquenby.so")
    q.pack_folder("dist/app", "out/ZmData1.dat")
    for item in q.index("out/ZmData1.dat"):
        print(item.name, item.size)

Texts go to the library as bytes of the code page it speaks (936 unless its Syscfg.ini says
"[Quenby] CodePage=N"; give the same N to Library): str arguments are encoded in it, and
answers come back as str decoded from it, except read_text, which gives the bytes. The
library's folder is its application folder: Syscfg.ini and the logs live there, and unless
Syscfg.ini says "[Quenby] CheckCrc=0" its first call checks the files of that folder against
the CRC list of the archive there (QbFun1 codes and results as in include/quenby.h).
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


class Library:
    """One loaded copy of libquenby.so. Call it from one thread at a time."""

    def __init__(self, path, codepage=936):
        self.path = os.path.abspath(path)
        # Python's codec of the library's code page: a name with no form in it raises.
        self._encoding = "utf-8" if codepage == 65001 else "cp%d" % codepage
        self._lib = ctypes.CDLL(self.path)
        self._fun = self._lib.QbFun1
        self._fun.argtypes = [ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p]
        self._fun.restype = ctypes.c_int32
        self._archive_name = "ZmData1.dat"

    def _bytes(self, text):
        return text if isinstance(text, bytes) else text.encode(self._encoding)

    def _text(self, data):
        return data.decode(self._encoding)

    def call(self, code, in_text=b"", io_text=b"", size=0):
        """QbFun1 with IoText in a buffer of at least `size` bytes; gives (result, answer)."""
        io = self._bytes(io_text)
        buffer = ctypes.create_string_buffer(io, max(size, len(io) + 1))
        result = self._fun(code, self._bytes(in_text), buffer)
        return result, buffer.value

    def _checked(self, code, in_text, io_text, what):
        result, _ = self.call(code, in_text, io_text)
        if result != OK:
            raise QuenbyError(code, result, what)

    def set_archive(self, name):
        """The archive that the CRC gate and get_setting/get_ini_key read, beside the library."""
        self._checked(SET_ARCHIVE, b"", name, "archive name")
        self._archive_name = self._text(self._bytes(name))

    def pack_folder(self, folder, archive):
        self._checked(PACK_FOLDER, folder, archive, "packing %s" % folder)

    def pack_list(self, lines, archive):
        """Packs lines "1 FLAGS SOURCE^ARCHIVED NAME^" (as str or bytes)."""
        text = b"".join(self._bytes(line) + b"\r\n" for line in lines)
        self._checked(PACK_LIST, text, archive, "packing a list")

    def unpack(self, folder, archive):
        self._checked(UNPACK, folder, archive, "unpacking %s" % self._text(self._bytes(archive)))

    def refresh_crc(self, archive):
        self._checked(REFRESH_CRC, b"", archive, "refreshing the CRC list")

    def check_crc(self, folder, archive_name, log=False):
        """The number of files of the archive's CRC list missing or changed in `folder`."""
        folder = self._bytes(folder)
        if not folder.endswith((b"/", b"\\")):
            folder += b"/"
        result, _ = self.call(CHECK_CRC_LOG if log else CHECK_CRC, folder, archive_name)
        if result < 0:
            raise QuenbyError(CHECK_CRC, result, "the CRC list cannot be read")
        return result

    def index(self, archive):
        """The file items of an archive, in archive order; `size` is the unpacked length."""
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
        """The last archived file whose index line holds `name`, up to its first zero byte;
        b"" when there is none."""
        result, text = self.call(READ_TEXT, archive, name, self._largest(self.index(archive)) + 1)
        if result != OK:
            raise QuenbyError(READ_TEXT, result, "reading %s" % self._text(self._bytes(name)))
        return text

    def _largest_item(self):
        archive = os.path.join(os.path.dirname(self.path), self._archive_name)
        return self._largest(self.index(archive)) if os.path.isfile(archive) else 0

    def get_setting(self, item_name, key):
        """Value of `key` in the name=value text `item_name` of the current archive, or ""."""
        result, value = self.call(GET_SETTING, item_name, key, self._largest_item() + 1)
        if result != OK:
            raise QuenbyError(GET_SETTING, result, "setting %s" % key)
        return self._text(value)

    def get_ini_key(self, item_name, section, key):
        """Value of `key` in `[section]` of the INI-like text `item_name`, or ""."""
        io = self._bytes(section) + b"\n" + self._bytes(key)
        result, value = self.call(GET_INI_KEY, item_name, io, max(self._largest_item() + 1, len(io) + 1))
        if result != OK:
            raise QuenbyError(GET_INI_KEY, result, "section and key")
        return self._text(value)

    def file_crc(self, path):
        """The file's CRC-32 in hexadecimal (at least six digits), "" for none."""
        return self._text(self.call(FILE_CRC, path, b"", 9)[1])

    def string_crc(self, text):
        return self._text(self.call(STRING_CRC, text, b"", 9)[1])

    def _codec(self, code, text, store, fetch):
        result, length = self.call(code, text, store, 16)
        if result != OK:
            raise QuenbyError(code, result, "codec")
        return self.call(code, b"", fetch, int(length) + 1)[1]

    def scramble(self, text):
        return self._text(self._codec(SCRAMBLE, text, b"-1", b"-2"))

    def unscramble(self, scrambled):
        return self._codec(UNSCRAMBLE, scrambled, b"-2", b"-1")
