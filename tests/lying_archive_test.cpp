// Archives whose length words lie: 200 bytes that claim 2 GiB. Every reader refuses them
// with an error that says what is wrong and where, and none allocates what the words claim:
// a block is never longer than the bytes left in the file, and an uncompressed length is
// believed only as far as the inflater really produces bytes.
#include <iostream>

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/archived_text.h"
#include "archive/unpack.h"
#include "base/error.h"
#include "integrity/crclist.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/os_kind.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

constexpr uint32_t kTwoGiB = 0x80000000u;
constexpr size_t kArchiveSize = 200;
constexpr uint64_t kMemoryBound = 64u << 20;

// A block whose length word claims `claimed` bytes in front of the real stream of `content`.
std::string LyingBlock(uint32_t claimed, const std::string& content) {
  return Le32(claimed) + ZlibCompress(content);
}

std::string Description() { return FileInfoBytes("1011000000000011", "%AppPath%~Crc.Zm~", 44000.5); }

// The header, the lying item, and an item of no known type that fills the archive up to
// 200 bytes (never reached: the walk stops at the lie).
std::string Archive(const std::string& item) {
  std::string bytes = MakeHead(2, 0) + item;
  EXPECT_LE(bytes.size() + 12, kArchiveSize);
  const std::string filler(kArchiveSize - bytes.size() - 12, 'x');
  bytes +=
      Le32(static_cast<uint32_t>(12 + filler.size())) + Le32(0) + std::string("\x01\x09\x00\x00", 4) + filler;
  EXPECT_EQ(bytes.size(), kArchiveSize);
  return bytes;
}

struct Lie {
  const char* name;
  std::string bytes;
  bool indexReadsAll;  // the index never opens a data block, so a lie there passes it
  const char* error;   // what the error says
};

std::vector<Lie> Lies() {
  const std::string desc = MakeBlock(Description());
  std::string item = MakeItem(1, desc, MakeBlock("~"));
  // The item's own length: 2 GiB - 16 in a file of 200 bytes.
  std::string longItem = item;
  longItem.replace(0, 4, Le32(kTwoGiB - 16));
  // The description block's length: 2 GiB of which the block holds 344 bytes.
  const std::string lyingDesc = LyingBlock(kTwoGiB, Description());
  // The data block's length word, with a stream of 3 bytes, and with one that gives 16 KiB
  // of zeros for its 40 bytes before it ends.
  return {
      {"item length", Archive(longItem), false, "Truncated"},
      {"description length", Archive(MakeItem(1, lyingDesc, MakeBlock("~"))), false, "Damaged"},
      {"data length", Archive(MakeItem(1, desc, LyingBlock(kTwoGiB, "abc"))), true, "Damaged"},
      {"data length, compressible", Archive(MakeItem(1, desc, LyingBlock(kTwoGiB, std::string(16384, '\0')))),
       true, "Damaged"},
      {"description length of the sub block",
       Archive(MakeItem(1, desc, MakeBlock("~")).replace(4, 4, Le32(kTwoGiB - 1))), false, "Damaged"},
  };
}

// A block of `head` followed by `mebibytes` MiB of zeros whose length word and Adler-32 are
// true: an honest block that inflates to gigabytes. After a full flush deflate starts
// afresh, so each MiB of zeros compresses to the same bytes and is repeated, not made.
std::string ZerosBlock(const std::string& head, uint32_t mebibytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const auto deflateFlushed = [&z](const std::string& in) {
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buffer[65536];
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return out;
  };
  const std::string zeros(1u << 20, '\0');
  std::string block =
      Le32(static_cast<uint32_t>(head.size() + (uint64_t{mebibytes} << 20))) + deflateFlushed(head);
  const std::string segment = deflateFlushed(zeros);
  deflateEnd(&z);
  uLong adler = adler32(1, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  const uLong zerosAdler =
      adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  for (uint32_t i = 0; i < mebibytes; ++i) {
    block += segment;
    adler = adler32_combine(adler, zerosAdler, static_cast<z_off_t>(zeros.size()));
  }
  block += std::string("\x03\x00", 2);  // a last, empty block with fixed codes
  for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<char>((adler >> shift) & 0xFF));
  return block;
}

// ---------------------------------------------------------------- the readers themselves

TEST(LyingArchive, EveryReaderRaisesNamingTheArchiveAndTheFault) {
  TempDir app, temp, root;
  PubSetup setup(app.Path(), temp.Path(), false);
  for (const Lie& lie : Lies()) {
    SCOPED_TRACE(lie.name);
    const std::string path = app / "ZmData1.dat";
    WriteFileBytes(path, lie.bytes);
    const auto expectRefused = [&](const char* operation, const std::function<void()>& run) {
      try {
        run();
        ADD_FAILURE() << operation << " accepted the archive";
      } catch (const QbError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(lie.error), std::string::npos) << operation << ": " << message;
        EXPECT_NE(message.find(path), std::string::npos) << operation << ": " << message;
        EXPECT_NE(message.find("offset 44"), std::string::npos) << operation << ": " << message;
      }
    };
    std::string text;
    expectRefused("FunGetFiles", [&] { FunGetFiles(path, root.Path()); });
    expectRefused("ReadArchivedText", [&] { ReadArchivedText(path, "~Crc.Zm~", text); });
    expectRefused("iCheckCrcFile", [&] { iCheckCrcFile(app.Path(), "ZmData1.dat", false); });
    expectRefused("iRefreshCrcFile", [&] { iRefreshCrcFile(path); });
    if (lie.indexReadsAll) {
      EXPECT_EQ(GetArchiveIndex(path, "||", text), 0);
      EXPECT_NE(text.find("~Crc.Zm~||"), std::string::npos) << text;
    } else {
      expectRefused("GetArchiveIndex", [&] { GetArchiveIndex(path, "||", text); });
    }
    EXPECT_EQ(ReadFileBytes(path), lie.bytes) << "the refresh changed the archive";
    EXPECT_EQ(FolderEntries(root.Path()), std::vector<std::string>()) << "unpacking wrote something";
  }
}

