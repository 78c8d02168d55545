// CRC-32 digests: the constant table, zlib's fast walk against it, the check values and
// the text forms of the file and string digests.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "integrity/crc32.h"
#include "platform/platform.h"
#include "support/library.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using test::TempDir;

// The same seed gives the same bytes on every run. It costs one generator step per byte, against
// one step per eight bytes in NoiseBytes.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Tens of MiB of noise in a blink: eight bytes a step.
std::string NoiseBytes(size_t size, uint64_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    uint64_t z = (seed += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    // The last step copies only what is left: a size ending in 17 bytes past a multiple of 8 MiB
    // takes 8, 8 and then 1.
    std::memcpy(&s[i], &z, std::min<size_t>(8, size - i));
  }
  return s;
}

// Four bytes that, appended to `prefix`, give the file the CRC-32 `target`: the table's
// top bytes are all different, so the last four steps can be walked backwards.
std::string ForgeCrc(const std::string& prefix, uint32_t target) {
  // Crc32Step works on the raw register, without the inversions at start and end. So the prefix
  // starts from all ones, and the register wanted at the end is `~target`.
  const uint32_t reg = Crc32Step(0xFFFFFFFFu, prefix.data(), prefix.size());
  uint32_t want = ~target;
  // A forward step is `table[index] ^ (reg >> 8)`, so the new top byte comes from the table alone
  // and identifies the index. Removing that entry and shifting left restores the earlier register,
  // whose low byte is the index itself if the data byte was zero. Four rounds give the register
  // that four zero bytes would turn into the wanted one.
  for (int step = 0; step < 4; ++step) {
    int index = 0;
    while ((kCrc32Table[index] >> 24) != (want >> 24)) ++index;
    want = ((want ^ kCrc32Table[index]) << 8) | static_cast<uint32_t>(index);
  }
  std::string tail(4, '\0');
  // Feeding four bytes equals XORing them into the register, lowest byte first, and then feeding
  // zeros. The difference between the two registers is therefore the tail itself.
  for (int k = 0; k < 4; ++k) tail[k] = static_cast<char>(((want ^ reg) >> (8 * k)) & 0xFF);
  return prefix + tail;
}

TEST(Crc32Table, IsTheReflectedPolynomialTableAndZlibs) {
  EXPECT_EQ(kCrc32Table[0], 0u);
  EXPECT_EQ(kCrc32Table[1], 0x77073096u);
  EXPECT_EQ(kCrc32Table[255], 0x2D02EF8Du);
  const z_crc_t* zlibTable = get_crc_table();
  for (int n = 0; n < 256; ++n) {
    // Each entry is computed anew, bit by bit. For n = 128, seven shifts bring the register to 1,
    // and the eighth drops that bit and leaves 0xEDB88320.
    uint32_t reg = static_cast<uint32_t>(n);
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    ASSERT_EQ(kCrc32Table[n], reg) << n;
    ASSERT_EQ(kCrc32Table[n], zlibTable[n]) << n;
  }
}

TEST(Crc32Table, ZlibsWalkEqualsTheByteStepForEveryStartLengthAndAlignment) {
  const std::string data = RandomBytes(4096 + 64, 1);
  for (uint32_t start : {0u, 8u, 0xFFFFFFFFu, 0x12345678u}) {
    for (size_t offset : {size_t(0), size_t(1), size_t(3), size_t(7)}) {
      for (size_t size :
           {size_t(0), size_t(1), size_t(5), size_t(31), size_t(64), size_t(1000), size_t(4096)}) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + offset;
        const uint32_t fast = ~static_cast<uint32_t>(crc32(~start, p, static_cast<uInt>(size)));
        ASSERT_EQ(fast, Crc32Step(start, p, size)) << start << " " << offset << " " << size;
      }
    }
  }
}

TEST(GetStrCrcHex, CheckValues) {
  struct Case {
    const char* text;
    uint32_t start;
    const char* hex;
  } cases[] = {
      {"", 8, "FFFFFFF7"},
      {"abc", 8, "3B893697"},
      {"abc", 0xFFFFFFFF, "352441C2"},
      {"123456789", 0xFFFFFFFF, "CBF43926"},
      {"", 0xFFFFFFFF, "00000000"},  // eight digits always, leading zeros kept
  };
  for (const Case& c : cases) EXPECT_EQ(GetStrCrcHex(c.text, c.start), c.hex) << c.text;
  EXPECT_NE(GetStrCrcHex(std::string("a\0b", 3), 8), GetStrCrcHex("a", 8));  // every byte counts
}

class FileCrc : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(FileCrc, CheckValueOfTheNineDigits) {
  dir.Write("nine.txt", "123456789");
  EXPECT_EQ(GetFileCrc32(dir / "nine.txt"), 0xCBF43926u);
  EXPECT_EQ(GetFileCrcHex(dir / "nine.txt"), "CBF43926");
}

TEST_F(FileCrc, LargeFileAcrossManyBlocksEqualsTheTableWalk) {
  // The size is well below the 64 MiB at which reading in pieces begins, and its 17 odd bytes
  // leave a short last block.
  const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 2);
  dir.Write("big.bin", data);
  EXPECT_EQ(GetFileCrc32(dir / "big.bin"), ~Crc32Step(0xFFFFFFFFu, data.data(), data.size()));
}

