#pragma once

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tesk {

// The one thread that writes preference files, so that a change never waits for the
// disk on the thread that made it. Changes that arrive while a file is being written
// are coalesced into its next write, which takes the values as they are then. Every
// write goes through SafeFile::writeAtomically (temporary file, rename, owner-only).
class PreferenceWriter {
public:
    // One store's values as both the store and the writer see them.
    struct File {
        explicit File(QString filePath) : path(std::move(filePath)) {}
        const QString path;
        std::mutex mutex; // guards values and asked
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        quint64 asked = 0; // changes asked to be written so far
        // Set after a write that failed, cleared after one that landed.
        std::atomic<bool> failing = false;
        // Under the writer's lock: the last `asked` a write was tried for / landed for.
        quint64 tried = 0;
        quint64 landed = 0;
        bool queued = false;
    };

    static PreferenceWriter &instance();

    // Counts one more change of `file` and schedules its write.
    void ask(const std::shared_ptr<File> &file);
    // Blocks until a write was tried for every change of `file` up to `asked`; whether
    // the last one tried landed them on disk.
    bool waitFor(const File &file, quint64 asked);
    // Blocks until no write of `path` is waiting or running (a reader of the file then
    // sees every change asked so far).
    void waitForPath(const QString &path);
    // Blocks until every scheduled write is done (at exit); gives up after a few
    // seconds, saying so in the log, rather than hang the exit.
    void drain();

    // Tests: called on the writing thread before each write, with the path.
    static void setBeforeWriteForTesting(std::function<void(const QString &)> hook);

private:
    PreferenceWriter();
    void run();
    struct Outcome {
        quint64 asked = 0; // the changes the written values hold
        bool landed = false;
    };
    static Outcome write(File &file);

    std::mutex m_mutex;
    std::condition_variable m_progress;
    std::deque<std::shared_ptr<File>> m_queue;
    QHash<QString, int> m_busyPaths; // queued or being written
    bool m_writing = false;
};

} // namespace tesk
