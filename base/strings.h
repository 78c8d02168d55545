// Text helpers with the rules the library's formats are defined by. Text is bytes in
// the ANSI code page; only ASCII letters change case.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qb {

// Removes blanks and control characters (every byte up to and including 32) at both ends.
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);
bool SameTextAscii(const std::string& a, const std::string& b);

// Splits at CR, LF or CR LF; a final line break adds no empty line; "" gives no line.
std::vector<std::string> SplitLines(const std::string& text);
// Joins lines, each followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Replaces every occurrence of `from` (compared without regard to ASCII case) that starts
// at a character of the code page, left to right.
std::string ReplaceAllNoCase(const std::string& s, const std::string& from, const std::string& to);
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to);

// Decimal integer as the runtime reads it: optional leading blanks, optional sign, digits
// ("$" or "0x" for hexadecimal). Raises ConvertError naming the text otherwise or on overflow.
int32_t StrToInt(const std::string& s);
int64_t StrToInt64(const std::string& s);
bool TryStrToInt(const std::string& s, int32_t& value);

// The text before the first zero byte (or the whole field when it holds none).
std::string FieldText(const char* field, size_t size);

}  // namespace qb
