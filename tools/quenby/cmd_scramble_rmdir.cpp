// scramble, unscramble and rmdir.
#include <vector>

#include "base/paths.h"
#include "codec/codec.h"
#include "platform/platform.h"
#include "platform/tool.h"
#include "services/zmpub.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/command_support.h"

namespace quenby {
namespace {

int RunScramble(const Args& args) {
  const std::string scrambled = qb::ScrambleText(args[0]);
  Print((args.Has("--hex") ? qb::ScrambledToHex(scrambled) : scrambled) + "\n");
  return kExitOk;
}

int RunUnscramble(const Args& args) {
  const std::string scrambled = args.Has("--hex") ? qb::HexToScrambled(args[0]) : args[0];
  qb::os::SetBinaryStdout();
  Print(qb::UnscrambleText(scrambled) + "\n");
  return kExitOk;
}

// What the removal takes below `dir` (ending in a separator): the files it would delete
// and the folders that would empty and go, each after what lies inside it, and the links
// to folders, which go as links. Returns whether `dir` itself would go.
bool PlanRemoval(const std::string& dir, const std::string& mask, std::vector<std::string>& files,
                 std::vector<std::string>& folders) {
  bool empties = true;
  qb::os::DirSearch search;
  qb::os::DirEntry entry;
  for (bool found = search.First(dir + "*.*", entry); found; found = search.Next(entry)) {
    if (entry.Name == "." || entry.Name == "..") continue;
    const bool link = (entry.Attributes & qb::os::kAttrReparsePoint) != 0;
    if ((entry.Attributes & qb::os::kAttrDirectory) && link) {
      folders.push_back(dir + entry.Name);  // removed as a link, never entered
    } else if (entry.Attributes & qb::os::kAttrDirectory) {
      const std::string sub = dir + entry.Name + "\\";
      if (PlanRemoval(sub, mask, files, folders))
        folders.push_back(sub);
      else
        empties = false;
    } else if (qb::TZmPubObj::RemoveDirTakes(entry.Name, mask)) {
      files.push_back(dir + entry.Name);
    } else {
      empties = false;
    }
  }
  return empties;
}

int RunRmdir(const Args& args) {
  const std::string& dir = args[0];
  const std::string mask = args.Value("--mask", "*.*");
  RequireFolder(dir);
  std::vector<std::string> files, folders;
  const std::string root = qb::IncludeTrailingDelimiter(dir);
  // A link given as DIR goes itself, named with or without its final separator.
  uint32_t attributes = 0;
  const bool link = qb::os::GetFileAttributes(qb::ExcludeTrailingDelimiter(dir), attributes) &&
                    (attributes & qb::os::kAttrReparsePoint);
  if (link)
    folders.push_back(dir);
  else if (PlanRemoval(root, mask, files, folders))
    folders.push_back(root);
  if (args.Has("--dry-run")) {
    for (const std::string& file : files) Print("would delete " + qb::os::DisplayPath(file) + "\n");
    for (const std::string& folder : folders) Print("would remove " + qb::os::DisplayPath(folder) + "\n");
    return kExitOk;
  }
  UseAppFolder("");
  const int removed = qb::GetPubObj()->ZmFunRemoveDir(dir, mask, true);
  if (args.Has("--verbose"))
    Print(std::to_string(removed) + (removed == 1 ? " folder" : " folders") + " removed\n");
  // Done is every file the mask names gone, and with it every folder that emptied.
  std::vector<std::string> left, leftFolders;
  if (!link && qb::os::DirectoryExists(dir)) PlanRemoval(root, mask, left, leftFolders);
  if (!left.empty())
    throw Failure(qb::os::DisplayPath(left.front()) + ": cannot delete it" +
                  (left.size() > 1 ? " (and " + std::to_string(left.size() - 1) + " more)" : ""));
  for (const std::string& folder : folders)
    if (qb::os::DirectoryExists(folder))
      throw Failure(qb::os::DisplayPath(folder) + ": cannot remove the folder");
  return kExitOk;
}

}  // namespace

const Command kScrambleCommand = {
    {"scramble",
     "TEXT [--hex]",
     "scramble a text with a random key",
     "Prints the key and each byte of TEXT exclusive-or the key, as decimal numbers; with\n"
     "--hex as two hexadecimal digits per number.",
     1,
     1,
     {{"--hex", nullptr, nullptr, "print the hexadecimal form"}}},
    RunScramble};

const Command kUnscrambleCommand = {
    {"unscramble",
     "TEXT [--hex]",
     "turn a scrambled text back",
     "TEXT is a scrambled form as scramble prints it; with --hex its hexadecimal form.",
     1,
     1,
     {{"--hex", nullptr, nullptr, "TEXT is the hexadecimal form"}}},
    RunUnscramble};

const Command kRmdirCommand = {
    {"rmdir",
     "DIR [--mask M] [--dry-run] [-v]",
     "delete a folder tree's files and its emptied folders",
     "Deletes every file below DIR that matches M's extension (default \"*.*\": all files,\n"
     "read-only and hidden ones included), then each folder that became empty, DIR\n"
     "included; folders that still hold other files stay. Exit status 3 when a matching\n"
     "file or an emptied folder could not be removed.",
     1,
     1,
     {{"--mask", nullptr, "M", "delete only files with M's extension, e.g. \"*.tmp\""},
      {"--dry-run", "-n", nullptr, "print what would be deleted and delete nothing"},
      {"--verbose", "-v", nullptr, "print how many folders were removed"}}},
    RunRmdir};

}  // namespace quenby
