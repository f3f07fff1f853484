#include "platform/preferences/preference_writer.h"

#include "platform/debug/debug_log.h"
#include "platform/storage/safe_file.h"

#include <QFileInfo>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tesk {

namespace {

std::mutex g_hookMutex;
std::function<void(const QString &)> g_beforeWrite;
UserNotices::Text g_diskFullNotice;
std::chrono::milliseconds g_retryDelay = PreferenceWriter::kRetryDelay;

// A write that has not ended after this long is left to the operating system at exit.
constexpr auto kDrainLimit = std::chrono::seconds(5);

} // namespace

PreferenceWriter &PreferenceWriter::instance()
{
    // Never destroyed: stores may still be asked to write while the process ends, and
    // the exit drains the queue first (std::atexit below; the application also drains
    // when its event loop quits).
    static PreferenceWriter *writer = [] {
        auto *created = new PreferenceWriter();
        std::atexit([] { PreferenceWriter::instance().drain(); });
        return created;
    }();
    return *writer;
}

PreferenceWriter::PreferenceWriter()
{
    std::thread([this] { run(); }).detach();
}

void PreferenceWriter::setBeforeWriteForTesting(std::function<void(const QString &)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_beforeWrite = std::move(hook);
}

void PreferenceWriter::setDiskFullNotice(UserNotices::Text text)
{
    std::lock_guard lock(g_hookMutex);
    g_diskFullNotice = std::move(text);
}

UserNotices::Text PreferenceWriter::diskFullNotice()
{
    std::lock_guard lock(g_hookMutex);
    return g_diskFullNotice;
}

FolderNotice &PreferenceWriter::unwritableNotice()
{
    static FolderNotice *notice = new FolderNotice; // reported to until the process ends
    return *notice;
}

void PreferenceWriter::setRetryDelayForTesting(std::chrono::milliseconds delay)
{
    {
        std::lock_guard lock(g_hookMutex);
        g_retryDelay = delay;
    }
    // A retry an earlier test scheduled comes no later than the new delay.
    PreferenceWriter &writer = instance();
    std::lock_guard lock(writer.m_mutex);
    const auto latest = std::chrono::steady_clock::now() + delay;
    if (writer.m_retryAt && *writer.m_retryAt > latest)
        writer.m_retryAt = latest;
    writer.m_progress.notify_all();
}

void PreferenceWriter::ask(const std::shared_ptr<File> &file)
{
    {
        std::lock_guard values(file->mutex);
        ++file->asked;
    }
    std::lock_guard lock(m_mutex);
    queue(file);
}

void PreferenceWriter::askAtRetry(const std::shared_ptr<File> &file)
{
    {
        std::lock_guard values(file->mutex);
        ++file->asked;
    }
    std::lock_guard lock(m_mutex);
    if (file->queued)
        return; // its next write tries this change too
    std::chrono::milliseconds delay;
    {
        std::lock_guard hooks(g_hookMutex);
        delay = g_retryDelay;
    }
    // The first refused change after a quiet while is tried at once, so whoever awaits
    // it hears soon; the ones after it wait for the retry, every one at once.
    if (!file->lastTried || std::chrono::steady_clock::now() - *file->lastTried >= delay)
        queue(file);
    else
        retryLater(file);
    m_progress.notify_all(); // the writer waits for the retry time from now on
}

void PreferenceWriter::queue(const std::shared_ptr<File> &file)
{
    if (file->queued)
        return; // its next write takes this change too
    file->queued = true;
    m_queue.push_back(file);
    ++m_busyPaths[file->path];
    m_progress.notify_all();
}

void PreferenceWriter::retryLater(const std::shared_ptr<File> &file)
{
    for (const std::weak_ptr<File> &waiting : m_retrying)
        if (waiting.lock() == file)
            return;
    m_retrying.push_back(file);
    if (!m_retryAt) {
        std::lock_guard hooks(g_hookMutex);
        m_retryAt = std::chrono::steady_clock::now() + g_retryDelay;
    }
}

