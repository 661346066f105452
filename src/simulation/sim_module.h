// The simulation module as this module reaches it: looked up afresh by its file name on every
// operation, never loaded, freed or pinned here; and the one way its code is written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quellix {

// Load address of "HaloSimulation_tag_release.dll", or null when the game has not loaded it.
std::uint8_t* simulation_base();

// SizeOfImage of the loaded module.
std::uint64_t simulation_image_size(const std::uint8_t* base);

// Whether [offset, offset + length) lies inside the loaded image (its SizeOfImage): a module of
// another build may be too small to hold an offset, and reading past its image would fault.
bool simulation_reaches(const std::uint8_t* base, std::uint64_t offset, std::uint64_t length);

// Makes exactly [at, at + length) PAGE_EXECUTE_READWRITE, copies the bytes, restores the previous
// protection and flushes the instruction cache over the range. False when the protection cannot
// be changed (nothing is written then).
bool write_simulation_code(std::uint8_t* at, const void* bytes, std::size_t length);

// Makes the range PAGE_READWRITE, copies, restores. No comparison, no flush: it is data.
bool write_simulation_data(std::uint8_t* at, const void* bytes, std::size_t length);

}  // namespace quellix
