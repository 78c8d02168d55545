// Parallel packing: archives and log lines that do not depend on the number of threads,
// errors met in list order with the target untouched, the memory cap of the pool and the
// "PackThreads" setting of the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "archive/chunked_deflate.h"
#include "archive/format.h"
#include "archive/pack.h"
#include "archive/pack_pool.h"
#include "base/error.h"
#include "services/zmpub.h"
#include "support/archive_fixtures.h"
#include "support/library.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using namespace test;

// The archive without what differs from run to run: the two header times and the whole
// pack-information item (its time, and the temporary path that also sets its length).
std::string Masked(const std::string& bytes) {
  EXPECT_GE(bytes.size(), 56u);
  const uint32_t infoLength = GetLe32(bytes, 44);
  return bytes.substr(0, 28) + bytes.substr(44 + infoLength);
}

// Log texts with their numbers blanked: positions move with the pack-information item.
std::vector<std::string> Shapes(const std::vector<std::string>& texts) {
  static const std::regex digits("[0-9]+");
  std::vector<std::string> shapes;
  for (const std::string& text : texts) shapes.push_back(std::regex_replace(text, digits, "#"));
  return shapes;
}

class ParallelPackTest : public ::testing::Test {
 protected:
  struct Run {
    std::string Bytes;             // the archive at the target
    std::string Error;             // what the run raised, empty when none
    std::vector<std::string> Log;  // log texts, numbers blanked
  };

  // Packs `list` into a fresh target (which holds "old" before) on `threads` threads.
  Run Pack(const std::string& list, unsigned threads, uint64_t poolMemory = 64 * 1024 * 1024) {
    Run run;
    const std::string target = out / ("t" + std::to_string(++runs_) + ".dat");
    WriteFileBytes(target, "old");
    {
      PubSetup pub(app.Path(), tmp.Path());
      PackOptions options;
      options.Threads = threads;
      options.PoolMemory = poolMemory;
      try {
        EXPECT_EQ(iZipFileS(list, target, options), 0);
      } catch (const QbError& e) {
        run.Error = e.what();
      }
      run.Log = Shapes(pub.LogTexts());
      os::DeleteFile(GetPubObj()->LogFileName());
    }
    run.Bytes = ReadFileBytes(target);
    EXPECT_TRUE(FolderEntries(tmp.Path()).empty()) << "a temporary file was left behind";
    return run;
  }

  // `count` small, empty and large files, lines that store nothing, a file listed twice.
  std::string MixedList(int count = 60) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      const std::string name = "f" + std::to_string(i) + ".bin";
      size_t size = (i * 7919u) % 5000;
      if (i % 10 == 3) size = 0;
      if (i % 17 == 5) size = 3 * kIoChunkSize + 11;
      src.Write(name, SampleBytes(size, static_cast<uint32_t>(i + 1)));
      list += "1 10" + std::to_string(i % 2) + " " + (src / name) + "^%AppPath%sub\\" + name + "^\r\n";
      if (i % 13 == 0) list += "\r\n// a comment\r\n5 1 stores^nothing^\r\n";
    }
    list += "1 1 " + (src / "f1.bin") + "^%AppPath%again.bin^\r\n";
    return list;
  }

  TempDir app, tmp, src, out;
  int runs_ = 0;
};

TEST_F(ParallelPackTest, ArchiveAndLogAreThoseOfTheSerialRunForEveryThreadCount) {
  const std::string list = MixedList();
  const Run serial = Pack(list, 1);
  ASSERT_EQ(serial.Error, "");
  ASSERT_EQ(DecodeArchive(serial.Bytes).size(), 62u);  // the pack information and 61 files
  for (unsigned threads : {2u, 8u, 33u}) {
    const Run parallel = Pack(list, threads);
    EXPECT_EQ(parallel.Error, "") << threads << " threads";
    EXPECT_TRUE(Masked(parallel.Bytes) == Masked(serial.Bytes)) << threads << " threads";
    EXPECT_EQ(parallel.Log, serial.Log) << threads << " threads";
  }
}

