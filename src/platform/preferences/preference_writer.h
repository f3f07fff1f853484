#pragma once

#include "platform/notices/folder_notice.h"
#include "platform/notices/user_notices.h"

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tesk {

// The one thread that writes preference files, so that a change never waits for the
// disk on the thread that made it. Changes that arrive while a file is being written
// are coalesced into its next write, which takes the values as they are then. Every
// write goes through SafeFile::writeAtomically (temporary file, rename, owner-only).
//
// A full disk loses nothing: the values stay in memory, the file keeps its last whole
// content, and the writer tries the file again every kRetryDelay (and at every change,
// and once more at exit) until a write lands. The user is told once per spell of full
// disk, through the notice the application sets (setDiskFullNotice).
//
// A file whose folder cannot be made or written refuses changes (Preferences); a
// refused change has the file tried again, but not more than once every kRetryDelay,
// and the log says it failed once per spell. The user is told once per start
// (unwritableNotice).
class PreferenceWriter {
public:
    // Why a file's last write failed; None once one landed.
    enum class Trouble {
        None,
        DiskFull,   // passing: changes are kept in memory and written once there is room
        Unwritable, // the folder cannot be made or written: changes are refused
    };

    // One store's values as both the store and the writer see them.
    struct File {
        explicit File(QString filePath) : path(std::move(filePath)) {}
        const QString path;
        std::mutex mutex; // guards values and asked
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        quint64 asked = 0; // changes asked to be written so far
        // Set after a write that failed, cleared after one that landed.
        std::atomic<Trouble> trouble = Trouble::None;
        // Under the writer's lock: the last `asked` a write was tried for / landed for.
        quint64 tried = 0;
        quint64 landed = 0;
        bool queued = false;
        bool toldDiskFull = false; // the user heard of this spell of full disk
        std::optional<std::chrono::steady_clock::time_point> lastTried; // the last write's end
    };

    // How long a file whose disk was full waits before it is tried again on its own.
    static constexpr std::chrono::milliseconds kRetryDelay{15'000};

    static PreferenceWriter &instance();

    // Counts one more change of `file` and schedules its write.
    void ask(const std::shared_ptr<File> &file);
    // The same for a file that cannot be written now: it is tried at once when its last
    // write was kRetryDelay ago or more, else at the next retry with every change asked
    // meanwhile; never once per change.
    void askAtRetry(const std::shared_ptr<File> &file);
    // Blocks until a write was tried for every change of `file` up to `asked`; whether
    // the last one tried landed them on disk.
    bool waitFor(const File &file, quint64 asked);
    // Blocks until no write of `path` is waiting or running (a reader of the file then
    // sees every change asked so far).
    void waitForPath(const QString &path);
    // Blocks until every scheduled write is done (at exit); gives up after a few
    // seconds, saying so in the log, rather than hang the exit.
    void drain();

    // The notice the user gets (once per spell) when preferences cannot be written
    // because the disk is full; set by the application, which knows the user's language.
    // None (the default) tells nobody.
    static void setDiskFullNotice(UserNotices::Text text);
    static UserNotices::Text diskFullNotice();
    // The notice the user gets (once per start) when preferences cannot be written for
    // any other reason (their folder cannot be made or written): changes are not kept.
    // The application sets its text; Preferences reports a folder it finds unusable.
    static FolderNotice &unwritableNotice();

    // Tests: called on the writing thread before each write, with the path.
    static void setBeforeWriteForTesting(std::function<void(const QString &)> hook);
    // Tests: the wait before a file whose disk was full (or that cannot be written) is
    // tried again; a retry already scheduled comes no later than that from now.
    static void setRetryDelayForTesting(std::chrono::milliseconds delay);

private:
    PreferenceWriter();
    void run();
    struct Outcome {
        quint64 asked = 0; // the changes the written values hold
        bool landed = false;
        bool diskFull = false;
    };
    static Outcome write(File &file);
    // Under m_mutex.
    void queue(const std::shared_ptr<File> &file);
    void retryLater(const std::shared_ptr<File> &file);
    void queueRetries();

    std::mutex m_mutex;
    std::condition_variable m_progress;
    std::deque<std::shared_ptr<File>> m_queue;
    QHash<QString, int> m_busyPaths; // queued or being written
    bool m_writing = false;
    // Files whose disk was full, tried again at m_retryAt.
    std::vector<std::weak_ptr<File>> m_retrying;
    std::optional<std::chrono::steady_clock::time_point> m_retryAt;
};

} // namespace tesk
