// scramble, unscramble and rmdir.
#include "codec/codec.h"
#include "platform/platform.h"
#include "services/zmpub.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/common.h"

namespace quenby {
namespace {

// The key is random, so the same text can print differently from run to run; compare results by
// unscrambling them.
int RunScramble(const Args& args) {
  const std::string scrambled = qb::ScrambleText(args[0]);
  Print((args.Has("--hex") ? qb::ScrambledToHex(scrambled) : scrambled) + "\n");
  return kExitOk;
}

int RunUnscramble(const Args& args) {
  // The hexadecimal form is first turned back into the plain scrambled form, so UnscrambleText has
  // a single input format to deal with.
  const std::string scrambled = args.Has("--hex") ? qb::HexToScrambled(args[0]) : args[0];
  // The recovered text may hold any bytes, and a text-mode stream on Windows would expand each
  // line feed. The mode must be set before the first print.
  qb::os::SetBinaryStdout();
  Print(qb::UnscrambleText(scrambled) + "\n");
  return kExitOk;
}

int RunRmdir(const Args& args) {
  const std::string& dir = args[0];
  RequireFolder(dir);
  UseAppFolder("");
  const int removed = qb::GetPubObj()->ZmFunRemoveDir(dir, args.Value("--mask", "*.*"), true);
  if (args.Has("--verbose")) Print(std::to_string(removed) + (removed == 1 ? " folder" : " folders") + " removed\n");
  if (qb::os::DirectoryExists(dir)) throw Failure(dir + ": folder not removed: it still holds files");
  return kExitOk;
}

}  // namespace

const Command kScrambleCommand = {
    {"scramble", "TEXT [--hex]", "scramble a text with a random key",
     "Prints the key and each byte of TEXT exclusive-or the key, as decimal numbers; with\n"
     "--hex as two hexadecimal digits per number.",
     1, 1, {{"--hex", nullptr, nullptr, "print the hexadecimal form"}}},
    RunScramble};

const Command kUnscrambleCommand = {
    {"unscramble", "TEXT [--hex]", "turn a scrambled text back",
     "TEXT is a scrambled form as scramble prints it; with --hex its hexadecimal form.", 1, 1,
     {{"--hex", nullptr, nullptr, "TEXT is the hexadecimal form"}}},
    RunUnscramble};

const Command kRmdirCommand = {
    {"rmdir", "DIR [--mask M] [-v]", "delete a folder tree's files and its emptied folders",
     "Deletes every file below DIR that matches M's extension (default \"*.*\": all files,\n"
     "read-only and hidden ones included), then each folder that became empty, DIR\n"
     "included. Exit status 1 when DIR remains because it still holds files.",
     1, 1,
     {{"--mask", nullptr, "M", "delete only files with M's extension, e.g. \"*.tmp\""},
      {"--verbose", "-v", nullptr, "print how many folders were removed"}}},
    RunRmdir};

}  // namespace quenby
