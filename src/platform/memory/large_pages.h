#pragma once

#include <QtGlobal>

#include <mutex>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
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

// Ends a mapping in (mapInPages) for good. Once stop() has returned no page of the
// block is touched any more, so the block may be moved (grown, shrunk) or freed: the
// mapping in takes its steps under the same lock, so stop() waits for at most one step.
class MappingStop {
public:
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }

private:
    friend bool mapInPages(void *block, qsizetype bytes, MappingStop &stop);
    std::mutex m_mutex;
    bool m_stopped = false;
};

// Maps in the pages of [block, block + bytes) without changing what they hold, a
// large page at a time, until `stop` is given. Run in a worker ahead of the thread that
// fills the block, it takes the cost of mapping the block off that thread; pages
// already mapped (filled meanwhile) are left as they are. False where unsupported.
inline bool mapInPages(void *block, qsizetype bytes, MappingStop &stop)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    constexpr quintptr kStep = 2 * 1024 * 1024;
    const quintptr pageSize = quintptr(sysconf(_SC_PAGESIZE));
    quintptr at = reinterpret_cast<quintptr>(block) & ~(pageSize - 1);
    const quintptr end = reinterpret_cast<quintptr>(block) + quintptr(bytes);
    while (at < end) {
        const quintptr next = qMin(end, (at + kStep) & ~(kStep - 1));
        std::lock_guard lock(stop.m_mutex);
        if (stop.m_stopped)
            return true;
        if (madvise(reinterpret_cast<void *>(at), next - at, MADV_POPULATE_WRITE) != 0)
            return false;
        at = next;
    }
    return true;
#else
    Q_UNUSED(block);
    Q_UNUSED(bytes);
    Q_UNUSED(stop);
    return false;
#endif
}

} // namespace tesk
