// Kill-during-write checks: a child process writes through one store without pause
// and is killed with SIGKILL at a random moment; a fresh reader then must see a
// complete state (the old one or a newer one), never a torn file, a lost list or a
// database that fails its integrity check. The program runs itself as the writer
// ("--writer STORE FOLDER").

#include "playlist/cache/playlist_cache.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "catalog/tmdb_content_id.h"
#include "playlist/index/lazy_section_cache.h"
#include "content/models/content_library.h"
#include "platform/storage/chunked_secure_store.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/safe_file.h"
#include "playback/history/watch_history_store.h"
#include "content/playlists/local_playlist_repository.h"
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/cloud_sync_engine.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "content/account/playlist_account_store.h"
#include "profiles/user_content/user_content_state_repository.h"

#include "support/loopback_backend.h"

#include <QCoro/QCoroTask>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace tesk;

namespace {

const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kSource = QStringLiteral("kill_source");

// State number `n` of every store holds `n` items named "item-<i>" for i < n, so a
// reader can tell a complete state from a torn one.
QStringList itemNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names.append(QStringLiteral("item-%1").arg(i));
    return names;
}

M3UEntryList sectionEntries(int n)
{
    M3UEntryList entries;
    for (const QString &name : itemNames(n)) {
        M3UEntry entry;
        entry.name = name;
        entry.url = QStringLiteral("http://stream.test/") + name;
        entry.group = QStringLiteral("group");
        entry.index = entries.size();
        entries.append(entry);
    }
    return entries;
}

ContentLibrary catalogLibrary(int n)
{
    Json items = Json::array();
    for (const QString &name : itemNames(n))
        items.push_back({{"t", "channel"}, {"id", name.toStdString()}, {"title", name.toStdString()}});
    return ContentLibrary::fromJson({{"ch", Json::array({{{"id", "g"}, {"title", "Group"}, {"items", items}}})}});
}

// A secret service that keeps each entry whole, as the system's does: one file per
// entry, replaced atomically. The chunked store above it splits long values.
class FileSecretEntries final : public SecretEntries {
public:
    explicit FileSecretEntries(QString folder) : m_folder(std::move(folder)) {}

    QCoro::Task<SecureStoreResult> readEntry(QString key) override
    {
        bool ok = false;
        const QByteArray bytes = SafeFile::readAll(pathOf(key), &ok);
        co_return ok ? SecureStoreResult::success(QString::fromUtf8(bytes)) : SecureStoreResult::notFound();
    }
    QCoro::Task<SecureStoreResult> writeEntry(QString key, QString value) override
    {
        co_return SafeFile::writeAtomically(pathOf(key), value.toUtf8())
            ? SecureStoreResult::success()
            : SecureStoreResult::failure(SecureStoreResult::Status::Failed, QStringLiteral("write failed"));
    }
    QCoro::Task<SecureStoreResult> removeEntry(QString key) override
    {
        co_return QFile::remove(pathOf(key)) ? SecureStoreResult::success() : SecureStoreResult::notFound();
    }

private:
    QString pathOf(const QString &key) const
    {
        return m_folder + QStringLiteral("/secrets/") + QString::fromLatin1(key.toUtf8().toHex());
    }
    QString m_folder;
};

// The stores in `folder`: the process-wide ones the playlist source list and the
// playlist cache use, and the watch history.
struct ProcessStores {
    explicit ProcessStores(const QString &folder)
        : folder(folder), preferences(folder + QStringLiteral("/preferences.json")),
          secrets(std::make_unique<FileSecretEntries>(folder)), mirror(folder),
          history(folder + QStringLiteral("/tesk_watch_history.db"))
    {
        Preferences::setInstance(&preferences);
        SecureStore::setInstance(&secrets);
        PlaylistCache::setDirectory(folder + QStringLiteral("/playlists"));
        PlaylistCache::setMirror(&mirror);
    }
    ~ProcessStores()
    {
        PlaylistCache::setMirror(nullptr);
        PlaylistCache::setDirectory(QString());
        SecureStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }
    QString folder;
    Preferences preferences;
    ChunkedSecureStore secrets;
    LibraryMirrorStore mirror;
    WatchHistoryStore history;
};

