// Helpers shared by the POSIX bodies of the platform interface; nothing outside
// platform/posix includes this.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/tool.h"

namespace qb::os::posix {

// A path of the library (bytes of the ANSI code page, "\" or "/") as the system takes it:
// UTF-8 with "/" (ToSystem). Empty, so the call it is meant for fails, when the bytes are
// no text of the code page.
std::string NativePath(const std::string& path);

// Between the ANSI code page and UTF-8; false when a character has no form on the other
// side (or the bytes are no text). Code page 65001 passes the bytes through unchanged.
bool AnsiToUtf8(const std::string& text, std::string& out);
bool Utf8ToAnsi(const std::string& text, std::string& out);
// A text the system gave (a path, a variable) in the code page, whatever it holds: each
// byte of a character that has no form there (or of bytes that are no UTF-8) is carried as
// a character of the code page's user-defined area, which NativePath turns back into that
// byte, so the text still names what it named. Code pages without such an area (single-byte
// ones) give the text unchanged where it has no form.
std::string FromSystem(const std::string& text);
// A text of the library in the system's UTF-8, the characters FromSystem carried for bytes
// turned back into them; false when the rest is no text of the code page.
bool ToSystem(const std::string& text, std::string& out);

// UTF-16LE bytes (no byte-order mark) in the code page and back, as the system's wide
// conversions do it: "?" for a character with no form on the other side.
std::string Utf16LeToAnsi(const std::string& bytes);
std::string AnsiToUtf16Le(const std::string& text);

// The length of the UTF-8 sequence at `p` (of `left` bytes), or 0 when none starts there.
size_t Utf8Length(const unsigned char* p, size_t left);
// Text of the library for standard error, in the terminal's encoding: names in the code
// page, its own messages in GBK whatever the code page, and a byte that is neither as "\xHH".
// `ownText` (a caption) is GBK alone; a message reads as the code page first, since it
// mostly holds names.
std::string LibraryTextForTerminal(const std::string& text, bool ownText);

// Win32 file times <-> the C library's time values.
FileTime ToFileTime(const timespec& ts);
timespec ToTimespec(FileTime t);

// What a status's mode names, as KindOf tells.
FileKind KindOfMode(mode_t mode);
// Win32 attribute bits for an entry named `name` with the status `st`.
uint32_t AttributesOf(const std::string& name, const struct stat& st);
// The entry's own status (a link is not followed) and its attribute bits: a link is a
// reparse point, a folder when it names one now; and, when asked, what it names, a link
// followed, as KindOf tells. False when nothing has that name. `nativePath` is taken from
// the folder open as `folderFd` (AT_FDCWD: the current one), which a listing passes to
// spare each entry the walk along its whole path.
bool EntryStatus(const std::string& nativePath, const std::string& name, struct stat& st,
                 uint32_t& attributes, FileKind* kind = nullptr, int folderFd = AT_FDCWD);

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
