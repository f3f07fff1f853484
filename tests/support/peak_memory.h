#pragma once

#include <QtGlobal>

namespace tesk::testing {

// Peak resident memory of the process (Linux), for benchmarks. resetPeakMemory()
// hands freed memory back first, so the next peak is the coming work's own.
void resetPeakMemory();
double peakMemoryMb();
// Resident memory now (VmRSS).
double residentMemoryMb();
// What the heap has handed out and not taken back (glibc's count, blocks of its own
// mappings included, used or not): memory set aside shows at once, before it is touched.
qint64 heapInUseBytes();

} // namespace tesk::testing
