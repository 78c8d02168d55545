// quenby: the library's services as commands, for people who build and inspect archives.
// A thin client: it parses arguments, calls the library's operations and prints.
#include <clocale>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"
#include "platform/tool.h"
#include "tools/quenby/commands.h"
#include "tools/quenby/command_support.h"

namespace quenby {
namespace {

int Run(const std::vector<std::string>& words) {
  if (words.empty()) throw UsageError("no command given");
  const std::string& first = words[0];
  if (first == "--help" || first == "-h" || (first == "help" && words.size() == 1)) {
    Print(MainHelp());
    return kExitOk;
  }
  if (first == "help") {
    if (words.size() > 2)
      throw UsageError("help: expected at most 1 argument, got " + std::to_string(words.size() - 1));
    const Command* command = FindCommand(words[1]);
    if (command == nullptr) throw UsageError("unknown command '" + words[1] + "'");
    Print(CommandHelp(command->Spec));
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
  qb::os::EndOnInterrupt();
  std::setlocale(LC_CTYPE, "");  // the terminal's encoding
  const std::vector<std::string> words(argv + 1, argv + argc);
  try {
    const int status = Run(UseCodePage(words));
    FinishOutput();
    return status;
  } catch (const OutputClosed&) {
    // As the signal ends the run: the files' lock stays held, so nothing runs on.
    qb::os::RemovePendingTempFiles();
    std::_Exit(kExitSignal + qb::os::kSignalPipe);
  } catch (const UsageError& e) {
    const std::string hint = words.empty() || FindCommand(words[0]) == nullptr
                                 ? "try 'quenby --help'"
                                 : "try 'quenby help " + words[0] + "'";
    PrintError(std::string(e.what()) + "; " + hint);
    return kExitUsage;
  } catch (const qb::UnnamedEntryError& e) {
    // The name as the system spells it, which is the terminal's encoding on Linux.
    std::string folder;
    if (!qb::os::AnsiToTerminal(qb::os::DisplayPath(e.Folder()), folder)) folder = e.Folder();
    PrintShownError("Cannot pack " + folder + e.SystemName() + ": its name has no form in code page " +
                    std::to_string(qb::os::AnsiCodePage()) +
                    "; use --codepage 65001, or leave it out with --exclude (pack -r, update)");
  } catch (const std::bad_alloc&) {
    PrintError("out of memory");
  } catch (const std::exception& e) {
    PrintError(e.what());
  }
  return kExitFailure;
}
