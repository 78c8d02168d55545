// Unit TypeU: the archive's records and the progress relay of its zlib streams. The
// blocks are in block.h, the reader and the item walk in reader.h, file times in
// filetime.h.
//
// An archive is a 44-byte TArchiveHead, then items, each a 12-byte TItemHead, a description
// block of FSubSize bytes and a data block of FNextPos - 12 - FSubSize bytes. A block is a
// little-endian uint32 with the uncompressed length followed by one zlib stream (level 9,
// window bits 15, memory level 8, default strategy); an empty input is an empty block.
// Records are serialised field by field, little-endian, so the layout never depends on the
// compiler's packing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "base/datetime.h"

namespace qb {

constexpr size_t kArchiveHeadSize = 44;
constexpr size_t kItemHeadSize = 12;
constexpr size_t kFileItemInfoSize = 344;
constexpr size_t kPackInfoSize = 859;
constexpr uint8_t kItemFile = 1;
constexpr uint8_t kItemPackInfo = 7;
extern const char kArchiveIdent[];  // "ZmIntl"
// Data blocks move through memory in pieces of this size, so memory never grows with a file.
constexpr size_t kIoChunkSize = 256 * 1024;

struct TArchiveHead {
  char FIdent[8] = {};
  int32_t FFixed1 = 1;
  int32_t FFixed2 = 1;
  int32_t FFirstItemPos = 0;
  int32_t FItemNum = 0;
  int32_t FHeadItemNum = 0;
  TDateTime FPackTime = 0;
  TDateTime FPackTime2 = 0;
};

struct TItemHead {
  int32_t FNextPos = 0;
  int32_t FSubSize = 0;
  uint8_t FVersion = 0;
  uint8_t FItemType = 0;
  uint8_t FKeep1 = 0;
  uint8_t FKeep2 = 0;
};

struct TFileItemInfo {
  char Flag[16] = {};
  char Srcfilename[256] = {};
  TDateTime FileTime = 0;
  uint8_t Reserved[64] = {};
};

struct TPackInfo {
  uint8_t Reserved0 = 0;
  uint8_t DateType = 0;
  TDateTime DateTime = 0;
  uint8_t Reserved1[65] = {};
  char Version[16] = {};
  char ExeTitle[256] = {};
  char ExeFile[512] = {};
};

// Fills a fixed text field: zero-filled behind the text, cut to the field, no terminator
// when full.
void SetField(char* field, size_t size, const std::string& text);

std::string SerializeArchiveHead(const TArchiveHead& head);    // 44 bytes
TArchiveHead ParseArchiveHead(const std::string& bytes);       // needs 44 bytes
std::string SerializeItemHead(const TItemHead& head);          // 12 bytes
TItemHead ParseItemHead(const std::string& bytes);             // shorter input counts as zeros
std::string SerializeFileItemInfo(const TFileItemInfo& info);  // 344 bytes
TFileItemInfo ParseFileItemInfo(const std::string& bytes);     // shorter input counts as zeros
std::string SerializePackInfo(const TPackInfo& info);          // 859 bytes
TPackInfo ParsePackInfo(const std::string& bytes);

// FIdent up to its first zero, trimmed of blanks, equals "ZmIntl" (case-sensitive).
bool IdentMatches(const TArchiveHead& head);

// ---------------------------------------------------------------- progress

using ProgressCallback = std::function<void(int32_t percent)>;

// Relays a zlib stream's progress to a callback as a percentage of `total` bytes.
class TPbObject {
 public:
  TPbObject(int64_t total, ProgressCallback callback);
  void Progress(int64_t position) const;  // bytes in (compressing) or out (decompressing)

 private:
  ProgressCallback callback_;
  double scale_;
};

}  // namespace qb