void PreferenceWriter::queueRetries()
{
    std::vector<std::weak_ptr<File>> retrying;
    retrying.swap(m_retrying);
    m_retryAt.reset();
    // A store that went meanwhile took its values with it (it waited for its writes).
    for (const std::weak_ptr<File> &weak : retrying)
        if (const std::shared_ptr<File> file = weak.lock())
            queue(file);
}

bool PreferenceWriter::waitFor(const File &file, quint64 asked)
{
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [&] { return file.tried >= asked; });
    return file.landed >= asked;
}

void PreferenceWriter::waitForPath(const QString &path)
{
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [&] { return !m_busyPaths.contains(path); });
}

void PreferenceWriter::drain()
{
    std::unique_lock lock(m_mutex);
    // One more try for files whose disk was full: there may be room by now.
    queueRetries();
    if (!m_progress.wait_for(lock, kDrainLimit, [&] { return m_queue.empty() && !m_writing; }))
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("preference writes still pending at exit"));
}

void PreferenceWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_retryAt) {
            // drain() may clear it while this waits, a test may bring it forward.
            const auto retryAt = *m_retryAt;
            m_progress.wait_until(lock, retryAt, [&] { return !m_queue.empty() || m_retryAt != retryAt; });
        } else {
            m_progress.wait(lock, [&] { return !m_queue.empty() || m_retryAt; });
        }
        if (m_queue.empty()) {
            if (m_retryAt && std::chrono::steady_clock::now() >= *m_retryAt)
                queueRetries();
            continue;
        }
        std::shared_ptr<File> file = std::move(m_queue.front());
        m_queue.pop_front();
        // From here on a change waits for the next write: this one may already have
        // taken the values without it.
        file->queued = false;
        m_writing = true;
        lock.unlock();
        const Outcome outcome = write(*file);
        lock.lock();
        m_writing = false;
        file->lastTried = std::chrono::steady_clock::now();
        const Trouble before = file->trouble.exchange(outcome.landed     ? Trouble::None
                                                      : outcome.diskFull ? Trouble::DiskFull
                                                                         : Trouble::Unwritable);
        const bool unwritable = file->trouble == Trouble::Unwritable;
        // Once per spell: a file that cannot be written is tried again at every refused change.
        if (unwritable && before != Trouble::Unwritable)
            DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("write failed"));
        bool tell = false;
        if (outcome.landed) {
            file->toldDiskFull = false;
        } else if (outcome.diskFull) {
            tell = !std::exchange(file->toldDiskFull, true);
            if (!file->queued)
                retryLater(file);
        }
        file->tried = qMax(file->tried, outcome.asked);
        if (outcome.landed)
            file->landed = qMax(file->landed, outcome.asked);
        if (--m_busyPaths[file->path] == 0)
            m_busyPaths.remove(file->path);
        m_progress.notify_all();
        if (tell || unwritable) {
            lock.unlock();
            if (unwritable)
                unwritableNotice().report(QFileInfo(file->path).absolutePath());
            else if (UserNotices::Text text = diskFullNotice())
                UserNotices::post(std::move(text));
            lock.lock();
        }
    }
}

PreferenceWriter::Outcome PreferenceWriter::write(File &file)
{
    std::string text;
    Outcome outcome;
    {
        std::lock_guard values(file.mutex);
        outcome.asked = file.asked;
        text = file.values.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_beforeWrite;
    }
    if (hook)
        hook(file.path);
    SafeFile::Failure failure = SafeFile::Failure::None;
    outcome.landed =
            SafeFile::writeAtomically(file.path, QByteArray::fromStdString(text), SafeFile::OwnerOnly, &failure);
    outcome.diskFull = failure == SafeFile::Failure::DiskFull;
    if (outcome.diskFull)
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("write failed: the disk is full; kept in memory"));
    return outcome;
}

} // namespace tesk
