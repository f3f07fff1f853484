// The C library's write and sync calls, as the test program sees them while a FullDisk,
// FileSyncs or HeldSyncs lives. A definition in the program comes before the C library's in every
// lookup of the name, so Qt, SQLite and libmpv (opened later with dlopen) all call these;
// each hands the call on to the C library's own (the next definition of its name) unless
// it is for a file under the full folder; a sync waits first while HeldSyncs holds it,
// then is counted for FileSyncs. Outside
// the folders, and while neither lives, a call costs an atomic read or two more. The
// renames and folder syncs of a FileCallLog are recorded here too, as they pass.
#include "support/full_disk.h"
#include "support/file_call_log.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Disk {
    std::mutex mutex;
    std::string folder; // canonical, with a trailing slash
    qint64 room = 0;
    tesk::testing::FullDisk::Fails fails = tesk::testing::FullDisk::Fails::Writes;
};

std::atomic<bool> g_active{false};
std::atomic<int> g_refusals{0};

// The syncs counted for FileSyncs, by file name.
struct Syncs {
    std::mutex mutex;
    std::string folder; // canonical, with a trailing slash
    std::map<std::string, int> byName;
};

std::atomic<bool> g_countingSyncs{false};

Syncs &syncs()
{
    static Syncs *state = new Syncs; // used by syncs until the process ends
    return *state;
}

Disk &disk()
{
    static Disk *state = new Disk; // used by writes until the process ends
    return *state;
}

bool under(const std::string &path, const std::string &folder)
{
    return path.compare(0, folder.size(), folder) == 0;
}

// The path of the file open as `fd`; empty when it cannot be told.
std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

bool fileUnderFolder(int fd, const std::string &folder)
{
    const std::string path = pathOf(fd);
    return !path.empty() && under(path, folder);
}

// The syncs HeldSyncs holds: of the files under its folder whose name holds its text.
struct Holds {
    std::mutex mutex;
    std::condition_variable changed;
    std::string folder; // canonical, with a trailing slash
    std::string nameHolds;
    bool holding = false;
    int waiting = 0;
};

std::atomic<bool> g_holdingSyncs{false};

Holds &holds()
{
    static Holds *state = new Holds; // used by syncs until the process ends
    return *state;
}

// A sync of a held file waits here until HeldSyncs lets go.
void waitIfHeld(int fd)
{
    if (!g_holdingSyncs.load(std::memory_order_acquire))
        return;
    const std::string path = pathOf(fd);
    Holds &state = holds();
    std::unique_lock lock(state.mutex);
    if (!state.holding || path.empty() || !under(path, state.folder)
        || path.substr(path.rfind('/') + 1).find(state.nameHolds) == std::string::npos)
        return;
    ++state.waiting;
    state.changed.notify_all();
    state.changed.wait(lock, [&state] { return !state.holding; });
    --state.waiting;
}

void countSync(int fd)
{
    if (!g_countingSyncs.load(std::memory_order_acquire))
        return;
    const std::string path = pathOf(fd);
    Syncs &state = syncs();
    std::lock_guard lock(state.mutex);
    if (!path.empty() && under(path, state.folder))
        ++state.byName[path.substr(path.rfind('/') + 1)];
}

// How many of `count` bytes a write to `fd` may write (0 refuses it with ENOSPC).
size_t allowed(int fd, size_t count)
{
    if (!g_active.load(std::memory_order_acquire) || count == 0)
        return count;
    Disk &state = disk();
    std::lock_guard lock(state.mutex);
    if (state.fails != tesk::testing::FullDisk::Fails::Writes || !fileUnderFolder(fd, state.folder))
        return count;
    const size_t granted = size_t(std::min<qint64>(qint64(count), state.room));
    state.room -= qint64(granted);
    if (granted == 0)
        ++g_refusals;
    return granted;
}

