#pragma once

#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// Combined lists: with combining switched on, every enabled M3U and Xtream Codes
// playlist is downloaded and merged into one M3U text, each entry's group prefixed
// with the name of the playlist it came from. The loader indexes that text.
//
// Static operations on the UI thread; only the merge runs in a worker. The switch is
// remembered for the whole process after its first read.
class MultiListCombiner {
public:
    static QString enabledKey() { return QStringLiteral("tesk.multilist.enabled"); }
    // Content hash of the last combined text that was indexed.
    static QString hashKey() { return QStringLiteral("tesk.multilist.hash"); }

    struct Part {
        QString name;
        QString body;
    };

    static QCoro::Task<bool> isEnabled();
    static QCoro::Task<> setEnabled(bool value);
    // Forgets the remembered switch (tests start each case from the stored value).
    static void resetMemo();

    // The enabled M3U and Xtream Codes playlists, in order.
    static PlaylistSourceList combinablePlaylists(const PlaylistSourceList &playlists);
    // "multi:" and the ids sorted by UTF-16 code units, joined with "+".
    static QString scopeFor(const PlaylistSourceList &playlists);
    // The address of a playlist's M3U text: an M3U playlist's own address, a panel's
    // M3U export; none when it cannot be formed.
    static std::optional<QString> m3uUrlFor(const PlaylistSource &playlist);
    // Downloads the playlists one after another and merges what came; none when nothing came.
    static QCoro::Task<std::optional<QString>> downloadAndCombine(PlaylistSourceList playlists);
    // The merge: one "#EXTM3U" header, then every part's lines with its name in the groups.
    static QString combineParts(const QList<Part> &parts);
    // One entry line with `name` put into its group.
    static QString withPlaylistGroup(const QString &line, const QString &name);
};

} // namespace tesk