// The writing side's stores, kept for every write into the same folder.
std::unique_ptr<ProcessStores> g_writerStores;

ProcessStores &writerStores(const QString &folder)
{
    if (!g_writerStores || g_writerStores->folder != folder) {
        g_writerStores.reset();
        g_writerStores = std::make_unique<ProcessStores>(folder);
    }
    return *g_writerStores;
}

// Long enough entries that a list of a few spans several parts of the secret store.
PlaylistSourceList playlistSources(int n)
{
    PlaylistSourceList sources;
    for (const QString &name : itemNames(n)) {
        PlaylistSource source;
        source.id = name;
        source.name = name;
        source.type = PlaylistType::xtream;
        source.source = QStringLiteral("http://panel.test/") + QString(400, u'p');
        source.xtreamUsername = QStringLiteral("user");
        source.xtreamPassword = QString(200, u's');
        sources.append(source);
    }
    return sources;
}

QList<WatchHistoryEntry> watchEntries(int n)
{
    QList<WatchHistoryEntry> entries;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    for (const QString &name : itemNames(n)) {
        WatchHistoryEntry entry;
        entry.entryId = name;
        entry.title = name;
        entry.type = QStringLiteral("movie");
        entry.position = std::chrono::seconds(60);
        entry.duration = std::chrono::seconds(600);
        entry.watchedAt = start;
        // Newest first on reading: item-0 is the newest.
        entry.lastResumedAt = start.addSecs(-entries.size());
        entries.append(entry);
    }
    return entries;
}

bool integrityOk(const QString &databasePath)
{
    SQLite::Database raw(databasePath.toStdString(), SQLite::OPEN_READONLY);
    return raw.execAndGet("PRAGMA integrity_check").getString() == "ok";
}

// State `n` of the catalogue SQL store: 801 films (two write batches) and 3 live
// channels under a hash of its own ("stage"), then moved to kHash together with 401
// films added as a grown playlist's are (two batches), then 401 films appended (two
// batches); a "deleted" hash gets the channels too and loses them again. Every name
// starts with "s<n> ", so the rows of a present section tell which state they are of.
const int kSqlFilms = 801;
const int kSqlGrownFilms = 401;
const int kSqlAppendedFilms = 401;
const int kSqlChannels = 3;
const QString kDeletedHash = QString(40, u'd');

QString sqlStageHash(int n)
{
    return QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
}

QStringList sqlNames(int n, const char *kind, int from, int count)
{
    QStringList names;
    for (int i = from; i < from + count; ++i)
        names.append(QStringLiteral("s%1 %2 %3").arg(n).arg(QLatin1String(kind)).arg(i));
    return names;
}

M3UEntryList sqlEntries(const QStringList &names, ContentSection section, int firstIndex)
{
    M3UEntryList entries;
    for (const QString &name : names) {
        M3UEntry entry;
        entry.name = name;
        entry.url = QStringLiteral("http://stream.test/") + QString::number(firstIndex + entries.size());
        entry.group = QStringLiteral("Cine");
        entry.section = section;
        entry.index = firstIndex + entries.size();
        entry.year = 1950 + int(entry.index % 50);
        entries.append(entry);
    }
    return entries;
}

// The writing side's SQL store: one connection for all its writes, as in the player.
std::unique_ptr<CatalogEntryStore> g_sqlWriterStore;

