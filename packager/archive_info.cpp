/*
 * Reads an archive's head, pack info and file descriptions into an ArchiveInfo without unpacking
 * file contents. ReadArchiveInfo checks the head first, then makes one walk in which separate
 * callbacks handle the leading and the ordinary items, both moving ChainEnd forward. For results 3
 * and 4 the head and size are already filled in, but no item has been read.
 */
#include "packager/archive_info.h"

#include <algorithm>

#include "archive/reader.h"
#include "base/paths.h"
#include "base/strings.h"

namespace qb {
namespace {

uint32_t LengthWord(const std::string& bytes) {
  uint32_t v = 0;
  // Lowest byte first: 10 27 00 00 (hexadecimal) gives 0x2710, which is 10000. The caller must
  // supply at least four bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return v;
}

}  // namespace

int ReadArchiveInfo(const std::string& path, ArchiveInfo& info) {
  if (!os::FileExists(path)) return -1;
  ArchiveReader reader(path);
  const bool exeForm = LowerAscii(ExtractFileExt(path)) == ".exe";
  info = ArchiveInfo();
  info.Head = reader.ReadHead(exeForm);
  info.Size = reader.Size();
  if (!IdentMatches(info.Head)) return 4;
  if (exeForm && (info.Head.FFirstItemPos == 0 ||
                  int64_t{info.Head.FFirstItemPos} + static_cast<int64_t>(kArchiveHeadSize) > reader.Size()))
    return 3;

  // One walk over every item, the leading ones included, counting where it stops.
  info.ChainEnd = info.Head.FFirstItemPos;
  const auto leadingItem = [&](const ItemRef& item) {
    info.ChainEnd = item.End();
    if (item.Head.FItemType != kItemPackInfo || item.Head.FSubSize <= 0 || info.HasPackInfo) return;
    CheckDescriptionBounds(reader, item);
    // Only the record's bytes are kept, whatever the block claims to hold.
    std::string record;
    reader.InflateBlockTo(item.Head.FSubSize, [&record](const char* data, size_t size) {
      // The inner min keeps the unsigned subtraction from wrapping; once the record is full,
      // further chunks append nothing.
      record.append(data, std::min(size, kPackInfoSize - std::min(record.size(), kPackInfoSize)));
    });
    info.PackInfo = ParsePackInfo(record);
    info.PackInfoOffset = item.Position;
    info.HasPackInfo = true;
  };
  WalkItems(
      reader, info.Head,
      [&](const ItemRef& item) {
        info.ChainEnd = item.End();
        ++info.ItemsFound;
        if (item.Head.FItemType != kItemFile) return;
        const TFileItemInfo description = reader.ReadFileItemInfo(item.Head.FSubSize);
        ArchiveItem file;
        file.ArchivedName = FieldText(description.Srcfilename, sizeof description.Srcfilename);
        file.Flag = FieldText(description.Flag, sizeof description.Flag);
        file.FileTime = description.FileTime;
        file.Offset = item.Position;
        // Taken right after the description is read and before ReadExact moves the reader on, so
        // it marks the first byte of the data.
        file.DataOffset = reader.Position();
        file.Compressed = item.DataLength();
        if (file.Compressed >= 4) file.Size = LengthWord(reader.ReadExact(4));
        info.Files.push_back(std::move(file));
      },
      leadingItem);
  return 0;
}

}  // namespace qb
