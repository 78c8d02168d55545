// The only interface to the operating system. Declared once here; win32/ implements it
// with the real Win32 calls the library's behaviour is defined by, posix/ with POSIX calls
// and small stores of our own where Linux has no such service. What only the command-line
// tool asks of the system is declared in tool.h, what only tests ask in testing.h.
//
// Paths are bytes in the ANSI code page. On POSIX "\" is accepted as a separator and
// turned into "/" at the system-call boundary, so archived Windows paths work there too;
// names are converted there between the code page and the file system's UTF-8.
// Functions that return bool leave the reason in the thread's last error (LastErrorText).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qb::os {

// ---------------------------------------------------------------- errors

uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);
// The system's message text for `code`, at most 255 characters, trailing blanks, control
// characters and full stops removed; empty when the system has none.
std::string ErrorText(uint32_t code);
std::string LastErrorText();
// `code` says that a disk or a quota is full (ENOSPC, EDQUOT; ERROR_DISK_FULL).
bool IsDiskFull(uint32_t code);

// ---------------------------------------------------------------- code page

// The ANSI code page that paths, names and texts are bytes of. Win32: the system's
// (GetACP). POSIX: the one last set, 936 until then; 65001 passes UTF-8 bytes through.
uint32_t AnsiCodePage();
// POSIX: makes `codePage` the ANSI code page; false, with nothing changed, when the system
// cannot convert it. Win32 cannot change the system's: true only for the one it has.
bool SetAnsiCodePage(uint32_t codePage);
// True where the code page is the library's to choose (POSIX), so its configuration names it.
bool AnsiCodePageIsConfigurable();
// `c` begins a two-byte character of the ANSI code page (IsDBCSLeadByteEx).
bool IsLeadByte(unsigned char c);
// POSIX: a path the system gives may hold bytes with no form in the code page, each carried
// as a character of the code page's user-defined area and turned back at the system call.
// True when `text` holds such a character: as an archived name it would name nothing that
// travels. Win32: false.
bool CarriesSystemBytes(const std::string& text);
// ---------------------------------------------------------------- clock and calendar

// A calendar time (local or UTC, as the function says).
struct LocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milli = 0;
};

// File times: 100-nanosecond intervals since 1 January 1601, UTC (Win32 FILETIME).
using FileTime = uint64_t;

LocalTime NowLocal();
FileTime NowFileTime();
uint32_t TickCount();    // milliseconds, wraps at 2^32
uint64_t PerfCounter();  // high-resolution counter; 0 when there is none

bool FileTimeToLocalFileTime(FileTime utc, FileTime& local);
bool LocalFileTimeToFileTime(FileTime local, FileTime& utc);
bool FileTimeToDosDateTime(FileTime t, uint16_t& date, uint16_t& time);  // false outside 1980..2107
bool DosDateTimeToFileTime(uint16_t date, uint16_t time, FileTime& t);
bool FileTimeToCalendar(FileTime t, LocalTime& out);  // no zone change
bool CalendarToFileTime(const LocalTime& in, FileTime& t);

// The user's regional settings.
std::string DateSeparator();                      // e.g. "/"
std::string TimeSeparator();                      // e.g. ":"
std::string FormatShortDate(const LocalTime& t);  // the short date format, e.g. 1/2/2026
std::string FormatLongTime(const LocalTime& t);   // the long time format, e.g. 3:04:05 PM

// ---------------------------------------------------------------- files

constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrVolume = 0x8;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrNormal = 0x80;
// A symbolic link or junction, reported as itself and never followed: with the directory
// bit when it names a folder (POSIX: what it names now, Win32: what it was made for).
constexpr uint32_t kAttrReparsePoint = 0x400;

// Append: writes only, each one placed at the end of the file as one step, so lines that
// several processes append at once stay whole (O_APPEND, FILE_APPEND_DATA).
enum class Access { Read, Write, ReadWrite, Append };
// What others may do with the file while this handle is open.
enum class Share { None, Read, ReadWrite };
enum class Disposition {
  OpenExisting,  // fails when missing
  CreateAlways,  // creates or empties
  CreateNew,     // fails when it exists
  OpenAlways,    // opens or creates
};

