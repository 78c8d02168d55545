// Command-line parsing for quenby: each command declares its options and positional
// arguments, and one parser reads them all the same way.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenby {

// A wrong command line: reported as one line and exit status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct OptionSpec {
  const char* Long;   // "--list"
  const char* Short;  // "-C", or nullptr
  const char* Value;  // placeholder of its value ("FILE"), or nullptr for a switch
  const char* Help;
};

struct CommandSpec {
  const char* Name;
  const char* Usage;    // after "quenby NAME "
  const char* Summary;  // one line for the command list
  const char* Details;  // the rest of COMMAND --help
  size_t MinArgs;
  size_t MaxArgs;  // kMany for no limit
  std::vector<OptionSpec> Options;
};

constexpr size_t kMany = static_cast<size_t>(-1);

// What the parser found. Options are stored under their long name, every value of an
// option given more than once in order.
class Args {
 public:
  bool Has(const std::string& option) const { return values_.count(option) != 0; }
  // The option's last value, or `fallback` when it was not given.
  std::string Value(const std::string& option, const std::string& fallback = "") const;
  // Every value the option was given, in order.
  std::vector<std::string> Values(const std::string& option) const;
  const std::vector<std::string>& Positional() const { return positional_; }
  const std::string& operator[](size_t i) const { return positional_.at(i); }
  bool HelpWanted() const { return help_; }

 private:
  friend Args Parse(const CommandSpec& spec, const std::vector<std::string>& words);
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
  bool help_ = false;
};

// Reads `words` (the arguments after the command name) as getopt_long does, options and
// arguments in any order: "--name VALUE", "--name=VALUE", "-X VALUE", "-XVALUE", clustered
// switches ("-qv", "-qj4"), "--" ending the options, "-" an argument (standard input),
// "-h"/"--help" anywhere. Raises UsageError for an unknown option, a missing or unwanted
// value or a wrong number of arguments (counts are not checked when help is wanted).
Args Parse(const CommandSpec& spec, const std::vector<std::string>& words);

// "usage: quenby NAME USAGE" followed by the command's details and options.
std::string CommandHelp(const CommandSpec& spec);

}  // namespace quenby
