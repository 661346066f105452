// Alone in its file, so that a test program that defines scan_allocation_point itself never
// links this one.
#include "registry/scan_faults.h"

namespace quellix {

void scan_allocation_point() {}

}  // namespace quellix
