// Unpacking: one forward pass over the archive; each file item is written where its
// archived name points, gets its archived last-write time and, when flagged, is registered.
#include "archive/unpack.h"

#include <deque>
#include <memory>
#include <vector>

#include "archive/unpack_guard.h"
#include "archive/unpack_target.h"
#include "archive/unpack_workers.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr int kExeHeadOutside = 3;
constexpr int kNoArchive = 4;

std::string Num(int64_t value) { return std::to_string(value); }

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
    reason = "resolves to " + os::DisplayPath(target) + ", not inside " + os::DisplayPath(base);
  else
    reason = WindowsNameHazard(target, base);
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

// Log lines of one item: written at once on a serial run; on a parallel one kept until
// the item's turn, so the log reads as a serial run's whatever the number of threads.
class ItemLog {
 public:
  ItemLog(TZmPubObj& pub, bool deferred) : pub_(pub), deferred_(deferred && pub.LogEnabled()) {}
  void operator()(const std::string& text) {
    if (deferred_)
      lines_.push_back(text);
    else
      pub_.Log(text);
  }
  void Flush() {
    for (const std::string& line : lines_) pub_.Log(line);
    lines_.clear();
  }

 private:
  TZmPubObj& pub_;
  bool deferred_;
  std::vector<std::string> lines_;
};

// One item as the walk read it, up to what becomes of its data.
struct ItemPlan {
  ItemPlan(TZmPubObj& pub, bool deferred) : Log(pub, deferred) {}
  ItemLog Log;
  int64_t End = 0;
  bool IsFile = false;
  TDateTime FileTime = 0;
  std::string ArchivedName;
  std::string Flag;
  bool Exists = false;  // the target existed when the item was read
  bool Replace = false; // an existing target is replaced
  InflateJob Job;       // the target, where the data lies, and the file it is written to

  // Position 1 of the flag (or the caller's choice) decides only for a target that exists.
  bool NeedsData(bool exists) const { return IsFile && (!exists || Replace); }
};

// Reads the item that begins at the archive's current position up to its data block and
// makes its target's folder; `beforeNewFolder` runs before a folder is made.
void ReadItem(ArchiveReader& archive, const std::string& rootDir, const UnpackOptions& options, ItemPlan& plan,
              const std::function<void()>& beforeNewFolder) {
  const int64_t start = archive.Position();
  plan.Log("nBeginPos:" + Num(start));
  const TItemHead head = archive.ReadItemHead();
  plan.Log("===Endfi===FNextPos" + Num(head.FNextPos) + ",FSubSize:" + Num(head.FSubSize) +
           ",FVersion:" + Num(head.FVersion) + ",FItemType:" + Num(head.FItemType) +
           ",FKeep1:" + Num(head.FKeep1) + ",FKeep2:" + Num(head.FKeep2));
  CheckItemBounds(archive, start, head);
  plan.End = start + head.FNextPos;
  if (head.FItemType != kItemFile) return;
  if (head.FSubSize < 0 || head.FSubSize > head.FNextPos - static_cast<int32_t>(kItemHeadSize))
    throw QbError("Damaged " + ItemWhere(archive, start) + ": description length " + Num(head.FSubSize) +
                  " in an item of " + Num(head.FNextPos) + " bytes");

  const TFileItemInfo info = archive.ReadFileItemInfo(head.FSubSize);
  plan.FileTime = info.FileTime;
  plan.ArchivedName = FieldText(info.Srcfilename, sizeof info.Srcfilename);
  plan.Flag = FieldText(info.Flag, sizeof info.Flag);
  if (options.Select && !options.Select(plan.ArchivedName)) return;
  plan.Replace = options.Replace == UnpackOptions::Existing::AsFlagged ? FlagSet(plan.Flag, 1)
                                                                      : options.Replace == UnpackOptions::Existing::Replace;
  plan.Log("Srcfilename:" + plan.ArchivedName + "  /Flag:" + plan.Flag);
  const std::string target = ResolveTarget(plan.ArchivedName, rootDir, options.WinDir);

  const int64_t dataLength = plan.End - archive.Position();
  plan.Log("Size(FNextPos-Position)：" + Num(dataLength));
  plan.Log("Copy Byte Num：" + Num(dataLength));

  if (options.KeepInsideRoot)
    CheckInsideRoot(ItemWhere(archive, start), plan.ArchivedName, target, rootDir, options.WinDir);
  const std::string folder = ExtractFilePath(target);
  if (folder.empty())
    throw QbError("Cannot unpack " + ItemWhere(archive, start) + ": the path '" + os::DisplayPath(target) +
                  "' names no folder");
  if (!options.DryRun && !os::DirectoryExists(folder)) {
    beforeNewFolder();
    if (!ForceDirectories(folder)) RaiseOsError("Cannot create folder", folder);
  }

  plan.IsFile = true;
  plan.Exists = os::FileExists(target);
  plan.Job.Target = target;
  plan.Job.ItemStart = start;
  plan.Job.DataStart = archive.Position();
  plan.Job.DataLength = dataLength;
}