bool syncRefused(int fd)
{
    if (!g_active.load(std::memory_order_acquire))
        return false;
    Disk &state = disk();
    std::lock_guard lock(state.mutex);
    if (state.fails != tesk::testing::FullDisk::Fails::Syncs || !fileUnderFolder(fd, state.folder))
        return false;
    ++g_refusals;
    return true;
}

// The bytes free under the folder, for a statvfs of `path`; -1 for a path elsewhere.
qint64 roomAt(const char *path)
{
    if (!g_active.load(std::memory_order_acquire) || !path)
        return -1;
    char resolved[PATH_MAX];
    if (!::realpath(path, resolved))
        return -1;
    Disk &state = disk();
    std::lock_guard lock(state.mutex);
    if (!under(std::string(resolved) + '/', state.folder))
        return -1;
    return state.fails == tesk::testing::FullDisk::Fails::Writes ? state.room : 0;
}

template <typename Answer>
void reportRoom(const char *path, Answer *answer)
{
    const qint64 room = roomAt(path);
    if (room < 0)
        return;
    const qint64 blockSize = answer->f_frsize > 0 ? qint64(answer->f_frsize) : 4096;
    answer->f_bavail = answer->f_bfree = decltype(answer->f_bavail)(room / blockSize);
}

template <typename Fn>
Fn *next(const char *name)
{
    void *found = ::dlsym(RTLD_NEXT, name);
    if (!found)
        std::abort();
    return reinterpret_cast<Fn *>(found);
}

size_t totalOf(const struct iovec *iov, int count)
{
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += iov[i].iov_len;
    return total;
}

// A vector write that may write only part of its pieces: the ones that fit, the last
// of them cut.
int fittingPieces(const struct iovec *iov, int count, size_t granted, struct iovec *out)
{
    int used = 0;
    for (int i = 0; i < count && granted > 0; ++i) {
        out[used] = iov[i];
        out[used].iov_len = std::min(iov[i].iov_len, granted);
        granted -= out[used].iov_len;
        ++used;
    }
    return used;
}

// The FileCallLog's folder and entries.
struct CallLog {
    std::mutex mutex;
    std::string folder; // canonical, with a trailing slash
    std::vector<std::string> calls;
};

std::atomic<bool> g_logging{false};

CallLog &callLog()
{
    static CallLog *state = new CallLog; // used by syncs until the process ends
    return *state;
}

// `path` relative to the log's folder, or nullopt when it is not under it.
std::optional<std::string> loggedPath(const std::string &path, const CallLog &log)
{
    const std::string withSlash = path + '/';
    if (withSlash == log.folder)
        return std::string(".");
    if (!under(path, log.folder))
        return std::nullopt;
    return path.substr(log.folder.size());
}

void logFolderSync(int fd)
{
    if (!g_logging.load(std::memory_order_acquire))
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return;
    CallLog &log = callLog();
    std::lock_guard lock(log.mutex);
    if (const auto path = loggedPath(std::string(target, size_t(length)), log))
        log.calls.push_back("sync " + *path);
}

// A file given the name `to` (by a rename or a link), relative to the folder `at`
// (AT_FDCWD: the working folder).
void logPlacing(int at, const char *to)
{
    if (!g_logging.load(std::memory_order_acquire) || !to)
        return;
    std::string path(to);
    if (path.empty() || path[0] != '/') {
        char folder[PATH_MAX];
        if (at == AT_FDCWD) {
            if (!::getcwd(folder, sizeof folder))
                return;
            path = std::string(folder) + '/' + path;
        } else {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", at);
            const ssize_t length = ::readlink(link, folder, sizeof folder - 1);
            if (length <= 0)
                return;
            path = std::string(folder, size_t(length)) + '/' + path;
        }
    }
    // The folder's own path resolved, so that links in the log's folder do not hide it.
    const std::string::size_type slash = path.rfind('/');
    char resolved[PATH_MAX];
    if (!::realpath(path.substr(0, slash).c_str(), resolved))
        return;
    path = std::string(resolved) + path.substr(slash);
    CallLog &log = callLog();
    std::lock_guard lock(log.mutex);
    if (const auto relative = loggedPath(path, log))
        log.calls.push_back("place " + *relative);
}

