// The packing list's line grammar: "TYPE FLAG SOURCE^ARCHIVED NAME^", one item per line.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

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

// One line of a packing list that stores something (or the line that ends the list).
struct PackEntry {
  size_t LineNumber = 0;  // 1-based, blank and comment lines counted
  std::string Line;       // trimmed
  uint8_t Type = 0;
  FileLine File;  // of a type-1 line
  // Set only for the first line that cannot be packed, the plan's last entry: its first
  // word is no integer (Type stays 0), or it is a type-1 line without a source file.
  std::exception_ptr Error;
};

// A packing list read once, for the serial writer and the packing threads alike.
struct PackPlan {
  size_t LineCount = 0;  // every line, blank and comment lines too: the header's FItemNum
  std::vector<PackEntry> Entries;
  // The source files of the type-1 entries, in list order.
  std::vector<std::string> Sources() const;
};

// Splits `listText` into lines and reads each as ParseListLine and ParseFileLine do, up to
// the first line that raises: that line becomes the last entry, carrying the error, so a
// run packs everything before it first and fails where a line-by-line run fails.
PackPlan PlanPackList(const std::string& listText);

}  // namespace qb
