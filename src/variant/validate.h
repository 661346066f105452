#pragma once
// The validator's boundary with the rest of the module: would the simulation take this variant?

#include <stddef.h>
#include <stdint.h>

// 0 valid, 1 invalid, -1 when data is null. Never throws; the reason for a refusal is not kept.
extern "C" int32_t validate_variant(const uint8_t* data, uint64_t length);

// The same, and for a refusal the reason as `quellix-variant check` prints it after "invalid: ",
// into `reason` (`size` bytes, terminated, cut to fit). Empty for a valid variant.
extern "C" int32_t validate_variant_reason(const uint8_t* data, uint64_t length, char* reason, size_t size);

// The same, and the bit the refusal points at into `position`: for a variant whose bits end too
// early, the bit where the read that failed began; for a value refused while the stream was read,
// the bit the reading had reached (just past the refused field); -1 for a refusal of the whole
// variant (its size, or what its finished parts add up to) and for a valid one.
extern "C" int32_t validate_variant_at(const uint8_t* data, uint64_t length, char* reason, size_t size,
                                       int64_t* position);

// The variant's title: the first of the two wide texts of its header, its UTF-16 units up to a 0
// or the 128 it holds, into `out` (at most `capacity` units, not terminated). Gives the number of
// units written; -1 when the bytes end before the title does. Nothing else is judged: a variant
// that fails validation still has the title its header holds.
extern "C" int32_t variant_title(const uint8_t* data, uint64_t length, uint16_t* out, size_t capacity);

#ifdef __cplusplus
inline constexpr size_t variant_title_chars = 128;
#endif
