// Unpacking: one forward pass over the archive; each file item is written where its
// archived name points, gets its archived last-write time and, when flagged, is registered.
// FunGetFiles and ExtractItem below are the run's steps in their order; whatever a caller
// other than the host changes comes in through UnpackSink.
#include "archive/unpack.h"

#include <memory>

#include "archive/unpack_steps.h"
#include "base/chars.h"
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
  path = ReplaceAllNoCase(path, "%windir%", winDir + "\\");
  return ReplaceAll(path, "\\\\", "\\");
}

// The times a written file gets: the archived last-write time, and now for its creation
// and last access. Taken from the value itself, never read back from its text, so no
// regional format can change it. Empty, with the reason, when the value lies outside the
// DOS range (years 1980 to 2107).
struct FileTimes {
  os::FileTime Now = 0;
  os::FileTime Archived = 0;
  std::string Problem;
};

FileTimes TimesFor(TDateTime value, const std::string& timeText) {
  FileTimes times;
  if (!DateTimeToFileTime(value, times.Archived))
    times.Problem = "The file time " + timeText + " lies outside the years 1980 to 2107";
  else if (!DateTimeToFileTime(NowDateTime(), times.Now))
    times.Problem = "The current time lies outside the years 1980 to 2107";
  return times;
}

// One item, the walk standing behind its header.
void ExtractItem(UnpackRun& run, const ItemRef& item) {
  ItemPlan plan(run.Pub, false);
  plan.Log("==" + Num(item.Number) + "=开始fi");
  ReadItem(run, item, plan, [] {});
  // The new content goes to a file of its own first, so a damaged block raises here and
  // the file it would replace is still whole.
  if (plan.NeedsData(plan.Exists) && run.Sink.Writes())
    InflateToPending(run.Archive, plan.Job, nullptr, run.Sink.DataProgress(run.Archive, plan.Job.DataStart,
                                                                           plan.Job.DataLength));
  FinishItem(run, plan, plan.Exists);
}