// The rest of the item, at its turn: the new content takes the target's place (or an
// existing file is kept), the times are corrected, a flagged component is registered.
// `exists` is whether the target exists now; a pending file that is not needed after
// all is dropped, and so is the error met in making it.
void FinishItem(TZmPubObj& pub, const std::string& archiveName, int64_t archiveSize, ItemPlan& plan,
                bool exists, const UnpackOptions& options) {
  plan.Log.Flush();
  if (!plan.IsFile) {
    if (options.OnBytes) options.OnBytes(plan.End, archiveSize);
    return;
  }
  const std::string& target = plan.Job.Target;
  UnpackedItem done;
  done.ArchivedName = plan.ArchivedName;
  done.Target = target;
  if (options.DryRun) {
    done.Written = plan.NeedsData(exists);
    const std::string ext = LowerAscii(ExtractFileExt(target));
    done.Registered = options.Register && FlagSet(plan.Flag, 2) && (ext == ".dll" || ext == ".ocx");
    if (options.OnItem) options.OnItem(done);
    return;
  }
  if (plan.NeedsData(exists)) {
    if (plan.Job.Error) std::rethrow_exception(plan.Job.Error);
    if (!plan.Job.Pending) {
      // Read ahead as a file to keep, gone since: its data is wanted after all.
      ArchiveReader archive(archiveName);
      InflateToPending(archive, plan.Job);
    }
    PendingFile& pending = *plan.Job.Pending;
    if (exists) pub.ClearFileAttr(target);
    if (pending.Commit(exists)) {
      done.Written = true;
      const std::string timeText = DateTimeOrNumberText(plan.FileTime);
      pub.Log("校正修改时间:" + timeText);
      try {
        CorrectFileTime(pub, target, plan.FileTime, timeText);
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
  if (options.Register && FlagSet(plan.Flag, 2) && (ext == ".dll" || ext == ".ocx")) {
    done.Registered = true;
    pub.RegOleFile(target, 2);
  }

  pub.Log("保存为文件：" + target);
  pub.Log("CurPosition " + Num(plan.End));
  if (options.OnItem) options.OnItem(done);
  if (options.OnBytes) options.OnBytes(plan.End, archiveSize);
}

// One item after the other on the calling thread; the data block is written as it is read.
void UnpackSerially(TZmPubObj& pub, ArchiveReader& archive, int32_t itemNum, const std::string& rootDir,
                    const UnpackOptions& options) {
  for (int32_t i = 1; i <= itemNum && !AtEnd(archive); ++i) {
    ItemPlan plan(pub, false);
    plan.Log("==" + Num(i) + "=开始fi");
    ReadItem(archive, rootDir, options, plan, [] {});
    if (plan.NeedsData(plan.Exists) && !options.DryRun) {
      ProgressCallback progress = options.Progress;
      if (options.OnBytes) {
        const int64_t dataStart = plan.Job.DataStart;
        const int64_t dataLength = plan.Job.DataLength;
        progress = [&options, &archive, dataStart, dataLength](int32_t percent) {
          if (options.Progress) options.Progress(percent);
          options.OnBytes(dataStart + dataLength * percent / 100, archive.Size());
        };
      }
      // The new content goes to a file of its own first: a damaged block raises here and
      // the file it would have replaced is still whole.
      plan.Job.Pending = std::make_unique<PendingFile>(plan.Job.Target);
      PendingFile& pending = *plan.Job.Pending;
      archive.InflateBlockTo(plan.Job.DataLength,
                             [&pending](const char* data, size_t size) { pending.Write(data, size); }, progress);
    }
    archive.Seek(plan.End);
    FinishItem(pub, archive.Path(), archive.Size(), plan, plan.Exists, options);
  }
}

// The walk reads on while workers write the files' contents aside; each item is finished
// at its turn, in archive order. A file goes in place only when every item before it has
// succeeded, and a new folder is made only then too, so an error leaves exactly what a
// serial run leaves. The items read ahead are bounded, and so are the files open aside.
void UnpackInParallel(TZmPubObj& pub, ArchiveReader& archive, int32_t itemNum, const std::string& rootDir,
                      const UnpackOptions& options) {
  const size_t readAhead = 4 * static_cast<size_t>(options.Threads);
  std::deque<std::unique_ptr<ItemPlan>> window;
  InflateWorkers workers(archive.Path(), options.Threads);  // stopped before the window goes
  auto finishFirst = [&] {
    ItemPlan& plan = *window.front();
    if (plan.NeedsData(plan.Exists)) workers.Wait(&plan.Job);
    FinishItem(pub, archive.Path(), archive.Size(), plan, plan.IsFile && os::FileExists(plan.Job.Target), options);
    window.pop_front();
  };
  auto finishAll = [&] {
    while (!window.empty()) finishFirst();
  };
  for (int32_t i = 1; i <= itemNum && !AtEnd(archive); ++i) {
    auto plan = std::make_unique<ItemPlan>(pub, true);
    plan->Log("==" + Num(i) + "=开始fi");
    try {
      ReadItem(archive, rootDir, options, *plan, finishAll);
    } catch (...) {
      // The items before end first, as they would have; their own error comes first.
      const std::exception_ptr error = std::current_exception();
      finishAll();
      plan->Log.Flush();
      std::rethrow_exception(error);
    }
    archive.Seek(plan->End);
    if (plan->NeedsData(plan->Exists)) workers.Submit(&plan->Job);
    window.push_back(std::move(plan));
    while (!window.empty() &&
           (!window.front()->NeedsData(window.front()->Exists) || workers.IsDone(&window.front()->Job)))
      finishFirst();
    while (window.size() > readAhead) finishFirst();
  }
  finishAll();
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
  pub.Log(DateTimeOrNumberText(head.FPackTime));
  pub.Log(DateTimeOrNumberText(head.FPackTime2));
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
  if (options.Threads > 1 && !options.DryRun)
    UnpackInParallel(pub, archive, head.FItemNum, rootDir, options);
  else
    UnpackSerially(pub, archive, head.FItemNum, rootDir, options);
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
