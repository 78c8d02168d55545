// Helpers shared by the POSIX bodies of the platform interface; nothing outside
// platform/posix includes this.
#pragma once
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/tool.h"

namespace qb::os::posix {

// A path of the library (bytes of the ANSI code page, "\" or "/") as the system takes it:
// UTF-8 with "/". Empty, so the call it is meant for fails, when the bytes are no text
// of the code page.
std::string NativePath(const std::string& path);

// Between the ANSI code page and UTF-8; false when a character has no form on the other
// side (or the bytes are no text). Code page 65001 passes the bytes through unchanged.
bool AnsiToUtf8(const std::string& text, std::string& out);
bool Utf8ToAnsi(const std::string& text, std::string& out);
// A text the system gave (a path, a variable) in the code page; unchanged when it has no
// form there, so it still names what it named.
std::string FromSystem(const std::string& text);

// Win32 file times <-> the C library's time values.
FileTime ToFileTime(const timespec& ts);
timespec ToTimespec(FileTime t);

// Win32 attribute bits for an entry named `name` with the status `st`.
uint32_t AttributesOf(const std::string& name, const struct stat& st);
// The entry's own status (a link is not followed) and its attribute bits: a link is a
// reparse point, a folder when it names one now. False when nothing has that name.
bool EntryStatus(const std::string& nativePath, const std::string& name, struct stat& st,
                 uint32_t& attributes);

// Win32 wildcard match ("*", "?"), ASCII case ignored; "*.*" matches every name.
bool MatchMask(const std::string& name, const std::string& mask);

bool SameText(const std::string& a, const std::string& b);

// Reads a whole file; false (errno set) when it cannot be opened or read.
bool ReadWholeFile(const std::string& nativePath, std::string& content);
// Replaces a file's content in place (truncate and write), honouring the read-only bit.
bool WriteWholeFile(const std::string& nativePath, const std::string& content);

// Win32 refuses to write, replace or delete a read-only file even for an administrator;
// root on Linux may do all three, so the refusal is made here (errno EACCES).
bool RefuseReadOnly(const std::string& nativePath);

}  // namespace qb::os::posix
