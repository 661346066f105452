#pragma once
// The validator's boundary with the rest of the module: would the simulation take this variant?

#include <stdint.h>

// 0 valid, 1 invalid, -1 when data is null. Never throws; the reason for a refusal is not kept.
extern "C" int32_t validate_variant(const uint8_t* data, uint64_t length);
