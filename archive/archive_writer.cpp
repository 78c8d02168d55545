/*
 * Builds an archive front to back: a header, then items that each start with an item header. All
 * bytes pass through Write, which keeps the logical end in position_ and gathers small pieces in
 * buffer_. A file item's header goes out first with a placeholder length and is patched once its
 * data block is written, so WriteFileItemWith frames whatever its callback writes. A fixed time
 * has to be set before the head and the items it should affect. Close has to succeed before
 * PutArchiveInPlace renames the finished file over its target; ReplaceArchive wraps that sequence
 * around a caller's write function.
 */
#include "archive/archive_writer.h"

#include "archive/chunked_deflate.h"
#include "archive/deflate_stream.h"
#include "archive/filetime.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/debris.h"
#include "services/zmpub.h"

namespace qb {
namespace {

// The value of the first entry `name` (compared without regard to case) of name=value
// lines; empty when there is none.
std::string ValueOf(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines) {
    // The split is at the first '=', so a value may hold more of them: "ExeFile=a=b" gives "a=b".
    // Nothing is trimmed, so the blank that PackInfoTextWith puts after "ExeFile=" stays in the
    // value.
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameTextAscii(line.substr(0, eq), name)) return line.substr(eq + 1);
  }
  return std::string();
}

TPackInfo PackInfoFromText(const std::string& text, TDateTime fixedTime) {
  // "^^" separates the entries, so it becomes a line break first: "DataVer=1^^DateType=2" gives
  // two lines, and looking up DateType gives "2".
  const std::vector<std::string> lines = SplitLines(ReplaceAll(text, "^^", "\r\n"));
  TPackInfo info;
  int32_t dateType = 0;
  info.DateType = TryStrToInt(ValueOf(lines, "DateType"), dateType) ? static_cast<uint8_t>(dateType) : 0;
  // The text's own DateTime entry is not read; the time comes from the fixed time or the clock.
  info.DateTime = fixedTime != 0 ? fixedTime : NowDateTime();
  SetField(info.Version, sizeof info.Version, ValueOf(lines, "Version"));
  SetField(info.ExeTitle, sizeof info.ExeTitle, ValueOf(lines, "ExeTitle"));
  SetField(info.ExeFile, sizeof info.ExeFile, ValueOf(lines, "ExeFile"));
  return info;
}

bool FlushFile(const std::string& path) {
  os::File file;
  // Write access is asked for although nothing is written, because Windows flushes only a handle
  // that has it.
  return file.Open(path, os::Access::Write, os::Share::None, os::Disposition::OpenExisting) && file.Flush();
}

}  // namespace

PackSource OpenPackSource(const std::string& sourcePath, bool utcTime) {
  PackSource source;
  if (!source.File.Open(sourcePath, os::Access::Read, os::Share::Read, os::Disposition::OpenExisting))
    RaiseOsError("Cannot open the file to pack", sourcePath);
  // The size is taken from the same stamp that CheckPackSourceUnchanged compares later, so the
  // length that gets packed and the check agree.
  if (!source.File.Stamp(source.Opened)) RaiseOsError("Cannot read the size of", sourcePath);
  const int64_t size = source.Opened.Size;
  // The block's length word is an unsigned 32-bit number: 4294967295 bytes still pass, one more
  // raises.
  if (size > int64_t{UINT32_MAX})
    throw QbError("File too large to pack (4 GiB or more, the limit of the archive format): " +
                  os::DisplayPath(sourcePath));
  source.Size = static_cast<uint32_t>(size);
  source.FileTime = GetFileDateTime(sourcePath, 1, utcTime);
  return source;
}

void CheckPackSourceUnchanged(PackSource& source, const std::string& sourcePath) {
  os::FileStamp now;
  if (!source.File.Stamp(now)) RaiseOsError("Cannot read the size of", sourcePath);
  if (now != source.Opened) RaiseFileChanged(sourcePath);
}

const char kReproducibleExeFile[] = "reproducible";

