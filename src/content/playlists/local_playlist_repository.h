#pragma once

#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// The store of the configured playlist sources: one JSON array in the secure store
// (entries carry passwords and tokens; the list is never written anywhere else).
// Stateless: any number of instances see the same list. Every operation, in any
// instance, runs through one process-wide queue, so overlapping read-modify-write
// operations run one after another instead of undoing each other. UI thread only.
//
// Plain copies that earlier versions kept in the preference store (a fallback copy and
// the legacy list) are read once, moved into the secure store and removed only after
// the secure write succeeded; beside a readable secure list they are stale and removed.
// While the secure store cannot be read, a plain copy is shown but never written over
// it, and changes are refused.
class LocalPlaylistRepository {
public:
    static QString secureKey() { return QStringLiteral("tesk_playlists_v2"); }
    static QString backupPreferenceKey() { return QStringLiteral("tesk_playlists_backup_v2"); }
    static QString legacyPreferenceKey() { return QStringLiteral("tesk_playlists_v1"); }

    // The stored list (possibly empty); never fails.
    QCoro::Task<PlaylistSourceList> load() const;
    // Replaces the stored list; false when the secure store did not take it (the
    // previous list stays and the caller tells the user).
    QCoro::Task<bool> save(PlaylistSourceList sources) const;
    // Loads, applies `change` and saves, as one step of the queue. False when the list
    // could not be read from the secure store (nothing is written then) or not saved.
    QCoro::Task<bool> update(std::function<PlaylistSourceList(PlaylistSourceList)> change) const;

    // Whether an entry with `id` is stored, last changed at `revision` (its updatedAt,
    // to the millisecond; an invalid revision: any). Asked in the queue's order.
    QCoro::Task<bool> holds(QString id, QDateTime revision) const;

    // Removes every entry with `id`; when the default went, the first enabled entry left
    // becomes the default.
    QCoro::Task<bool> deletePlaylist(QString id) const;
    // Makes exactly the entries with `id` default (every entry's updatedAt is renewed).
    QCoro::Task<bool> setDefault(QString id) const;
    // Enables or disables the entries with `id`, moving the default so that an enabled
    // entry stays default where one can.
    QCoro::Task<bool> setEnabled(QString id, bool enabled) const;

    // The list changes of the three operations above, without storage.
    static PlaylistSourceList afterDelete(PlaylistSourceList sources, const QString &id);
    static PlaylistSourceList afterSetDefault(PlaylistSourceList sources, const QString &id);
    static PlaylistSourceList afterSetEnabled(PlaylistSourceList sources, const QString &id, bool enabled);

    // Decodes a stored list: a JSON array of source objects; one bad element fails it.
    static std::optional<PlaylistSourceList> decode(const QString &text);
    static QString encode(const PlaylistSourceList &sources);
};

} // namespace tesk
