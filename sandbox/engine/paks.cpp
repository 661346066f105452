// The MountPak and UnmountPak delegates and their handlers (stand-ins until paks are modelled).
#include "engine/entry_points.h"

void* engine_mount_pak_handler(void*, const void*, std::int32_t) { return nullptr; }
bool engine_unmount_pak_handler(void*, const void*) { return false; }
void sandbox_install_pak_delegates() {}
