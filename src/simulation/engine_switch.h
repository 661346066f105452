// The engine switch: the simulation's code is the state; every call verifies it afresh.
#pragma once

// Mode 0 (shipped), 1 (sandbox engine) or 2 (Megalo engine). True when every site holds the
// mode's bytes; the outcome is logged either way.
bool engine_switch(int mode);
