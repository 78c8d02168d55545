// Archive records, compressed blocks, the streaming compressor and the checked reader.
#include <cstring>

#include <gtest/gtest.h>

#include "archive/block.h"
#include "archive/deflate_stream.h"
#include "archive/filetime.h"
#include "archive/inflate_whole.h"
#include "archive/reader.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/strings.h"
#include "support/archive_fixtures.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

// ---------------------------------------------------------------- records

TEST(RecordLayout, ArchiveHeadIsLittleEndianFieldByField) {
  // Offsets add up as 8 identifier bytes, five 32-bit words (8 to 27) and two doubles at 28 and
  // 36, 44 in all. A double at 28 is not 8-byte aligned, so a plain copy of a naturally aligned
  // struct would not give this layout.
  TArchiveHead head;
  SetField(head.FIdent, sizeof head.FIdent, kArchiveIdent);
  head.FFirstItemPos = 44;
  head.FItemNum = 0x01020304;
  head.FHeadItemNum = -2;
  head.FPackTime = 46000.5;
  head.FPackTime2 = 46000.75;
  const std::string bytes = SerializeArchiveHead(head);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("ZmIntl\0\0", 8));
  // The words at 8 and 12 are not set above, so the 1 in each comes from a fresh TArchiveHead.
  EXPECT_EQ(GetLe32(bytes, 8), 1u);
  EXPECT_EQ(GetLe32(bytes, 12), 1u);
  EXPECT_EQ(GetLe32(bytes, 16), 44u);
  EXPECT_EQ(bytes.substr(20, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(static_cast<int32_t>(GetLe32(bytes, 24)), -2);
  EXPECT_EQ(GetF64(bytes, 28), 46000.5);
  EXPECT_EQ(GetF64(bytes, 36), 46000.75);

  const TArchiveHead back = ParseArchiveHead(bytes);
  EXPECT_EQ(SerializeArchiveHead(back), bytes);
  // One byte short of a whole head is an error here, unlike an item head, which then reads as
  // zeros.
  EXPECT_THROW(ParseArchiveHead(bytes.substr(0, 43)), QbError);
}

TEST(RecordLayout, ItemHeadAndShortReadsAsZeros) {
  TItemHead head;
  head.FNextPos = 300;
  head.FSubSize = 120;
  head.FVersion = 1;
  head.FItemType = 7;
  const std::string bytes = SerializeItemHead(head);
  // Twelve bytes: two 32-bit words, then one byte each for version and type, then two zero bytes.
  // The explicit count 4 keeps those zeros in the expected string.
  EXPECT_EQ(bytes, Le32(300) + Le32(120) + std::string("\x01\x07\x00\x00", 4));
  EXPECT_EQ(ParseItemHead(bytes).FSubSize, 120);
  // A header cut off by the end of the file is type 0, even when most of it is there.
  const TItemHead cut = ParseItemHead(bytes.substr(0, 11));
  EXPECT_EQ(cut.FNextPos, 0);
  EXPECT_EQ(cut.FItemType, 0);
}

TEST(RecordLayout, FileItemInfoFullFieldsHaveNoTerminator) {
  TFileItemInfo info;
  const std::string flag16 = "1011000000000011";
  // 9 characters of prefix plus 247 make exactly 256, so the name fills its field and the "cut"
  // appended below must be dropped.
  const std::string name256 = "%AppPath%" + std::string(247, 'n');
  SetField(info.Flag, sizeof info.Flag, flag16 + "XYZ");
  SetField(info.Srcfilename, sizeof info.Srcfilename, name256 + "cut");
  info.FileTime = 45000.25;
  const std::string bytes = SerializeFileItemInfo(info);
  ASSERT_EQ(bytes.size(), 344u);
  EXPECT_EQ(bytes, FileInfoBytes(flag16, name256, 45000.25));
  EXPECT_EQ(bytes.substr(16, 256), name256);  // no zero byte anywhere in the field
  const TFileItemInfo back = ParseFileItemInfo(bytes);
  // With no zero byte to stop at, the text is bounded only by the field size passed in.
  EXPECT_EQ(FieldText(back.Flag, sizeof back.Flag), flag16);
  EXPECT_EQ(FieldText(back.Srcfilename, sizeof back.Srcfilename), name256);
  EXPECT_EQ(back.FileTime, 45000.25);

  // The field still holds the 16 flags from above. A shorter value has to clear the remaining 14
  // bytes, or old flags would reach the file.
  SetField(info.Flag, sizeof info.Flag, "01");
  EXPECT_EQ(SerializeFileItemInfo(info).substr(0, 16), std::string("01") + std::string(14, '\0'));
}

TEST(RecordLayout, PackInfoOffsets) {
  TPackInfo info;
  info.DateType = 2;
  info.DateTime = 46001.125;
  SetField(info.Version, sizeof info.Version, "1.0");
  SetField(info.ExeTitle, sizeof info.ExeTitle, "Tessaron");
  // The leading space is part of the value and has to survive the round trip.
  SetField(info.ExeFile, sizeof info.ExeFile, " C:\\tmp\\~Zm1.tmp");
  const std::string bytes = SerializePackInfo(info);
  // The fields lie without gaps: 1 + 1 + 8 bytes, then 65, 16, 256 and 512, which puts their
  // starts at 10, 75, 91 and 347 and the end at 859.
  ASSERT_EQ(bytes.size(), 859u);
  EXPECT_EQ(bytes[0], '\0');
  EXPECT_EQ(bytes[1], '\x02');
  EXPECT_EQ(GetF64(bytes, 2), 46001.125);
  EXPECT_EQ(bytes.substr(10, 65), std::string(65, '\0'));
  EXPECT_EQ(GetField(bytes, 75, 16), "1.0");
  EXPECT_EQ(GetField(bytes, 91, 256), "Tessaron");
  EXPECT_EQ(GetField(bytes, 347, 512), " C:\\tmp\\~Zm1.tmp");
  EXPECT_EQ(SerializePackInfo(ParsePackInfo(bytes)), bytes);
}

TEST(RecordLayout, IdentMatching) {
  const struct {
    std::string ident;
    bool matches;
  } cases[] = {
      {std::string("ZmIntl\0\0", 8), true},
      {"ZmIntl  ", true},
      {" ZmIntl", true},
      {"zmintl", false},
      {"ZmIntlX", false},
      {std::string("Zm\0Intl", 7), false},
      {"ZMINTL", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TArchiveHead head;
    SetField(head.FIdent, sizeof head.FIdent, c.ident);
    EXPECT_EQ(IdentMatches(head), c.matches) << "'" << c.ident << "'";
  }
}

// ---------------------------------------------------------------- blocks

TEST(Blocks, CompressBlockIsLengthWordPlusOneLevel9Stream) {
  // The last size is three full chunks and 17 bytes, so the input ends in a partly filled chunk.
  // The size is also the seed of the sample.
  for (size_t size : {size_t{1}, size_t{344}, size_t{100000}, kIoChunkSize * 3 + 17}) {
    const std::string content = SampleBytes(size, static_cast<uint32_t>(size));
    std::string buffer = content;
    CompressBlock(buffer);
    EXPECT_EQ(buffer, MakeBlock(content)) << size;  // compress2 at level 9 is the independent writer
    EXPECT_EQ(OpenBlock(buffer), content);
    DecompressBlock(buffer);
    EXPECT_EQ(buffer, content);
  }
}

// Nothing is written for empty content, not even a length word. The reverse must therefore take
// zero bytes as valid, although a nonempty buffer of under four bytes is damaged.
TEST(Blocks, EmptyStaysEmpty) {
  std::string buffer;
  CompressBlock(buffer);
  EXPECT_TRUE(buffer.empty());
  DecompressBlock(buffer);
  EXPECT_TRUE(buffer.empty());
}

TEST(Blocks, DamagedBlocksRaise) {
  const std::string content = SampleBytes(5000);
  const std::string stream = ZlibCompress(content);
  std::string flipped = Le32(5000) + stream;
  // Skipping the 4 bytes of the length word and going to the middle of the stream hits compressed
  // data, not the zlib header or the checksum.
  flipped[4 + stream.size() / 2] ^= 0x55;
  std::string badAdler = Le32(5000) + stream;
  // The stream ends with its Adler-32, so here the data still inflates to the right 5000 bytes and
  // only the checksum can reveal the damage.
  badAdler.back() ^= 1;
  const struct {
    const char* what;
    std::string block;
  } cases[] = {
      {"shorter than the length word", "\x01\x00\x00"},
      {"length word only", Le32(5000)},
      {"length word too small", Le32(4999) + stream},
      {"length word too large", Le32(5001) + stream},
      {"length word far too large", Le32(0xFFFFFFFFu) + stream},
      {"stream cut short", Le32(5000) + stream.substr(0, stream.size() / 2)},
      {"checksum missing", Le32(5000) + stream.substr(0, stream.size() - 4)},
      {"bytes after the stream", Le32(5000) + stream + "x"},
      {"flipped byte", flipped},
      {"bad Adler-32", badAdler},
      {"not zlib", Le32(10) + "plain text, no zlib"},
  };
  for (const auto& c : cases) {
    std::string buffer = c.block;
    try {
      // Only QbError is caught. A length word of 0xFFFFFFFF must therefore end in that error too,
      // not in a failed allocation, which would escape the loop.
      DecompressBlock(buffer);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const QbError& e) {
      EXPECT_NE(std::string(e.what()).find("Damaged"), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(Blocks, ProgressRelayScalesToPercent) {
  std::vector<int32_t> seen;
  TPbObject relay(200, [&seen](int32_t p) { seen.push_back(p); });
  relay.Progress(0);
  relay.Progress(99);
  relay.Progress(200);
  // Percentages are cut, not rounded: 99 of 200 is 49.5 and is reported as 49.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 49, 100}));
  // With a total of zero there is nothing to divide by, so the position is passed on as it is.
  TPbObject zero(0, [&seen](int32_t p) { seen.push_back(p); });
  zero.Progress(7);
  EXPECT_EQ(seen.back(), 7);
  TPbObject silent(100, {});
  silent.Progress(50);  // no callback: nothing happens

  seen.clear();
  std::string buffer = SampleBytes(kIoChunkSize * 2);
  CompressBlock(buffer, [&seen](int32_t p) { seen.push_back(p); });
  // One report follows each chunk: 50 after the first of two, 100 after the second, and none at
  // the start.
  EXPECT_EQ(seen, (std::vector<int32_t>{50, 100}));
}

// ---------------------------------------------------------------- streaming

TEST(DeflateStreaming, AnySplitGivesTheBytesOfOneDeflateCall) {
  // Pieces one byte below or above kIoChunkSize shift against the chunk boundary with each write,
  // and the last case hands over everything at once. Chunking must not show in the compressed
  // bytes.
  const struct {
    size_t size, piece;
  } cases[] = {{20000, 1},
               {kIoChunkSize * 2 + 12345, 7},
               {kIoChunkSize * 2 + 12345, 4096},
               {kIoChunkSize * 2 + 12345, kIoChunkSize - 1},
               {kIoChunkSize * 2 + 12345, kIoChunkSize + 1},
               {kIoChunkSize * 2 + 12345, kIoChunkSize * 2 + 12345}};
  for (const auto& c : cases) {
    const std::string content = SampleBytes(c.size, 7);
    const std::string whole = ZlibCompress(content);
    std::string out;
    DeflateStream stream([&out](const char* d, size_t n) { out.append(d, n); });
    for (size_t done = 0; done < content.size(); done += c.piece)
      stream.Write(content.data() + done, std::min(c.piece, content.size() - done));
    // Output and totals are complete only after Finish, because deflate holds data back until the
    // stream is ended.
    stream.Finish();
    EXPECT_EQ(out, whole) << "pieces of " << c.piece;
    EXPECT_EQ(stream.TotalIn(), content.size());
    // DeflateStream writes the bare zlib stream, so its total has no 4 bytes for a length word.
    EXPECT_EQ(stream.TotalOut(), whole.size());
  }
}

TEST(DeflateStreaming, FileBlockEqualsCompressBlockOfTheContent) {
  TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, kIoChunkSize, kIoChunkSize * 4 + 3}) {
    const std::string content = SampleBytes(size, 3);
    dir.Write("src.bin", content);
    os::File file;
    ASSERT_TRUE(file.Open(dir / "src.bin", os::Access::Read, os::Share::Read, os::Disposition::OpenExisting));
    std::string out;
    const uint64_t length = DeflateFileBlock(file, dir / "src.bin", static_cast<uint32_t>(size),
                                             [&out](const char* d, size_t n) { out.append(d, n); });
    std::string expected = content;
    CompressBlock(expected);
    EXPECT_EQ(out, expected) << size;
    EXPECT_EQ(length, out.size());
  }
}

TEST(DeflateStreaming, FileOfAnotherLengthThanExpectedRaises) {
  TempDir dir;
  dir.Write("src.bin", SampleBytes(1000));
  for (uint32_t claimed : {0u, 999u, 1001u}) {
    os::File file;
    ASSERT_TRUE(file.Open(dir / "src.bin", os::Access::Read, os::Share::Read, os::Disposition::OpenExisting));
    EXPECT_THROW(DeflateFileBlock(file, dir / "src.bin", claimed, [](const char*, size_t) {}), QbError)
        << claimed;
  }
}

// ---------------------------------------------------------------- file times

TEST(FileTimes, LocalTimeAtTwoSecondResolution) {
  TempDir dir;
  dir.Write("f.txt", "x");
  os::LocalTime local{2021, 6, 15, 13, 45, 31, 0};
  os::FileTime localFt = 0, utc = 0;
  ASSERT_TRUE(os::CalendarToFileTime(local, localFt));
  // File times count 100-nanosecond units, so 5000000 adds half a second. Going from local time to
  // UTC makes the result independent of the time zone of the machine.
  ASSERT_TRUE(os::LocalFileTimeToFileTime(localFt + 5000000, utc));  // 31.5 s
  {
    // The inner scope closes this unshared handle before GetFileDateTime looks at the file.
    os::File file;
    ASSERT_TRUE(file.Open(dir / "f.txt", os::Access::Write, os::Share::None, os::Disposition::OpenExisting));
    ASSERT_TRUE(file.SetTimes(nullptr, nullptr, &utc));
  }
  // 31.5 seconds becomes 30: the time goes down to the even second, not to the nearest one, which
  // would be 32.
  local.Second = 30;
  EXPECT_DOUBLE_EQ(GetFileDateTime(dir / "f.txt", 1), EncodeDateTime(local));
  // Zero reports both a missing file and an unknown second argument; neither throws.
  EXPECT_EQ(GetFileDateTime(dir / "missing.txt", 1), 0);
  EXPECT_EQ(GetFileDateTime(dir / "f.txt", 9), 0);
}

// ---------------------------------------------------------------- reading

// An archive of one pack-information item and `files` file items.
std::string SmallArchive(const std::vector<std::string>& files, int32_t itemNum) {
  // itemNum goes into the head as given and need not agree with the number of files, which lets
  // tests claim too many or too few. The 859 bytes have the length of a pack record but no
  // meaningful content.
  std::string bytes = MakeHead(itemNum, 1) + MakeItem(7, MakeBlock(std::string(859, 'p')), "");
  for (size_t i = 0; i < files.size(); ++i)
    bytes += MakeItem(1, MakeBlock(FileInfoBytes("10", "%AppPath%f" + std::to_string(i), 44000)),
                      MakeBlock(files[i]));
  return bytes;
}

// The two lists run in parallel: names[i] and contents[i] come from the same file item.
struct Seen {
  std::vector<std::string> names, contents;
};

Seen ReadAll(const std::string& path) {
  Seen seen;
  ArchiveReader reader(path);
  const TArchiveHead head = reader.ReadHead(false);
  WalkItems(reader, head, [&](const ItemRef& item) {
    if (item.Head.FItemType != kItemFile) return;
    // The description has to be read before the data. Both calls take only a length and go on from
    // where the reader stands.
    const TFileItemInfo info = reader.ReadFileItemInfo(item.Head.FSubSize);
    seen.names.push_back(FieldText(info.Srcfilename, sizeof info.Srcfilename));
    seen.contents.push_back(reader.InflateBlock(item.DataLength()));
  });
  return seen;
}

TEST(Reader, WalksStoredItemsAndStopsAtTheEnd) {
  TempDir dir;
  const std::vector<std::string> files = {"alpha", "", SampleBytes(kIoChunkSize * 3 + 5)};
  // 3 finds the three files although the pack item stands before them. The larger counts promise
  // more than is there, and the walk ends at the end of the file without an error.
  for (int32_t itemNum : {3, 10, 0x7FFFFFFF}) {
    WriteFileBytes(dir / "a.dat", SmallArchive(files, itemNum));
    const Seen seen = ReadAll(dir / "a.dat");
    EXPECT_EQ(seen.names, (std::vector<std::string>{"%AppPath%f0", "%AppPath%f1", "%AppPath%f2"})) << itemNum;
    EXPECT_EQ(seen.contents, files);
  }
  // Here the count is the limit: the third file is present but is not visited.
  WriteFileBytes(dir / "a.dat", SmallArchive(files, 2));
  EXPECT_EQ(ReadAll(dir / "a.dat").names.size(), 2u);
}

TEST(Reader, ChunkedInflateDeliversTheContentInPieces) {
  TempDir dir;
  // Above the bound of blocks inflated whole.
  const std::string content = SampleBytes(kInflateWholeLimit + 99, 11);
  WriteFileBytes(dir / "a.dat", SmallArchive({content}, 1));
  ArchiveReader reader(dir / "a.dat");
  size_t largest = 0;
  std::string out;
  WalkItems(reader, reader.ReadHead(false), [&](const ItemRef& item) {
    reader.ReadFileItemInfo(item.Head.FSubSize);
    reader.InflateBlockTo(item.DataLength(), [&](const char* d, size_t n) {
      largest = std::max(largest, n);
      out.append(d, n);
    });
  });
  EXPECT_EQ(out, content);
  EXPECT_LE(largest, kIoChunkSize);
}

TEST(Reader, EveryTruncationFailsCleanlyOrReadsAWholePrefix) {
  TempDir dir;
  const std::string last =
      MakeItem(1, MakeBlock(FileInfoBytes("10", "%AppPath%f1", 44000)), MakeBlock(SampleBytes(3000)));
  const std::string whole = SmallArchive({"first file", SampleBytes(3000)}, 2);
  ASSERT_EQ(whole.substr(whole.size() - last.size()), last);
  const size_t lastStart = whole.size() - last.size();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    WriteFileBytes(dir / "a.dat", whole.substr(0, cut));
    try {
      const Seen seen = ReadAll(dir / "a.dat");
      // Only a cut between items, or inside a header, ends the walk without an error.
      EXPECT_GE(cut, 44u);
      EXPECT_LT(seen.names.size(), 2u) << cut;
      EXPECT_LT(cut, lastStart + 12) << "cut inside the last item read without an error";
    } catch (const QbError& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.find("Truncated") != std::string::npos ||
                  (cut < 44 && message.find("header") != std::string::npos))
          << cut << ": " << message;
    }
  }
}

TEST(Reader, HostileLengthsAreRefusedWithTheItemPosition) {
  TempDir dir;
  const std::string pack = MakeItem(7, MakeBlock(std::string(859, 'p')), "");
  const std::string good = MakeItem(1, MakeBlock(FileInfoBytes("", "n", 0)), MakeBlock("data"));
  auto withHeader = [&](int32_t nextPos, int32_t subSize) {
    std::string item = good;
    std::memcpy(&item[0], Le32(static_cast<uint32_t>(nextPos)).data(), 4);
    std::memcpy(&item[4], Le32(static_cast<uint32_t>(subSize)).data(), 4);
    return MakeHead(1, 1) + pack + item;
  };
  const std::string itemAt = "offset " + std::to_string(44 + pack.size());
  const struct {
    const char* what;
    std::string bytes;
    const char* kind;
  } cases[] = {
      {"FNextPos zero inside the file", withHeader(0, 0), "Damaged"},
      {"FNextPos negative", withHeader(-100, 0), "Damaged"},
      {"FNextPos past the end", withHeader(0x7FFFFFF0, 10), "Truncated"},
      {"FSubSize negative", withHeader(static_cast<int32_t>(good.size()), -5), "Damaged"},
      {"FSubSize past the item", withHeader(static_cast<int32_t>(good.size()), 1000), "Damaged"},
      {"data length word lies",
       MakeHead(1, 1) + pack +
           MakeItem(1, MakeBlock(FileInfoBytes("", "n", 0)), Le32(0x7FFFFFFF) + ZlibCompress("data")),
       "Damaged"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir / "a.dat", c.bytes);
    try {
      ReadAll(dir / "a.dat");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const QbError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.kind), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(message.find(itemAt), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(message.find(dir / "a.dat"), std::string::npos) << c.what << ": " << message;
    }
  }
}

// Only a file item's description is opened by every reader, so only its length is held
// against the item; an item of another type is passed over by its FNextPos.
TEST(Reader, ItemsOfOtherTypesArePassedOverWhateverTheirDescriptionLength) {
  TempDir dir;
  const std::string pack = MakeItem(7, MakeBlock(std::string(859, 'p')), "");
  const std::string file = MakeItem(1, MakeBlock(FileInfoBytes("", "n", 0)), MakeBlock("data"));
  // The same two values are refused in a file item by the test above.
  for (const int32_t subSize : {-5, 1000}) {
    std::string foreign = MakeItem(7, MakeBlock("not a file"), "");
    std::memcpy(&foreign[4], Le32(static_cast<uint32_t>(subSize)).data(), 4);
    // The file item comes last, so it is found only if the walk gets past the foreign item.
    WriteFileBytes(dir / "a.dat", MakeHead(3, 1) + pack + foreign + file);
    const Seen seen = ReadAll(dir / "a.dat");
    EXPECT_EQ(seen.names, std::vector<std::string>{"n"}) << subSize;
    EXPECT_EQ(seen.contents, std::vector<std::string>{"data"}) << subSize;
  }
}

TEST(Reader, HeadFromTheEndAndShortFiles) {
  TempDir dir;
  const std::string archive = SmallArchive({"x"}, 1);
  // The head moves from the front to the very end, behind 100 bytes of program and the items,
  // where ReadHead(true) has to find it.
  WriteFileBytes(dir / "prog.exe", std::string(100, 'M') + archive.substr(44) + archive.substr(0, 44));
  ArchiveReader reader(dir / "prog.exe");
  const TArchiveHead head = reader.ReadHead(true);
  EXPECT_TRUE(IdentMatches(head));
  WriteFileBytes(dir / "short.dat", archive.substr(0, 43));
  // Opening a file that is too short succeeds and only reading its head throws, whereas a missing
  // file already fails in the constructor.
  ArchiveReader shortReader(dir / "short.dat");
  EXPECT_THROW(shortReader.ReadHead(false), QbError);
  EXPECT_THROW(ArchiveReader(dir / "missing.dat"), QbError);
}

}  // namespace
}  // namespace qb
