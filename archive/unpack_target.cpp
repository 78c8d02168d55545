#include "archive/unpack_target.h"

#include <atomic>

#include "base/paths.h"
#include "services/debris.h"

namespace qb {

StagingFolders::~StagingFolders() {
  for (const auto& entry : made_)
    if (entry.second != entry.first) os::RemoveTempDir(entry.second);
}

std::string StagingFolders::For(const std::string& folder) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = made_.find(folder);
  if (found != made_.end()) return found->second;
  // What a killed run left here goes first, so that it cannot pile up or be packed.
  ClearEndedTemporaries(folder);
  const std::string made =
      os::TempDirNamed([&folder](unsigned number) { return folder + MarkedTempName(number); });
  const std::string staging = made.empty() ? folder : made + "\\";
  made_.emplace(folder, staging);
  return staging;
}

PendingFile::PendingFile(const std::string& target, StagingFolders* staging) : target_(target) {
  const std::string folder = ExtractFilePath(target);
  // A temporary file of the system's kind, open from its one create on: an interrupted
  // run removes it.
  temp_ = os::CreateTempFile(staging ? staging->For(folder) : folder, "~Zm", file_);
  if (temp_.empty()) Fail();
}

PendingFile::~PendingFile() {
  file_.Close();
  if (!committed_ && !temp_.empty()) os::DeleteFile(temp_);
}

void PendingFile::Fail() {
  if (!error_.empty()) return;
  const std::string reason = os::LastErrorText();
  error_ = "Cannot save " + os::DisplayPath(target_) + (reason.empty() ? "" : ": " + reason);
}

void PendingFile::Write(const char* data, size_t size) {
  if (error_.empty() && !file_.Write(data, size)) Fail();
}

bool PendingFile::SetTimes(os::FileTime creation, os::FileTime lastAccess, os::FileTime lastWrite) {
  return error_.empty() && file_.SetTimes(&creation, &lastAccess, &lastWrite);
}

bool PendingFile::Commit(bool replace, const std::function<void()>& beforeRetry) {
  if (!error_.empty()) return false;
  bool moved = file_.MoveTo(temp_, target_, replace);
  if (!moved && replace && beforeRetry) {
    const uint32_t reason = os::LastErrorCode();
    uint32_t attributes = 0;
    constexpr uint32_t kInTheWay = os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem;
    if (os::GetFileAttributes(target_, attributes) && !(attributes & os::kAttrDirectory) &&
        (attributes & kInTheWay)) {
      beforeRetry();
      moved = file_.MoveTo(temp_, target_, true);
    } else {
      os::SetLastErrorCode(reason);
    }
  }
  if (!moved) {
    Fail();
    file_.Close();
    return false;
  }
  file_.Close();
  committed_ = true;
  return true;
}

// ---------------------------------------------------------------- the data step

namespace {

// Raised inside a worker's block when the run stops; never leaves the worker.
struct WorkersStopping {};

}  // namespace

void InflateToPending(ArchiveReader& archive, InflateJob& job, const std::atomic<bool>* stop,
                      const ProgressCallback& progress) {
  archive.Seek(job.ItemStart);
  archive.ReadItemHead();
  archive.Seek(job.DataStart);
  job.Pending = std::make_unique<PendingFile>(job.Target, job.Staging);
  PendingFile& pending = *job.Pending;
  archive.InflateBlockTo(
      job.DataLength,
      [&pending, stop](const char* data, size_t size) {
        if (stop && *stop) throw WorkersStopping();
        pending.Write(data, size);
      },
      progress);
}

}  // namespace qb
