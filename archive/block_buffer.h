// Room for a block's bytes that is kept from one block to the next and only grows. On
// Windows every large allocation is fresh memory from the system, so a new buffer for each
// block cost a page fault for every 4 KiB it held.
#pragma once
#include <cstddef>
#include <memory>

namespace qb {

class BlockBuffer {
 public:
  // Room for at least `size` bytes, not zero-filled; what it held before is gone.
  char* Reserve(size_t size) {
    if (size > capacity_) {
      bytes_.reset();  // the old block first, so the two never take memory at once
      bytes_.reset(new char[size]);
      capacity_ = size;
    }
    return bytes_.get();
  }
  char* Data() const { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
};

}  // namespace qb
