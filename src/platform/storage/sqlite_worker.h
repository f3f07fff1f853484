#pragma once

#include "platform/async/await_future.h"
#include "platform/notices/folder_notice.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tesk {

// The layout a database file is opened at. A file whose `PRAGMA user_version` is 0
// is new: `statements` run in one transaction and the version is set to `version`.
// There is no upgrade step (a new layout gets a new file name): a file at any other
// version was made by another build, and is kept aside for it (see SqliteFreshStart).
struct SqliteSchema {
    int version = 1;
    std::vector<std::string> statements;
};

// A store's file that could not be used, moved aside under a name of its own (never
// overwritten, never deleted) and replaced by a new, empty file of the store's layout.
struct SqliteFreshStart {
    enum class Cause {
        Unreadable,  // not a database, or damaged (cut short, overwritten): "<file>.corrupt-<time>"
        OtherLayout, // made by another build at another schema version n: "<file>.v<n>-<time>"
    };
    Cause cause = Cause::Unreadable;
    QString keptAs; // the path the old file now has
};

// Thrown to callers of run() when the database could not be opened.
class SqliteUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection to one database file, owned by one dedicated thread that runs
// jobs one at a time in the order they were queued. The UI thread never touches the
// connection: run() queues a job and resumes the caller on its own thread with the
// job's value (or its exception), so a caller waits without blocking its event loop.
//
// The connection is opened by the first job: the folder is created readable by the
// owner only (the files hold stream addresses with panel credentials), the file is
// created with mode 0600, WAL journaling is switched on and the schema is created
// when the file is new. Another process that holds the file (a developer tool) is
// waited for up to kBusyTimeoutMs before a statement fails as busy.
//
// A file that is not a database, is damaged or has another schema version would keep
// the store off for good: it is moved aside with its journal (SqliteFreshStart) and a
// new file is made, at the opening or, for damage a statement runs into later, at the
// next job (the failing job still fails: a half-written batch must not land in the new
// file). A full disk, an I/O error or a busy file is no damage: nothing is moved, and
// the next job opens the file again. What happens after an opening that fails for
// other reasons (the folder cannot be made, no permission) is chosen per store.
class SqliteWorker {
public:
    enum class OpenFailure {
        Remember, // every later job fails at once; the file is not tried again (a
                  // passing trouble of the disk is still tried again)
        Retry,    // the next job tries to open the file again
    };

    struct Options {
        QString path;                  // the database file
        SqliteSchema schema;
        OpenFailure openFailure = OpenFailure::Remember;
        std::function<void()> beforeOpen; // runs on the worker thread right before the first opening
        // Connection settings run at each opening, after the schema (e.g. "PRAGMA cache_size = -32768").
        std::vector<std::string> connectionPragmas;
        // Each commit reaches the disk before the job ends. Off, a power cut may drop the
        // last commits (never corrupting the file): fine for a store rebuilt from a list,
        // not for one that holds what only the user made.
        bool syncEveryCommit = false;
        // Runs on the worker thread once the file was moved aside (the new one is made
        // by the same opening, or by the next job): a store of the user's own data
        // tells the user here.
        std::function<void(const SqliteFreshStart &)> afterFreshStart;
    };

    static constexpr int kBusyTimeoutMs = 5000;

    // The notice the user gets (once per start) when a store's folder cannot be made
    // or written, so the store stays off: set by the application, which knows the
    // user's language and what the stores keep.
    static FolderNotice &unwritableFolderNotice();

    explicit SqliteWorker(Options options);
    // Lets queued jobs finish, closes the connection and ends the thread.
    ~SqliteWorker();
    SqliteWorker(const SqliteWorker &) = delete;
    SqliteWorker &operator=(const SqliteWorker &) = delete;

    QString path() const { return m_options.path; }
    // True once an opening failed under OpenFailure::Remember.
    bool openFailed() const { return m_openFailed.load(std::memory_order_acquire); }

    // Runs `fn(SQLite::Database &)` on the worker thread. `fn` must own what it
    // touches (capture values, never references of the caller). Throws
    // SqliteUnavailable when the database cannot be opened, and whatever `fn` throws.
    template <typename Fn>
    auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, SQLite::Database &>>
    {
        // Not a coroutine itself: the job is queued at the call, in call order, and
        // `fn` is moved straight into it.
        using R = std::invoke_result_t<Fn, SQLite::Database &>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        if (openFailed()) {
            promise->start();
            promise->setException(std::make_exception_ptr(
                SqliteUnavailable("database could not be opened: " + m_options.path.toStdString())));
            promise->finish();
        } else {
            enqueue([this, promise, fn = std::move(fn)]() mutable {
                promise->start();
                try {
                    SQLite::Database &db = connection();
                    if constexpr (std::is_void_v<R>)
                        fn(db);
                    else
                        promise->addResult(fn(db));
                } catch (const SQLite::Exception &error) {
                    // Before the caller hears of it: its next job already finds the new file.
                    setAsideIfDamaged(error);
                    promise->setException(std::current_exception());
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
        }
        // The value is moved to the caller, never copied: a large one (a cached
        // library) would otherwise be copied and freed on the caller's thread.
        return awaitFuture(std::move(future));
    }

    // "?,?,?" with `count` placeholders, for IN lists whose values are all bound.
    static std::string placeholders(qsizetype count);

private:
    void enqueue(std::function<void()> job);
    void loop();
    // The open connection, opening it when needed; throws when it cannot be opened.
    SQLite::Database &connection();
    std::unique_ptr<SQLite::Database> open();
    // Creates the folder and the owner-only file when missing; connects with the busy timeout.
    std::unique_ptr<SQLite::Database> connect() const;
    // Journaling, the schema of a new file and the connection settings; the version
    // found instead when the file has another one (nothing is changed then).
    int prepare(SQLite::Database &db) const;
    // Moves the file and its journal aside and tells the store; throws when it cannot.
    void setAside(SqliteFreshStart::Cause cause, int version);
    // A statement met a damaged file: closes it and moves it aside.
    void setAsideIfDamaged(const SQLite::Exception &error);

    Options m_options;
    std::unique_ptr<SQLite::Database> m_db; // worker thread only
    std::exception_ptr m_openError;         // worker thread only
    bool m_beforeOpenDone = false;          // worker thread only
    int m_failingOpenings = 0;              // worker thread only: in a row, logged once
    std::atomic<bool> m_openFailed{false};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tesk