ssize_t refused()
{
    errno = ENOSPC;
    return -1;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *buffer, size_t count)
{
    static auto *real = next<ssize_t(int, const void *, size_t)>("write");
    const size_t granted = allowed(fd, count);
    return granted == 0 && count > 0 ? refused() : real(fd, buffer, granted);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static auto *real = next<ssize_t(int, const void *, size_t, off_t)>("pwrite");
    const size_t granted = allowed(fd, count);
    return granted == 0 && count > 0 ? refused() : real(fd, buffer, granted, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    static auto *real = next<ssize_t(int, const void *, size_t, off64_t)>("pwrite64");
    const size_t granted = allowed(fd, count);
    return granted == 0 && count > 0 ? refused() : real(fd, buffer, granted, offset);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    static auto *real = next<ssize_t(int, const struct iovec *, int)>("writev");
    const size_t total = totalOf(iov, count);
    const size_t granted = allowed(fd, total);
    if (granted == total)
        return real(fd, iov, count);
    if (granted == 0 || count > IOV_MAX)
        return refused();
    struct iovec pieces[IOV_MAX];
    return real(fd, pieces, fittingPieces(iov, count, granted, pieces));
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    static auto *real = next<ssize_t(int, const struct iovec *, int, off_t)>("pwritev");
    const size_t total = totalOf(iov, count);
    const size_t granted = allowed(fd, total);
    if (granted == total)
        return real(fd, iov, count, offset);
    if (granted == 0 || count > IOV_MAX)
        return refused();
    struct iovec pieces[IOV_MAX];
    return real(fd, pieces, fittingPieces(iov, count, granted, pieces), offset);
}

int fsync(int fd)
{
    static auto *real = next<int(int)>("fsync");
    waitIfHeld(fd);
    countSync(fd);
    logFolderSync(fd);
    return syncRefused(fd) ? int(refused()) : real(fd);
}

int fdatasync(int fd)
{
    static auto *real = next<int(int)>("fdatasync");
    waitIfHeld(fd);
    countSync(fd);
    logFolderSync(fd);
    return syncRefused(fd) ? int(refused()) : real(fd);
}

int rename(const char *from, const char *to) __THROW
{
    static auto *real = next<int(const char *, const char *)>("rename");
    const int result = real(from, to);
    if (result == 0)
        logPlacing(AT_FDCWD, to);
    return result;
}

int renameat(int fromAt, const char *from, int toAt, const char *to) __THROW
{
    static auto *real = next<int(int, const char *, int, const char *)>("renameat");
    const int result = real(fromAt, from, toAt, to);
    if (result == 0)
        logPlacing(toAt, to);
    return result;
}

int link(const char *from, const char *to) __THROW
{
    static auto *real = next<int(const char *, const char *)>("link");
    const int result = real(from, to);
    if (result == 0)
        logPlacing(AT_FDCWD, to);
    return result;
}

int linkat(int fromAt, const char *from, int toAt, const char *to, int flags) __THROW
{
    static auto *real = next<int(int, const char *, int, const char *, int)>("linkat");
    const int result = real(fromAt, from, toAt, to, flags);
    if (result == 0)
        logPlacing(toAt, to);
    return result;
}

int renameat2(int fromAt, const char *from, int toAt, const char *to, unsigned int flags) __THROW
{
    static auto *real = next<int(int, const char *, int, const char *, unsigned int)>("renameat2");
    const int result = real(fromAt, from, toAt, to, flags);
    if (result == 0)
        logPlacing(toAt, to);
    return result;
}

int statvfs(const char *path, struct statvfs *answer) __THROW
{
    static auto *real = next<int(const char *, struct statvfs *)>("statvfs");
    const int result = real(path, answer);
    if (result == 0)
        reportRoom(path, answer);
    return result;
}

int statvfs64(const char *path, struct statvfs64 *answer) __THROW
{
    static auto *real = next<int(const char *, struct statvfs64 *)>("statvfs64");
    const int result = real(path, answer);
    if (result == 0)
        reportRoom(path, answer);
    return result;
}

} // extern "C"