// What writing a file's content changes: its size, its last-write time and its change
// time (which, unlike the last-write time, no program can set back).
struct FileStamp {
  int64_t Size = -1;
  FileTime LastWrite = 0, Change = 0;
  bool operator==(const FileStamp& o) const {
    return Size == o.Size && LastWrite == o.LastWrite && Change == o.Change;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// An open file; closes itself. Movable, not copyable.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(const std::string& path, Access access, Share share, Disposition disposition);
  bool IsOpen() const;
  void Close();

  // Bytes read (0 at the end of the file), or -1 on failure.
  int64_t Read(void* buffer, size_t size);
  // Writes everything or fails.
  bool Write(const void* data, size_t size);
  bool Seek(int64_t position);   // absolute
  int64_t Position();            // -1 on failure
  int64_t Size();                // -1 on failure
  bool Stamp(FileStamp& stamp);  // of the open file, in one call to the system
  bool Flush();                  // to the disk (FlushFileBuffers / fsync)
  // Null pointers leave that time as it is. POSIX keeps no creation time and ignores it.
  bool SetTimes(const FileTime* creation, const FileTime* lastAccess, const FileTime* lastWrite);
  // MoveFile for this file, made at `from` by Disposition::CreateNew, which stays open.
  // Windows renames it through its handle: no second open, under Wine a round trip to the
  // server less each.
  bool MoveTo(const std::string& from, const std::string& to, bool replace);

 private:
  intptr_t handle_ = -1;
};

// `path` as the system writes paths in messages: "\" shown as "/" on POSIX.
std::string DisplayPath(const std::string& path);
// True where the system reads names as Windows does: "X:" names a drive, "name:stream" a
// file's stream, and CON, NUL, COM1 and the other device names a device in every folder.
// POSIX: false, as ":" and those names are plain characters and files there.
bool WindowsPathRules();
bool FileExists(const std::string& path);  // exists and is not a folder
// The length of the file at `path` in one look-up, without opening it; false for a folder
// or a missing file.
bool GetFileSize(const std::string& path, int64_t& size);
bool DirectoryExists(const std::string& path);
bool CreateDir(const std::string& path);  // one level
bool RemoveDir(const std::string& path);  // only when empty
bool DeleteFile(const std::string& path);
// Copies; with failIfExists an existing target makes it fail and stays untouched.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// Renames on one volume, replacing an existing target in one step when `replace`.
// Fails across volumes: callers copy next to the target first.
bool MoveFile(const std::string& from, const std::string& to, bool replace);

// Win32 attribute bits. POSIX: directory for folders, archive for every other entry,
// read-only when the owner may not write, hidden for names starting with ".", a link
// as a reparse point (not followed).
bool GetFileAttributes(const std::string& path, uint32_t& attributes);
// POSIX honours only the read-only bit, and leaves a link (and what it names) alone.
bool SetFileAttributes(const std::string& path, uint32_t attributes);

// Removes a symbolic link or junction itself, never what it names. Fails for anything
// that is not one, and where the system opens what a link names in place of the link
// (Wine does so for a link to a folder): there the link stays.
bool RemoveLink(const std::string& path);

// True when opening `path` reaches a file in another folder or under another name: a link
// that the directory search shows as the file it names (Wine does so for a link to a file).
bool OpensElsewhere(const std::string& path);

// What a path names, a link followed: nothing (also a dangling link), a regular file, a
// folder, or something else (a pipe, socket or device), which must not be opened as a file.
enum class FileKind { Missing, Regular, Folder, Special };
FileKind KindOf(const std::string& path);

// ---------------------------------------------------------------- directory search

// A link is listed as itself (kAttrReparsePoint), with its own size and times.
struct DirEntry {
  std::string Name;  // without folder
  uint32_t Attributes = 0;
  uint64_t Size = 0;
  FileTime Creation = 0, LastAccess = 0, LastWrite = 0;  // UTC
  FileKind Kind = FileKind::Regular;                     // what it names, a link followed, as KindOf tells
};

// A search over a pattern "folder\mask" with the wildcards "*" and "?", finding files and
// folders of every kind ("." and ".." included, as Win32 does), in the system's order.
// POSIX gives NTFS's order, whatever the file system: "." and "..", then the names by their
// UTF-16 code units after upper-casing. Masks match without regard to case; "*.*" matches
// every name.
class DirSearch {
 public:
  DirSearch() = default;
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  bool First(const std::string& pattern, DirEntry& entry);  // false when nothing matches
  bool Next(DirEntry& entry);                               // false at the end
  void Close();
  // The system's error code when First or Next failed because the folder could not be
  // opened or read (no rights, gone), 0 when the search only ran out of names.
  uint32_t ReadError() const { return readError_; }
  // An entry the search could not give (POSIX: a name with no form in the ANSI code page;
  // the others are given all the same): its name as the system has it, for a message, and
  // its kind.
  struct UnnamedEntry {
    std::string SystemName;
    std::string Shown;  // in the code page: each character with no form there as "\xHH" escapes
    bool Folder = false;
  };
  // Those entries met so far, in the search's order; Error() describes the first, its name
  // escaped, or is empty when there was none.
  const std::vector<UnnamedEntry>& Unnamed() const { return unnamed_; }
  const std::string& Error() const { return error_; }