namespace {

std::string PackInfoTextWith(const std::string& dateText, const std::string& exeFile) {
  // WritePackInfoItem looks for "1^^" at index 8, right behind the eight characters of "DataVer=".
  // Changing the start of this text would make it write an item without a block.
  return "DataVer=1^^DateType=2^^DateTime=" + dateText + "^^Version=1.0" + "^^ExeTitle=Tessaron" +
         "^^ExeFile= " + exeFile + "^^" + "^^";
}

}  // namespace

std::string PackInfoText(const std::string& archivePath) {
  return PackInfoTextWith(FormatFixed("yyyy-mm-dd hh:nn:ss", os::NowLocal()), archivePath);
}

std::string PackInfoText(const std::string& archivePath, TDateTime fixedTime) {
  os::LocalTime t;
  // A fixed time that cannot be decoded falls back to the clock and the real path, just like 0.
  if (fixedTime == 0 || !DecodeDateTime(fixedTime, t)) return PackInfoText(archivePath);
  return PackInfoTextWith(FormatFixed("yyyy-mm-dd hh:nn:ss", t), kReproducibleExeFile);
}

ArchiveWriter::ArchiveWriter(const std::string& path, int64_t maxOffset)
    : path_(path), maxOffset_(maxOffset) {
  if (!file_.Open(path, os::Access::Write, os::Share::None, os::Disposition::CreateAlways))
    RaiseOsError("Cannot create archive", path);
}

ArchiveWriter::~ArchiveWriter() {
  // After a successful Close the buffer is empty, so this writes only when Close was skipped or
  // failed. The result is ignored because a destructor that throws during unwinding would end the
  // program.
  if (!buffer_.empty() && file_.IsOpen()) file_.Write(buffer_.data(), buffer_.size());
}

void ArchiveWriter::Write(const char* data, size_t size) {
  // Tested before any byte is taken. Ending exactly at the limit is allowed: at position
  // 2147483000 with the default limit, 647 bytes pass and 648 raise.
  if (position_ + static_cast<int64_t>(size) > maxOffset_)
    throw QbError("Archive " + os::DisplayPath(path_) +
                  " would pass 2 GiB - 1 bytes, the limit of its format");
  // Earlier bytes must reach the file before a piece that no longer fits beside them. Throughout,
  // position_ equals bufferStart_ plus the buffer's size, and PatchItemHead relies on that.
  if (buffer_.size() + size > kIoChunkSize) FlushBuffer();
  // The buffer is empty here: had it held anything, a piece this large would have flushed it.
  // Writing directly therefore keeps the order.
  if (size >= kIoChunkSize) {
    if (!file_.Write(data, size)) RaiseOsError("Cannot write archive", path_);
    bufferStart_ += static_cast<int64_t>(size);
  } else {
    buffer_.append(data, size);
  }
  position_ += static_cast<int64_t>(size);
}

void ArchiveWriter::FlushBuffer() {
  if (buffer_.empty()) return;
  if (!file_.Write(buffer_.data(), buffer_.size())) RaiseOsError("Cannot write archive", path_);
  bufferStart_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
}

void ArchiveWriter::PatchItemHead(int64_t itemPosition, const TItemHead& head) {
  const std::string bytes = SerializeItemHead(head);
  // Write never splits a piece, so a header lies wholly in the buffer or wholly in the file. With
  // bufferStart_ 1000 and an item at 1044, the header is replaced from index 44.
  if (itemPosition >= bufferStart_) {
    // A small item is still in the buffer: no seek at all.
    buffer_.replace(static_cast<size_t>(itemPosition - bufferStart_), bytes.size(), bytes);
    return;
  }
  // The flush brings the file's end to position_. The last seek returns there; without it the next
  // write would land on the item's own bytes.
  FlushBuffer();
  if (!file_.Seek(itemPosition) || !file_.Write(bytes.data(), bytes.size()) || !file_.Seek(position_))
    RaiseOsError("Cannot write archive", path_);
}

