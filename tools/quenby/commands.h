// The commands of quenby, one object each, grouped in files by subject: cmd_pack.cpp
// (pack, unpack), cmd_inspect.cpp (list, cat, test), cmd_integrity.cpp (crc, check,
// refresh, get), cmd_scramble_rmdir.cpp (scramble, unscramble, rmdir), cmd_edit.cpp (add, delete,
// update, crclist), cmd_info.cpp (info); cmd_tree.cpp holds pack -r. A new command is declared
// here and listed once in the table of commands.cpp.
#pragma once
#include <string>
#include <vector>

#include "tools/quenby/args.h"

namespace quenby {

// Exit statuses, as the main help's table lists them.
constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;  // test, check, crc -c: the archive or the files are damaged or changed
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 3;   // an input or system failure
constexpr int kExitSignal = 128;  // plus the signal's number

struct Command {
  CommandSpec Spec;
  int (*Run)(const Args& args);
};

extern const Command kPackCommand, kUnpackCommand;
extern const Command kListCommand, kCatCommand, kTestCommand;
extern const Command kCrcCommand, kCheckCommand, kRefreshCommand, kGetCommand;
extern const Command kScrambleCommand, kUnscrambleCommand, kRmdirCommand;
extern const Command kAddCommand, kDeleteCommand, kUpdateCommand, kCrclistCommand, kInfoCommand;

// Every command, in the order the help lists them.
const std::vector<const Command*>& AllCommands();
// The command named `name`, or nullptr.
const Command* FindCommand(const std::string& name);
// "quenby --help": the commands and the exit statuses.
std::string MainHelp();

}  // namespace quenby
