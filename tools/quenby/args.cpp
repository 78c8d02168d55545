#include "tools/quenby/args.h"

#include <cstring>

namespace quenby {
namespace {

const OptionSpec* Find(const CommandSpec& spec, const std::string& name) {
  for (const OptionSpec& option : spec.Options)
    if (name == option.Long || (option.Short != nullptr && name == option.Short)) return &option;
  return nullptr;
}

std::string Plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::string Args::Value(const std::string& option, const std::string& fallback) const {
  const auto it = values_.find(option);
  return it == values_.end() ? fallback : it->second;
}

Args Parse(const CommandSpec& spec, const std::vector<std::string>& words) {
  Args args;
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      args.positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "-h" || word == "--help") {
      args.help_ = true;
      continue;
    }
    const size_t eq = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, eq);
    const OptionSpec* option = Find(spec, name);
    if (option == nullptr) throw UsageError(std::string(spec.Name) + ": unknown option '" + name + "'");
    if (option->Value == nullptr) {
      if (eq != std::string::npos)
        throw UsageError(std::string(spec.Name) + ": option '" + name + "' takes no value");
      args.values_[option->Long] = "";
      continue;
    }
    if (eq != std::string::npos) {
      args.values_[option->Long] = word.substr(eq + 1);
    } else if (i + 1 < words.size()) {
      args.values_[option->Long] = words[++i];
    } else {
      throw UsageError(std::string(spec.Name) + ": option '" + name + "' needs a value (" + option->Value + ")");
    }
  }
  if (args.help_) return args;
  const size_t count = args.positional_.size();
  if (count < spec.MinArgs)
    throw UsageError(std::string(spec.Name) + ": expected " + (spec.MaxArgs == spec.MinArgs ? "" : "at least ") +
                     Plural(spec.MinArgs, "argument") + ", got " + std::to_string(count));
  if (count > spec.MaxArgs)
    throw UsageError(std::string(spec.Name) + ": expected " + (spec.MaxArgs == spec.MinArgs ? "" : "at most ") +
                     Plural(spec.MaxArgs, "argument") + ", got " + std::to_string(count));
  return args;
}

std::string CommandHelp(const CommandSpec& spec) {
  std::string text = std::string("usage: quenby ") + spec.Name + " " + spec.Usage + "\n\n" + spec.Summary + "\n";
  if (spec.Details != nullptr && *spec.Details != '\0') text += std::string("\n") + spec.Details + "\n";
  text += "\noptions:\n";
  std::vector<OptionSpec> options = spec.Options;
  options.push_back({"--help", "-h", nullptr, "show this help"});
  for (const OptionSpec& option : options) {
    std::string left = "  ";
    if (option.Short != nullptr) left += std::string(option.Short) + ", ";
    left += option.Long;
    if (option.Value != nullptr) left += std::string(" ") + option.Value;
    if (left.size() < 24) left.resize(24, ' ');
    else left += "  ";
    text += left + option.Help + "\n";
  }
  return text;
}

}  // namespace quenby
