// The team armour hook: the simulation's one call of its armour pick is redirected, through a
// stub within reach, to team_armor_pick, which forces the classic variant while the override is on.
#pragma once

#include <cstdint>

namespace quellix {

// Installs the hook once per process. True when it is in place; a refusal is logged once and
// kept, while a simulation that is not loaded is logged and tried again at the next call.
bool install_team_armor();

// Where the stub jumps, with the arguments of the redirected call.
std::uint32_t team_armor_pick(const void* request, std::uint32_t definition);

// Whether the override is on: every Spartan wears the classic variant.
bool team_armor_is_on();

}  // namespace quellix
