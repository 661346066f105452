// A seam for tests: the point in a scan where running out of memory costs it its table.
#pragma once

namespace quellix {

// Called where the scan allocates for a container it has walked. The module's own does nothing;
// a test program links one of its own that throws std::bad_alloc when asked to, so that a scan
// that cannot hold its table whole is run for real.
void scan_allocation_point();

}  // namespace quellix
