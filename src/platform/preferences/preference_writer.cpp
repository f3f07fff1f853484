#include "platform/preferences/preference_writer.h"

#include "platform/debug/debug_log.h"
#include "platform/storage/safe_file.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tesk {

namespace {

std::mutex g_hookMutex;
std::function<void(const QString &)> g_beforeWrite;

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

void PreferenceWriter::ask(const std::shared_ptr<File> &file)
{
    {
        std::lock_guard values(file->mutex);
        ++file->asked;
    }
    std::lock_guard lock(m_mutex);
    if (file->queued)
        return; // its next write takes this change too
    file->queued = true;
    m_queue.push_back(file);
    ++m_busyPaths[file->path];
    m_progress.notify_all();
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
    if (!m_progress.wait_for(lock, kDrainLimit, [&] { return m_queue.empty() && !m_writing; }))
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("preference writes still pending at exit"));
}

void PreferenceWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_progress.wait(lock, [&] { return !m_queue.empty(); });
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
        file->failing = !outcome.landed;
        file->tried = qMax(file->tried, outcome.asked);
        if (outcome.landed)
            file->landed = qMax(file->landed, outcome.asked);
        if (--m_busyPaths[file->path] == 0)
            m_busyPaths.remove(file->path);
        m_progress.notify_all();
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
    outcome.landed = SafeFile::writeAtomically(file.path, QByteArray::fromStdString(text), SafeFile::OwnerOnly);
    if (!outcome.landed)
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("write failed"));
    return outcome;
}

} // namespace tesk
