// Profile files with the Win32 rules: lines end at CR, LF or both, a file that starts with
// the UTF-16LE byte-order mark is UTF-16 (Notepad's "Unicode"), sections and keys compare
// without regard to case, names and values are trimmed of blanks (tabs, vertical tabs and
// form feeds too), one pair of matching quotes (double or single) around a value is
// dropped, lines starting with ";" are comments, and a "[" line without its "]" is no
// section. Writing keeps every other line as it was, and the file's encoding.
#include <errno.h>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

constexpr size_t kValueCap = 2047;       // a 2048-byte buffer and its zero
constexpr size_t kKeyListBytes = 16382;  // a 16384-byte buffer less its two final zeros

enum class LineKind { Other, Section, Key };

struct Line {
  LineKind Kind = LineKind::Other;
  std::string Name;   // section or key name
  std::string Value;  // key lines only, trimmed
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

constexpr char kUtf16Mark[] = "\xFF\xFE";

std::string TrimBlanks(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

Line Classify(const std::string& raw) {
  Line line;
  const std::string text = TrimBlanks(raw);
  if (text.empty() || text[0] == ';') return line;
  if (text[0] == '[') {
    const size_t close = text.rfind(']');
    if (close == std::string::npos) return line;
    line.Kind = LineKind::Section;
    line.Name = TrimBlanks(text.substr(1, close - 1));
    return line;
  }
  // A line without "=" names no key, for reading as for listing.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return line;
  line.Name = TrimBlanks(text.substr(0, equals));
  line.Value = TrimBlanks(text.substr(equals + 1));
  if (!line.Name.empty()) line.Kind = LineKind::Key;
  return line;
}

// The file's lines in the code page, without their line ends; false
// when it cannot be read. `utf16` tells how the file was written.
bool LoadLines(const std::string& file, std::vector<std::string>& lines, bool* utf16 = nullptr) {
  std::string content;
  if (!posix::ReadWholeFile(posix::NativePath(file), content)) return false;
  const bool wide = content.compare(0, 2, kUtf16Mark) == 0;
  if (wide) content = posix::Utf16LeToAnsi(content.substr(2));
  if (utf16) *utf16 = wide;
  // CR LF is one line end, CR or LF alone another.
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + (content.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return true;
}

// Calls `visit` with each key line of the first section named `section` until it says stop.
template <typename Visit>
void ForEachKey(const std::vector<std::string>& lines, const std::string& section, Visit visit) {
  bool inside = false;
  bool seen = false;
  for (const std::string& raw : lines) {
    const Line line = Classify(raw);
    if (line.Kind == LineKind::Section) {
      if (inside) return;
      inside = !seen && posix::SameText(line.Name, section);
      seen = seen || inside;
    } else if (inside && line.Kind == LineKind::Key) {
      if (!visit(line)) return;
    }
  }
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& defaultValue) {
  // The default loses its trailing blanks, as GetPrivateProfileStringA does it.
  std::string result = defaultValue;
  while (!result.empty() && result.back() == ' ') result.pop_back();
  std::vector<std::string> lines;
  if (LoadLines(file, lines)) {
    ForEachKey(lines, section, [&](const Line& line) {
      if (!posix::SameText(line.Name, key)) return true;
      result = Unquote(line.Value);
      return false;
    });
  }
  if (result.size() > kValueCap) result.resize(kValueCap);
  return result;
}

bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
              const std::string& value) {
  std::vector<std::string> lines;
  bool utf16 = false;
  if (!LoadLines(file, lines, &utf16) && errno != ENOENT) return false;

  size_t keyLine = std::string::npos;
  size_t lastLineOfSection = std::string::npos;  // the section's header or last key
  bool found = false;
  for (size_t i = 0; i < lines.size() && keyLine == std::string::npos; ++i) {
    const Line line = Classify(lines[i]);
    if (line.Kind == LineKind::Section) {
      if (found) break;
      if (posix::SameText(line.Name, section)) {
        found = true;
        lastLineOfSection = i;
      }
    } else if (found && line.Kind == LineKind::Key) {
      lastLineOfSection = i;
      if (posix::SameText(line.Name, key)) keyLine = i;
    }
  }

  if (keyLine != std::string::npos) {
    lines[keyLine] = Classify(lines[keyLine]).Name + "=" + value;
  } else if (found) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastLineOfSection) + 1, key + "=" + value);
  } else {
    lines.push_back("[" + section + "]");
    lines.push_back(key + "=" + value);
  }

  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  if (utf16) content = kUtf16Mark + posix::AnsiToUtf16Le(content);
  return posix::WriteWholeFile(posix::NativePath(file), content);
}

std::vector<std::string> IniKeys(const std::string& file, const std::string& section) {
  std::vector<std::string> keys;
  std::vector<std::string> lines;
  if (!LoadLines(file, lines)) return keys;
  size_t used = 0;
  ForEachKey(lines, section, [&](const Line& line) {
    if (used + line.Name.size() + 1 > kKeyListBytes) return false;
    used += line.Name.size() + 1;
    keys.push_back(line.Name);
    return true;
  });
  return keys;
}

}  // namespace qb::os