 private:
  intptr_t handle_ = -1;
  std::vector<DirEntry> pending_;  // used by the POSIX body
  std::string folder_;             // used by the Win32 body, for the links it lists
  std::vector<UnnamedEntry> unnamed_;
  std::string error_;
  uint32_t readError_ = 0;
};

// ---------------------------------------------------------------- environment

// Empty when unset. Names compare without regard to case, as on Windows.
std::string GetEnv(const std::string& name);
// The process's current folder, without a final separator; "" when it cannot be read.
std::string CurrentDirectory();

// ---------------------------------------------------------------- modules

// Full path of the module that holds this code (the library, not the host program).
std::string OwnModuleFileName();

// The application folder that the environment names in place of the module's own folder:
// on Linux QUENBY_APPDIR, made absolute against the current folder, since an installed
// library's folder (/usr/lib/...) is no place for data, settings or logs; empty when it is
// unset or empty. Always empty on Windows, where each copy of the DLL is its own application.
std::string AppFolderFromEnvironment();

class Module {
 public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool Load(const std::string& path);
  void* Symbol(const char* name) const;  // null when missing
  bool IsLoaded() const;
  void Unload();

 private:
  void* handle_ = nullptr;
};

// ---------------------------------------------------------------- profile (INI) files

// GetPrivateProfileStringA: value trimmed, at most 2047 characters, `defaultValue` for a
// missing file, section or key (sections and keys compare without regard to case).
std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& defaultValue);
bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
              const std::string& value);
// Names of the keys of a section in file order, as one request with a 16384-byte buffer.
std::vector<std::string> IniKeys(const std::string& file, const std::string& section);

// ---------------------------------------------------------------- temporary files

