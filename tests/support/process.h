// Runs a built program as its own process, with files for its standard handles, and
// catches what it writes.
#pragma once
#include <string>
#include <vector>

namespace qb::test {

struct ProcessResult {
  int ExitCode = -1;
  std::string Out;  // standard output, bytes as written
  std::string Err;  // standard error
};

// The folder the test programs and tools are built in, ending in a separator.
std::string BuiltBinDir();

// Runs `program` with `args`, each passed as one argument, in `workDir` when it is not
// empty, with `input` as its standard input.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir = "", const std::string& input = "");

}  // namespace qb::test
