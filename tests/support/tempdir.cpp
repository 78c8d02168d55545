/*
 * Makes a uniquely named folder, builds paths and files below it, and deletes the whole tree in
 * the destructor. If no folder can be made, path_ falls back to the temporary folder itself; the
 * destructor compares against that before it calls RemoveTree, or a failed setup would wipe the
 * temporary files of other programs.
 */
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include "base/chars.h"
#include "platform/platform.h"

namespace qb::test {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

}  // namespace

std::string NativePath(const std::string& path) {
  std::string out = path;
  // Moves by whole characters, so a byte inside a longer character that equals '\\' is left as it
  // is.
  for (size_t i = 0; i < out.size(); i += CharLength(out, i))
    if (out[i] == '\\' || out[i] == '/') out[i] = kSeparator;
  return out;
}

TempDir::TempDir() {
  const std::string base = os::TempPath();
  static unsigned counter = 0;
  // A failed attempt is followed by one with a new counter value, so a name already taken is
  // passed over.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = base + "qbtest-" + std::to_string(os::TickCount()) + "-" +
                                  std::to_string(os::PerfCounter() % 100000) + "-" +
                                  std::to_string(++counter);
    if (os::CreateDir(candidate)) {
      path_ = candidate + kSeparator;
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary folder in " << base << ": " << os::LastErrorText();
  path_ = base;
}

TempDir::~TempDir() {
  if (path_ != os::TempPath() && !RemoveTree(path_))
    ADD_FAILURE() << "cannot remove " << path_ << ": " << os::LastErrorText();
}

std::string TempDir::operator/(const std::string& name) const { return path_ + NativePath(name); }

void TempDir::Write(const std::string& name, const std::string& content) const {
  os::File file;
  const std::string path = *this / name;
  // A failed ASSERT_TRUE returns from Write alone; the calling test goes on with the failure
  // recorded.
  ASSERT_TRUE(file.Open(path, os::Access::Write, os::Share::None, os::Disposition::CreateAlways))
      << path << ": " << os::LastErrorText();
  ASSERT_TRUE(file.Write(content.data(), content.size())) << path << ": " << os::LastErrorText();
}

std::string TempDir::Read(const std::string& name) const {
  os::File file;
  const std::string path = *this / name;
  std::string content;
  if (!file.Open(path, os::Access::Read, os::Share::Read, os::Disposition::OpenExisting)) {
    ADD_FAILURE() << path << ": " << os::LastErrorText();
    return content;
  }
  char buffer[4096];
  for (int64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<size_t>(n));
  return content;
}

bool RemoveTree(const std::string& dir) {
  std::string folder = dir;
  if (!folder.empty() && !EndsWithChar(folder, '\\') && !EndsWithChar(folder, '/')) folder += kSeparator;
  os::DirSearch search;
  os::DirEntry entry;
  for (bool more = search.First(folder + "*", entry); more; more = search.Next(entry)) {
    if (entry.Name == "." || entry.Name == "..") continue;
    const std::string path = folder + entry.Name;
    if (entry.Attributes & os::kAttrDirectory) {
      // The result can be ignored: a subfolder that stays makes the final RemoveDir of its parent
      // fail.
      RemoveTree(path);
    } else {
      // Windows refuses to delete a read-only file.
      os::SetFileAttributes(path, os::kAttrNormal);
      os::DeleteFile(path);
    }
  }
  // An open search holds the folder on Windows, so it is closed before RemoveDir.
  search.Close();
  folder.pop_back();
  return os::RemoveDir(folder);
}

}  // namespace qb::test