void writeSqlState(const QString &folder, int n)
{
    if (!g_sqlWriterStore)
        g_sqlWriterStore = std::make_unique<CatalogEntryStore>(folder);
    CatalogEntryStore &store = *g_sqlWriterStore;
    const QString stage = sqlStageHash(n);
    QCoro::waitFor(store.writeSection(stage, ContentSection::movies,
                                      sqlEntries(sqlNames(n, "film", 0, kSqlFilms), ContentSection::movies, 0)));
    const M3UEntryList channels = sqlEntries(sqlNames(n, "channel", 0, kSqlChannels), ContentSection::live, 0);
    QCoro::waitFor(store.writeSection(stage, ContentSection::live, channels));
    QCoro::waitFor(store.writeSection(kDeletedHash, ContentSection::live, channels));
    QCoro::waitFor(store.rehash(stage, kHash,
                                sqlEntries(sqlNames(n, "film", kSqlFilms, kSqlGrownFilms), ContentSection::movies,
                                           kSqlFilms)));
    QCoro::waitFor(store.appendSection(kHash, sqlEntries(sqlNames(n, "film", kSqlFilms + kSqlGrownFilms,
                                                                  kSqlAppendedFilms),
                                                         ContentSection::movies, kSqlFilms + kSqlGrownFilms)));
    QCoro::waitFor(store.deleteForHash(kDeletedHash));
}

// What a fresh reader finds in the catalogue SQL store after a kill.
struct SqlReading {
    // Empty when the file is sound, opens again and every section marked present
    // holds one whole written state.
    QString failure;
    // The whole states found, to tell one kill's outcome from the next.
    QString state;
    // "hash/section" of the sections marked present, and of those with rows but no
    // mark (a write that was cut: the index rebuilds them).
    QSet<QString> present;
    QSet<QString> halfWritten;
};

// The state `n` (read from the first name) whose rows `names` are: they must be, in
// order, exactly one of the lists `candidates(n)` gives. -1 when they are not.
int sqlStateOf(const QStringList &names, const std::function<QList<QStringList>(int)> &candidates)
{
    if (names.isEmpty() || !names.first().startsWith(u's'))
        return -1;
    bool ok = false;
    const int n = names.first().mid(1, names.first().indexOf(u' ') - 1).toInt(&ok);
    return ok && candidates(n).contains(names) ? n : -1;
}

QString sqlLabel(const QString &hash)
{
    if (hash == kHash)
        return QStringLiteral("current");
    return hash == kDeletedHash ? QStringLiteral("deleted") : QStringLiteral("stage");
}

// The state of one present films section, checked through the store's readers.
int sqlFilmsState(CatalogEntryStore &store, const QString &hash, QString &failure)
{
    const M3UEntryList films = QCoro::waitFor(store.pageAll({hash}, {}));
    QStringList names;
    for (const M3UEntry &film : films)
        names.append(film.name);
    // The stage holds the films as written; the current hash gets them only with the
    // films of the grown playlist, then maybe with the appended ones too.
    const bool current = hash == kHash;
    const int n = sqlStateOf(names, [current](int n) {
        const QStringList written = sqlNames(n, "film", 0, kSqlFilms);
        if (!current)
            return QList<QStringList>{written};
        const QStringList grown = written + sqlNames(n, "film", kSqlFilms, kSqlGrownFilms);
        return QList<QStringList>{grown, grown + sqlNames(n, "film", kSqlFilms + kSqlGrownFilms, kSqlAppendedFilms)};
    });
    if (n < 0) {
        failure = QStringLiteral("%1 films present but not one whole state (%2 rows)").arg(sqlLabel(hash)).arg(names.size());
        return n;
    }
    const QString prefix = QStringLiteral("s%1 ").arg(n);
    const auto fromState = [&prefix](const M3UEntry &film) { return film.name.startsWith(prefix); };
    const M3UEntryList recent = QCoro::waitFor(store.recentByYearAll({hash}));
    if (recent.size() != 400 || !std::all_of(recent.begin(), recent.end(), fromState))
        failure = QStringLiteral("%1 newest films are not of the state its rows are").arg(sqlLabel(hash));
    const QStringList ids{TmdbContentId::contentIdFor(films.first()), TmdbContentId::contentIdFor(films.last())};
    const auto found = QCoro::waitFor(store.entriesByContentIds(hash, ids));
    for (const QString &id : ids)
        if (!found.contains(id) || !fromState(found.value(id)))
            failure = QStringLiteral("%1 film %2 not found by its content id").arg(sqlLabel(hash), id);
    return n;
}