void ArchiveWriter::WriteArchiveHead(int32_t firstItemPos, int32_t itemNum, int32_t headItemNum) {
  TArchiveHead head;
  SetField(head.FIdent, sizeof head.FIdent, kArchiveIdent);
  head.FFixed1 = 1;
  head.FFixed2 = 1;
  head.FFirstItemPos = firstItemPos;
  head.FItemNum = itemNum;
  head.FHeadItemNum = headItemNum;
  head.FPackTime = fixedTime_ != 0 ? fixedTime_ : NowDateTime();
  head.FPackTime2 = fixedTime_ != 0 ? fixedTime_ : NowDateTime();
  PubLog("－EndPosition:" + std::to_string(position_));
  Write(SerializeArchiveHead(head));
  PubLog("－End:" + std::to_string(position_));  // the file's length: it only grows at its end
}

void ArchiveWriter::WritePackInfoItem(const std::string& packInfoText) {
  TPackInfo info;
  std::string block;
  // The length test comes first because compare throws when its start lies past the end of the
  // text.
  if (packInfoText.size() >= 11 && packInfoText.compare(8, 3, "1^^") == 0) {
    info = PackInfoFromText(packInfoText, fixedTime_);
    block = SerializePackInfo(info);
    CompressBlock(deflater_, block);
  }
  PubLog(FieldText(info.ExeTitle, sizeof info.ExeTitle));
  TItemHead head;
  // FNextPos counts from the item's own start: a block of 100 bytes gives 112, and no block gives
  // 12, the bare header.
  head.FNextPos = static_cast<int32_t>(kItemHeadSize + block.size());
  head.FSubSize = static_cast<int32_t>(block.size());
  head.FVersion = 1;
  head.FItemType = kItemPackInfo;
  PubLog("FNextPos :" + std::to_string(head.FNextPos) + " SubSize:" + std::to_string(head.FSubSize));
  Write(SerializeItemHead(head));
  Write(block);
}

// The callback must send its bytes through Write, since the item's length is taken from how far
// position_ moved. If it raises, the placeholder stays and the file is unusable.
void ArchiveWriter::WriteFileItemWith(const std::string& flag, const std::string& archivedName,
                                      TDateTime fileTime, const std::function<void()>& writeData) {
  TFileItemInfo info;
  SetField(info.Flag, sizeof info.Flag, flag);
  SetField(info.Srcfilename, sizeof info.Srcfilename, archivedName);
  info.FileTime = fixedTime_ != 0 && fileTime > fixedTime_ ? fixedTime_ : fileTime;
  std::string description = SerializeFileItemInfo(info);
  CompressBlock(deflater_, description);

  // The header's FNextPos is known only once the data block is written: a placeholder
  // stands in until then.
  const int64_t start = position_;
  TItemHead head;
  // FSubSize covers the description alone, so a reader finds the data block right behind it.
  head.FSubSize = static_cast<int32_t>(description.size());
  head.FVersion = 1;
  head.FItemType = kItemFile;
  Write(SerializeItemHead(head));
  Write(description);
  const int64_t dataPosition = position_;
  writeData();
  // Header, description and data together: 12 + 90 + 400 gives 502. With the default limit the
  // difference fits 32 signed bits, as position_ cannot pass 2 GiB - 1.
  head.FNextPos = static_cast<int32_t>(position_ - start);
  PubLog("FNextPos File:" + std::to_string(head.FNextPos));
  PatchItemHead(start, head);
  PubLog("SrcFn -> " + archivedName + " " + std::to_string(dataPosition));
}

void ArchiveWriter::WriteFileItem(const std::string& flag, const std::string& archivedName,
                                  TDateTime fileTime, const std::string& content) {
  WriteFileItemWith(flag, archivedName, fileTime, [&] {
    // CompressBlock rewrites its argument, so it gets a copy. Empty content stays an empty block,
    // and the item then ends behind its description.
    std::string block = content;
    CompressBlock(deflater_, block);
    Write(block);
  });
}

