#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace tesk {

// A lock on a file that the operating system holds for this process and lets go of
// when the process ends, however it ends: a crash, a kill, a power cut (the lock lives
// in the kernel, not in the file), inside any process namespace, on any host. What the
// file holds and how old it is mean nothing to it, so a file left behind never keeps
// anyone out. On Linux an advisory lock on the open file (flock: any process that takes
// the same lock on the same file waits for it or is refused); on Windows the file held
// open with no sharing.
//
// Plain C++ and system calls, no Qt: the Windows build's compiler checks it as it is.
class ProcessLock {
public:
    enum class Outcome {
        Taken,         // this process holds it now
        HeldElsewhere, // another process holds it
        Unavailable,   // no lock can be had here (the folder is read-only, say)
    };

    // Takes the lock of `path`, making the file (owner-only) when it is missing; null
    // unless `outcome` is Taken. Never throws.
    static std::unique_ptr<ProcessLock> take(const std::filesystem::path &path, Outcome *outcome);
    // Lets go of the lock (the file stays: removing it could let a third process lock
    // a new file while a second still waits on the old one).
    ~ProcessLock();
    ProcessLock(const ProcessLock &) = delete;
    ProcessLock &operator=(const ProcessLock &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // Whether `path` names the file this lock holds, however it is spelt (a symbolic
    // link, "..", a doubled separator): the same file, not the same text. The lock
    // belongs to the open file, so opening it again under another name would find it
    // held by this very process.
    bool holds(const std::filesystem::path &path) const;

private:
    ProcessLock(std::filesystem::path path, std::intptr_t handle) : m_path(std::move(path)), m_handle(handle) {}

    std::filesystem::path m_path;
    std::intptr_t m_handle; // the descriptor (Linux) or HANDLE (Windows) that holds it
};

} // namespace tesk
