/*
 * Commits pages through VirtualAlloc, fills them while they are still writable and then sets the
 * protection a test asked for, so that a later access by the code under test faults. The
 * allocations are recorded in pages_ and released by the destructor, so the pointers handed out
 * die with the object. Outside the Windows build the same methods are stubs.
 */
#include "support/host_pages.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qb::test {

#ifdef _WIN32

namespace {

DWORD Protection(HostPages::Access access) {
  switch (access) {
    case HostPages::Access::None:
      return PAGE_NOACCESS;
    case HostPages::Access::Guard:
      // The first access to a guard page raises the exception and clears the guard; after that the
      // page is plain read-write.
      return PAGE_READWRITE | PAGE_GUARD;
    case HostPages::Access::ReadOnly:
      break;
  }
  return PAGE_READONLY;
}

}  // namespace

bool HostPages::Supported() { return true; }

HostPages::HostPages() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  size_ = info.dwPageSize;
}

HostPages::~HostPages() {
  for (void* page : pages_) ::VirtualFree(page, 0, MEM_RELEASE);
}

char* HostPages::Page(Access access, const char* text) {
  char* page = static_cast<char*>(::VirtualAlloc(nullptr, size_, MEM_COMMIT, PAGE_READWRITE));
  pages_.push_back(page);
  // The text goes in before VirtualProtect, since this write would itself fault on the protected
  // page.
  std::strcpy(page, text);
  DWORD old = 0;
  ::VirtualProtect(page, size_, Protection(access), &old);
  return page;
}

char* HostPages::Unterminated() {
  char* pages = static_cast<char*>(::VirtualAlloc(nullptr, 2 * size_, MEM_COMMIT, PAGE_READWRITE));
  pages_.push_back(pages);
  std::memset(pages, 'a', size_);
  DWORD old = 0;
  ::VirtualProtect(pages + size_, size_, PAGE_NOACCESS, &old);
  // Sixteen 'a' bytes stay readable: with 4096-byte pages the pointer is at offset 4080, and
  // reading the seventeenth byte faults.
  return pages + size_ - 16;
}

#else

// A fault on POSIX is a signal the library does not catch: there are no such tests.
bool HostPages::Supported() { return false; }
HostPages::HostPages() = default;
HostPages::~HostPages() = default;
char* HostPages::Page(Access, const char*) { return nullptr; }
char* HostPages::Unterminated() { return nullptr; }

#endif

}  // namespace qb::test
