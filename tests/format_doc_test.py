"""docs/format.md against the library: its example is made by the commands it shows, with the
tool that QUENBY_TOOL names, and must be the bytes of its dump; a reader that knows only what
the document says reads the archive as the tool lists it. QUENBY_SOURCE is the source tree."""

import json
import os
import re
import struct
import subprocess
import tempfile
import unittest
import zlib
from datetime import datetime, timedelta

SOURCE = os.environ.get("QUENBY_SOURCE", os.path.join(os.path.dirname(__file__), ".."))
TOOL = os.environ["QUENBY_TOOL"]
ROW = re.compile(r"^([0-9a-f]{6})  ((?:[0-9a-f]{2} )*[0-9a-f]{2})(?:  (.*))?$")
END = re.compile(r"^([0-9a-f]{6})  \(end")


def example_section():
    with open(os.path.join(SOURCE, "docs", "format.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## An example, byte by byte", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"^```(\w*)\n(.*?)^```$", section, re.S | re.M)
    commands = [body for kind, body in blocks if kind == "sh"][0]
    dumps = [body for kind, body in blocks if kind == "text"]
    return commands, dumps


def parse_dump(text):
    """The bytes of a dump, rows not shown being zero, and each row's note."""
    data, notes, end = bytearray(), [], None
    for line in text.splitlines():
        row, last = ROW.match(line), END.match(line)
        if row:
            offset = int(row.group(1), 16)
            if offset < len(data):
                raise AssertionError("row %06x goes back" % offset)
            data.extend(bytes(offset - len(data)))
            data.extend(bytes.fromhex(row.group(2)))
            notes.append((offset, (row.group(3) or "").strip()))
        elif last:
            end = int(last.group(1), 16)
    if end is None:
        raise AssertionError("the dump names no end")
    data.extend(bytes(end - len(data)))
    return bytes(data), notes, end


def date_time(value):
    """The document's rule: days since 1899-12-30, the fraction the time of day."""
    days = int(value // 1)
    return datetime(1899, 12, 30) + timedelta(days=days, seconds=round((value - days) * 86400))


def inflate_block(block):
    if not block:
        return b""
    length = struct.unpack_from("<I", block)[0]
    data = zlib.decompress(block[4:])
    if len(data) != length:
        raise AssertionError("block of %d bytes claims %d" % (len(data), length))
    return data


def read_archive(data):
    """A reader written from docs/format.md's rules alone."""
    ident, _, _, first, count, leading = struct.unpack_from("<8siiiii", data)
    if ident.split(b"\0")[0].strip(b" ") != b"ZmIntl":
        raise AssertionError("no archive")
    header = {"first": first, "count": count, "leading": leading,
              "time": date_time(struct.unpack_from("<d", data, 28)[0])}
    position, items = first, []
    for index in range(leading + count):
        if position + 12 > len(data):
            break  # the count may be larger than the items
        next_pos, sub_size, version, item_type = struct.unpack_from("<iiBB", data, position)
        if next_pos < 12 or position + next_pos > len(data) or not 0 <= sub_size <= next_pos - 12:
            raise AssertionError("damaged item at %d" % position)
        if index >= leading and item_type == 1:
            body = position + 12
            info = inflate_block(data[body:body + sub_size])[:344]
            items.append({
                "offset": position,
                "data_offset": body + sub_size,
                "flag": info[:16].split(b"\0")[0].decode("ascii"),
                "archived_name": info[16:272].split(b"\0")[0].decode("cp936"),
                "time": date_time(struct.unpack_from("<d", info, 272)[0]),
                "info": info,
                "content": inflate_block(data[body + sub_size:position + next_pos]),
                "version": version,
            })
        position += next_pos
    header["end"] = position
    return header, items


class FormatDocumentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="quenby-format-")
        commands, cls.dumps = example_section()
        env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(TOOL)) + os.pathsep + os.environ["PATH"])
        subprocess.run(["sh", "-e", "-c", commands], cwd=cls.dir.name, env=env, check=True)
        with open(os.path.join(cls.dir.name, "example.dat"), "rb") as f:
            cls.archive = f.read()
        cls.header, cls.items = read_archive(cls.archive)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_dump_is_the_archive_the_commands_make(self):
        dump, notes, end = parse_dump(self.dumps[0])
        self.assertEqual(end, len(self.archive))
        self.assertEqual(dump.hex(" "), self.archive.hex(" "))
        # The notes' figures are those of the bytes beside them.
        links = 0
        for offset, note in notes:
            link = re.match(r"FNextPos +(\d+): the next item starts at (\d+) \+ \d+ = (\d+)", note)
            if link:
                links += 1
                length = struct.unpack_from("<i", self.archive, offset)[0]
                self.assertEqual((int(link.group(1)), int(link.group(2)), int(link.group(3))),
                                 (length, offset, offset + length), note)
            word = re.search(r"length word: (\d+)", note)
            if word:
                self.assertEqual(int(word.group(1)), struct.unpack_from("<I", self.archive, offset)[0], note)
        self.assertEqual(links, 3)  # the pack information and the two files

    def test_the_inflated_description_is_the_first_items(self):
        dump, _, end = parse_dump(self.dumps[1])
        self.assertEqual(end, 344)
        self.assertEqual(dump.hex(" "), self.items[0]["info"].hex(" "))

    def test_the_count_is_larger_than_the_items_and_the_chain_ends_with_the_file(self):
        self.assertEqual((self.header["first"], self.header["leading"], self.header["count"]), (44, 1, 3))
        self.assertEqual(len(self.items), 2)
        self.assertEqual(self.header["end"], len(self.archive))
        self.assertEqual(self.header["time"], datetime(2023, 11, 14, 22, 13, 20))

    def test_the_documents_reader_reads_what_was_packed(self):
        folder = self.dir.name
        for item, name in zip(self.items, ["a.txt", "~Crc.Zm~"]):
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(item["content"], f.read(), name)
            self.assertEqual(item["archived_name"], "%AppPath%" + name)
            self.assertEqual(item["flag"], "1011000000000011")
            self.assertEqual(item["time"], datetime(2023, 11, 14, 22, 13, 20))
            self.assertEqual(item["version"], 1)
        entries = dict(line.split("=", 1) for line in self.items[1]["content"].decode().split("\r\n")[1:] if line)
        with open(os.path.join(folder, "a.txt"), "rb") as f:
            self.assertEqual(entries, {"a.txt": "%06X" % zlib.crc32(f.read())})

    def test_the_documents_reader_agrees_with_the_tools_list(self):
        listed = json.loads(subprocess.run([TOOL, "list", "--json", os.path.join(self.dir.name, "example.dat")],
                                           check=True, capture_output=True, text=True).stdout)
        self.assertEqual(len(listed), len(self.items))
        for shown, item in zip(listed, self.items):
            self.assertEqual(shown["archived_name"], item["archived_name"])
            self.assertEqual(shown["name"], item["archived_name"][len("%AppPath%"):])
            self.assertEqual((shown["offset"], shown["data_offset"]), (item["offset"], item["data_offset"]))
            self.assertEqual(shown["size"], len(item["content"]))
            self.assertEqual(shown["flag"], item["flag"])
            self.assertEqual(shown["time"], item["time"].strftime("%Y-%m-%d %H:%M:%S"))


if __name__ == "__main__":
    unittest.main()