namespace tesk::testing {

namespace {

// `folder` (made when missing) as the layer compares paths: canonical, with a trailing
// slash. Throws when it cannot be made, or while another `who` watches a folder.
std::string folderToWatch(const QString &folder, const char *who, const std::atomic<bool> &watching)
{
    QDir().mkpath(folder);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        throw std::runtime_error(std::string(who) + ": no folder " + folder.toStdString());
    if (watching.load())
        throw std::runtime_error(std::string(who) + ": one at a time");
    return QFile::encodeName(canonical).toStdString() + '/';
}

} // namespace

FullDisk::FullDisk(const QString &folder, qint64 room, Fails fails)
{
    std::string watched = folderToWatch(folder, "FullDisk", g_active);
    Disk &state = disk();
    {
        std::lock_guard lock(state.mutex);
        state.folder = std::move(watched);
        state.room = room;
        state.fails = fails;
    }
    g_active.store(true, std::memory_order_release);
}

FullDisk::~FullDisk()
{
    g_active.store(false, std::memory_order_release);
}

int FullDisk::refusals()
{
    return g_refusals.load();
}

FileSyncs::FileSyncs(const QString &folder)
{
    std::string watched = folderToWatch(folder, "FileSyncs", g_countingSyncs);
    Syncs &state = syncs();
    {
        std::lock_guard lock(state.mutex);
        state.folder = std::move(watched);
        state.byName.clear();
    }
    g_countingSyncs.store(true, std::memory_order_release);
}

FileSyncs::~FileSyncs()
{
    g_countingSyncs.store(false, std::memory_order_release);
}

HeldSyncs::HeldSyncs(const QString &folder, const QString &nameHolds)
{
    std::string watched = folderToWatch(folder, "HeldSyncs", g_holdingSyncs);
    Holds &state = holds();
    {
        std::lock_guard lock(state.mutex);
        state.folder = std::move(watched);
        state.nameHolds = QFile::encodeName(nameHolds).toStdString();
        state.holding = true;
    }
    g_holdingSyncs.store(true, std::memory_order_release);
}

HeldSyncs::~HeldSyncs()
{
    release();
    g_holdingSyncs.store(false, std::memory_order_release);
}

void HeldSyncs::release()
{
    Holds &state = holds();
    std::lock_guard lock(state.mutex);
    state.holding = false;
    state.changed.notify_all();
}

int HeldSyncs::waiting() const
{
    Holds &state = holds();
    std::lock_guard lock(state.mutex);
    return state.waiting;
}

int FileSyncs::of(const QString &fileName) const
{
    Syncs &state = syncs();
    std::lock_guard lock(state.mutex);
    const auto found = state.byName.find(QFile::encodeName(fileName).toStdString());
    return found == state.byName.end() ? 0 : found->second;
}

} // namespace tesk::testing

namespace tesk::testing {

FileCallLog::FileCallLog(const QString &folder)
{
    QDir().mkpath(folder);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        throw std::runtime_error("FileCallLog: no folder " + folder.toStdString());
    if (g_logging.load())
        throw std::runtime_error("FileCallLog: one at a time");
    CallLog &log = callLog();
    {
        std::lock_guard lock(log.mutex);
        log.folder = QFile::encodeName(canonical).toStdString() + '/';
        log.calls.clear();
    }
    g_logging.store(true, std::memory_order_release);
}

FileCallLog::~FileCallLog()
{
    g_logging.store(false, std::memory_order_release);
}

QStringList FileCallLog::calls() const
{
    CallLog &log = callLog();
    std::lock_guard lock(log.mutex);
    QStringList out;
    for (const std::string &call : log.calls)
        out << QString::fromStdString(call);
    return out;
}

} // namespace tesk::testing
