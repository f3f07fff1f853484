#pragma once

#include "platform/async/async.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

// What sets one image store apart: its name, where its folder lies under the per-user
// cache folder, how many files it keeps and how long a file stays fresh.
struct ImageStoreLimits {
    const char *name;
    int maxFiles;
    qint64 staleSeconds;
    const char *parentFolder = ""; // below the cache folder; "" for the cache folder itself
};

// A named disk store of downloaded images in the per-user cache folder, so images
// survive restarts. Files are named by the SHA-256 of the address (an address can carry
// a panel's credentials, so it never becomes a file name), written through a temporary
// file without waiting for the disk (a cache: a file a power cut tore fails its checksum
// and is fetched again) and readable by the owner only. A file's modification time is when it was fetched and its
// access time when it was last used, both on the process clock: a file older than the
// stale period is dropped when read, and beyond the file limit the least recently used
// files go. A temporary a killed write left behind goes at the store's first read or
// write in the process and at a clear, once nothing has written it for an hour.
// Downloads go through the store's download service. Reads and writes run in
// a worker; the methods are called on the UI thread. Never throws.
class ImageDiskStore {
public:
    // Downloads one address; none when the download failed.
    using Download = std::function<QCoro::Task<std::optional<QByteArray>>(QString address)>;

    static constexpr qint64 kDaySeconds = 86'400;
    // Bound of one downloaded image; a larger body is a failed download.
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

    // Every store of the program. The views' stores: posters, cover posters and hero
    // pictures; logos.
    static constexpr ImageStoreLimits kPosters{"tesk_posters_v1", 1200, 30 * kDaySeconds, "images"};
    static constexpr ImageStoreLimits kLogos{"tesk_logos_v1", 1500, 60 * kDaySeconds, "images"};
    // The metadata enrichment's stores, which its cache settings empty.
    static constexpr ImageStoreLimits kMetadataPosters{"tesk_posters", 450, 45 * kDaySeconds};
    static constexpr ImageStoreLimits kMetadataBackdrops{"tesk_backdrops", 100, 45 * kDaySeconds};
    static constexpr ImageStoreLimits kMetadataLogos{"tesk_logos", 800, 45 * kDaySeconds};
    static constexpr ImageStoreLimits kMetadataRadio{"tesk_radio", 300, 45 * kDaySeconds};
    static constexpr ImageStoreLimits kMetadataGames{"tesk_games", 120, 45 * kDaySeconds};
    // The hero panels' blurred backdrops. It shares its name with the views' poster
    // store but lies in its own folder (beside "images", not in it), so neither store's
    // limits trim the other's files; image sources name it by kBlurredBackdropsId.
    static constexpr ImageStoreLimits kBlurredBackdrops{"tesk_posters_v1", 100, 7 * kDaySeconds, ""};
    static constexpr const char *kBlurredBackdropsId = "tesk_blurred_backdrops";

    // The views' process-wide stores, downloading with the plain download service.
    static ImageDiskStore &posters();
    static ImageDiskStore &logos();
    static ImageDiskStore &blurredBackdrops();
    // The store an image source names: the views' stores by their names, the blurred
    // backdrops by kBlurredBackdropsId; nullptr for an unknown one.
    static ImageDiskStore *byName(const QString &name);

    // The plain download service: HttpFetcher (TLS verified, time-outs), at most
    // kMaxImageBytes.
    static QCoro::Task<std::optional<QByteArray>> plainDownload(QString address);

    // `folder` replaces the one the limits name (tests); an empty `download` is the plain one.
    explicit ImageDiskStore(const ImageStoreLimits &limits, QString folder = QString(), Download download = {});

    QString name() const { return m_name; }
    QString folder() const { return m_folder; }
    int maxFiles() const { return m_maxFiles; }
    qint64 staleSeconds() const { return m_staleSeconds; }

    // The stored bytes of an address, or nullopt when missing or stale (a stale file, or
    // one fetched ahead of now, is deleted).
    QCoro::Task<std::optional<QByteArray>> read(QString address);
    // Stores the bytes of an address, then trims the store to its file limit.
    QCoro::Task<bool> write(QString address, QByteArray bytes);
    // The stored bytes, downloaded and stored first when missing or stale. A fetch of
    // an address whose fetch is still running joins it: one download per address, however
    // many prefetches ask for it at once.
    QCoro::Task<std::optional<QByteArray>> fetch(QString address);
    // Makes sure an address is stored (a prefetch, which needs no bytes): as fetch, but
    // an address fetched here in the last kWarmWindowMs is taken as stored without
    // reading its file again. A held key asks for the same posters many times a second.
    QCoro::Task<> warm(QString address);
    static constexpr qint64 kWarmWindowMs = 2'000;
    // Removes every file of the store, and the temporaries of writes no longer under way.
    QCoro::Task<> clear();
    // Number of files in the store (tests and diagnostics).
    int fileCount() const;

    static QString fileNameFor(const QString &address);

private:
    using Flight = SingleFlight<std::optional<QByteArray>>;
    QCoro::Task<std::optional<QByteArray>> readOrDownload(QString address);
    void noteFetched(const QString &address);
    // The bytes of a fetch of the address running here, else the stored file; never
    // downloads.
    QCoro::Task<std::optional<QByteArray>> storedOrArriving(QString address);

    QString m_name;
    int m_maxFiles;
    qint64 m_staleSeconds;
    QString m_folder;
    Download m_download;
    QHash<QString, std::shared_ptr<Flight>> m_inFlight;
    // When each address last came back from a fetch with its bytes (process clock).
    QHash<QString, qint64> m_fetchedAt;
    // Asked before a download (the poster store for the blurred backdrops); never writes
    // there, so neither store's limits trim the other's files.
    ImageDiskStore *m_sharedSource = nullptr;
};

} // namespace tesk
