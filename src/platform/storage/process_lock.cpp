#include "platform/storage/process_lock.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tesk {

#ifdef _WIN32

std::unique_ptr<ProcessLock> ProcessLock::take(const std::filesystem::path &path, Outcome *outcome)
{
    // No sharing at all: while this handle is open no other process can open the file,
    // and the system closes it with the process.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        *outcome = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Outcome::HeldElsewhere
                                                                                     : Outcome::Unavailable;
        return nullptr;
    }
    *outcome = Outcome::Taken;
    return std::unique_ptr<ProcessLock>(new ProcessLock(path, reinterpret_cast<std::intptr_t>(handle)));
}

ProcessLock::~ProcessLock()
{
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

bool ProcessLock::holds(const std::filesystem::path &path) const
{
    // No access asked for, so the held handle's refusal to share does not apply.
    HANDLE other = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    const bool same = ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(m_handle), &mine)
            && ::GetFileInformationByHandle(other, &theirs)
            && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber
            && mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
    ::CloseHandle(other);
    return same;
}

#else

namespace {

int openForLock(const std::filesystem::path &path)
{
    // Not inherited by programs this one starts: they would hold the lock after it ends.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A file this user may only read still takes the lock.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

// For people looking at the file: which process holds it (the lock itself is the
// kernel's, whatever the file says).
void writeHolder(int fd)
{
    if (::ftruncate(fd, 0) != 0)
        return;
    const std::string text = std::to_string(::getpid()) + '\n';
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
}

} // namespace

std::unique_ptr<ProcessLock> ProcessLock::take(const std::filesystem::path &path, Outcome *outcome)
{
    const int fd = openForLock(path);
    if (fd < 0) {
        *outcome = Outcome::Unavailable;
        return nullptr;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        *outcome = error == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unavailable;
        return nullptr;
    }
    writeHolder(fd);
    *outcome = Outcome::Taken;
    return std::unique_ptr<ProcessLock>(new ProcessLock(path, fd));
}

ProcessLock::~ProcessLock()
{
    ::close(int(m_handle)); // the lock goes with the descriptor
}

bool ProcessLock::holds(const std::filesystem::path &path) const
{
    struct stat mine {};
    struct stat theirs {};
    return ::fstat(int(m_handle), &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 && mine.st_dev == theirs.st_dev
            && mine.st_ino == theirs.st_ino;
}

#endif

} // namespace tesk