SqlReading readSqlStore(const QString &folder)
{
    SqlReading reading;
    const QString path = folder + QStringLiteral("/tesk_catalog_sql_v7.db");
    if (!integrityOk(path)) {
        reading.failure = QStringLiteral("the database fails its integrity check");
        return reading;
    }
    // Every (hash, section) with rows or a mark, straight from the file.
    QMap<QString, bool> marked;
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement sections(raw, "SELECT hash, section, 0 FROM entries GROUP BY hash, section "
                                        "UNION SELECT hash, section, 1 FROM sec_meta");
        while (sections.executeStep()) {
            const QString key = QString::fromStdString(sections.getColumn(0).getString()) + u'/'
                                + QString::number(sections.getColumn(1).getInt());
            marked[key] = marked.value(key) || sections.getColumn(2).getInt() == 1;
        }
    }
    CatalogEntryStore store(folder);
    QMap<QString, int> stateOfHash;
    QStringList states;
    for (auto it = marked.cbegin(); it != marked.cend(); ++it) {
        const QString hash = it.key().section(u'/', 0, 0);
        const auto section = ContentSection(it.key().section(u'/', 1).toInt());
        if (!it.value()) {
            reading.halfWritten.insert(it.key());
            continue;
        }
        reading.present.insert(it.key());
        if (!QCoro::waitFor(store.hasSection(hash, section)))
            reading.failure = QStringLiteral("the store does not see the %1 mark").arg(sqlLabel(hash));
        int n = -1;
        if (section == ContentSection::movies) {
            n = sqlFilmsState(store, hash, reading.failure);
        } else {
            // The store reads films only; the channels are read from the file.
            SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement select(raw, "SELECT name FROM entries WHERE hash = ? AND section = ? ORDER BY ord");
            select.bind(1, hash.toStdString());
            select.bind(2, int(section));
            QStringList names;
            while (select.executeStep())
                names.append(QString::fromStdString(select.getColumn(0).getString()));
            n = sqlStateOf(names, [](int n) { return QList<QStringList>{sqlNames(n, "channel", 0, kSqlChannels)}; });
            if (n < 0)
                reading.failure = QStringLiteral("%1 channels present but not one whole state").arg(sqlLabel(hash));
        }
        // The sections of one hash move together: they are of one state.
        if (n >= 0 && stateOfHash.value(hash, n) != n)
            reading.failure = QStringLiteral("%1 holds sections of two states").arg(sqlLabel(hash));
        stateOfHash[hash] = n;
        states.append(QStringLiteral("%1 %2 s%3").arg(sqlLabel(hash)).arg(int(section)).arg(n));
    }
    if (store.worker().openFailed())
        reading.failure = QStringLiteral("the database does not open again");
    reading.state = states.join(u',');
    return reading;
}

// One write of state `n` through the store.
void writeState(const QString &store, const QString &folder, int n)
{
    if (store == u"preferences") {
        Preferences preferences(folder + QStringLiteral("/preferences.json"));
        preferences.setStringList(QStringLiteral("list"), itemNames(n));
    } else if (store == u"safe_file") {
        SafeFile::writeAtomically(folder + QStringLiteral("/list.txt"), itemNames(n).join(u'\n').toUtf8());
    } else if (store == u"section_files") {
        LazySectionCache::setDirectory(folder);
        QCoro::waitFor(LazySectionCache::saveSection(kHash, ContentSection::live, sectionEntries(n)));
    } else if (store == u"catalogue") {
        LibraryMirrorStore database(folder);
        QCoro::waitFor(database.indexLibrary(kSource, catalogLibrary(n), QStringLiteral("hash-%1").arg(n)));
    } else if (store == u"playlist_sources") {
        writerStores(folder);
        QCoro::waitFor(LocalPlaylistRepository().save(playlistSources(n)));
    } else if (store == u"library_mirror") {
        ProcessStores &stores = writerStores(folder);
        // The library file and the meta record, then the mirror in the background; the
        // mirror's next job runs after that write, so this waits for it.
        const QString hash = QStringLiteral("hash-%1").arg(n);
        QCoro::waitFor(PlaylistCache().put(kSource, catalogLibrary(n), hash, std::nullopt));
        QCoro::waitFor(stores.mirror.hasIndex(kSource, hash));
    } else if (store == u"watch_history") {
        QCoro::waitFor(writerStores(folder).history.replaceRows(itemNames(402), watchEntries(n)));
    } else if (store == u"catalogue_sql") {
        writeSqlState(folder, n);
    }
}

