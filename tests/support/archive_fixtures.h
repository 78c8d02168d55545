// Archive bytes built and taken apart in the tests without the library's own archive code:
// records by offset, blocks through zlib's compress2 and uncompress.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qb::test {

std::string Le32(uint32_t v);
uint32_t GetLe32(const std::string& bytes, size_t offset);
double GetF64(const std::string& bytes, size_t offset);
// Text of a fixed field: up to its first zero byte or its end.
std::string GetField(const std::string& bytes, size_t offset, size_t size);

// One zlib compress2 call at level 9 (window bits 15, memory level 8, default strategy).
std::string ZlibCompress(const std::string& content);
// zlib's uncompress into exactly `length` bytes; fails the test when it does not fit.
std::string ZlibUncompress(const std::string& stream, uint32_t length);
// The block form: length word and compress2 stream; empty for empty content.
std::string MakeBlock(const std::string& content);
// A block decoded with uncompress; empty for an empty block.
std::string OpenBlock(const std::string& block);

// A TFileItemInfo's 344 bytes, laid out by offset.
std::string FileInfoBytes(const std::string& flag, const std::string& name, double fileTime);
// An item: header, then the two blocks as given (already compressed).
std::string MakeItem(uint8_t type, const std::string& descBlock, const std::string& dataBlock);
// A 44-byte header with "ZmIntl", FFirstItemPos 44 and the given counts.
std::string MakeHead(int32_t itemNum, int32_t headItemNum);

// An item of an archive as an independent reader sees it.
struct RawItem {
  int64_t Position = 0;
  int32_t NextPos = 0, SubSize = 0;
  uint8_t Version = 0, Type = 0, Keep1 = 0, Keep2 = 0;
  std::string Description;  // decompressed
  std::string Data;         // decompressed
  uint32_t DataWord = 0;    // the data block's length word (0 for an empty block)
  int64_t DataBlockLength = 0;
};
// Every item of the chain from offset 44 to the end of `bytes`; fails the test on a chain
// that does not end exactly at the end of the file.
std::vector<RawItem> DecodeArchive(const std::string& bytes);

// Whole-file helpers for absolute paths.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& content);

// A fresh service object named like the library, its application folder `appFolder`
// (with a Syscfg.ini that turns off the elapsed time in log lines) and the temporary
// folder `tempFolder`; logging on when `logging`. Restores the previous state when it ends.
class PubSetup {
 public:
  PubSetup(const std::string& appFolder, const std::string& tempFolder, bool logging = true);
  ~PubSetup();
  PubSetup(const PubSetup&) = delete;
  PubSetup& operator=(const PubSetup&) = delete;
  // The texts of the log lines written so far, without their time stamps.
  std::vector<std::string> LogTexts() const;

 private:
  std::string savedTmp_, savedTemp_, savedTmpDir_;
};

// Names of the entries of a folder (files and folders, without "." and "..").
std::vector<std::string> FolderEntries(const std::string& folder);

// Deterministic bytes that compress a little, like real data.
std::string SampleBytes(size_t size, uint32_t seed = 1);

}  // namespace qb::test