// ---------------------------------------------------------------- through QbFun1

TEST(LyingArchive, QbFun1GivesMinusOneWithinBoundedMemory) {
  TempDir app, root;
  app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n[Quenby]\r\nCheckCrc=0\r\n");
  LoadedLibrary lib(app.Path());
  const std::string path = app / "ZmData1.dat";
  for (const Lie& lie : Lies()) {
    SCOPED_TRACE(lie.name);
    WriteFileBytes(path, lie.bytes);
    struct Call {
      int code;
      std::string in, io;
      bool readsData;
    };
    const std::vector<Call> calls = {{5, root.Path(), path, true},
                                     {21, path, "~Crc.Zm~", true},
                                     {23, path, "||", false},
                                     {2, app.Path(), "ZmData1.dat", true},
                                     {20, "", path, true}};
    for (const Call& call : calls) {
      SCOPED_TRACE("code " + std::to_string(call.code));
      const uint64_t peakBefore = os::PeakResidentBytes();
      if (!RunningOnWindows()) ::testing::internal::CaptureStderr();
      const int result = lib.Call(call.code, call.in, call.io);
      const std::string warning = RunningOnWindows() ? "" : ::testing::internal::GetCapturedStderr();
      const uint64_t peakAfter = os::PeakResidentBytes();
      const bool refused = call.readsData || !lie.indexReadsAll;
      EXPECT_EQ(result, refused ? -1 : 0);
      if (!RunningOnWindows()) {
        EXPECT_LT(peakAfter - peakBefore, kMemoryBound)
            << "peak resident size grew by " << (peakAfter - peakBefore);
        if (refused) {
          EXPECT_NE(warning.find("Flag=" + std::to_string(call.code) + "\n"), std::string::npos) << warning;
          EXPECT_NE(warning.find(lie.error), std::string::npos) << warning;
        }
      }
    }
  }
}

// ---------------------------------------------------------------- honest blocks of gigabytes

// A description that inflates to 2 GiB is sound: only its record is kept, so every code
// that reads the archive (and the gate before them) gives its usual answer within bounded
// memory.
TEST(HugeBlocks, DescriptionOfTwoGibibytesCostsNoMemory) {
  TempDir app, root, root2;
  app.Write("Syscfg.ini", "[Comm]\r\nJsTime=0\r\n[Quenby]\r\nCheckCrc=1\r\n");
  const std::string content = "Name=Value\r\n[SEC]\r\nKEY=val\r\n";
  const std::string path = app / "ZmData1.dat";
  const std::string description =
      ZerosBlock(FileInfoBytes("1011000000000011", "%AppPath%set.txt", 44000.5), 2048);
  WriteFileBytes(path, MakeHead(1, 0) + MakeItem(1, description, MakeBlock(content)));
  std::cout << "archive of " << description.size() + 100 << " bytes\n";
  LoadedLibrary lib(app.Path());
  const struct {
    int code;
    std::string in, io, text;
  } calls[] = {{23, path, "||", "set.txt||"},
               {21, path, "set.txt", content},
               {15, "set.txt", "Name", "Value"},
               {16, "set.txt", "SEC\nKEY", "val"},
               {5, root.Path(), path, path},
               {1, root2.Path(), path, path},
               {20, "", path, path}};
  for (const auto& call : calls) {
    SCOPED_TRACE("code " + std::to_string(call.code));
    const uint64_t peakBefore = os::PeakResidentBytes();
    std::string io = call.io;
    EXPECT_EQ(lib.Call(call.code, call.in, io), 0);
    EXPECT_EQ(io.substr(0, call.text.size()), call.text);
    if (!RunningOnWindows()) {
      EXPECT_LT(os::PeakResidentBytes() - peakBefore, kMemoryBound) << "peak resident size grew";
    }
  }
  EXPECT_EQ(ReadFileBytes(root / "set.txt"), content);
  EXPECT_EQ(ReadFileBytes(root2 / "set.txt"), content);
}

// A text that cannot be held at once in this process (3 GiB in 32 bits) is refused with an
// error naming it and its archive, and the library goes on serving.
TEST(HugeBlocks, TextTooLargeForMemoryNamesTheArchiveAndTheItem) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit process can hold the text";
  TempDir app, temp;
  const std::string path = app / "ZmData1.dat";
  WriteFileBytes(path,
                 MakeHead(1, 0) + MakeItem(1, MakeBlock(FileInfoBytes("11", "%AppPath%huge.txt", 44000.5)),
                                           ZerosBlock("Name=", 3072)));
  {
    PubSetup setup(app.Path(), temp.Path(), false);
    std::string text;
    try {
      ReadArchivedText(path, "huge.txt", text);
      ADD_FAILURE() << "the text was held";
    } catch (const QbError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("'huge.txt' (item at offset 44)"), std::string::npos) << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
    }
  }
  app.Write("Syscfg.ini", "[Quenby]\r\nCheckCrc=0\r\n");
  LoadedLibrary lib(app.Path());
  EXPECT_EQ(lib.Call(21, path, "huge.txt"), -1);
  EXPECT_EQ(lib.Call(15, "huge.txt", "Name"), -1);
  std::string digest;
  EXPECT_EQ(lib.Call(11, "abc", digest), 0);
  EXPECT_EQ(digest, "3B893697");
}

}  // namespace
}  // namespace qb
