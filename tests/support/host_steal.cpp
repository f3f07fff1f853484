/*
 * Adds up the steal and softirq columns of /proc/stat for the processors in the affinity mask. The
 * constructor reads that mask once and opens the file; each ms() then reads the file again from
 * its start. The sums are running totals, so a caller measures a span by subtracting two readings.
 */
#include "support/host_steal.h"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace tesk::testing {

HostSteal::HostSteal()
{
#ifdef Q_OS_LINUX
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // On failure m_fd stays -1, which makes every later ms() answer -1.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < int(sizeof m_allowed * 8) && cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            m_allowed[cpu / 64] |= 1ULL << (cpu % 64);
    m_fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
#endif
}

HostSteal::~HostSteal()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

double HostSteal::ms(double *softIrqMs) const
{
    if (softIrqMs)
        *softIrqMs = -1;
#ifdef Q_OS_LINUX
    if (m_fd < 0)
        return -1;
    // The per-processor lines come first: "cpuN user nice system idle iowait irq
    // softirq steal ...".
    char text[16384];
    // Reading at offset 0 needs no seek between samples; one byte is kept for the terminator.
    const ssize_t got = ::pread(m_fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    long long ticks = 0;
    long long softIrqTicks = 0;
    bool seen = false;
    for (const char *line = text; line && std::strncmp(line, "cpu", 3) == 0;) {
        char *at = nullptr;
        const long cpu = std::strtol(line + 3, &at, 10);
        if (at != line + 3 && cpu >= 0 && cpu < long(sizeof m_allowed * 8)
            && (m_allowed[cpu / 64] >> (cpu % 64) & 1) != 0) {
            long long fields[8] = {};
            for (long long &field : fields)
                field = std::strtoll(at, &at, 10);
            softIrqTicks += fields[6];
            ticks += fields[7];
            seen = true;
        }
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    if (!seen)
        return -1;
    // At 100 ticks a second a tick is 10 ms, so 7 ticks give 70.
    const double tickMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
    if (softIrqMs)
        *softIrqMs = double(softIrqTicks) * tickMs;
    return double(ticks) * tickMs;
#else
    return -1;
#endif
}

} // namespace tesk::testing