void ArchiveWriter::WriteFileItemFromFile(const std::string& flag, const std::string& archivedName,
                                          const std::string& sourcePath, const ProgressCallback& progress,
                                          unsigned threads) {
  // Opened before the item is begun, so a missing or oversized source raises before any byte of it
  // is written.
  PackSource source = OpenPackSource(sourcePath, fixedTime_ != 0);
  WriteFileItemWith(flag, archivedName, source.FileTime, [&] {
    const ByteSink write = [this](const char* data, size_t length) { Write(data, length); };
    if (DeflatesInChunks(source.Size, threads))
      DeflateFileBlockChunked(source.File, sourcePath, source.Size, threads, write, progress);
    else
      DeflateFileBlock(deflater_, source.File, sourcePath, source.Size, write, progress);
    // Checked after the last read and before the header is patched, so a source that changed
    // meanwhile never yields a finished item.
    CheckPackSourceUnchanged(source, sourcePath);
  });
}

void ArchiveWriter::WriteFileItemBlock(const std::string& flag, const std::string& archivedName,
                                       TDateTime fileTime, const std::string& block) {
  // The block is written as it stands, so it must already carry its length word and zlib stream.
  WriteFileItemWith(flag, archivedName, fileTime, [&] { Write(block); });
}

void ArchiveWriter::CopyRawItem(ArchiveReader& reader, const ItemRef& item) {
  reader.Seek(item.Position);
  // FNextPos spans the header too, and item lengths are relative, so the copy needs no patching
  // wherever it lands.
  for (int64_t left = item.Head.FNextPos; left > 0;) {
    const std::string piece = reader.ReadExact(std::min<int64_t>(left, kIoChunkSize));
    Write(piece);
    left -= static_cast<int64_t>(piece.size());
  }
}

void ArchiveWriter::Close() {
  // The gathered bytes go first, then the flush to disk. The rename that follows must not put a
  // name on contents the disk does not hold yet.
  FlushBuffer();
  if (!file_.Flush()) RaiseOsError("Cannot write archive", path_);
  file_.Close();
}

namespace {

void WriteOrDelete(const std::string& temp, const std::function<void(const std::string& temp)>& write) {
  try {
    write(temp);
  } catch (...) {
    // A writer local to the callback has been destroyed by unwinding before this runs, which
    // matters because it holds the file without sharing.
    os::DeleteFile(temp);  // incomplete: it can never be put in place
    throw;
  }
}

}  // namespace

int ReplaceArchive(const std::string& target, const std::function<void(const std::string& temp)>& write) {
  std::string temp = GetPubObj()->GetTempFile();
  if (temp.empty()) RaiseOsError("Cannot get a temporary file name in", GetPubObj()->GetTempDir());
  try {
    WriteOrDelete(temp, write);
  } catch (const QbError& e) {
    // The tool's edit in a full temporary folder: the new archive has to end up beside the
    // target anyway, so it is written there when it fits.
    if (!InToolMode() || !os::IsDiskFull(e.SystemCode())) throw;
    const std::string folder = ExtractFilePath(target);
    temp = TempFileIn(folder.empty() ? std::string(".\\") : folder);
    if (temp.empty()) throw;
    // The callback runs a second time with another path, so it must start afresh and not count on
    // anything from its first run.
    WriteOrDelete(temp, write);
  }
  return PutArchiveInPlace(temp, target) ? 0 : -1;
}

bool PutArchiveInPlace(const std::string& tempFile, const std::string& target) {
  if (os::MoveFile(tempFile, target, true)) return true;
  // Another volume: a rename cannot cross it, so a complete, flushed copy is made beside
  // the target first and renamed over it in one step.
  const std::string folder = ExtractFilePath(target);
  const std::string sibling = TempFileIn(folder.empty() ? std::string(".\\") : folder);
  bool placed = false;
  if (!sibling.empty()) {
    // Each step runs only if the one before succeeded, so the target is not touched until the copy
    // is complete and flushed.
    placed =
        os::CopyFile(tempFile, sibling, false) && FlushFile(sibling) && os::MoveFile(sibling, target, true);
    if (!placed) os::DeleteFile(sibling);
  }
  // Deleted whether or not the archive was placed, so a caller cannot try again with the same
  // file.
  os::DeleteFile(tempFile);
  return placed;
}

}  // namespace qb
