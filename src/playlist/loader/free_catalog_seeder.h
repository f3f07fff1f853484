#pragma once

#include "content/sources/free_catalog_appender.h"
#include "content/playlists/local_playlist_repository.h"
#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>
#include <optional>

namespace tesk {

// The free catalogue every installation carries: an M3U playlist on the maker's
// server, with a copy packaged with the application as a fall-back. Makes sure the
// playlist list has an entry for it, gives that entry its display name, and supplies
// the packaged entries that are appended to every other downloaded M3U list, so the
// free channels also show while the user's own list is active.
//
// Static operations on the UI thread. The maker's server address is a build setting
// (TESK_MAKER_SERVER) that can be replaced while the program runs.
class FreeCatalogSeeder {
public:
    static QString freeCatalogId() { return QStringLiteral("tesk_free_catalog"); }
    // Shown through displayNameOf (translated).
    static QString freeCatalogName() { return QStringLiteral("TESK Gratis"); }
    static QString catalogPath() { return QStringLiteral("/catalog/tesk_free_v2.m3u"); }
    // The packaged copy, a resource of the application.
    static QString defaultBundledAssetPath() { return QStringLiteral(":/assets/catalog/tesk_free.m3u"); }

    // Base address of the maker's server, without a trailing "/".
    static QString serverBaseUrl();
    // Replaces the build setting; an empty address restores it.
    static void setServerBaseUrl(const QString &baseUrl);
    // The server's base address followed by catalogPath().
    static QString freeCatalogUrl();

    // Where bundledM3u() reads; an empty path restores the packaged resource.
    static QString bundledAssetPath();
    static void setBundledAssetPath(const QString &path);

    // The entry added to a list without one; default only in an empty list.
    static PlaylistSource seededEntry(bool isDefault);
    // Adds the free catalogue entry at the end of the stored list when no entry has
    // its id; an existing entry keeps whatever the user made of it. Never fails: when
    // the list cannot be read or saved it stays as it was.
    static QCoro::Task<> ensureSeeded(LocalPlaylistRepository repository);

    // `body` downloaded from `address` with a line feed and the packaged entries
    // appended; `body` unchanged for the free catalogue's own address or when
    // linesToAppend() gives nothing.
    static QCoro::Task<QString> appendFreeCatalog(QString body, QString address);
    // The same for a body held as the UTF-8 bytes of its text: the entries are
    // appended in their UTF-8 form, so the result is the UTF-8 form of the text
    // appendFreeCatalog() gives.
    static QCoro::Task<QByteArray> appendFreeCatalogUtf8(QByteArray body, QString address);
    // The packaged lines to append (without the "#EXTM3U" header); none when the
    // free catalogue entry is disabled, or the packaged text is missing or blank.
    static QCoro::Task<std::optional<QString>> linesToAppend();
    // The packaged catalogue text, or none when it cannot be read.
    static QCoro::Task<std::optional<QString>> bundledM3u();

    // The address, blanks around it ignored, is exactly the free catalogue's (case counts).
    static bool isFreeCatalogUrl(const QString &address);
    static bool isFreeCatalogId(const QString &id);
    // The translated free catalogue name for its id, `name` for any other.
    static QString displayNameOf(const QString &id, const QString &name);

    // The free catalogue as the M3U adapter uses it (these operations).
    static std::shared_ptr<FreeCatalogAppender> appender();
};

} // namespace tesk
