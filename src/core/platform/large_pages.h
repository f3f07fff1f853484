#pragma once

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace tesk {

// Asks the system to back a large block that is filled once (a playlist body of
// tens of megabytes, the entry list of a big section) with large pages. Otherwise
// the block is mapped in page by page as it fills, one fault per 4 KiB, which on
// some virtual machines costs more than the work done in it. Only advice: ignored
// where it does not apply.
inline void adviseLargePages(void *block, qsizetype bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr kLargePage = 2 * 1024 * 1024;
    const quintptr begin = (reinterpret_cast<quintptr>(block) + kLargePage - 1) & ~(kLargePage - 1);
    const quintptr end = (reinterpret_cast<quintptr>(block) + quintptr(bytes)) & ~(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(block);
    Q_UNUSED(bytes);
#endif
}

} // namespace tesk