// Files of 64 MiB and more are read in pieces on several threads; the pieces' digests
// must join into the whole file's, whatever the split.
TEST_F(FileCrc, FileReadInPiecesGivesTheWholeDigest) {
  for (size_t size : {size_t{64} << 20, (size_t{96} << 20) + 17}) {
    const std::string data = NoiseBytes(size, size);
    dir.Write("pieces.bin", data);
    EXPECT_EQ(
        GetFileCrc32(dir / "pieces.bin"),
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(size))))
        << size;
  }
}

TEST(Crc32Combine, JoinsDigestsOfAnyLength) {
  const uint32_t first = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("1234"), 4));
  const uint32_t second = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("56789"), 5));
  // The third argument is the length of the second part only: the first digest has to be carried
  // over the 5 bytes of "56789" before the two are joined.
  EXPECT_EQ(Crc32Combine(first, second, 5), 0xCBF43926u);
  // Lengths past a 32-bit long, as a 64-bit zlib joins them.
  struct Case {
    uint32_t first, second;
    int64_t length;
    uint32_t joined;
  } cases[] = {
      {0x12345678u, 0x9ABCDEF0u, 1073741824, 0x9E31CB6Eu},
      {0x12345678u, 0x9ABCDEF0u, 1073741825, 0x8D0FEDA6u},
      {0xCBF43926u, 0x00000000u, 3221225472, 0xFDFBCB92u},
      {0xFFFFFFFFu, 0xDEADBEEFu, 5368721465, 0x0B4A06EFu},
  };
  // The expected values are literals because zlib's own length type can be a 32-bit long, which
  // 3221225472 and 5368721465 don't fit. A second digest of 0 still changes the result, since the
  // first is carried over the length.
  for (const Case& c : cases) EXPECT_EQ(Crc32Combine(c.first, c.second, c.length), c.joined) << c.length;
}

TEST_F(FileCrc, HexHasAtLeastSixDigits) {
  struct Case {
    uint32_t crc;
    const char* hex;
  } cases[] = {
      {0x12345, "012345"},      {0xABCDEF, "ABCDEF"},
      {0x1, "000001"},          {0xABCDEF0, "ABCDEF0"},
      {0xFFFFFFFF, "FFFFFFFF"}, {0, ""},  // a real CRC of 0 reads like an unreadable file
  };
  for (const Case& c : cases) {
    dir.Write("forged.bin", ForgeCrc("content", c.crc));
    ASSERT_EQ(GetFileCrc32(dir / "forged.bin"), c.crc);
    EXPECT_EQ(GetFileCrcHex(dir / "forged.bin"), c.hex) << std::hex << c.crc;
  }
}

TEST_F(FileCrc, EmptyMissingAndNamelessFilesGiveNoDigest) {
  dir.Write("empty.txt", "");
  os::CreateDir(dir / "folder");
  // An empty file's CRC-32 really is 0, so callers can't tell it from a missing file, an empty
  // name or a folder.
  for (const std::string& name : {dir / "empty.txt", dir / "missing.txt", std::string(), dir / "folder"}) {
    EXPECT_EQ(GetFileCrc32(name), 0u) << name;
    EXPECT_EQ(GetFileCrcHex(name), "") << name;
  }
}

TEST_F(FileCrc, NameEndsAtItsFirstZero) {
  dir.Write("nine.txt", "123456789");
  // The length 5 carries the zero and "junk" into the name; without it the literal would add
  // nothing and the test would prove nothing.
  EXPECT_EQ(GetFileCrcHex(dir / "nine.txt" + std::string("\0junk", 5)), "CBF43926");
}

TEST_F(FileCrc, FileOpenForWritingByOthersIsStillRead) {
  dir.Write("open.txt", "123456789");
  os::File writer;
  // While this handle is open for writing, Windows lets another open succeed only if it shares
  // write access, so the digest code must ask for that sharing.
  ASSERT_TRUE(writer.Open(dir / "open.txt", os::Access::ReadWrite, os::Share::ReadWrite,
                          os::Disposition::OpenExisting));
  EXPECT_EQ(GetFileCrcHex(dir / "open.txt"), "CBF43926");
}

TEST(CrcCodes, TenAndElevenThroughTheLibrary) {
  TempDir app;
  // Switches off the integrity gate, which would otherwise answer -5006 because this folder has no
  // ZmData1.dat.
  app.Write("Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  app.Write("nine.txt", "123456789");
  test::LoadedLibrary lib(app.Path());
  std::string io = "anything";
  EXPECT_EQ(lib.Call(10, app / "nine.txt", io), 0);
  EXPECT_EQ(io, "CBF43926");
  // `io` is filled before the call to show that it is cleared. The status is 0 for a missing file
  // too, so only the empty text tells the caller that there is no digest.
  io = "anything";
  EXPECT_EQ(lib.Call(10, app / "missing.txt", io), 0);
  EXPECT_EQ(io, "");
  io = "x";
  EXPECT_EQ(lib.Call(10, "", io), 0);
  EXPECT_EQ(io, "");
  // Code 11 starts its register at 8, as the matching values in GetStrCrcHex's test show, so its
  // digests differ from the standard CRC-32 of the same text.
  EXPECT_EQ(lib.Call(11, "", io), 0);
  EXPECT_EQ(io, "FFFFFFF7");
  EXPECT_EQ(lib.Call(11, "abc", io), 0);
  EXPECT_EQ(io, "3B893697");
}

}  // namespace
}  // namespace qb
