// A small JSON reader, enough to read back what the tools print.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qb::test {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind Type = Kind::Null;
  bool Bool = false;
  double Number = 0;
  std::string String;
  std::vector<JsonValue> Items;                            // of an array
  std::vector<std::pair<std::string, JsonValue>> Members;  // of an object, in order

  // The member `name` of an object; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const;
};

// False with `error` set for text that is not one JSON value (blanks around it allowed).
// "\uXXXX" escapes below 0x100 give that byte; strings keep other bytes as they are.
bool ParseJson(const std::string& text, JsonValue& value, std::string& error);

}  // namespace qb::test
