#include "tools/quenby/commands.h"

namespace quenby {

const std::vector<const Command*>& AllCommands() {
  // One line a command, in the order the help lists them.
  static const std::vector<const Command*> commands = {
      &kPackCommand,       &kUnpackCommand, &kListCommand,    &kCatCommand,    &kTestCommand,
      &kCrcCommand,        &kCheckCommand,  &kRefreshCommand, &kGetCommand,    &kScrambleCommand,
      &kUnscrambleCommand, &kRmdirCommand,  &kAddCommand,     &kDeleteCommand, &kUpdateCommand,
      &kCrclistCommand,    &kInfoCommand,
  };
  return commands;
}

// Compares the whole name, case included; an unknown one gives nullptr, which the caller must
// test.
const Command* FindCommand(const std::string& name) {
  for (const Command* command : AllCommands())
    if (name == command->Spec.Name) return command;
  return nullptr;
}

std::string MainHelp() {
  std::string text =
      "usage: quenby COMMAND [OPTIONS] [ARGUMENTS]\n"
      "       quenby --codepage N COMMAND [OPTIONS] [ARGUMENTS]\n"
      "       quenby help COMMAND      (or quenby COMMAND --help)\n"
      "       quenby --version\n\n"
      "Builds, unpacks and inspects Quenby data archives. Names in archives are in code\n"
      "page N (default 936, as on Chinese Windows; 65001 keeps UTF-8) and are shown in\n"
      "the terminal's encoding.\n\ncommands:\n";
  for (const Command* command : AllCommands()) {
    std::string name = std::string("  ") + command->Spec.Name;
    // Pads the name to a 14-character column: "  crc" gets 9 blanks and "  unscramble" 2. A name
    // longer than 12 characters would be cut off here.
    name.resize(14, ' ');
    text += name + command->Spec.Summary + "\n";
  }
  text +=
      "\nShort options cluster and take their values attached or apart (-qv, -j4, -C DIR),\n"
      "long ones as --name VALUE or --name=VALUE; \"--\" ends the options, and \"-\" as a\n"
      "packing list reads it from standard input.\n"
      "\nexit status:\n"
      "  0      success\n"
      "  1      test, check or crc -c found the archive or the files damaged or changed\n"
      "  2      a wrong command line\n"
      "  3      an input or system failure: a missing or unreadable archive or file, no CRC\n"
      "         list, permission denied, a full disk, a failed write to standard output\n"
      "  128+N  stopped by signal N (130 Ctrl-C, 141 a closed pipe, 143 terminated), with\n"
      "         the temporary files of the run removed\n";
  return text;
}

}  // namespace quenby
