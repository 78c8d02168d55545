// The commands of quenby, one object each, grouped in files by subject: cmd_pack.cpp
// (pack, unpack), cmd_inspect.cpp (list, cat, test), cmd_integrity.cpp (crc, check,
// refresh, get), cmd_misc.cpp (scramble, unscramble, rmdir).
#pragma once
#include "tools/quenby/args.h"

namespace quenby {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the operation failed, or found damage or mismatches
constexpr int kExitUsage = 2;

struct Command {
  CommandSpec Spec;
  int (*Run)(const Args& args);
};

extern const Command kPackCommand, kUnpackCommand;
extern const Command kListCommand, kCatCommand, kTestCommand;
extern const Command kCrcCommand, kCheckCommand, kRefreshCommand, kGetCommand;
extern const Command kScrambleCommand, kUnscrambleCommand, kRmdirCommand;

}  // namespace quenby
