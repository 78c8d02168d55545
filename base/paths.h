// Path helpers. "\" is the library's separator; "/" is accepted as one too, so paths
// written for Linux work unchanged. The folder part runs up to and including the last
// separator, or the ":" of a drive on Windows (on Linux ":" is a character of a name).
// Paths are scanned character by character (base/chars.h).
#pragma once
#include <string>

namespace qb {

bool IsPathDelimiter(char c);                                   // "\" or "/"
std::string ExtractFilePath(const std::string& path);           // folder part, with its final separator
std::string ExtractFileName(const std::string& path);           // the rest
std::string ExtractFileExt(const std::string& path);            // from the last "." of the name on, or ""
std::string IncludeTrailingDelimiter(const std::string& path);  // appends "\" unless one ends it
// Without the separators (\ or /) that end it; a path of one character stays as it is.
std::string ExcludeTrailingDelimiter(std::string path);

// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& dir);

}  // namespace qb