// The names of the stored state, or none when the store holds no complete state.
std::optional<QStringList> readState(const QString &store, const QString &folder)
{
    if (store == u"preferences") {
        Preferences preferences(folder + QStringLiteral("/preferences.json"));
        if (QFile::exists(folder + QStringLiteral("/preferences.json.corrupt")))
            return std::nullopt;
        return preferences.getStringList(QStringLiteral("list"));
    }
    if (store == u"safe_file") {
        bool ok = false;
        const QByteArray bytes = SafeFile::readAll(folder + QStringLiteral("/list.txt"), &ok);
        if (!ok)
            return std::nullopt;
        return QString::fromUtf8(bytes).split(u'\n');
    }
    if (store == u"section_files") {
        LazySectionCache::setDirectory(folder);
        const auto entries = QCoro::waitFor(LazySectionCache::loadSection(kHash, ContentSection::live));
        if (!entries)
            return std::nullopt;
        QStringList names;
        for (const M3UEntry &entry : *entries)
            names.append(entry.name);
        return names;
    }
    if (store == u"playlist_sources") {
        ProcessStores stores(folder);
        const PlaylistSourceList sources = QCoro::waitFor(LocalPlaylistRepository().load());
        QStringList names;
        for (const PlaylistSource &source : sources) {
            // A source whose secret came back cut is torn too.
            const bool whole = source.id == source.name && source.xtreamPassword == playlistSources(1)[0].xtreamPassword;
            names.append(whole ? source.name : QString());
        }
        return names;
    }
    if (store == u"library_mirror") {
        if (!integrityOk(folder + QStringLiteral("/tesk_catalog_v1.db")))
            return std::nullopt;
        ProcessStores stores(folder);
        const std::optional<PlaylistCacheEntry> entry = QCoro::waitFor(PlaylistCache().get(kSource));
        if (!entry || entry->library.ch.isEmpty())
            return std::nullopt;
        QStringList names;
        for (const auto &item : entry->library.ch.first().items)
            names.append(item->title);
        return names;
    }
    if (store == u"watch_history") {
        const QString path = folder + QStringLiteral("/tesk_watch_history.db");
        if (!integrityOk(path))
            return std::nullopt;
        WatchHistoryStore history(path);
        QStringList names;
        for (const WatchHistoryEntry &entry : QCoro::waitFor(history.loadAll()))
            names.append(entry.entryId);
        return names;
    }
    if (!integrityOk(folder + QStringLiteral("/tesk_catalog_v1.db")))
        return std::nullopt;
    LibraryMirrorStore database(folder);
    const auto library = QCoro::waitFor(database.buildFull(kSource));
    if (!library || library->ch.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const auto &item : library->ch.first().items)
        names.append(item->title);
    return names;
}

// Made by the writer once its start-up is over, just before its first write.
QString startedMarker(const QString &folder)
{
    return folder + QStringLiteral("/writer-started");
}

// Made by the writer once its first write is complete.
QString firstWriteMarker(const QString &folder)
{
    return folder + QStringLiteral("/writer-wrote");
}

