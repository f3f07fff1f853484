#pragma once

#include "content/account/account_info.h"
#include "content/account/epg_account_detector.h"
#include "content/account/epg_source.h"
#include "platform/containers/ordered_map.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// The IPTV provider accounts and guide sources of the configured playlists (by playlist
// id, in insertion order) and the 24-hour clock choice. Notifies `changed` on every
// change. Accounts go to the preference store; guide sources, whose addresses can carry
// panel credentials, only to the secure store. Writes are started without waiting and
// run in the order they were asked for; the maps in memory stay authoritative when one
// fails. UI thread only.
class PlaylistAccountStore : public QObject {
    Q_OBJECT
public:
    static QString accountsPreferenceKey() { return QStringLiteral("tesk_accounts_v1"); }
    static QString epgSourcesKey() { return QStringLiteral("tesk_epg_sources_v1"); }
    static QString use24hPreferenceKey() { return QStringLiteral("tesk_use_24h"); }

    // Whether the playlist is still stored, at this revision (its last change; invalid:
    // any revision). Detections ask it after their wait and before they store anything.
    using OwnerCheck = std::function<QCoro::Task<bool>(QString playlistId, QDateTime revision)>;

    explicit PlaylistAccountStore(QObject *parent = nullptr);
    // The process-wide provider, created on first use.
    static PlaylistAccountStore &instance();

    // Reads the three stored values, then notifies. An unreadable stored element is
    // skipped; the rest are read. A change made before the first load is kept over
    // the stored value of its playlist and written once the load is done; nothing is
    // written before. While the secure store cannot be read, guide sources are
    // shown but never written.
    QCoro::Task<> loadFromPrefs();

    bool use24h() const { return m_use24h; }
    // Sets the flag, notifies, and completes when it is written.
    QCoro::Task<> setUse24h(bool use24h);

    QList<AccountInfo> allAccounts() const;
    // Accounts expiring within 7 days that are not expired yet.
    QList<AccountInfo> expiringSoon() const;
    bool hasExpiryWarning() const { return !expiringSoon().isEmpty(); }

    // The first guide source on a panel's XMLTV export, else the first; none without any.
    std::optional<EpgSource> activeEpgSource() const;
    std::optional<EpgSource> epgFor(const QString &playlistId) const;
    // Stores an auto-detected XMLTV guide for the playlist (a blank or already stored
    // address, or a removed playlist, changes nothing).
    void registerEpgSource(const QString &playlistId, const QString &url);

    // A detection stores what it found only when the owner check (set: the application
    // plugs in the playlist store) says the playlist is still stored at the revision the
    // detection began with, and the playlist was never removed here: a guide address can
    // hold the panel's password, and a deleted list must leave none behind.
    void setOwnerCheck(OwnerCheck check) { m_ownerCheck = std::move(check); }

    // Detects and stores the account and guide of an Xtream Codes login.
    QCoro::Task<> detectFromXtreamLogin(QString serverUrl, QString password, QString playlistId, QString playlistName,
                                        QString username, QDateTime revision = {});
    // Detects and stores the account and guide of an M3U text.
    QCoro::Task<> detectFromM3uContent(QString content, QString playlistId, QString playlistName,
                                       QDateTime revision = {});
    // Forgets the playlist's account and guide source; nothing found for it later (a
    // detection still running, a guide registered late) is stored.
    void removePlaylist(const QString &playlistId);

    // Completes when every write asked for so far has finished.
    static QCoro::Task<> flushWrites();

signals:
    void changed();

private:
    void apply(const QString &playlistId, const EpgAccountDetectionResult &result);
    // Stores what a detection found, unless the playlist was removed here or the owner
    // check no longer knows it at that revision.
    QCoro::Task<> storeFound(QString playlistId, QDateTime revision, EpgAccountDetectionResult result);
    void touch(const QString &playlistId);
    void ensureLoaded();
    void writeAccounts();
    void writeEpgSources();

    OrderedMap<QString, AccountInfo> m_accounts;
    OrderedMap<QString, EpgSource> m_epgSources;
    bool m_use24h = true;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_epgSourcesWritable = false;
    QSet<QString> m_changedBeforeLoad;
    OwnerCheck m_ownerCheck;
    // Playlists removed in this run: ids are never given again, and nothing found for
    // them is stored any more, however late a detection ends.
    QSet<QString> m_removed;
};

} // namespace tesk
