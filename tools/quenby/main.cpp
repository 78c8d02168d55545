// quenby: the library's services as commands, for people who build and inspect archives.
// A thin client: it parses arguments, calls the library's operations and prints.
#include <clocale>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/quenby/commands.h"
#include "tools/quenby/common.h"

namespace quenby {
namespace {

const Command* const kCommands[] = {
    &kPackCommand,   &kUnpackCommand,   &kListCommand,    &kCatCommand,
    &kTestCommand,   &kCrcCommand,      &kCheckCommand,   &kRefreshCommand,
    &kGetCommand,    &kScrambleCommand, &kUnscrambleCommand, &kRmdirCommand,
};

std::string MainHelp() {
  std::string text =
      "usage: quenby COMMAND [ARGUMENTS]\n"
      "       quenby --codepage N COMMAND [ARGUMENTS]\n"
      "       quenby COMMAND --help\n"
      "       quenby --version\n\n"
      "Builds, unpacks and inspects Quenby data archives. Names in archives are in code\n"
      "page N (default 936, as on Chinese Windows; 65001 keeps UTF-8) and are shown in\n"
      "the terminal's encoding.\n\ncommands:\n";
  for (const Command* command : kCommands) {
    std::string name = std::string("  ") + command->Spec.Name;
    name.resize(14, ' ');
    text += name + command->Spec.Summary + "\n";
  }
  text +=
      "\nExit status: 0 success, 1 failure (a damaged archive and CRC mismatches included),\n"
      "2 a wrong command line.\n";
  return text;
}

const Command* FindCommand(const std::string& name) {
  for (const Command* command : kCommands)
    if (name == command->Spec.Name) return command;
  return nullptr;
}

int Run(const std::vector<std::string>& words) {
  if (words.empty()) throw UsageError("no command given");
  const std::string& first = words[0];
  if (first == "--help" || first == "-h" || first == "help") {
    Print(MainHelp());
    return kExitOk;
  }
  if (first == "--version") {
    Print(std::string("quenby ") + QB_VERSION + "\n");
    return kExitOk;
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) throw UsageError("unknown command '" + first + "'");
  const Args args = Parse(command->Spec, std::vector<std::string>(words.begin() + 1, words.end()));
  if (args.HelpWanted()) {
    Print(CommandHelp(command->Spec));
    return kExitOk;
  }
  return command->Run(args);
}

}  // namespace
}  // namespace quenby

int main(int argc, char** argv) {
  using namespace quenby;
  std::setlocale(LC_CTYPE, "");  // the terminal's encoding
  const std::vector<std::string> words(argv + 1, argv + argc);
  try {
    return Run(UseCodePage(words));
  } catch (const UsageError& e) {
    const std::string hint = words.empty() || FindCommand(words[0]) == nullptr
                                 ? "try 'quenby --help'"
                                 : "try 'quenby " + words[0] + " --help'";
    PrintError(std::string(e.what()) + "; " + hint);
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    PrintError("out of memory");
  } catch (const std::exception& e) {
    PrintError(e.what());
  }
  return kExitFailure;
}
