// What --json prints: documents built with nlohmann/json, and the one conversion of the
// library's text (archived names, paths and messages, bytes of the code page) into the
// UTF-8 that JSON must be.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace quenby {

// Members keep the order they were added in, as a reader of the output expects.
using Json = nlohmann::ordered_json;

// `text` (bytes of the ANSI code page) as valid UTF-8: each character of the code page as
// itself, each byte that is none (a lone lead byte; with 65001 any byte outside a
// well-formed sequence: a surrogate, an overlong form, 0xFF) as the four characters
// "\xHH", HH its value in capital hexadecimal.
std::string JsonText(const std::string& text);

// `value` and a line end to standard output, as PrintBytes writes: an array one element
// a line, anything else on one line.
void PrintJson(const Json& value);

}  // namespace quenby
