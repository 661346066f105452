// Any byte string through the C entry: an answer of -1, 0 or 1, never a crash.
#include <cstdlib>

#include "variant/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kEmpty = 0;
  const int32_t status = validate_variant(size == 0 ? &kEmpty : data, size);
  if (status != 0 && status != 1) std::abort();
  return 0;
}
