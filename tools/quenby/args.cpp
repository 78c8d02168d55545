#include "tools/quenby/args.h"

namespace quenby {
namespace {

const OptionSpec* FindLong(const CommandSpec& spec, const std::string& name) {
  for (const OptionSpec& option : spec.Options)
    if (name == option.Long) return &option;
  return nullptr;
}

const OptionSpec* FindShort(const CommandSpec& spec, char letter) {
  // Short includes the dash, so "-C" is matched on its second character and must end right after
  // it.
  for (const OptionSpec& option : spec.Options)
    if (option.Short != nullptr && option.Short[1] == letter && option.Short[2] == '\0') return &option;
  return nullptr;
}

std::string Plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::string Args::Value(const std::string& option, const std::string& fallback) const {
  const auto it = values_.find(option);
  // Parse adds a value whenever it makes a key, or throws, so the list behind a found key has a
  // last element.
  return it == values_.end() ? fallback : it->second.back();
}

std::vector<std::string> Args::Values(const std::string& option) const {
  const auto it = values_.find(option);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

Args Parse(const CommandSpec& spec, const std::vector<std::string>& words) {
  Args args;
  const std::string command = spec.Name;
  const auto unknown = [&](const std::string& name) {
    return UsageError(command + ": unknown option '" + name + "'");
  };
  const auto needsValue = [&](const std::string& name, const OptionSpec& option) {
    return UsageError(command + ": option '" + name + "' needs a value (" + option.Value + ")");
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      args.positional_.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word[1] == '-') {
      const size_t eq = word.find('=');
      const std::string name = word.substr(0, eq);
      if (name == "--help") {
        args.help_ = true;
        continue;
      }
      const OptionSpec* option = FindLong(spec, name);
      if (option == nullptr) throw unknown(name);
      std::vector<std::string>& values = args.values_[option->Long];
      if (option->Value == nullptr) {
        if (eq != std::string::npos) throw UsageError(command + ": option '" + name + "' takes no value");
        values.push_back("");
      } else if (eq != std::string::npos) {
        values.push_back(word.substr(eq + 1));
      } else if (i + 1 < words.size()) {
        values.push_back(words[++i]);
      } else {
        throw needsValue(name, *option);
      }
    } else {
      // A cluster of short options; the first that takes a value takes the rest of the
      // word, or the next word.
      for (size_t at = 1; at < word.size(); ++at) {
        const std::string name = std::string("-") + word[at];
        if (word[at] == 'h') {
          args.help_ = true;
          continue;
        }
        const OptionSpec* option = FindShort(spec, word[at]);
        if (option == nullptr) throw unknown(name);
        std::vector<std::string>& values = args.values_[option->Long];
        if (option->Value == nullptr) {
          values.push_back("");
          continue;
        }
        if (at + 1 < word.size())
          values.push_back(word.substr(at + 1));
        else if (i + 1 < words.size())
          values.push_back(words[++i]);
        else
          throw needsValue(name, *option);
        break;
      }
    }
  }
  if (args.help_) return args;
  const size_t count = args.positional_.size();
  if (count < spec.MinArgs)
    throw UsageError(command + ": expected " + (spec.MaxArgs == spec.MinArgs ? "" : "at least ") +
                     Plural(spec.MinArgs, "argument") + ", got " + std::to_string(count));
  if (count > spec.MaxArgs)
    throw UsageError(command + ": expected " + (spec.MaxArgs == spec.MinArgs ? "" : "at most ") +
                     Plural(spec.MaxArgs, "argument") + ", got " + std::to_string(count));
  return args;
}

std::string CommandHelp(const CommandSpec& spec) {
  std::string text =
      std::string("usage: quenby ") + spec.Name + " " + spec.Usage + "\n\n" + spec.Summary + "\n";
  if (spec.Details != nullptr && *spec.Details != '\0') text += std::string("\n") + spec.Details + "\n";
  text += "\noptions:\n";
  std::vector<OptionSpec> options = spec.Options;
  options.push_back({"--help", "-h", nullptr, "show this help"});
  for (const OptionSpec& option : options) {
    std::string left = "  ";
    if (option.Short != nullptr) left += std::string(option.Short) + ", ";
    left += option.Long;
    if (option.Value != nullptr) left += std::string(" ") + option.Value;
    if (left.size() < 24)
      left.resize(24, ' ');
    else
      left += "  ";
    text += left + option.Help + "\n";
  }
  return text;
}

}  // namespace quenby