// With threads, a file from kChunkedDeflateMin on is compressed in chunks: its block is one
// valid stream of other bytes than one thread's, the same for every thread count of two or
// more and hardly larger, whether the pool's workers made its chunks or the writer did
// (a cap too small for the block); every smaller file keeps the serial bytes.
TEST_F(ParallelPackTest, ChunkedFilesAreTheSameForEveryThreadCountOfTwoOrMore) {
  std::string list = MixedList(20);
  const std::vector<size_t> sizes = {size_t{kChunkedDeflateMin} - 1, size_t{kChunkedDeflateMin},
                                     size_t{kChunkedDeflateMin} + 3 * kDeflateChunkSize / 2,
                                     2 * size_t{kChunkedDeflateMin} + 12345};
  std::vector<std::string> contents;
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Text-like: repeats at every distance, also across the chunks' borders.
    const std::string base = SampleBytes(40000, static_cast<uint32_t>(i + 7));
    std::string content;
    for (uint32_t k = 0; content.size() < sizes[i]; ++k)
      content += base.substr((k * 7919u) % 30000, 3000 + k % 5000);
    content.resize(sizes[i]);
    const std::string name = "large" + std::to_string(i) + ".txt";
    src.Write(name, content);
    contents.push_back(content);
    list += "1 1 " + (src / name) + "^%AppPath%" + name + "^\r\n";
  }
  const Run serial = Pack(list, 1);
  const Run two = Pack(list, 2);
  ASSERT_EQ(two.Error, "");
  EXPECT_EQ(two.Log, serial.Log);
  for (unsigned threads : {3u, 8u}) {
    const Run parallel = Pack(list, threads);
    EXPECT_TRUE(Masked(parallel.Bytes) == Masked(two.Bytes)) << threads << " threads";
  }
  const Run streamed = Pack(list, 8, 12000);
  EXPECT_EQ(streamed.Error, "");
  EXPECT_TRUE(Masked(streamed.Bytes) == Masked(two.Bytes)) << "the writer's chunks";
  const std::vector<RawItem> one = DecodeArchive(serial.Bytes);
  const std::vector<RawItem> many = DecodeArchive(two.Bytes);
  ASSERT_EQ(one.size(), many.size());
  auto dataBlock = [](const std::string& bytes, const RawItem& item) {
    return bytes.substr(static_cast<size_t>(item.Position + item.NextPos - item.DataBlockLength),
                        static_cast<size_t>(item.DataBlockLength));
  };
  const size_t firstLarge = one.size() - sizes.size();
  for (size_t i = 1; i < one.size(); ++i) {
    const bool chunked = i > firstLarge;  // the first large file lies just below the size
    const std::string serialBlock = dataBlock(serial.Bytes, one[i]);
    const std::string parallelBlock = dataBlock(two.Bytes, many[i]);
    EXPECT_EQ(parallelBlock != serialBlock, chunked) << "item " << i;
    EXPECT_LE(parallelBlock.size(), serialBlock.size() + serialBlock.size() / 200) << "item " << i;
    EXPECT_EQ(many[i].Data, one[i].Data) << "item " << i;
  }
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(many[firstLarge + i].Data, contents[i]);
}

TEST_F(ParallelPackTest, FilesTooLargeForTheCapAreStreamedWithTheSameBytes) {
  const std::string list = MixedList();
  const Run serial = Pack(list, 1);
  // Room for a few small blocks only: the large files go through the writer, and the
  // small ones start one after another as the writer frees their room.
  for (uint64_t cap : {uint64_t{12000}, uint64_t{3 * kIoChunkSize}}) {
    const Run parallel = Pack(list, 8, cap);
    EXPECT_EQ(parallel.Error, "") << "cap " << cap;
    EXPECT_TRUE(Masked(parallel.Bytes) == Masked(serial.Bytes)) << "cap " << cap;
    EXPECT_EQ(parallel.Log, serial.Log) << "cap " << cap;
  }
}

TEST_F(ParallelPackTest, TheFirstErrorInListOrderEndsTheRunAndTheTargetStaysUntouched) {
  const std::string files = MixedList(24);
  const std::string missing = "1 1 " + (src / "missing.bin") + "^%AppPath%m.bin^\r\n";
  const std::string badType = "x1 1 " + (src / "f2.bin") + "^%AppPath%b.bin^\r\n";
  const std::string noSource = "1 1 " + (src / "f2.bin") + "\r\n";
  struct Case {
    const char* What;
    std::string List;
  };
  const std::vector<Case> cases = {
      {"missing first", missing + files},
      {"missing in the middle", files + missing + files},
      {"missing last", files + missing},
      {"a bad type before a missing file", files + badType + missing},
      {"a missing file before a bad type", files + missing + badType},
      {"a line without a source", files + noSource + missing},
  };
  for (const Case& c : cases) {
    const Run serial = Pack(c.List, 1);
    EXPECT_NE(serial.Error, "") << c.What;
    EXPECT_EQ(serial.Bytes, "old") << c.What;
    for (unsigned threads : {2u, 8u}) {
      const Run parallel = Pack(c.List, threads);
      EXPECT_EQ(parallel.Error, serial.Error) << c.What << ", " << threads << " threads";
      EXPECT_EQ(parallel.Bytes, "old") << c.What << ", " << threads << " threads";
      EXPECT_EQ(parallel.Log, serial.Log) << c.What << ", " << threads << " threads";
    }
  }
}

