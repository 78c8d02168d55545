#include "archive/unpack_target.h"

#include "base/paths.h"

namespace qb {

PendingFile::PendingFile(const std::string& target) : target_(target) {
  temp_ = os::TempFileName(ExtractFilePath(target), "~Zm");
  if (temp_.empty() || !file_.Open(temp_, os::Access::Write, os::Share::None, os::Disposition::CreateAlways))
    Fail();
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

bool PendingFile::Commit(bool replace) {
  if (!error_.empty()) return false;
  file_.Close();
  if (!os::MoveFile(temp_, target_, replace)) {
    Fail();
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace qb
