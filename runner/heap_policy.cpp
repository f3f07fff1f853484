#include "heap_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tesk::runner {

void returnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // Setting the threshold at all also ends glibc's raising of it.
    mallopt(M_MMAP_THRESHOLD, int(kOwnMappingBytes));
    mallopt(M_TRIM_THRESHOLD, int(kKeptTopBytes));
#endif
}

} // namespace tesk::runner
