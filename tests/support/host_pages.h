// Memory a host may pass by mistake, for the tests of access faults on the host's texts.
// Only the Windows build turns such a fault into an error it can report; elsewhere
// Supported() is false and no page is made (Page and Unterminated give null).
#pragma once
#include <cstddef>
#include <vector>

namespace qb::test {

class HostPages {
 public:
  enum class Access { None, Guard, ReadOnly };
  static bool Supported();

  HostPages();
  ~HostPages();  // releases every page
  HostPages(const HostPages&) = delete;
  HostPages& operator=(const HostPages&) = delete;

  // A page holding `text` and then given `access`.
  char* Page(Access access, const char* text = "");
  // Characters without a terminating zero up to the end of a page, then no access.
  char* Unterminated();

 private:
  size_t size_ = 0;
  std::vector<void*> pages_;
};

}  // namespace qb::test
