#pragma once

namespace tesk::testing {

// Processor time the host of a virtual machine took from the processors this process
// may run on, in ms, summed over them (the steal column of /proc/stat). On a virtual
// machine a processor the host lends elsewhere stops whatever thread was on it, and
// every thread waiting for that one: a stall no code of the program causes.
// The file stays open and only its first lines are parsed, so a run can sample it
// every few milliseconds (some microseconds each). The system counts steal in
// hundredths of a second per processor, so a difference under 10 ms reads as 0 or 10.
class HostSteal {
public:
    HostSteal();
    ~HostSteal();
    HostSteal(const HostSteal &) = delete;
    HostSteal &operator=(const HostSteal &) = delete;
    // -1 where the system does not say. `softIrqMs`, when given, gets the processors'
    // time in deferred interrupt work over the same processors (the softirq column,
    // sampled at clock ticks): without interrupt time accounting the system charges it to
    // whichever thread the interrupt came upon, so it shows as that thread's own work.
    double ms(double *softIrqMs = nullptr) const;

private:
    int m_fd = -1;
    // The processors this process may run on, a bit each (up to 1,024).
    unsigned long long m_allowed[16] = {};
};

} // namespace tesk::testing
