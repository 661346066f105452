// The engine switch: the simulation's code is the state; every call verifies it afresh.
#pragma once

#include <string>

namespace quellix {

// Mode 0 (shipped), 1 (sandbox engine) or 2 (Megalo engine). True when every site holds the
// mode's bytes; the outcome is logged either way.
bool engine_switch(int mode);

// The status reply's engine line, read from the code in place (never from what was asked):
// "engine shipped|forge|megalo", "engine mixed +SITE BYTES", or "engine unavailable REASON".
std::string engine_status_line();

}  // namespace quellix
