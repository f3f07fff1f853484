#pragma once

namespace tesk::testing {

// Peak resident memory of the process (Linux), for benchmarks. resetPeakMemory()
// hands freed memory back first, so the next peak is the coming work's own.
void resetPeakMemory();
double peakMemoryMb();
// Resident memory now (VmRSS).
double residentMemoryMb();

} // namespace tesk::testing
