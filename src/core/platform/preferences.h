#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>

namespace tesk {

// The key-value preference store: text, integer, boolean and text-list values under
// exact keys (dots, "|", ":" and "+" are ordinary characters; case matters).
// Stored as one JSON file, rewritten atomically on every change (temporary file,
// then rename), so a crash mid-write leaves the previous file. Never throws: a failed
// or mistyped read gives the default; a failed write returns false and is logged.
// Lives on one thread at a time; the mutex guards against worker reads.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The store at `filePath` (read now). An unreadable file starts empty and is
    // kept aside as "<file>.corrupt" so the next write does not silently destroy it.
    explicit Preferences(QString filePath, QObject *parent = nullptr);

    // The process-wide store in the per-user configuration folder.
    static Preferences &instance();
    // Replaces the process-wide store (tests); nullptr restores the default one.
    static void setInstance(Preferences *preferences);
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    QString getString(const QString &key, const QString &fallback) const { return getString(key).value_or(fallback); }
    qint64 getInt(const QString &key, qint64 fallback) const { return getInt(key).value_or(fallback); }
    bool getBool(const QString &key, bool fallback) const { return getBool(key).value_or(fallback); }

    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, qint64 value);
    bool setBool(const QString &key, bool value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);

    // Keys that start with `prefix`, in stored order.
    QStringList keys(const QString &prefix = QString()) const;

    // Re-reads the file (a second instance over the same folder sees the first's writes).
    void reload();

signals:
    void changed(const QString &key);

private:
    bool setJson(const QString &key, nlohmann::ordered_json value);
    bool writeLocked();

    QString m_filePath;
    mutable std::mutex m_mutex;
    nlohmann::ordered_json m_values;
};

} // namespace tesk
