#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// A named disk store of downloaded images in the application cache folder: files named
// by the SHA-256 of their address (an address may carry credentials), readable by the
// owner only, at most `maxObjects` of them (the least recently used go first) and none
// older than `staleDays` on the process clock. Downloads go through TeskFileService.
// File work runs in a worker; the methods are called on the UI thread. Never throws.
class ImageStore {
public:
    ImageStore(QString name, int maxObjects, int staleDays, QString folder = {});

    QString name() const { return m_name; }
    QString folder() const { return m_folder; }
    int maxObjects() const { return m_maxObjects; }
    int staleDays() const { return m_staleDays; }

    // The stored image, or none when missing or stale (a stale file is deleted).
    QCoro::Task<std::optional<QByteArray>> read(QString address);
    // The stored image, downloaded first when missing or stale.
    QCoro::Task<std::optional<QByteArray>> fetch(QString address);
    // Starts fetch() without waiting for it.
    void prewarm(const QString &address);
    QCoro::Task<bool> write(QString address, QByteArray bytes);
    // Removes every file of the store.
    QCoro::Task<> clear();
    int fileCount() const;

    static QString fileNameFor(const QString &address);

private:
    QString m_name;
    int m_maxObjects;
    int m_staleDays;
    QString m_folder;
};

// The five stores of the enrichment, each made the first time it is used.
struct PosterCacheManager { static ImageStore &instance(); };   // "tesk_posters", 450
struct BackdropCacheManager { static ImageStore &instance(); }; // "tesk_backdrops", 100
struct LogoCacheManager { static ImageStore &instance(); };     // "tesk_logos", 800
struct RadioCacheManager { static ImageStore &instance(); };    // "tesk_radio", 300
struct GamesCacheManager { static ImageStore &instance(); };    // "tesk_games", 120

// Empties the stores for the cache settings page.
class ImageCacheService {
public:
    static QCoro::Task<> clearPosters();
    static QCoro::Task<> clearBackdrops();
    static QCoro::Task<> clearLogos();
    static QCoro::Task<> clearRadio();
    static QCoro::Task<> clearGames();
    // The five stores and the views' memory cache, all at once; done when all are empty.
    static QCoro::Task<> clearAll();
};

} // namespace tesk
