#pragma once
// The validator's boundary with the rest of the module: would the simulation take this variant?

#include <stddef.h>
#include <stdint.h>

// 0 valid, 1 invalid, -1 when data is null. Never throws; the reason for a refusal is not kept.
extern "C" int32_t validate_variant(const uint8_t* data, uint64_t length);

// The same, and for a refusal the reason as `quellix-variant check` prints it after "invalid: ",
// into `reason` (`size` bytes, terminated, cut to fit). Empty for a valid variant.
extern "C" int32_t validate_variant_reason(const uint8_t* data, uint64_t length, char* reason, size_t size);
