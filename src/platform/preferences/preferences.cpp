/*
 * Keeps the preference values in memory as one ordered JSON object and hands their writing to the
 * shared writer thread. Getters lock the values' mutex and return nothing when the stored type
 * differs from the one asked for. A change first asks whether the file accepts changes, then
 * alters the object under the lock, releases it, asks the writer for a write and finally emits
 * changed(). The object, its mutex and its trouble state sit in a shared PreferenceWriter::File,
 * so the writer works on the same data as the store. Loading first waits for pending writes of the
 * same path.
 */
#include "platform/preferences/preferences.h"

#include "platform/debug/debug_log.h"
#include "platform/async/async.h"
#include "platform/json/large_json.h"
#include "platform/storage/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <unordered_set>

namespace tesk {

namespace {
// Not owned: setInstance() only swaps the pointer, so whoever sets a store keeps it alive and puts
// nullptr back before destroying it. The release store and acquire load let another thread that
// sees the pointer also see the finished store.
std::atomic<Preferences *> g_preferencesOverride{nullptr};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Whether a write could make the file: the nearest existing folder on its path must be
// a folder we may write in (the writer makes the missing ones).
bool folderUsable(const QString &filePath)
{
    QFileInfo folder(QFileInfo(filePath).absolutePath());
    // With only /a existing, /a/b/c/preferences.json is tried as /a/b/c, then /a/b, then /a, where
    // the walk stops. A root is its own parent, so a root that does not exist ends the loop with
    // false instead of spinning.
    while (!folder.exists()) {
        const QFileInfo parent(folder.absolutePath());
        if (parent.absoluteFilePath() == folder.absoluteFilePath())
            return false;
        folder = parent;
    }
    return folder.isDir() && folder.isWritable();
}

enum class FileRead { Missing, Unreadable, Read };

// The file's object into `values`. A file of many thousands of keys (the episode titles
// of every season looked at) is parsed in linear time: a plain parse looks each key up
// among the ones before it.
FileRead readValues(const QString &filePath, nlohmann::ordered_json &values)
{
    QFile file(filePath);
    if (!file.exists())
        return FileRead::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("cannot read the preference file"));
        return FileRead::Missing;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    std::optional<Json> parsed = json::parseLarge(bytes);
    // Valid JSON that is no object, such as [1, 2], counts as unreadable too, since the store
    // looks its values up by key. `values` is left untouched unless the result is Read.
    if (!parsed || !parsed->is_object())
        return FileRead::Unreadable;
    values = std::move(*parsed);
    return FileRead::Read;
}

} // namespace

Preferences::Preferences(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_file(std::make_shared<PreferenceWriter::File>(m_filePath))
{
    reload();
    // Temporaries of writes a killed process never finished; one for every kill.
    const QFileInfo file(m_filePath);
    // Matching the exact file name leaves the temporaries of other files in the folder alone.
    SafeFile::removeStaleTemporaries(file.absolutePath(),
                                     [name = file.fileName()](const QString &finalName) { return finalName == name; });
    if (!folderUsable(m_filePath)) {
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("the preference folder cannot be written"));
        // Set before any write was tried, so the first change is already refused rather than
        // accepted and then not written.
        m_file->trouble = PreferenceWriter::Trouble::Unwritable;
        PreferenceWriter::unwritableNotice().report(file.absolutePath());
    }
}

Preferences::~Preferences()
{
    PreferenceWriter::instance().waitForPath(m_filePath);
}

QString Preferences::filePath() const
{
    PreferenceWriter::instance().waitForPath(m_filePath);
    return m_filePath;
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

Preferences &Preferences::instance()
{
    if (Preferences *override = g_preferencesOverride.load(std::memory_order_acquire))
        return *override;
    // Never deleted, so its destructor does not wait for writes at exit; flushAll() does that for
    // the process.
    static Preferences *store = new Preferences(defaultFilePath());
    return *store;
}

void Preferences::setInstance(Preferences *preferences)
{
    g_preferencesOverride.store(preferences, std::memory_order_release);
}

void Preferences::reload()
{
    // The wait comes before the lock because the writer needs the same mutex to take the values;
    // waiting while holding it could block both threads. No changed() follows a reload, so
    // listeners have to read again themselves.
    PreferenceWriter::instance().waitForPath(m_filePath);
    std::lock_guard lock(m_file->mutex);
    auto &values = m_file->values;
    values = nlohmann::ordered_json::object();
    if (readValues(m_filePath, values) == FileRead::Unreadable) {
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("preference file unreadable; kept as .corrupt"));
        // QFile::copy does not overwrite, so an earlier copy has to go first; only the latest
        // unreadable content is kept.
        QFile::remove(m_filePath + QStringLiteral(".corrupt"));
        QFile::copy(m_filePath, m_filePath + QStringLiteral(".corrupt"));
    }
}

