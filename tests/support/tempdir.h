// A fresh folder for one test under the system's temporary folder, removed with all it
// holds when the test ends.
#pragma once
#include <string>

namespace qb::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending in the system's separator.
  const std::string& Path() const { return path_; }
  // Path() + name, with "\" or "/" in `name` turned into the system's separator.
  std::string operator/(const std::string& name) const;

  // Writes `content` to the file `name` below the folder (parents must exist).
  void Write(const std::string& name, const std::string& content) const;
  // The content of the file `name` below the folder; fails the test when unreadable.
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// "\" and "/" turned into the separator of the system the test runs on.
std::string NativePath(const std::string& path);

// Removes a folder tree, read-only entries included; true when it is gone.
bool RemoveTree(const std::string& dir);

}  // namespace qb::test