// The cloud sync's writer: signed in to the backend named by TESK_KILL_BACKEND, it
// uploads a changed watch history again and again, each upload storing its time.
[[noreturn]] void runSyncWriter(const QString &folder)
{
    static Preferences preferences(folder + QStringLiteral("/preferences.json"));
    Preferences::setInstance(&preferences);
    static InMemorySecureStore secrets;
    SecureStore::setInstance(&secrets);
    const QString backend = qEnvironmentVariable("TESK_KILL_BACKEND");
    QCoro::waitFor(SupabaseClientHolder::init({backend, QStringLiteral("anon-key-for-tests")}));
    QCoro::waitFor(CloudAuthService::instance().signInWithPassword(QStringLiteral("kill@example.com"), QStringLiteral("pw")));
    static UserContentStateRepository userContent(&preferences);
    static PlaylistAccountStore account;
    static CloudSyncEngine engine(CloudSyncEngine::Services{&userContent, &account, &preferences, [] { return nullptr; }});
    static int counter = 0;
    engine.registerScope(
            QStringLiteral("watch_history"), [] { return Json{{"n", counter}}; },
            [](Json, bool) -> QCoro::Task<> { co_return; }, {}, {});
    QFile(startedMarker(folder)).open(QIODevice::WriteOnly);
    ++counter;
    QCoro::waitFor(engine.syncNow());
    QFile(firstWriteMarker(folder)).open(QIODevice::WriteOnly);
    for (;;) {
        ++counter;
        QCoro::waitFor(engine.syncNow());
    }
}

// Writes states `first`, `first` + 1, ... (from 2 to 401, round) until killed.
int runWriter(const QString &store, const QString &folder, int first)
{
    if (store == u"cloud_sync")
        runSyncWriter(folder);
    QFile(startedMarker(folder)).open(QIODevice::WriteOnly);
    writeState(store, folder, first);
    QFile(firstWriteMarker(folder)).open(QIODevice::WriteOnly);
    for (int n = first % 400 + 2;; n = n % 400 + 2)
        writeState(store, folder, n);
}

// Waits until the writer has made `marker` (a loaded machine can take long to start a
// process, and writes slower); false when it never does.
bool waitForMarker(const QString &marker)
{
    for (int waited = 0; waited < 120'000; ++waited) {
        if (QFile::exists(marker))
            return true;
        usleep(1000); // the step of the poll: the writer's process tells of nothing else
    }
    return false;
}

// Writes state `n` once, whole, and ends.
int runWholeWrite(const QString &store, const QString &folder, int n)
{
    writeState(store, folder, n);
    // Its SQLite threads end before the application object goes.
    g_sqlWriterStore.reset();
    g_writerStores.reset();
    return 0;
}