// Does not wait for the writer, so a change still queued in this process may be missing from the
// answer.
std::optional<QString> Preferences::storedString(const QString &filePath, const QString &key)
{
    nlohmann::ordered_json values;
    if (readValues(filePath, values) != FileRead::Read)
        return std::nullopt;
    auto it = values.find(utf8(key));
    if (it == values.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool Preferences::contains(const QString &key) const
{
    std::lock_guard lock(m_file->mutex);
    return m_file->values.contains(utf8(key));
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    std::lock_guard lock(m_file->mutex);
    auto it = m_file->values.find(utf8(key));
    if (it == m_file->values.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    std::lock_guard lock(m_file->mutex);
    auto it = m_file->values.find(utf8(key));
    // A number stored as 3.0 is floating point in JSON and gives nothing here; it is not rounded.
    if (it == m_file->values.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    std::lock_guard lock(m_file->mutex);
    auto it = m_file->values.find(utf8(key));
    if (it == m_file->values.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    std::lock_guard lock(m_file->mutex);
    auto it = m_file->values.find(utf8(key));
    if (it == m_file->values.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &item : *it) {
        // One item that is not text voids the whole list: ["a", 1] gives nothing, not ["a"]. An
        // empty array still gives an empty list.
        if (!item.is_string())
            return std::nullopt;
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

// Called before memory is touched, so a refusal needs no undo. The answer can age: if a write
// fails just after it, the change still counts as accepted and flush() reports the failure.
bool Preferences::acceptsChanges()
{
    // A full disk passes: the change is kept and written with the others once there is
    // room (the writer keeps trying).
    if (m_file->trouble != PreferenceWriter::Trouble::Unwritable)
        return true;
    // Try the file again with what it should hold, so the store takes changes again
    // once the disk does: at the writer's pace, not once per refused change.
    PreferenceWriter::instance().askAtRetry(m_file);
    return false;
}

// The typed setters all end here. Setting a key replaces its type as well, so after setInt() on a
// text key getString() finds nothing. An equal value is still written and signalled.
bool Preferences::setJson(const QString &key, nlohmann::ordered_json value)
{
    if (!acceptsChanges())
        return false;
    {
        std::lock_guard lock(m_file->mutex);
        // An existing key keeps its place in the stored order; a new one goes to the end.
        m_file->values[utf8(key)] = std::move(value);
    }
    PreferenceWriter::instance().ask(m_file);
    // Emitted with the mutex released: a directly connected slot may call a getter, which locks
    // the same non-recursive mutex.
    emit changed(key);
    return true;
}

bool Preferences::setString(const QString &key, const QString &value)
{
    return setJson(key, value.toStdString());
}

bool Preferences::setInt(const QString &key, qint64 value)
{
    return setJson(key, value);
}

bool Preferences::setBool(const QString &key, bool value)
{
    return setJson(key, value);
}

bool Preferences::setStringList(const QString &key, const QStringList &value)
{
    // Made an array explicitly, so that an empty list is stored as [] and reads back as an empty
    // list rather than as no value.
    auto array = nlohmann::ordered_json::array();
    for (const QString &item : value)
        array.push_back(item.toStdString());
    return setJson(key, std::move(array));
}

bool Preferences::remove(const QString &key)
{
    // Removing an absent key succeeds even while the file refuses changes, and causes neither a
    // write nor a signal.
    if (!contains(key))
        return true;
    if (!acceptsChanges())
        return false;
    {
        std::lock_guard lock(m_file->mutex);
        m_file->values.erase(utf8(key));
    }
    PreferenceWriter::instance().ask(m_file);
    emit changed(key);
    return true;
}

QStringList Preferences::keys(const QString &prefix) const
{
    std::lock_guard lock(m_file->mutex);
    QStringList out;
    for (auto it = m_file->values.begin(); it != m_file->values.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (key.startsWith(prefix))
            out << key;
    }
    return out;
}

QList<std::pair<QString, QString>> Preferences::textsWithPrefix(const QString &prefix) const
{
    const std::string start = utf8(prefix);
    std::lock_guard lock(m_file->mutex);
    QList<std::pair<QString, QString>> out;
    for (auto it = m_file->values.begin(); it != m_file->values.end(); ++it) {
        // Compares UTF-8 bytes, so keys that do not match are never converted to QString. A key
        // shorter than the prefix compares unequal.
        if (it.key().compare(0, start.size(), start) == 0 && it->is_string())
            out.append({QString::fromStdString(it.key()), QString::fromStdString(it->get<std::string>())});
    }
    return out;
}

bool Preferences::removeKeys(const QStringList &keys)
{
    std::unordered_set<std::string> gone;
    for (const QString &key : keys)
        gone.insert(utf8(key));
    // Holds the keys really present, once each and in stored order: with a, b, c stored, asking
    // for c, a, c, x gives a, c.
    QStringList removed;
    {
        std::lock_guard lock(m_file->mutex);
        for (auto it = m_file->values.begin(); it != m_file->values.end(); ++it)
            if (gone.count(it.key()))
                removed.append(QString::fromStdString(it.key()));
    }
    if (removed.isEmpty())
        return true;
    if (!acceptsChanges())
        return false;
    {
        std::lock_guard lock(m_file->mutex);
        // The kept members in their order, moved into a new object once: erasing one by
        // one moves every member after each.
        Json kept = Json::object();
        // Moving leaves emptied values in the old object until the assignment below, so both steps
        // stay under one lock, or a worker could read them.
        for (auto &member : m_file->values.get_ref<Json::object_t &>())
            if (!gone.count(member.first))
                json::appendNewMember(kept, member.first, std::move(member.second));
        m_file->values = std::move(kept);
    }
    PreferenceWriter::instance().ask(m_file);
    // Signalled after all the keys are gone, so a slot reacting to the first one already sees the
    // final state.
    for (const QString &key : std::as_const(removed))
        emit changed(key);
    return true;
}

QCoro::Task<bool> Preferences::flush() const
{
    quint64 asked = 0;
    {
        std::lock_guard lock(m_file->mutex);
        asked = m_file->asked;
    }
    // The count is taken at the call, so later changes do not prolong the wait. The lambda holds
    // its own reference to the file, which therefore outlives a store destroyed meanwhile, and
    // runs in a worker because waitFor() blocks.
    auto wait = [file = m_file, asked] { return PreferenceWriter::instance().waitFor(*file, asked); };
    co_return co_await runInWorker(std::move(wait));
}

void Preferences::flushAll()
{
    // Covers the files of all stores, but gives up after a few seconds, so returning does not
    // prove that the values landed.
    PreferenceWriter::instance().drain();
}

} // namespace tesk
