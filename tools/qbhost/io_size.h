// How large qbhost makes IoText for a call. The library writes its whole answer with no
// regard to the buffer's size, so a host sizes the buffer as docs/reference.md says:
// from the archive for the codes that answer with what it holds, from the input for the
// others, and never smaller than the text it passes in.
#pragma once
#include <cstdint>
#include <string>

namespace qbhost {

class IoSizer {
 public:
  // The library's file: its folder holds the current archive.
  explicit IoSizer(const std::string& libraryPath);

  // Bytes for IoText of the call, the terminating zero included.
  uint64_t SizeFor(int32_t code, const std::string& in, const std::string& io) const;
  // What a call answered: code 100 names the current archive, and the codec's storing
  // modes answer the length of the result a later fetch gives.
  void Answered(int32_t code, const std::string& io, int32_t result, const std::string& answer);

 private:
  std::string folder_;
  std::string currentArchive_;
  uint64_t stored_ = 0;
};

}  // namespace qbhost
