#include "platform/testing.h"
#include "support/archive_fixtures.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/strings.h"
#include "platform/platform.h"
#include "services/zmpub.h"

namespace qb::test {

std::string Le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

uint32_t GetLe32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(offset + i))) << (8 * i);
  return v;
}

double GetF64(const std::string& bytes, size_t offset) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= static_cast<uint64_t>(static_cast<uint8_t>(bytes.at(offset + i))) << (8 * i);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string GetField(const std::string& bytes, size_t offset, size_t size) {
  const std::string field = bytes.substr(offset, size);
  // Without a zero, find gives npos and the whole field is returned.
  return field.substr(0, field.find('\0'));
}

std::string ZlibCompress(const std::string& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::string out(size, '\0');
  const int rc =
      compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(content.data()),
                static_cast<uLong>(content.size()), 9);
  EXPECT_EQ(rc, Z_OK);
  out.resize(size);
  return out;
}

std::string ZlibUncompress(const std::string& stream, uint32_t length) {
  std::string out(length, '\0');
  uLongf size = length;
  uLong sourceLength = static_cast<uLong>(stream.size());
  // uncompress2 sets sourceLength to the bytes it consumed, which lets the check below notice data
  // trailing the stream.
  const int rc = uncompress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                             reinterpret_cast<const Bytef*>(stream.data()), &sourceLength);
  EXPECT_EQ(rc, Z_OK) << "uncompress failed";
  EXPECT_EQ(size, length) << "stream holds another length than its word";
  EXPECT_EQ(sourceLength, stream.size()) << "bytes after the end of the zlib stream";
  out.resize(size);
  return out;
}

std::string MakeBlock(const std::string& content) {
  if (content.empty()) return std::string();
  return Le32(static_cast<uint32_t>(content.size())) + ZlibCompress(content);
}

std::string OpenBlock(const std::string& block) {
  if (block.empty()) return std::string();
  EXPECT_GE(block.size(), 4u);
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value, so
  // the short block needs its own return.
  if (block.size() < 4) return std::string();
  return ZlibUncompress(block.substr(4), GetLe32(block, 0));
}

