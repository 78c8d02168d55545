"""The binding against a real libquenby.so: QUENBY_LIBRARY names it, QUENBY_SOURCE the tree."""

import os
import shutil
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quenby  # noqa: E402

SOURCE = os.environ.get("QUENBY_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
SCANAPP = os.path.join(SOURCE, "examples", "scanapp")


def scanapp_files():
    return sorted(name for name in os.listdir(SCANAPP) if os.path.isfile(os.path.join(SCANAPP, name)))


class DocumentationTest(unittest.TestCase):
    def test_every_call_says_what_it_returns(self):
        for name, function in vars(quenby.Library).items():
            if callable(function) and not name.startswith("_"):
                self.assertIn("Returns", function.__doc__ or "", name)


class BindingTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quenby-py-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.packer_dir = os.path.join(self.dir, "packer")
        os.mkdir(self.packer_dir)
        library = shutil.copy(os.environ["QUENBY_LIBRARY"], self.packer_dir)
        with open(os.path.join(self.packer_dir, "Syscfg.ini"), "wb") as f:
            f.write(b"[Quenby]\r\nCheckCrc=0\r\n")
        self.q = quenby.Library(library)
        self.archive = os.path.join(self.dir, "ZmData1.dat")

    def test_pack_index_read_unpack(self):
        self.q.pack_folder(SCANAPP, self.archive)
        items = self.q.index(self.archive)
        self.assertEqual(sorted(os.path.basename(i.name) for i in items), scanapp_files())
        for item in items:
            with open(os.path.join(SCANAPP, os.path.basename(item.name)), "rb") as f:
                content = f.read()
            self.assertEqual(item.size, len(content), item.name)
            self.assertGreater(item.data_position, item.item_position)
        with open(os.path.join(SCANAPP, "ScanErr.txt"), "rb") as f:
            self.assertEqual(self.q.read_text(self.archive, "ScanErr.txt"), f.read().split(b"\0")[0])
        self.assertEqual(self.q.read_text(self.archive, "no such item"), b"")

        target = os.path.join(self.dir, "app") + os.sep
        self.q.unpack(target, self.archive)
        self.assertEqual(sorted(os.listdir(target)), scanapp_files())

    def test_pack_list_names_items(self):
        source = os.path.join(SCANAPP, "Device.ini")
        self.q.pack_list(["1 1011000000000011 %s^%%AppPath%%\\conf\\dev.ini^" % source], self.archive)
        self.assertEqual([i.name for i in self.q.index(self.archive)], ["conf\\dev.ini"])

    def test_settings_from_the_archive_beside_the_library(self):
        self.q.pack_folder(SCANAPP, os.path.join(self.packer_dir, "Data.dat"))
        self.q.set_archive("Data.dat")
        with open(os.path.join(SCANAPP, "Device.ini"), "rb") as f:
            device = f.read().decode("ascii")
        self.assertIn("[DEVICE]", device)
        model = [line.split("=", 1)[1].strip() for line in device.splitlines() if line.lower().startswith("model=")][0]
        self.assertEqual(self.q.get_ini_key("Device.ini", "device", "model"), model)
        self.assertEqual(self.q.get_ini_key("Device.ini", "device", "no such key"), "")
        with self.assertRaises(quenby.QuenbyError) as refused:
            self.q.get_ini_key("Device.ini", "", "model")
        self.assertEqual(refused.exception.result, quenby.BAD_SECTION_KEY)

    def test_digests(self):
        path = os.path.join(SCANAPP, "Device.ini")
        with open(path, "rb") as f:
            self.assertEqual(self.q.file_crc(path), "%06X" % zlib.crc32(f.read()))
        self.assertEqual(self.q.file_crc(os.path.join(self.dir, "missing")), "")
        self.assertEqual(self.q.string_crc("abc"), "3B893697")
        self.assertEqual(self.q.string_crc(""), "FFFFFFF7")

    def test_codec_round_trip(self):
        for text in [b"Scan A4", b"\xd6\xd0\xce\xc4", b"x" * 5000]:
            scrambled = self.q.scramble(text)
            self.assertEqual(len(scrambled.split()), len(text) + 1)
            self.assertEqual(self.q.unscramble(scrambled), text)

    def test_crc_list_check_and_refresh(self):
        app = os.path.join(self.dir, "app") + os.sep
        self.q.pack_folder(SCANAPP, self.archive)
        self.q.unpack(app, self.archive)
        installed = os.path.join(app, "ZmData1.dat")
        shutil.copy(self.archive, installed)
        self.q.refresh_crc(installed)
        self.assertEqual(self.q.check_crc(app, "ZmData1.dat"), 0)
        with open(os.path.join(app, "Device.ini"), "ab") as f:
            f.write(b"Model=Tampered\r\n")
        self.assertEqual(self.q.check_crc(app, "ZmData1.dat", log=True), 1)
        with open(os.path.join(app, "~ZmData1.log"), "rb") as f:
            self.assertIn(b"Device.ini=!", f.read())

    def test_appdir_serves_a_folder_apart_from_the_library(self):
        system = os.path.join(self.dir, "lib")
        appdir = os.path.join(self.dir, "data")
        os.mkdir(system)
        os.mkdir(appdir)
        library = shutil.copy(os.environ["QUENBY_LIBRARY"], os.path.join(system, "libquenby-appdir.so"))
        with open(os.path.join(appdir, "Syscfg.ini"), "wb") as f:
            f.write(b"[Quenby]\r\nCheckCrc=0\r\n")
        open(os.path.join(appdir, "Quenby"), "wb").close()
        q = quenby.Library(library, appdir=appdir)
        self.assertEqual(q.appdir, appdir)
        self.assertNotIn("QUENBY_APPDIR", os.environ)
        q.pack_folder(SCANAPP, os.path.join(appdir, "ZmData1.dat"))
        self.assertEqual(q.get_setting("ScanErr.txt", "E002"), "Cover open")
        self.assertTrue(os.path.isfile(os.path.join(appdir, "~Quenby.txt")))
        self.assertEqual(sorted(os.listdir(system)), ["libquenby-appdir.so"])

    def test_gate_refuses_without_archive(self):
        fresh = quenby.Library(shutil.copy(os.environ["QUENBY_LIBRARY"], os.path.join(self.dir, "libquenby-fresh.so")))
        with self.assertRaises(quenby.QuenbyError) as refused:
            fresh.pack_folder(SCANAPP, self.archive)
        self.assertEqual(refused.exception.result, quenby.NO_ARCHIVE)


if __name__ == "__main__":
    unittest.main()
