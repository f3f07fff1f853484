#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/preferences/preference_writer.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// The key-value preference store: text, integer, boolean and text-list values under
// exact keys (dots, "|", ":" and "+" are ordinary characters; case matters).
// Stored as one JSON file. Reads come from memory; a change is kept in memory at once,
// in call order, and written behind it by the one preference writer thread
// (PreferenceWriter): changes made while a write runs are coalesced into the next
// write, each write atomic (temporary file, then rename, owner-only), so a crash
// mid-write leaves the previous complete file.
//
// Failures: a setter returns whether the change was accepted. While the file cannot be
// written (its folder cannot be made or written, the last write failed for that) a
// change is refused: memory stays as it was, no changed() signal, false returned, and
// the writer tries the file again so the store recovers with the disk. A full disk
// refuses nothing: changes are kept in memory and written, every one of them, by the
// first write that finds room (the writer tries again on its own; see
// PreferenceWriter), and the user is told once that settings cannot be saved. An
// accepted change whose write fails is logged and reported by flush(), which callers
// that must know it landed await.
//
// Pending writes land before anyone reads the file in this process: a new store over
// the same path, reload() and filePath() first wait for them (a short wait on the
// calling thread, meant for start-up, tests and tools, not for every change), and a
// store's destructor and the end of the process wait for its writes.
// Never throws. Lives on one thread at a time; the values' mutex guards worker reads.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The store at `filePath` (read now). An unreadable file starts empty and is
    // kept aside as "<file>.corrupt" so the next write does not silently destroy it.
    // Temporaries of writes that a killed process left beside the file (untouched for
    // SafeFile::kStaleTemporaryMs) are removed.
    explicit Preferences(QString filePath, QObject *parent = nullptr);
    ~Preferences() override;

    // The process-wide store in the per-user configuration folder.
    static Preferences &instance();
    // Replaces the process-wide store (tests); nullptr restores the default one.
    static void setInstance(Preferences *preferences);
    static QString defaultFilePath();

    // The file, once every write asked of it so far in this process has ended.
    QString filePath() const;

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
    // The text values of the keys that start with `prefix`, in stored order, in one pass
    // (a lookup per key searches the keys one by one).
    QList<std::pair<QString, QString>> textsWithPrefix(const QString &prefix) const;
    // Removes `keys` as one change, in one pass over the store; false when refused.
    bool removeKeys(const QStringList &keys);

    // Re-reads the file (a second instance over the same folder sees the first's writes).
    void reload();
    // A text value read straight from the file at `filePath`, without a store and
    // without writing anything (an unreadable file stays as it is).
    static std::optional<QString> storedString(const QString &filePath, const QString &key);

    // Resolves once every change accepted so far has been tried on disk: true when they
    // all landed, false when the last write failed (already logged).
    QCoro::Task<bool> flush() const;
    // Blocks until every preference write of the process has ended (at exit).
    static void flushAll();

signals:
    void changed(const QString &key);

private:
    bool setJson(const QString &key, nlohmann::ordered_json value);
    // False (and a retry of the file scheduled) while the file cannot be written.
    bool acceptsChanges();

    QString m_filePath;
    std::shared_ptr<PreferenceWriter::File> m_file;
};

} // namespace tesk
