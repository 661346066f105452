#include "variant/validate.h"

#include <new>

#include "variant/variant.h"

extern "C" int32_t validate_variant(const uint8_t* data, uint64_t length) {
  if (data == nullptr) return -1;
  try {
    return megalo::read_valid_variant(data, length) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return 1;
  } catch (...) {
    // Nothing in the decoder throws anything else; no failure may leave through a C interface.
    return 1;
  }
}
