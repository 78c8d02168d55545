// The packing list's line grammar: "TYPE FLAG SOURCE^ARCHIVED NAME^", one item per line.
#pragma once
#include <cstdint>
#include <string>

namespace qb {

// Classifies one list line. False for a line that stores nothing and is skipped: empty
// after trimming, or a comment (first blank-separated word exactly "//"). Otherwise
// `trimmed` is the line trimmed of blanks and control characters and `type` the low 8
// bits of its first word. Raises QbError naming the line when the first word (the text
// before the first blank, so empty for a line without one) is not a decimal integer.
bool ParseListLine(const std::string& line, std::string& trimmed, uint8_t& type);

struct FileLine {
  std::string Flag;
  std::string Source;
  std::string ArchivedName;
};

// Splits a trimmed type-1 line: the type up to the first blank, the flag up to the next
// one (empty when no further blank follows), the source path up to the first "^" and
// the archived name up to the next "^"; only the first two blanks separate words. An
// empty or unterminated archived name becomes "%AppPath%" + the source's file name.
// Raises QbError naming the line when it names no source file (no "^").
FileLine ParseFileLine(const std::string& trimmed);

}  // namespace qb
