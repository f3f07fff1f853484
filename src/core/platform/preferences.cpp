/*
 * Keeps the preferences as one JSON object in memory, loaded from the file at construction and
 * written back whole when a value is set or removed. Getters look a key up under the mutex and
 * give nullopt when it is missing or holds another type. The typed setters all go through
 * setJson(), which changes the memory, writes the file and puts the old value back if the write
 * fails. The changed signal goes out only for a change that reached the disk.
 */
#include "core/platform/preferences.h"

#include "core/debug/debug_log.h"
#include "core/platform/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

namespace tesk {

namespace {
std::atomic<Preferences *> g_override{nullptr};

std::string utf8(const QString &text)
{
    return text.toStdString();
}
} // namespace

Preferences::Preferences(QString filePath, QObject *parent) : QObject(parent), m_filePath(std::move(filePath))
{
    reload();
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

Preferences &Preferences::instance()
{
    if (Preferences *override = g_override.load(std::memory_order_acquire))
        return *override;
    // Allocated once and never deleted, so code that runs during static destruction can still read
    // preferences.
    static Preferences *store = new Preferences(defaultFilePath());
    return *store;
}

void Preferences::setInstance(Preferences *preferences)
{
    g_override.store(preferences, std::memory_order_release);
}

void Preferences::reload()
{
    std::lock_guard lock(m_mutex);
    // Emptied before anything can fail, so every early return below leaves an empty object and not
    // the values of an earlier read.
    m_values = nlohmann::ordered_json::object();
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("cannot read the preference file"));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The last argument turns exceptions off: bad JSON, an empty file included, comes back as a
    // discarded value. Valid JSON that is no object, such as [1], is refused as well, because the
    // lookups need keys.
    auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("preference file unreadable; kept as .corrupt"));
        // QFile::copy() does not overwrite, so an older copy has to go first.
        QFile::remove(m_filePath + QStringLiteral(".corrupt"));
        QFile::copy(m_filePath, m_filePath + QStringLiteral(".corrupt"));
        return;
    }
    m_values = std::move(parsed);
}

bool Preferences::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(utf8(key));
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(utf8(key));
    if (it == m_values.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(utf8(key));
    // The number 3.0 is parsed as floating point and gives nullopt here, as does the text "3".
    if (it == m_values.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(utf8(key));
    if (it == m_values.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(utf8(key));
    if (it == m_values.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &item : *it) {
        // One item that is not text voids the whole list: ["a", 1] gives nullopt, not ["a"]. An
        // empty array gives an empty list.
        if (!item.is_string())
            return std::nullopt;
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

bool Preferences::setJson(const QString &key, nlohmann::ordered_json value)
{
    bool ok;
    {
        std::lock_guard lock(m_mutex);
        const std::string k = utf8(key);
        nlohmann::ordered_json previous;
        // A stored key may hold null, which is also what `previous` starts as, so this flag
        // decides between restoring and erasing after a failed write.
        const bool existed = m_values.contains(k);
        if (existed)
            previous = m_values[k];
        m_values[k] = std::move(value);
        ok = writeLocked();
        if (!ok) {
            // Keep memory and disk in step: a write that did not land did not happen.
            if (existed)
                m_values[k] = std::move(previous);
            else
                m_values.erase(k);
        }
    }
    // Emitted once the lock is released: the mutex is not recursive, so a directly connected slot
    // that reads a preference would otherwise deadlock.
    if (ok)
        emit changed(key);
    return ok;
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
    auto array = nlohmann::ordered_json::array();
    for (const QString &item : value)
        array.push_back(item.toStdString());
    return setJson(key, std::move(array));
}

bool Preferences::remove(const QString &key)
{
    // Removing a key that is not there counts as success, with no write and no signal.
    bool ok = true;
    bool removed = false;
    {
        std::lock_guard lock(m_mutex);
        const std::string k = utf8(key);
        auto it = m_values.find(k);
        if (it != m_values.end()) {
            nlohmann::ordered_json previous = *it;
            m_values.erase(it);
            ok = writeLocked();
            if (!ok)
                m_values[k] = std::move(previous);
            removed = ok;
        }
    }
    if (removed)
        emit changed(key);
    return ok;
}

QStringList Preferences::keys(const QString &prefix) const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // The default empty prefix matches every key.
        if (key.startsWith(prefix))
            out << key;
    }
    return out;
}

bool Preferences::writeLocked()
{
    // The caller holds m_mutex. Text that is not valid UTF-8 is written with replacement
    // characters, where the default handler would throw.
    const std::string text = m_values.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::replace);
    if (!SafeFile::writeAtomically(m_filePath, QByteArray::fromStdString(text), SafeFile::OwnerOnly)) {
        DebugLog::line(QStringLiteral("[Prefs]"), QStringLiteral("write failed"));
        return false;
    }
    return true;
}

} // namespace tesk
