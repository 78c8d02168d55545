// The codec on any text: unscrambling, the hexadecimal form both ways, and the round trips
// the codec promises for every non-empty text.
#include <cstdlib>

#include "base/error.h"
#include "codec/codec.h"

namespace {

template <typename Fn>
void Tolerate(Fn fn) {
  try {
    fn();
  } catch (const qb::QbError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Tolerate([&] { qb::UnscrambleText(input); });
  Tolerate([&] { qb::ScrambledToHex(input); });
  Tolerate([&] { qb::UnscrambleText(qb::HexToScrambled(input)); });
  Tolerate([&] { qb::UnscrambleWithKey(size % 100, input); });
  if (input.empty()) return 0;

  const std::string scrambled = qb::ScrambleText(input);
  if (qb::UnscrambleText(scrambled) != input) std::abort();
  const std::string hex = qb::ScrambledToHex(scrambled);
  if (qb::HexToScrambled(hex) != scrambled) std::abort();
  return 0;
}
