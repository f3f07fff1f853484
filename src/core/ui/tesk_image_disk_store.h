#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// A named disk store of downloaded images in the per-user cache folder, so images
// survive restarts. Files are named by the SHA-256 of the address (an address can carry
// a panel's credentials, so it never becomes a file name), written atomically and
// readable by the owner only. A file older than the stale period (by the process clock)
// is dropped when read; beyond the file limit the least recently used files go.
// Reads and writes run in a worker; the methods are called on the UI thread.
class TeskImageDiskStore {
public:
    static constexpr const char *kPostersName = "tesk_posters_v1";
    static constexpr const char *kLogosName = "tesk_logos_v1";

    // The process-wide stores: posters (1,200 files, 30 days; also hero pictures) and
    // logos (1,500 files, 60 days).
    static TeskImageDiskStore &posters();
    static TeskImageDiskStore &logos();
    // The store of a name; nullptr for an unknown one.
    static TeskImageDiskStore *byName(const QString &name);

    TeskImageDiskStore(QString name, int maxFiles, qint64 staleSeconds, QString folder = QString());

    QString name() const { return m_name; }
    QString folder() const { return m_folder; }
    int maxFiles() const { return m_maxFiles; }
    qint64 staleSeconds() const { return m_staleSeconds; }

    // The stored bytes of an address, or nullopt when missing or stale.
    QCoro::Task<std::optional<QByteArray>> read(QString address);
    // Stores the bytes of an address, then trims the store to its file limit.
    QCoro::Task<bool> write(QString address, QByteArray bytes);
    // Number of files in the store (tests and diagnostics).
    int fileCount() const;

    static QString fileNameFor(const QString &address);

private:
    QString m_name;
    int m_maxFiles;
    qint64 m_staleSeconds;
    QString m_folder;
};

} // namespace tesk
