// The writing side of the archive format, shared by packing and the CRC list refresh.
//
// A new archive is always written to a temporary file through an ArchiveWriter and only
// then put in the target's place with PutArchiveInPlace, so the target holds either the
// previous archive or the complete new one, never a partial file.
//
//   ArchiveWriter out(temp);
//   out.WriteArchiveHead(44, itemNum, 1);
//   out.WritePackInfoItem(PackInfoText(temp));
//   out.WriteFileItemFromFile(flag, archivedName, sourcePath);   // ... one per file
//   out.Close();
//   if (!PutArchiveInPlace(temp, target)) ...                     // target unchanged
//
// Every method raises QbError (naming the path) when the file cannot be written, and
// when the archive would pass the format's limits: a file item's content of 4 GiB or
// more, or an item ending past offset 2 GiB - 1 (readers seek with signed 32-bit offsets).
// After an error the writer's file is incomplete and must not be put in place.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "archive/deflate_stream.h"
#include "archive/reader.h"
#include "platform/platform.h"

namespace qb {

constexpr int64_t kMaxArchiveOffset = 0x7FFFFFFF;  // 2 GiB - 1

// "DataVer=1^^DateType=2^^DateTime=<now>^^Version=1.0^^ExeTitle=Tessaron^^ExeFile= " +
// `archivePath` + "^^^^": the pack-information text of an archive written to that path.
std::string PackInfoText(const std::string& archivePath);
// The same for a reproducible archive (`fixedTime` not 0): the date text comes from
// `fixedTime` and the path is the fixed text kReproducibleExeFile, so nothing depends on
// the machine, the folder or the clock.
std::string PackInfoText(const std::string& archivePath, TDateTime fixedTime);
extern const char kReproducibleExeFile[];

// A file to pack, open so that others may read it but not write it, with its size and its
// last-write time as GetFileDateTime gives it (as UTC for a reproducible archive, so the
// machine's time zone does not show), and its stamp when it was opened.
struct PackSource {
  os::File File;
  uint32_t Size = 0;
  TDateTime FileTime = 0;
  os::FileStamp Opened;
};
// Raises QbError naming the file when it cannot be opened, its size cannot be read, or it
// holds 4 GiB or more (the limit of the archive format).
PackSource OpenPackSource(const std::string& sourcePath, bool utcTime = false);
// After its block is made: raises "File changed while it was packed" when the file's size,
// last-write time or change time is no longer what it was when it was opened, as for a
// file rewritten in place with the same size (Linux lets a writer in meanwhile).
void CheckPackSourceUnchanged(PackSource& source, const std::string& sourcePath);

class ArchiveWriter {
 public:
  // Creates `path` anew (an existing file is emptied), open for writing without sharing.
  // `maxOffset` is where the archive must end at the latest; only tests lower it.
  explicit ArchiveWriter(const std::string& path, int64_t maxOffset = kMaxArchiveOffset);
  // Writes what is still gathered (without Close's flush to the disk; a failure is passed
  // over, as such an archive is never put in place) and closes the file.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  const std::string& Path() const { return path_; }
  int64_t Position() const { return position_; }

  // A reproducible archive: the header's two times and the pack information's time become
  // `fixedTime`, and a file item's time later than it is written as `fixedTime`.
  void SetFixedTime(TDateTime fixedTime) { fixedTime_ = fixedTime; }

  // The 44-byte header: "ZmIntl", 1, 1, the three values and two readings of the clock.
  // Logs "－EndPosition:" + the position before and "－End:" + the file's length after.
  void WriteArchiveHead(int32_t firstItemPos, int32_t itemNum, int32_t headItemNum);

  // A type-7 item from a pack-information text. A text whose characters 9 to 11 are not
  // "1^^" gives a 12-byte item without a block. Logs the ExeTitle field's text and
  // "FNextPos :" + FNextPos + " SubSize:" + FSubSize.
  void WritePackInfoItem(const std::string& packInfoText);

  // A file item: `flag` (cut to 16 characters), `archivedName` (cut to 256), `fileTime`,
  // and the content from memory. Logs "FNextPos File:" + FNextPos and "SrcFn -> " +
  // archived name + " " + the position of the data block.
  void WriteFileItem(const std::string& flag, const std::string& archivedName, TDateTime fileTime,
                     const std::string& content);

  // The same with the content streamed from `sourcePath` in chunks (opened so that others
  // may read it but not write it) and its last-write time from GetFileDateTime. Raises for
  // a missing or unreadable file, one of 4 GiB or more, or one that changes meanwhile.
  // `progress` hears the percentage of the file compressed so far. With more than one
  // thread a large file is compressed in chunks on that many (chunked_deflate.h).
  void WriteFileItemFromFile(const std::string& flag, const std::string& archivedName,
                             const std::string& sourcePath, const ProgressCallback& progress = {},
                             unsigned threads = 1);

  // A file item whose data block was compressed elsewhere (by a packing thread) from the
  // source file with DeflateFileBlock; the bytes and log lines are those of
  // WriteFileItemFromFile for the same file.
  void WriteFileItemBlock(const std::string& flag, const std::string& archivedName, TDateTime fileTime,
                          const std::string& block);

  // Copies an item that WalkItems met in `reader` (its FNextPos bytes) unchanged, in
  // chunks. Raises "truncated" when the file holds less.
  void CopyRawItem(ArchiveReader& reader, const ItemRef& item);

  // Flushes the file to the disk and closes it; raises when that fails.
  void Close();

 private:
  void Write(const char* data, size_t size);
  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  void FlushBuffer();
  // Writes `head` over the placeholder at `itemPosition` and returns to the end.
  void PatchItemHead(int64_t itemPosition, const TItemHead& head);
  // A file item whose data block `writeData` writes through Write.
  void WriteFileItemWith(const std::string& flag, const std::string& archivedName, TDateTime fileTime,
                         const std::function<void()>& writeData);

  std::string path_;
  int64_t maxOffset_;
  os::File file_;
  int64_t position_ = 0;
  TDateTime fixedTime_ = 0;
  // Small writes gather here (an item's header is patched in place) and reach the file in
  // pieces of up to kIoChunkSize; bufferStart_ is the file offset of its first byte.
  std::string buffer_;
  int64_t bufferStart_ = 0;
  Deflater deflater_;  // for every block the writer compresses itself
};

// Puts the finished archive `tempFile` at `target` so that `target` holds the previous
// archive or the whole new one at every moment: a rename that replaces in one step, or,
// when the two are on different volumes, a flushed copy next to the target renamed over it.
// True when the new archive stands at `target` (the temporary file is then gone). False
// when it cannot be put there: the previous target stays whole and readable, and the
// temporary file and any copy are deleted.
bool PutArchiveInPlace(const std::string& tempFile, const std::string& target);

// A new archive for `target`, rewritten from the old one: `write` writes it into a fresh
// temporary file (and must have closed whatever it opened of `target`), which then takes
// `target`'s place. 0 when it stands there, -1 when it could not be put there. What
// `write` raises is raised again, the temporary file deleted and `target` untouched.
int ReplaceArchive(const std::string& target, const std::function<void(const std::string& temp)>& write);

}  // namespace qb