// FunGetFiles from opening the archive on.
int UnpackItems(TZmPubObj& pub, const std::string& archiveName, const std::string& rootDir,
                const UnpackSink& sink) {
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
  StagingFolders staging;  // outlives every pending file of the run
  UnpackRun run{pub, archive, rootDir, sink, staging, std::string()};
  sink.ExtractItems(run, head);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- the host's seam

void UnpackSink::ExtractItems(UnpackRun& run, const TArchiveHead& head) const {
  WalkRunItems(run, head, [&run](const ItemRef& item) { ExtractItem(run, item); });
}

std::string UnpackSink::WinDir() const { return os::GetEnv("windir"); }

void UnpackSink::CheckTarget(const std::string&, const std::string&, const std::string&) const {}

ProgressCallback UnpackSink::DataProgress(const ArchiveReader&, int64_t, int64_t) const { return progress_; }

void UnpackSink::SaveFailed(TZmPubObj& pub, const std::string& message) const { pub.ShowWarning(message); }

void UnpackSink::ItemDone(const UnpackedItem*, int64_t, int64_t) const {}

bool UnpackSink::Selects(const std::string&) const { return true; }

bool UnpackSink::Replaces(const std::string& flag) const { return FlagSet(flag, 1); }

// ---------------------------------------------------------------- the steps of one item

void WalkRunItems(UnpackRun& run, const TArchiveHead& head, const std::function<void(const ItemRef& item)>& visit) {
  WalkItems(run.Archive, head, visit, [&run](const ItemRef& item) { run.Pub.Log("==Seek==" + Num(item.End())); });
}

bool ItemPlan::NeedsData(bool exists) const { return IsFile && (!exists || Replace); }

// A replacing item is written either way, so only one that keeps an existing file needs
// the look-up: under Wine every look-up of a name that is missing reads its whole folder.
bool ItemPlan::TargetKept() const { return IsFile && !Replace && os::FileExists(Job.Target); }

void ReadItem(UnpackRun& run, const ItemRef& item, ItemPlan& plan, const std::function<void()>& beforeNewFolder) {
  ArchiveReader& archive = run.Archive;
  const TItemHead& head = item.Head;
  plan.Log("nBeginPos:" + Num(item.Position));
  plan.Log("===Endfi===FNextPos" + Num(head.FNextPos) + ",FSubSize:" + Num(head.FSubSize) +
           ",FVersion:" + Num(head.FVersion) + ",FItemType:" + Num(head.FItemType) +
           ",FKeep1:" + Num(head.FKeep1) + ",FKeep2:" + Num(head.FKeep2));
  plan.End = item.End();
  if (head.FItemType != kItemFile) return;
  const TFileItemInfo info = archive.ReadFileItemInfo(head.FSubSize);
  plan.FileTime = info.FileTime;
  plan.ArchivedName = FieldText(info.Srcfilename, sizeof info.Srcfilename);
  plan.Flag = FieldText(info.Flag, sizeof info.Flag);
  if (!run.Sink.Selects(plan.ArchivedName)) return;
  plan.Replace = run.Sink.Replaces(plan.Flag);
  plan.Log("Srcfilename:" + plan.ArchivedName + "  /Flag:" + plan.Flag);
  const std::string target = ResolveTarget(plan.ArchivedName, run.RootDir, run.Sink.WinDir());
  // The data block; the walk has seen that it lies inside the archive. It is read when
  // it is decompressed or passed over for a file that is kept.
  const int64_t dataStart = archive.Position();
  const int64_t dataLength = plan.End - dataStart;
  plan.Log("Size(FNextPos-Position)：" + Num(dataLength));
  run.Sink.CheckTarget(ItemWhere(archive, item.Position), plan.ArchivedName, target);
  const std::string folder = ExtractFilePath(target);
  if (folder.empty())
    throw QbError("Cannot unpack " + ItemWhere(archive, item.Position) + ": the path '" + os::DisplayPath(target) +
                  "' names no folder");
  if (run.Sink.Writes() && folder != run.KnownFolder) {
    if (!os::DirectoryExists(folder)) {
      beforeNewFolder();
      if (!ForceDirectories(folder)) RaiseOsError("Cannot create folder", folder);
    }
    run.KnownFolder = folder;
  }

  plan.IsFile = true;
  plan.Job.Target = target;
  plan.Exists = plan.TargetKept();
  plan.Job.Staging = &run.Staging;
  plan.Job.ItemStart = item.Position;
  plan.Job.DataStart = dataStart;
  plan.Job.DataLength = dataLength;
}

void FinishItem(UnpackRun& run, ItemPlan& plan, bool exists) {
  TZmPubObj& pub = run.Pub;
  plan.Log.Flush();
  if (!plan.IsFile) {
    run.Sink.ItemDone(nullptr, plan.End, run.Archive.Size());
    return;
  }
  const std::string& target = plan.Job.Target;
  UnpackedItem done;
  done.ArchivedName = plan.ArchivedName;
  done.Target = target;
  const std::string ext = LowerAscii(ExtractFileExt(target));
  const bool component = run.Sink.Registers() && FlagSet(plan.Flag, 2) && (ext == ".dll" || ext == ".ocx");
  if (!run.Sink.Writes()) {
    done.Written = plan.NeedsData(exists);
    done.Registered = component;
    run.Sink.ItemDone(&done, plan.End, run.Archive.Size());
    return;
  }
  // An existing target is replaced only when the flag (or the caller) says so.
  const bool write = plan.NeedsData(exists);
  if (write) {
    if (plan.Job.Error) std::rethrow_exception(plan.Job.Error);
    if (!plan.Job.Pending) {
      // Read ahead as a file to keep, gone since: its data is wanted after all.
      ArchiveReader archive(run.Archive.Path());
      InflateToPending(archive, plan.Job);
    }
  }
  // The data block has been read whole (or, for a file that is kept, passed over).
  pub.Log("Copy Byte Num：" + Num(plan.Job.DataLength));
  if (write) {
    PendingFile& pending = *plan.Job.Pending;
    // The times go on before the rename, through the handle the content was written with:
    // no second open of the file in place.
    const std::string timeText = DateTimeOrNumberText(plan.FileTime);
    const FileTimes times = TimesFor(plan.FileTime, timeText);
    const bool timesSet = times.Problem.empty() && pending.SetTimes(times.Now, times.Now, times.Archived);
    // A replaced target's read-only, hidden and system attributes are cleared only when
    // they stand in the way of the rename.
    if (pending.Commit(plan.Replace, [&pub, &target] { pub.ClearFileAttr(target); })) {
      done.Written = true;
      pub.Log("校正修改时间:" + timeText);
      if (!times.Problem.empty())
        pub.Log("不能校正修改时间:" + timeText + " = " + times.Problem);
      else if (!timesSet)
        pub.Log("校正时间失败:" + target + "  " + timeText);
    } else {
      run.Sink.SaveFailed(pub, pending.Error());
    }
  }
  // A flagged component, written now or kept.
  if (component) {
    done.Registered = true;
    pub.RegOleFile(target, 2);
  }
  pub.Log("保存为文件：" + target);
  pub.Log("CurPosition " + Num(plan.End));
  run.Sink.ItemDone(&done, plan.End, run.Archive.Size());
}

// ---------------------------------------------------------------- the operations

int UnpackWith(const std::string& archiveName, const std::string& rootDir, const UnpackSink& sink) {
  TZmPubObj& pub = *GetPubObj();
  pub.Log("**FunGetFiles");
  const ArchiveLogScope archiveLog;
  return UnpackItems(pub, archiveName, rootDir, sink);
}

int FunGetFiles(const std::string& archiveName, const std::string& rootDir, const ProgressCallback& progress) {
  return UnpackWith(archiveName, rootDir, UnpackSink(progress));
}

int UnpackArchiveFile(const std::string& rootDir, const std::string& archiveName) {
  if (archiveName.empty()) return -1;
  std::string path = archiveName;
  // A bare name means a file next to the library, whatever the current folder is.
  if (FindFirstChar(path, "\\/") == std::string::npos) path = PubGetAppPath() + path;
  if (!os::FileExists(path)) return -1;
  return FunGetFiles(path, rootDir);
}

}  // namespace qb
