// Unpacking: one forward pass over the archive; each file item is written where its
// archived name points, gets its archived last-write time and, when flagged, is registered.
#include "archive/unpack.h"

#include "archive/unpack_guard.h"
#include "archive/unpack_target.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr int kExeHeadOutside = 3;
constexpr int kNoArchive = 4;

std::string Num(int64_t value) { return std::to_string(value); }

// The time text of the log lines. A value no calendar can show (a hostile archive) is
// logged as its number, so the run goes on as for any other unusable time.
std::string TimeText(TDateTime value) {
  try {
    return DateTimeToText(value);
  } catch (const QbError&) {
    return std::to_string(value);
  }
}

bool FlagSet(const std::string& flag, size_t position) {
  return flag.size() >= position && flag[position - 1] == '1';
}

std::string ResolveTarget(const std::string& archivedName, const std::string& rootDir, const std::string& winDir) {
  std::string path = ReplaceAllNoCase(archivedName, "%AppPath%", rootDir);
  path = ReplaceAllNoCase(path, "%windir%", (winDir.empty() ? os::GetEnv("windir") : winDir) + "\\");
  return ReplaceAll(path, "\\\\", "\\");
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return SameTextAscii(s.substr(0, prefix.size()), prefix);
}

std::string ItemWhere(const ArchiveReader& archive, int64_t start) {
  return "archive " + archive.Path() + ", item at offset " + Num(start);
}

// A whole header at `start` must describe an item that holds at least its header and
// lies inside the file; anything else would make the walk stand still or run off.
void CheckItemBounds(const ArchiveReader& archive, int64_t start, const TItemHead& head) {
  if (head.FNextPos < static_cast<int32_t>(kItemHeadSize))
    throw QbError("Damaged " + ItemWhere(archive, start) + ": item length " + Num(head.FNextPos));
  if (start + head.FNextPos > archive.Size())
    throw QbError("Truncated " + ItemWhere(archive, start) + ": item of " + Num(head.FNextPos) + " bytes, " +
                  Num(archive.Size() - start) + " left in the file");
}

// Nothing can follow a header that the end of the file cuts off: every further item would
// be one of zeros, which does nothing.
bool AtEnd(const ArchiveReader& archive) {
  return archive.Position() + static_cast<int64_t>(kItemHeadSize) > archive.Size();
}

// Safe extraction: raises before anything is written unless `target` lies strictly inside
// the folder its archived name starts from.
void CheckInsideRoot(const std::string& where, const std::string& archivedName, const std::string& target,
                     const std::string& rootDir, const std::string& winDir) {
  const bool windows = LowerAscii(archivedName).find("%windir%") != std::string::npos;
  const bool fromWinDir = StartsWithNoCase(archivedName, "%windir%");
  const std::string& base = fromWinDir ? winDir : rootDir;
  std::string reason;
  if (windows && winDir.empty())
    reason = "names the Windows folder (%windir%), and no folder is given to stand for it";
  else if (!fromWinDir && !StartsWithNoCase(archivedName, "%AppPath%") && !SplitPathSteps(archivedName).Prefix.empty())
    reason = "is an absolute name";
  else if (!PathStrictlyInside(target, base))
    reason = "resolves to " + target + ", not inside " + base;
  if (!reason.empty()) throw QbError("Refused " + where + ": the name '" + archivedName + "' " + reason);
}

// Sets the written file's last-write time to the archived one, and its creation and
// last-access times to now. The time is taken from the value itself, never read back from
// its text, so no regional format can change it; the text is for the log. Raises when the
// value lies outside the DOS range (years 1980 to 2107).
void CorrectFileTime(TZmPubObj& pub, const std::string& fileName, TDateTime value,
                     const std::string& timeText) {
  os::FileTime archived = 0;
  os::FileTime now = 0;
  if (!DateTimeToFileTime(value, archived))
    throw QbError("The file time " + timeText + " lies outside the years 1980 to 2107");
  if (!DateTimeToFileTime(NowDateTime(), now))
    throw QbError("The current time lies outside the years 1980 to 2107");
  os::File file;
  if (!file.Open(fileName, os::Access::ReadWrite, os::Share::None, os::Disposition::OpenExisting) ||
      !file.SetTimes(&now, &now, &archived))
    pub.Log("校正时间失败:" + fileName + "  " + timeText);
}

