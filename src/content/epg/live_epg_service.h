#pragma once

#include "platform/async/async.h"
#include "platform/containers/ordered_map.h"
#include "content/sources/live_epg_initializer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class PlaylistAccountStore;

// One programme of the live screen's rows.
struct EpgSlot {
    QString title; // never empty
    std::optional<QString> desc;
    qint64 start = 0; // milliseconds since the epoch
    qint64 stop = 0;

    bool operator==(const EpgSlot &) const = default;
};
using EpgSlotList = QList<EpgSlot>;

// The live screen's programme slots of a channel: from the shared guide (EpgCache)
// whenever it holds programmes, otherwise from the provider's own download of the
// guide address, read once per address on the UI thread by the streaming reader
// (giving way every 20,000 events) into the window from one hour ago to twelve hours
// ahead. The download is kept as bytes and read as a stream, so a large guide never
// sits in memory as text. A read whose address was replaced meanwhile stops at its
// next pause and keeps nothing; so does one running when the shared guide gains
// programmes (they answer first). No own download starts while the shared guide is
// loading the same address. UI thread only.
class LiveEpgService : public QObject, public LiveEpgInitializer {
    Q_OBJECT
public:
    using FetchBytes = std::function<QCoro::Task<std::optional<QByteArray>>(QString)>;
    using ActivePlaylistId = std::function<QCoro::Task<std::optional<QString>>()>;
    // Completes once no load of the shared guide runs for this address.
    using SharedGuideLoad = std::function<QCoro::Task<>(QString url)>;
    struct Services {
        PlaylistAccountStore *accounts = nullptr; // null: the process-wide provider
        FetchBytes fetchBytes;                   // empty: HttpFetcher::fetchBytes
        ActivePlaylistId activePlaylistId;       // empty: the stored list's active playlist
        SharedGuideLoad sharedGuideLoad;         // empty: the process-wide guide coordinator
    };

    static constexpr qint64 kPauseEveryEvents = 20'000;

    // The process-wide provider, created on first use.
    static LiveEpgService &instance();
    explicit LiveEpgService(QObject *parent);
    LiveEpgService(QObject *parent, Services services);

    bool loaded() const { return m_loaded; }
    std::optional<QString> epgUrl() const { return m_epgUrl; }

    // Follows the guide registered for the active playlist: a different address starts
    // over (as prepareForUrl does), none leaves no address. The address the guide chain
    // prepared is that same registered one, so it is kept.
    QCoro::Task<> initialize() override;
    // Starts over with `url` (trimmed; blank is ignored), unless it is the address
    // already loaded.
    void prepareForUrl(const QString &url);
    // The active list was left: what was read of its guide address is dropped and no
    // address is kept, so the next request follows the list that is active then.
    void leaveGuide() { startOver(std::nullopt); }
    // Makes sure the channel's programmes can be answered; never fails.
    QCoro::Task<> loadForChannel(QString tvgId, QString name);
    // The channel's slots: the shared guide's, else the own download's by tvg-id, by
    // name, then by normalised key; empty when none.
    EpgSlotList programsFor(const QString &tvgId, const QString &name) const;

    // The own download's slots (tests and diagnostics).
    const OrderedMap<QString, EpgSlotList> &ownSlots() const { return m_slots; }

signals:
    void changed();

private:
    QCoro::Task<> downloadAndParse();
    void startOver(std::optional<QString> address);
    void dropOwnDownloadForSharedGuide();
    QCoro::Task<> parse(QByteArray body, QString url, Generation::Token token);
    PlaylistAccountStore &accounts() const;
    void setOwnSlots(OrderedMap<QString, EpgSlotList> own);

    // The first non-empty list of the own download under a normalised key, with its
    // channel's place in the guide.
    struct NormalizedSlots {
        qsizetype position = 0;
        EpgSlotList list;
    };

    Services m_services;
    OrderedMap<QString, EpgSlotList> m_slots;
    QHash<QString, NormalizedSlots> m_byNormalizedKey;
    QSet<QString> m_pending;
    bool m_loaded = false;
    std::optional<QString> m_epgUrl;
    std::shared_ptr<SingleFlight<>> m_inflight;
    Generation m_generation;
};

} // namespace tesk
