#pragma once

#include "shell/ui/page_host.h"
#include "metadata/cache/metadata_cache.h"
#include "playlist/cache/playlist_cache_repository.h"
#include "platform/async/async.h"
#include "settings/pages/settings_context.h"

#include <QColor>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tesk {

class EpgCacheRepository;

// The figures of the cache page: playlist snapshots, metadata entries, cached guide
// sources and the total size in whole megabytes (images neither counted nor measured).
struct CacheStats {
    qint64 playlists = 0;
    qint64 metadata = 0;
    qint64 guides = 0;
    qint64 totalMb = 0;

    // The ceiling of the bytes over 1,048,576.
    static qint64 megabytesOf(qint64 bytes);
    bool operator==(const CacheStats &) const = default;
};

// The four stores the cache page reads and clears; empty members are the program's own.
struct CacheSettingsServices {
    std::optional<PlaylistCacheRepository> playlists;
    std::optional<MetadataCacheRepository> metadata;
    EpgCacheRepository *guides = nullptr;
    // Empties every image store and the memory image cache.
    std::function<QCoro::Task<>()> clearImages;
};

// The cache page: how much each cache keeps, and clearing one cache or all of them.
// Rows: 0 lists, 1 metadata, 2 images, 3 guides, 4 all (red), 5 "Volver". Up and Down
// move (key-down and key-repeat, handled also at the ends), OK runs the focused row
// unless a clear is running, Back closes on key-down only; other keys pass on. After a
// clear the figures are read again; row 4 waits for all four clears first.
class CacheSettingsScreen : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings")
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString banner READ banner NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    using Services = CacheSettingsServices;
    static constexpr int kRowCount = 6;
    static constexpr QRgb kDestructiveAccent = 0xFFE53935;

    explicit CacheSettingsScreen(Services services = {}, QObject *parent = nullptr);

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;
    // The page has left the stack: late results change nothing.
    void markClosed() { m_closed = true; }

    // Reads the six figures together; replaces the stats while the page is shown.
    QCoro::Task<> loadStats();
    // Runs a row's action (nothing while busy).
    QCoro::Task<> activate(int index);

    int focusedRow() const { return m_focused; }
    bool isBusy() const { return m_busy; }
    CacheStats stats() const { return m_stats; }
    QString banner() const;
    // Title, subtitle and label of each row, as shown.
    QStringList rowTitles() const;
    QStringList rowSubtitles() const;
    QVariantList rowList() const;
    QVariantMap texts() const;
    // Finished row actions (tests wait for them).
    int actionsFinished() const { return m_actionsFinished; }

    static QCoro::Task<> open(SettingsContext context, Services services);

signals:
    void changed();

private:
    // Shared with the running clears and reads, which may outlive the page.
    struct Stores {
        PlaylistCacheRepository playlists;
        MetadataCacheRepository metadata;
        EpgCacheRepository *guides;
        std::function<QCoro::Task<>()> clearImages;
    };
    static QCoro::Task<> clearRow(std::shared_ptr<Stores> stores, int index);

    std::shared_ptr<Stores> m_stores;
    CacheStats m_stats;
    int m_focused = 0;
    bool m_busy = false;
    bool m_closed = false;
    int m_actionsFinished = 0;
};

} // namespace tesk