// The item that begins at the archive's current position; leaves the position at its end.
void ExtractItem(TZmPubObj& pub, ArchiveReader& archive, const std::string& rootDir,
                 const UnpackOptions& options) {
  const int64_t start = archive.Position();
  pub.Log("nBeginPos:" + Num(start));
  const TItemHead head = archive.ReadItemHead();
  pub.Log("===Endfi===FNextPos" + Num(head.FNextPos) + ",FSubSize:" + Num(head.FSubSize) +
          ",FVersion:" + Num(head.FVersion) + ",FItemType:" + Num(head.FItemType) +
          ",FKeep1:" + Num(head.FKeep1) + ",FKeep2:" + Num(head.FKeep2));
  CheckItemBounds(archive, start, head);
  const int64_t end = start + head.FNextPos;
  if (head.FItemType != kItemFile) {
    archive.Seek(end);
    if (options.OnBytes) options.OnBytes(end, archive.Size());
    return;
  }
  if (head.FSubSize < 0 || head.FSubSize > head.FNextPos - static_cast<int32_t>(kItemHeadSize))
    throw QbError("Damaged " + ItemWhere(archive, start) + ": description length " + Num(head.FSubSize) +
                  " in an item of " + Num(head.FNextPos) + " bytes");

  const TFileItemInfo info = archive.ReadFileItemInfo(head.FSubSize);
  const std::string archivedName = FieldText(info.Srcfilename, sizeof info.Srcfilename);
  const std::string flag = FieldText(info.Flag, sizeof info.Flag);
  pub.Log("Srcfilename:" + archivedName + "  /Flag:" + flag);
  const std::string target = ResolveTarget(archivedName, rootDir, options.WinDir);

  const int64_t dataLength = end - archive.Position();
  pub.Log("Size(FNextPos-Position)：" + Num(dataLength));
  pub.Log("Copy Byte Num：" + Num(dataLength));

  if (options.KeepInsideRoot) CheckInsideRoot(ItemWhere(archive, start), archivedName, target, rootDir, options.WinDir);
  const std::string folder = ExtractFilePath(target);
  if (folder.empty())
    throw QbError("Cannot unpack " + ItemWhere(archive, start) + ": the path '" + target + "' names no folder");
  if (!os::DirectoryExists(folder) && !ForceDirectories(folder)) RaiseOsError("Cannot create folder", folder);

  ProgressCallback progress = options.Progress;
  if (options.OnBytes) {
    const int64_t dataStart = archive.Position();
    progress = [&options, &archive, dataStart, dataLength](int32_t percent) {
      if (options.Progress) options.Progress(percent);
      options.OnBytes(dataStart + dataLength * percent / 100, archive.Size());
    };
  }
  UnpackedItem done;
  done.ArchivedName = archivedName;
  done.Target = target;
  const bool exists = os::FileExists(target);
  if (!exists || FlagSet(flag, 1)) {
    // The new content goes to a file of its own first: a damaged block raises here and
    // the file it would have replaced is still whole.
    PendingFile pending(target);
    archive.InflateBlockTo(dataLength, [&pending](const char* data, size_t size) { pending.Write(data, size); },
                           progress);
    if (exists) pub.ClearFileAttr(target);
    if (pending.Commit(exists)) {
      done.Written = true;
      const std::string timeText = TimeText(info.FileTime);
      pub.Log("校正修改时间:" + timeText);
      try {
        CorrectFileTime(pub, target, info.FileTime, timeText);
      } catch (const QbError& e) {
        pub.Log("不能校正修改时间:" + timeText + " = " + e.what());
      }
    } else if (options.OnSaveError) {
      options.OnSaveError(pending.Error());
    } else {
      pub.ShowWarning(pending.Error());
    }
  }

  const std::string ext = LowerAscii(ExtractFileExt(target));
  if (options.Register && FlagSet(flag, 2) && (ext == ".dll" || ext == ".ocx")) {
    done.Registered = true;
    pub.RegOleFile(target, 2);
  }

  pub.Log("保存为文件：" + target);
  archive.Seek(end);
  pub.Log("CurPosition " + Num(archive.Position()));
  if (options.OnItem) options.OnItem(done);
  if (options.OnBytes) options.OnBytes(end, archive.Size());
}

int UnpackItems(TZmPubObj& pub, const std::string& archiveName, const std::string& rootDir,
                const UnpackOptions& options) {
  ArchiveReader archive(archiveName);
  pub.Log("===Size====" + Num(archive.Size()));
  const bool exeForm = LowerAscii(ExtractFileExt(archiveName)) == ".exe";
  const TArchiveHead head = archive.ReadHead(exeForm);
  pub.Log("===开始head");
  pub.Log(Num(head.FFixed1));
  pub.Log(Num(head.FFixed2));
  pub.Log(Num(head.FFirstItemPos));
  pub.Log("FItemNum:" + Num(head.FItemNum));
  pub.Log(TimeText(head.FPackTime));
  pub.Log(TimeText(head.FPackTime2));
  if (!IdentMatches(head)) return kNoArchive;
  if (exeForm && (head.FFirstItemPos == 0 ||
                  int64_t{head.FFirstItemPos} + static_cast<int64_t>(kArchiveHeadSize) > archive.Size()))
    return kExeHeadOutside;

  archive.Seek(head.FFirstItemPos);
  pub.Log("开始循环" + Num(archive.Position()));
  for (int32_t i = 0; i < head.FHeadItemNum && !AtEnd(archive); ++i) {
    const int64_t start = archive.Position();
    const TItemHead item = archive.ReadItemHead();
    CheckItemBounds(archive, start, item);
    archive.Seek(start + item.FNextPos);
    pub.Log("==Seek==" + Num(archive.Position()));
  }
  for (int32_t i = 1; i <= head.FItemNum && !AtEnd(archive); ++i) {
    pub.Log("==" + Num(i) + "=开始fi");
    ExtractItem(pub, archive, rootDir, options);
  }
  return 0;
}

}  // namespace

int FunGetFiles(const std::string& archiveName, const std::string& rootDir, const ProgressCallback& progress) {
  UnpackOptions options;
  options.Progress = progress;
  return FunGetFiles(archiveName, rootDir, options);
}

int FunGetFiles(const std::string& archiveName, const std::string& rootDir, const UnpackOptions& options) {
  TZmPubObj& pub = *GetPubObj();
  pub.Log("**FunGetFiles");
  const ArchiveLogScope archiveLog;
  return UnpackItems(pub, archiveName, rootDir, options);
}

int UnpackArchiveFile(const std::string& rootDir, const std::string& archiveName) {
  if (archiveName.empty()) return -1;
  std::string path = archiveName;
  // A bare name means a file next to the library, whatever the current folder is.
  if (path.find_first_of("\\/") == std::string::npos) path = PubGetAppPath() + path;
  if (!os::FileExists(path)) return -1;
  return FunGetFiles(path, rootDir);
}

}  // namespace qb
