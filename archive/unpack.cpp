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

std::string ResolveTarget(const std::string& archivedName, const std::string& rootDir,
                          const std::string& winDir) {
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

// A date and time text splits into its date and its time at a blank (or a full-width
// one); a date alone has neither.
bool HasTimeOfDay(const std::string& timeText) {
  return timeText.find(' ') != std::string::npos || timeText.find("\xA1\xA1") != std::string::npos;
}

// One item, the walk standing behind its header.
void ExtractItem(UnpackRun& run, const ItemRef& item) {
  ItemPlan plan(run.Pub, false);
  ReadItem(run, item, plan);
  PrepareTarget(run, plan, [] {});
  // The new content goes to a file of its own first, so a damaged block raises here and
  // the file it would replace is still whole.
  if (plan.NeedsData(plan.Exists)) {
    try {
      InflateToPending(run.Archive, plan.Job, nullptr,
                       run.Sink.DataProgress(run.Archive, plan.Job.DataStart, plan.Job.DataLength));
    } catch (...) {
      plan.Job.Error = std::current_exception();  // FinishItem raises it, as a worker's
    }
  }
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

void UnpackSink::Choose(const std::string&, ItemChoice&) const {}

// ---------------------------------------------------------------- the steps of one item

namespace {

void LogItemHead(ItemPlan& plan, const ItemRef& item) {
  const TItemHead& head = item.Head;
  plan.Log("==" + Num(item.Number) + "=开始fi");
  plan.Log("nBeginPos:" + Num(item.Position));
  plan.Log("===Endfi===FNextPos" + Num(head.FNextPos) + ",FSubSize:" + Num(head.FSubSize) +
           ",FVersion:" + Num(head.FVersion) + ",FItemType:" + Num(head.FItemType) +
           ",FKeep1:" + Num(head.FKeep1) + ",FKeep2:" + Num(head.FKeep2));
}

// The item's steps up to its data block: the header, the description and the choice, the
// target and the data's place. False for an item that is no file, or one passed over.
bool DescribeItem(UnpackRun& run, const ItemRef& item, ItemPlan& plan) {
  ArchiveReader& archive = run.Archive;
  const TItemHead& head = item.Head;
  LogItemHead(plan, item);
  plan.End = item.End();
  if (head.FItemType != kItemFile) return false;
  const TFileItemInfo info = archive.ReadFileItemInfo(head.FSubSize);
  plan.FileTime = info.FileTime;
  plan.ArchivedName = FieldText(info.Srcfilename, sizeof info.Srcfilename);
  plan.Flag = FieldText(info.Flag, sizeof info.Flag);
  ItemChoice choice;
  choice.Replace = FlagSet(plan.Flag, 1);
  choice.Register = FlagSet(plan.Flag, 2);
  run.Sink.Choose(plan.ArchivedName, choice);
  if (!choice.Take) return false;
  plan.Replace = choice.Replace;
  plan.Register = choice.Register;
  plan.Log("Srcfilename:" + plan.ArchivedName + "  /Flag:" + plan.Flag);
  plan.Job.Target = ResolveTarget(plan.ArchivedName, run.RootDir, run.Sink.WinDir());
  // The data block; the walk has seen that it lies inside the archive. It is read when
  // it is decompressed or passed over for a file that is kept.
  plan.Job.ItemStart = item.Position;
  plan.Job.DataStart = archive.Position();
  plan.Job.DataLength = plan.End - plan.Job.DataStart;
  plan.Log("Size(FNextPos-Position)：" + Num(plan.Job.DataLength));
  // The user-defined characters that carry a system path's bytes on Linux name no file.
  if (os::CarriesSystemBytes(plan.ArchivedName))
    throw QbError("Cannot unpack " + ItemWhere(archive, item.Position) + ": the name '" + plan.ArchivedName +
                  "' has no form on this system");
  return true;
}

// Logged once the data block is read whole, or where a later step fails for an item
// whose block the walk found inside the archive.
std::string DataReadLine(const ItemPlan& plan) { return "Copy Byte Num：" + Num(plan.Job.DataLength); }

bool IsReadError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ArchiveReadError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void WalkRunItems(UnpackRun& run, const TArchiveHead& head,
                  const std::function<void(const ItemRef& item)>& visit,
                  const std::function<void()>& beforeRefused) {
  const auto skipped = [&run](const ItemRef& item) { run.Pub.Log("==Seek==" + Num(item.End())); };
  // An item whose bounds the walk refuses still gets the lines its steps log before the
  // read that fails: its header's, and for a file item whose description lies in the file,
  // the description's and the data length's. The walk's own error follows.
  const auto refused = [&run, &beforeRefused](const ItemRef& item) {
    if (beforeRefused) beforeRefused();
    ItemPlan plan(run.Pub, false);
    const bool described = item.Head.FItemType == kItemFile && item.Head.FNextPos >= int32_t{kItemHeadSize} &&
                           item.Head.FSubSize >= 0 && item.DataLength() >= 0 &&
                           item.Position + int64_t{kItemHeadSize} + item.Head.FSubSize <= run.Archive.Size();
    if (!described) {
      LogItemHead(plan, item);
      return;
    }
    try {
      DescribeItem(run, item, plan);
    } catch (const QbError&) {
    }
  };
  WalkItems(run.Archive, head, visit, skipped, refused);
}

bool ItemPlan::NeedsData(bool exists) const { return IsFile && (!exists || Replace); }

// A replacing item is written either way, so only one that keeps an existing file needs
// the look-up: under Wine every look-up of a name that is missing reads its whole folder.
bool ItemPlan::TargetKept() const { return IsFile && !Replace && os::FileExists(Job.Target); }

bool ItemPlan::Registers() const {
  const std::string ext = LowerAscii(ExtractFileExt(Job.Target));
  return IsFile && Register && (ext == ".dll" || ext == ".ocx");
}

void ReadItem(UnpackRun& run, const ItemRef& item, ItemPlan& plan) {
  if (!DescribeItem(run, item, plan)) return;
  const std::string& target = plan.Job.Target;
  run.Sink.CheckTarget(ItemWhere(run.Archive, item.Position), plan.ArchivedName, target);
  if (ExtractFilePath(target).empty())
    throw QbError("Cannot unpack " + ItemWhere(run.Archive, item.Position) + ": the path '" +
                  os::DisplayPath(target) + "' names no folder");
  plan.IsFile = true;
  plan.Job.Staging = &run.Staging;
}

void PrepareTarget(UnpackRun& run, ItemPlan& plan, const std::function<void()>& beforeNewFolder) {
  if (!plan.IsFile) return;
  const std::string folder = ExtractFilePath(plan.Job.Target);
  if (folder != run.KnownFolder) {
    if (!os::DirectoryExists(folder)) {
      beforeNewFolder();
      if (!ForceDirectories(folder)) {
        plan.Log(DataReadLine(plan));
        RaiseOsError("Cannot create folder", folder);
      }
    }
    run.KnownFolder = folder;
  }
  plan.Exists = plan.TargetKept();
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
  // An existing target is replaced only when the flag (or the caller) says so.
  const bool write = plan.NeedsData(exists);
  if (write && !plan.Job.Pending && !plan.Job.Error) {
    // Read ahead as a file to keep, gone since: its data is wanted after all.
    ArchiveReader archive(run.Archive.Path());
    try {
      InflateToPending(archive, plan.Job);
    } catch (...) {
      plan.Job.Error = std::current_exception();
    }
  }
  if (write && plan.Job.Error) {
    // A damaged stream is found while the block is read, which the read itself survived.
    if (!IsReadError(plan.Job.Error)) pub.Log(DataReadLine(plan));
    std::rethrow_exception(plan.Job.Error);
  }
  // The data block has been read whole (or, for a file that is kept, passed over).
  pub.Log(DataReadLine(plan));
  if (write) {
    PendingFile& pending = *plan.Job.Pending;
    // The times go on before the rename, through the handle the content was written with:
    // no second open of the file in place.
    const std::string timeText = DateTimeOrNumberText(plan.FileTime);
    const FileTimes times = TimesFor(plan.FileTime, timeText);
    const bool timesSet = times.Problem.empty() && pending.SetTimes(times.Now, times.Now, times.Archived);
    // A replaced target's read-only, hidden and system attributes are cleared only when
    // they stand in the way of the rename.
    done.Written = pending.Commit(plan.Replace, [&pub, &target] { pub.ClearFileAttr(target); });
    if (!done.Written) run.Sink.SaveFailed(pub, pending.Error());
    // The time correction is logged as the system's correction of the file in place would
    // log it: a text without a time of day cannot be read back, so a value outside the DOS
    // range fails there; any other value outside it sets nothing and says nothing; a file
    // that was not saved cannot be opened.
    pub.Log("校正修改时间:" + timeText);
    if (!times.Problem.empty() && !HasTimeOfDay(timeText))
      pub.Log("不能校正修改时间:" + timeText + " = " + times.Problem);
    else if (!done.Written || (times.Problem.empty() && !timesSet))
      pub.Log("校正时间失败:" + target + "  " + timeText);
  }
  // A flagged component, written now or kept.
  if (plan.Registers()) {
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

int FunGetFiles(const std::string& archiveName, const std::string& rootDir,
                const ProgressCallback& progress) {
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
