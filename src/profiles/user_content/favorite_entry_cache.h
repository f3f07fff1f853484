#pragma once

#include "content/models/m3u_entry.h"
#include "platform/preferences/preferences.h"
#include "profiles/user_content/user_content_state_repository.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The playable entries of favourite channels and stations, kept per profile and
// playlist scope so the "Favoritos" rows show before a section's entries are read.
// Stored under "tesk.user.fav_entries" (+ "." + full scope) as one compact JSON
// object per entry: {"n", "u", "g", "s"[, "i"][, "l"]}. At most 400, oldest first.
// "u" is the address in list form (userListId): never with a panel's credentials,
// so a row shown from here plays once its section has given the full entries.
// UI thread only; does not notify.
//
// The scope is the user-content store's, read at every use: entries of one scope are
// never written under another's key (a change first reloads a scope that moved on,
// and is dropped when that read fails).
class FavoriteEntryCache {
public:
    static constexpr int kMaxEntries = 400;

    static FavoriteEntryCache &instance();
    // Null arguments: the process-wide store and user-content store.
    explicit FavoriteEntryCache(Preferences *preferences = nullptr, UserContentStateRepository *userContent = nullptr);

    // Makes the cached entries those of the current scope.
    QCoro::Task<> load();
    QCoro::Task<> add(M3UEntry entry);
    QCoro::Task<> remove(QString address);
    // Replaces all entries of one section (nothing written when the addresses are the same).
    QCoro::Task<> replaceSection(ContentSection section, M3UEntryList list);
    // The cached entries of `section` whose address or content id is in the user's list.
    M3UEntryList entriesFor(ContentSection section) const;

    M3UEntryList entries() const { return m_entries; }

    static QString encode(const M3UEntry &entry);
    static std::optional<M3UEntry> decode(const QString &text);

private:
    Preferences &store() const;
    UserContentStateRepository &userContent() const;
    QString keyFor(const QString &scope) const;
    bool loadCurrentScope();
    void persist();

    Preferences *m_preferences = nullptr;
    UserContentStateRepository *m_userContent = nullptr;
    M3UEntryList m_entries;
    std::optional<QString> m_loadedScope;
};

} // namespace tesk
