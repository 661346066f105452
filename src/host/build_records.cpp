#include "host/build.h"

// Relative addresses of the engine functions and variables, per known build, compared in order.
const build_record build_records[2] = {
    {0x8a03f777, "Steam CU4", 0x36d29f0, 0x36d3540, 0x3709650, 0x36fcc60, 0xd349040, 0x4694c00, 0xd349248,
     0x4694cc0, 0xd4b7428, 0x7b7dfc0, 0x7bac140},
    {0x3d94a571, "Game Pass CU4", 0x32ebf10, 0x32eca60, 0x33214b0, 0x3316080, 0xc31c940, 0x4239420, 0xc31cb48,
     0x42394e0, 0xc47df60, 0x7749e60, 0x7777f20},
};