TEST(PackPoolTest, HandsOutEachFilesBlockInOrderWithinTheCap) {
  TempDir src;
  std::vector<std::string> sources, contents;
  for (int i = 0; i < 60; ++i) {
    const size_t size = i == 7 ? 50000 : static_cast<size_t>((i * 3571) % 9000);
    contents.push_back(SampleBytes(size, static_cast<uint32_t>(100 + i)));
    sources.push_back(src / ("p" + std::to_string(i)));
    WriteFileBytes(sources.back(), contents.back());
  }
  // A cap of 20 000 bytes: file 7 can never fit, and the others only a few at a time.
  constexpr uint64_t kCap = 20000;
  PackPool pool(PlanFiles(sources), 8, kCap);
  size_t pooled = 0;
  uint64_t largest = 0;
  // The writer is slow here, so the workers run into the cap and must wait for it.
  for (size_t i = 0; i < sources.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const PooledFile file = pool.Take(i);
    if (i == 7) {
      EXPECT_TRUE(file.Streamed);
    }
    // A file no worker had started yet is left to the writer too.
    if (!file.Streamed) {
      ++pooled;
      largest = std::max<uint64_t>(largest, file.Block.size());
      EXPECT_TRUE(file.Block == MakeBlock(contents[i])) << i;
      EXPECT_NE(file.FileTime, 0) << i;
    }
    pool.Written();
  }
  EXPECT_GT(pooled, sources.size() / 2);
  EXPECT_LE(pool.PeakMemory(), kCap + largest);
  EXPECT_GT(pool.PeakMemory(), 0u);
}

TEST(PackPoolTest, StopsEarlyWhenTheWriterGivesUp) {
  TempDir src;
  std::vector<std::string> sources;
  for (int i = 0; i < 30; ++i) {
    sources.push_back(src / ("s" + std::to_string(i)));
    WriteFileBytes(sources.back(), SampleBytes(2 * kIoChunkSize, static_cast<uint32_t>(i)));
  }
  sources[3] = src / "missing";
  PackPool pool(PlanFiles(sources), 4, 64 * 1024 * 1024);
  for (size_t i = 0; i < 3; ++i) {
    const PooledFile file = pool.Take(i);
    EXPECT_TRUE(file.Streamed || file.Block == MakeBlock(ReadFileBytes(sources[i]))) << i;
    pool.Written();
  }
  // The missing file fails in its worker, or, not started yet, is left to the writer,
  // whose own open then fails the same way.
  try {
    EXPECT_TRUE(pool.Take(3).Streamed);
  } catch (const QbError& e) {
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
  }
  // Leaving now stops the workers on the files behind it, and leaks nothing.
}

TEST(PackThreadsSetting, TheLibraryPacksTheSameArchiveWithAnyValue) {
  TempDir lib, src, out;
  for (int i = 0; i < 24; ++i)
    WriteFileBytes(src / ("d" + std::to_string(i) + ".dat"),
                   SampleBytes(static_cast<size_t>(i) * 1500, 7u + i));
  LoadedLibrary library(lib.Path());
  std::string reference;
  for (const char* value : {"1", "8", "0", "-3", "lots", " 4 "}) {
    WriteFileBytes(lib / "Syscfg.ini",
                   std::string("[Quenby]\r\nCheckCrc=0\r\nPackThreads=") + value + "\r\n");
    const std::string target = out / "a.dat";
    ASSERT_EQ(library.Call(6, src.Path(), target), 0) << "PackThreads=" << value;
    const std::string bytes = Masked(ReadFileBytes(target));
    if (reference.empty()) reference = bytes;
    EXPECT_TRUE(bytes == reference) << "PackThreads=" << value;
  }
}

}  // namespace
}  // namespace qb