// A writer that writes until killed ("--writer"), or one that writes one state whole
// and ends ("--write-whole").
pid_t startWriter(const QString &store, const QString &folder, int first, const char *mode = "--writer")
{
    const QByteArray exe = QCoreApplication::applicationFilePath().toLocal8Bit();
    QByteArray storeArg = store.toLocal8Bit();
    QByteArray folderArg = folder.toLocal8Bit();
    QByteArray firstArg = QByteArray::number(first);
    char *argv[] = {const_cast<char *>(exe.data()), const_cast<char *>(mode), storeArg.data(),
                    folderArg.data(), firstArg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.data(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// Starts a writer of `store` at state `first`, lets it complete its first write, then
// kills it at a random moment among its next writes: within as long again as the first
// write took (the pace of this machine at this moment), at least within 200 ms. False
// when the writer never completed a write.
bool killAmongWrites(const QString &store, const QString &folder, int first, std::mt19937 &random)
{
    QFile::remove(startedMarker(folder));
    QFile::remove(firstWriteMarker(folder));
    const pid_t child = startWriter(store, folder, first);
    if (child <= 0)
        return false;
    bool wrote = false;
    if (waitForMarker(startedMarker(folder))) {
        QElapsedTimer firstWrite;
        firstWrite.start();
        wrote = waitForMarker(firstWriteMarker(folder));
        const qint64 windowUs = std::max<qint64>(200'000, firstWrite.nsecsElapsed() / 1000);
        std::uniform_real_distribution<double> share(0.0, 1.0);
        if (wrote) // the kill lands at a random point of the writes: what is under test
            std::this_thread::sleep_for(std::chrono::microseconds(qint64(share(random) * double(windowUs))));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    return waitpid(child, &status, 0) == child && wrote;
}

// Kills per store unless TESK_KILLS says otherwise: small enough for every CI run.
constexpr int kDefaultKills = 40;

int killCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("TESK_KILLS", &ok);
    return ok && count > 0 ? count : kDefaultKills;
}

// The state whose whole write redoes the half-written "hash/section" `key`: the one
// its stage hash belongs to. Any whole write redoes those of the current and the
// deleted hash.
std::optional<int> sqlOwnerState(const QString &key)
{
    const QString hash = key.section(u'/', 0, 0);
    if (hash == kHash || hash == kDeletedHash)
        return std::nullopt;
    bool ok = false;
    const int n = hash.toInt(&ok, 16);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Whether `key` is a section of a stage that the store marks present once whole, so
// that its state's whole write must clear it and write it again. Not the films kept
// aside until an append joins them (never marked), nor a section of the current or
// the deleted hash: any whole write replaces or deletes those, which would hide a
// section that a faulty store never redoes.
bool isStageSection(const QString &key)
{
    const int section = key.section(u'/', 1).toInt();
    return sqlOwnerState(key).has_value()
           && std::any_of(kAllContentSections.begin(), kAllContentSections.end(),
                          [section](ContentSection known) { return int(known) == section; });
}

// Writes each state that a kill left a section of half-written whole, one writer after
// the other, and checks after each that its write redid them: the store reads whole,
// the current hash holds the state just written in both its sections (where a write
// moves its stage's sections at its end), and nothing half-written is left but
// sections of states still to be written.
void expectHalfWrittenSectionsRedone(const QString &folder, const QSet<QString> &halfWritten)
{
    std::set<int> owners;
    for (const QString &key : halfWritten)
        if (const std::optional<int> n = sqlOwnerState(key))
            owners.insert(*n);
    for (const int n : owners) {
        const pid_t child = startWriter(QStringLiteral("catalogue_sql"), folder, n, "--write-whole");
        ASSERT_GT(child, 0) << "the writer did not start";
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the whole write of state " << n << " failed";
        const SqlReading reading = readSqlStore(folder);
        ASSERT_TRUE(reading.failure.isEmpty()) << reading.failure.toStdString() << " after the whole write of state " << n;
        const QStringList states = reading.state.split(u',');
        for (const ContentSection section : {ContentSection::live, ContentSection::movies})
            EXPECT_TRUE(states.contains(QStringLiteral("current %1 s%2").arg(int(section)).arg(n)))
                    << "section " << int(section) << " of state " << n << " is not present whole after its whole write: "
                    << reading.state.toStdString();
        for (const QString &key : reading.halfWritten) {
            const std::optional<int> owner = sqlOwnerState(key);
            EXPECT_TRUE(owner && owners.count(*owner) && *owner > n)
                    << key.toStdString() << " is still half-written after the whole write of state " << n;
        }
    }
}

class KillDuringWrite : public ::testing::TestWithParam<const char *> {};

TEST_P(KillDuringWrite, EveryKillLeavesACompleteState)
{
    const QString store = QString::fromLatin1(GetParam());
    const bool sql = store == u"catalogue_sql";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeState(store, folder.path(), 1);
    g_writerStores.reset();
    g_sqlWriterStore.reset();
    std::mt19937 random(20);
    QString previous = sql ? readSqlStore(folder.path()).state : itemNames(1).join(u'\n');
    int changes = 0;
    // Sections of the SQL store that a kill left half-written. Whether a later kill
    // happens to find one of them whole again depends on the writer's pace; instead a
    // whole write of each of their states after the kills must redo every one (below).
    // A store that never redoes a stage's section shows it for sure only when one is
    // still there as the kills end (a later write may move it on): until the store
    // holds one, kills go on, half as many again at most (a kill takes seconds on a
    // loaded machine, and the run must end within its time limit).
    QSet<QString> halfWritten;
    bool holdsHalfWrittenStage = false;
    const int killBound = killCount() + std::max(killCount(), kDefaultKills) / 2;
    int kill = 0;
    for (; kill < killCount() || (sql && !holdsHalfWrittenStage && kill < killBound); ++kill) {
        // Writers take turns at two runs of states far apart, so each kill after a
        // complete write finds a state other than the one before it.
        ASSERT_TRUE(killAmongWrites(store, folder.path(), kill % 2 == 0 ? 2 : 202, random))
                << "the writer never completed a write";
        QString state;
        if (sql) {
            const SqlReading reading = readSqlStore(folder.path());
            ASSERT_TRUE(reading.failure.isEmpty()) << reading.failure.toStdString() << " after kill " << kill;
            halfWritten.unite(reading.halfWritten);
            holdsHalfWrittenStage = std::any_of(reading.halfWritten.begin(), reading.halfWritten.end(), isStageSection);
            state = reading.state;
        } else {
            const std::optional<QStringList> names = readState(store, folder.path());
            ASSERT_TRUE(names.has_value()) << "no complete state after kill " << kill;
            ASSERT_EQ(*names, itemNames(int(names->size()))) << "torn state after kill " << kill;
            ASSERT_GE(names->size(), 1) << "the list was lost after kill " << kill;
            state = names->join(u'\n');
        }
        changes += state != previous;
        previous = state;
    }
    // Every kill came after a complete write of the other run of states: a store that
    // keeps its complete writes shows a new state after (nearly) each one.
    EXPECT_GT(changes, killCount() / 4);
    if (sql) {
        RecordProperty("kills", kill);
        RecordProperty("half_written_seen", int(halfWritten.size()));
        RecordProperty("half_written_held_at_end", int(holdsHalfWrittenStage));
        ASSERT_TRUE(std::any_of(halfWritten.begin(), halfWritten.end(),
                                [](const QString &key) { return sqlOwnerState(key).has_value(); }))
                << "no kill of " << kill << " left a stage half-written";
        expectHalfWrittenSectionsRedone(folder.path(), halfWritten);
    }
}

// A sync killed at any moment leaves only times the backend accepted for their scope
// (a time is stored after its upload was accepted, atomically).
TEST(KillDuringSync, EveryStoredSyncTimeWasAcceptedForItsScope)
{
    tesk::testing::LoopbackBackend backend;
    backend.setTokenLifetime(24 * 3600);
    const QString user = backend.addUser(QStringLiteral("kill@example.com"), QStringLiteral("pw"));
    qputenv("TESK_KILL_BACKEND", backend.baseUrl().toUtf8());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::mt19937 random(34);
    QString previous;
    int changes = 0;
    for (int kill = 0; kill < killCount(); ++kill) {
        // The sync writer has no states to start from.
        ASSERT_TRUE(killAmongWrites(QStringLiteral("cloud_sync"), folder.path(), 0, random))
                << "the writer never completed a sync";
        Preferences stored(folder.filePath(QStringLiteral("preferences.json")));
        const QStringList keys = stored.keys(QStringLiteral("tesk.sync.ts."));
        for (const QString &key : keys) {
            const QString scope = key.mid(int(qstrlen("tesk.sync.ts.")));
            const QString time = stored.getString(key).value_or(QString());
            ASSERT_TRUE(backend.acceptedTimes(user, scope).contains(time))
                    << key.toStdString() << " = " << time.toStdString() << " after kill " << kill;
        }
        const QString state = stored.getString(QStringLiteral("tesk.sync.ts.watch_history")).value_or(QString());
        changes += state != previous;
        previous = state;
    }
    EXPECT_EQ(backend.violations(), 0);
    EXPECT_GT(changes, killCount() / 4);
}

INSTANTIATE_TEST_SUITE_P(Stores, KillDuringWrite,
                         ::testing::Values("preferences", "safe_file", "section_files", "catalogue",
                                           "playlist_sources", "library_mirror", "watch_history",
                                           "catalogue_sql"));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    if (argc == 5 && qstrcmp(argv[1], "--write-whole") == 0)
        return runWholeWrite(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