std::string FileInfoBytes(const std::string& flag, const std::string& name, double fileTime) {
  // Flag at 0 to 15, name at 16 to 271, time at 272 to 279, zeros up to 344. Longer texts are cut
  // to their field, and one that fills it has no terminator.
  std::string out(344, '\0');
  std::memcpy(&out[0], flag.data(), std::min<size_t>(flag.size(), 16));
  std::memcpy(&out[16], name.data(), std::min<size_t>(name.size(), 256));
  uint64_t bits = 0;
  std::memcpy(&bits, &fileTime, sizeof bits);
  for (int i = 0; i < 8; ++i) out[272 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

std::string MakeItem(uint8_t type, const std::string& descBlock, const std::string& dataBlock) {
  // The first word is the length of the whole item and so the distance to the next one: blocks of
  // 20 and 30 bytes give 62.
  std::string out = Le32(static_cast<uint32_t>(12 + descBlock.size() + dataBlock.size()));
  out += Le32(static_cast<uint32_t>(descBlock.size()));
  out.push_back(1);
  out.push_back(static_cast<char>(type));
  out.push_back(0);
  out.push_back(0);
  return out + descBlock + dataBlock;
}

std::string MakeHead(int32_t itemNum, int32_t headItemNum) {
  // 8 bytes of name, five words of 4 and 16 zeros make the 44 bytes.
  std::string out("ZmIntl\0\0", 8);
  out += Le32(1) + Le32(1) + Le32(44) + Le32(static_cast<uint32_t>(itemNum)) +
         Le32(static_cast<uint32_t>(headItemNum));
  out += std::string(16, '\0');
  return out;
}

std::vector<RawItem> DecodeArchive(const std::string& bytes) {
  std::vector<RawItem> items;
  size_t pos = 44;
  while (pos < bytes.size()) {
    RawItem item;
    item.Position = static_cast<int64_t>(pos);
    if (pos + 12 > bytes.size()) {
      ADD_FAILURE() << "item header cut off at " << pos;
      break;
    }
    item.NextPos = static_cast<int32_t>(GetLe32(bytes, pos));
    item.SubSize = static_cast<int32_t>(GetLe32(bytes, pos + 4));
    item.Version = static_cast<uint8_t>(bytes[pos + 8]);
    item.Type = static_cast<uint8_t>(bytes[pos + 9]);
    item.Keep1 = static_cast<uint8_t>(bytes[pos + 10]);
    item.Keep2 = static_cast<uint8_t>(bytes[pos + 11]);
    if (item.NextPos < 12 || item.SubSize < 0 || item.SubSize > item.NextPos - 12 ||
        pos + static_cast<size_t>(item.NextPos) > bytes.size()) {
      ADD_FAILURE() << "bad item lengths at " << pos << ": FNextPos " << item.NextPos << " FSubSize "
                    << item.SubSize;
      break;
    }
    const std::string desc = bytes.substr(pos + 12, static_cast<size_t>(item.SubSize));
    const std::string data =
        bytes.substr(pos + 12 + item.SubSize, static_cast<size_t>(item.NextPos - 12 - item.SubSize));
    item.Description = OpenBlock(desc);
    item.Data = OpenBlock(data);
    item.DataWord = data.size() >= 4 ? GetLe32(data, 0) : 0;
    item.DataBlockLength = static_cast<int64_t>(data.size());
    items.push_back(item);
    pos += static_cast<size_t>(item.NextPos);
  }
  return items;
}

std::string ReadFileBytes(const std::string& path) {
  os::File file;
  std::string content;
  if (!file.Open(path, os::Access::Read, os::Share::ReadWrite, os::Disposition::OpenExisting)) {
    ADD_FAILURE() << "cannot open " << path << ": " << os::LastErrorText();
    return content;
  }
  char buffer[65536];
  for (;;) {
    const int64_t got = file.Read(buffer, sizeof buffer);
    if (got <= 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  return content;
}

void WriteFileBytes(const std::string& path, const std::string& content) {
  os::File file;
  ASSERT_TRUE(file.Open(path, os::Access::Write, os::Share::None, os::Disposition::CreateAlways))
      << path << ": " << os::LastErrorText();
  ASSERT_TRUE(file.Write(content.data(), content.size())) << path << ": " << os::LastErrorText();
}

PubSetup::PubSetup(const std::string& appFolder, const std::string& tempFolder, bool logging)
    : savedTmp_(os::GetEnv("TMP")), savedTemp_(os::GetEnv("TEMP")), savedTmpDir_(os::GetEnv("TMPDIR")) {
  // The old object goes before folder and environment change. The previous variables were already
  // saved by the initializers.
  FreePubObj();
  SetAppFolder(appFolder);
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) os::SetEnv(name, tempFolder);
  // The name is appended directly, so appFolder must end with a separator. The file is written
  // before the object is made.
  WriteFileBytes(appFolder + "Syscfg.ini", "[Comm]\r\nJsTime=0\r\n[Quenby]\r\nCheckCrc=0\r\n");
  TZmPubObj* pub = GetPubObj(nullptr, false);
  pub->SetAppName("Quenby");
  pub->SetLogEnabled(logging);
}

PubSetup::~PubSetup() {
  FreePubObj();
  SetAppFolder("");
  os::SetEnv("TMP", savedTmp_);
  os::SetEnv("TEMP", savedTemp_);
  os::SetEnv("TMPDIR", savedTmpDir_);
}

std::vector<std::string> PubSetup::LogTexts() const {
  std::vector<std::string> texts;
  const std::string logFile = GetPubObj()->LogFileName();
  if (!os::FileExists(logFile)) return texts;
  for (const std::string& line : SplitLines(ReadFileBytes(logFile))) {
    // "date time text": the stamp holds one blank.
    const size_t first = line.find(' ');
    // If the first blank is missing, npos is passed on and the line is kept whole.
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    texts.push_back(second == std::string::npos ? line : line.substr(second + 1));
  }
  return texts;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  os::DirSearch search;
  os::DirEntry entry;
  // `folder` needs its trailing separator here too, since the pattern is formed by appending "*".
  for (bool found = search.First(folder + "*", entry); found; found = search.Next(entry))
    if (entry.Name != "." && entry.Name != "..") names.push_back(entry.Name);
  // Sorted so that tests do not depend on the order in which the system lists entries.
  std::sort(names.begin(), names.end());
  return names;
}

std::string SampleBytes(size_t size, uint32_t seed) {
  static const char* const words[] = {"scan ", "page ", "quenby ",  "archive ",
                                      "0x1F ", "\r\n",  "\x01\x02", "zm "};
  std::string out;
  out.reserve(size + 16);
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 5 == 0)
      out.push_back(static_cast<char>(x >> 24));
    else
      out += words[(x >> 20) % 8];
  }
  out.resize(size);
  return out;
}

}  // namespace qb::test