// The user's temporary folder as the system gives it (GetTempPathA), ending in a separator.
std::string TempPath();
// A new unique file name in `dir` with `prefix` (GetTempFileNameA): the system creates
// the empty file. Empty on failure. The Open fault kind strikes it.
std::string TempFileName(const std::string& dir, const std::string& prefix);
// The same naming, the file made by one exclusive create (CREATE_NEW, O_EXCL) and kept
// open for writing in `file`: no reserving create, close and second open. The name, or
// empty on failure (`file` closed). The Open fault kind strikes it.
std::string CreateTempFile(const std::string& dir, const std::string& prefix, File& file);
// A new empty file named `nameFor(number)` for the first number from 1 to FFFF (starting
// somewhere new each call) whose name is not taken, made with one exclusive create and
// kept as TempFileName's are (an interrupted run removes it). Empty on failure.
std::string TempFileNamed(const std::function<std::string(unsigned number)>& nameFor);
// The same for a new folder, made and kept as CreateTempDir's are.
std::string TempDirNamed(const std::function<std::string(unsigned number)>& nameFor);
// A mark for names of temporary files and folders that tells whether the run that made
// them still lives: the machine, this process's id and a digest of its start
// ("host4" + "pid" in hexadecimal, "-", eight hexadecimal digits).
std::string OwnerMark();
// True when `mark` names a process of this machine that has ended (its id is free, or
// taken by a process that started later). False for a live process, for one of another
// machine, and for anything that is no mark.
bool OwnerEnded(const std::string& mark);
// CreateDir for a folder of temporary files: an interrupted run removes it too, after the
// files, when it is empty by then. RemoveTempDir removes it and forgets it.
bool CreateTempDir(const std::string& path);
bool RemoveTempDir(const std::string& path);
// ---------------------------------------------------------------- registry

enum class RegRoot { CurrentUser, LocalMachine };
constexpr uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4;
constexpr uint32_t kKeyAllAccess = 0xF003F, kKeyRead = 0x20019;

// An open registry key; closes itself. POSIX keeps the registry in a file: the path in
// QUENBY_REGISTRY, else $XDG_CONFIG_HOME (or ~/.config) /quenby/registry.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey();
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // `path` is below the root, without a leading "\". Create makes missing keys too.
  bool Create(RegRoot root, const std::string& path, uint32_t access);
  bool Open(RegRoot root, const std::string& path, uint32_t access);
  bool IsOpen() const;
  void Close();

  // RegQueryValueExA: 0 on success, else the system's status. With a null buffer only
  // size and type are given. `size` is in/out in bytes.
  long Query(const std::string& name, void* buffer, uint32_t& size, uint32_t& type) const;
  // RegSetValueExA: 0 on success.
  long Set(const std::string& name, uint32_t type, const void* data, uint32_t size);

 private:
  intptr_t handle_ = 0;
  std::string path_;  // used by the POSIX body
  RegRoot root_ = RegRoot::CurrentUser;
};

// ---------------------------------------------------------------- user interface

// A system-modal warning box with one OK button and no owner; returns when it is closed.
// POSIX writes "caption: text" and a line end to standard error, in the terminal's
// encoding, with LF for each CR LF.
void WarningBox(const std::string& text, const std::string& caption);
// What a failure's warning ends with, after its message. Win32: CR LF and the system's text
// for the thread's last error, as the host's box has always read. POSIX: nothing, since
// errno there is seldom the failure's own: the message of a failed system call carries its
// text already, and a stale one would end the warning with another reason.
std::string WarningReasonTail();

// ---------------------------------------------------------------- the host's texts

// A page of the host's memory that a text read or write met and could not use.
class HostMemoryFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The zero-terminated text at `text` (null reads as empty), and the writing of `text` up to
// its first zero and a terminating zero into `buffer`. Win32 catches an access fault or a
// guard page met there with structured exception handling and raises HostMemoryFault
// naming `what` ("InText") and the address, where the fault would end the host's process.
// POSIX reads and writes plainly.
std::string ReadHostText(const char* text, const char* what);
void WriteHostText(char* buffer, const std::string& text, const char* what);

// ---------------------------------------------------------------- fault injection

// A test seam: the N-th call of a kind (counted from Arm) fails as if the system had
// refused it. Disarmed (the default) it costs one test per call.
namespace fault {
enum class Kind { Open, Read, Write, Move, CreateDir, RegWrite, Count };
void Arm(Kind kind, int n);  // n >= 1; 0 disarms that kind
void DisarmAll();
int Calls(Kind kind);  // calls of that kind counted since Arm
bool Fired();          // some armed fault has struck since the last Arm
// Called by the platform bodies at the start of each call of that kind.
bool Hit(Kind kind);
}  // namespace fault

}  // namespace qb::os
