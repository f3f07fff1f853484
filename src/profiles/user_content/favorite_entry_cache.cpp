/*
 * Keeps the favourite entries of one scope in memory and mirrors them to the preferences as a list
 * of JSON texts. load, add, remove and replaceSection first call loadCurrentScope, which swaps in
 * the current scope's list; a change then goes to m_entries, and persist writes the whole list.
 * Addresses are put into list form on every way in, so comparing them works on one form.
 * entriesFor only filters what is in memory.
 */
#include "profiles/user_content/favorite_entry_cache.h"

#include "catalog/tmdb_content_id.h"
#include "catalog/cache/m3u_entry_codec.h"
#include "content/history/entry_ids.h"
#include "platform/json/json.h"

namespace tesk {

namespace {

const QString kKey = QStringLiteral("tesk.user.fav_entries");

// Compares position by position, so the order counts: [a, b] and [b, a] differ.
bool sameAddresses(const M3UEntryList &a, const M3UEntryList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].url != b[i].url)
            return false;
    }
    return true;
}

// The entry as it is kept: its address in list form, never with the panel's
// credentials (the entries are stored in the preferences and may be synced).
M3UEntry inListForm(M3UEntry entry)
{
    entry.url = userListId(entry.url);
    return entry;
}

} // namespace

FavoriteEntryCache &FavoriteEntryCache::instance()
{
    static FavoriteEntryCache cache;
    return cache;
}

FavoriteEntryCache::FavoriteEntryCache(Preferences *preferences, UserContentStateRepository *userContent)
    : m_preferences(preferences), m_userContent(userContent)
{
}

Preferences &FavoriteEntryCache::store() const
{
    return m_preferences ? *m_preferences : Preferences::instance();
}

UserContentStateRepository &FavoriteEntryCache::userContent() const
{
    return m_userContent ? *m_userContent : UserContentStateRepository::instance();
}

QString FavoriteEntryCache::keyFor(const QString &scope) const
{
    // An empty scope uses the bare key; scope "x" gives "tesk.user.fav_entries.x".
    return scope.isEmpty() ? kKey : kKey + QLatin1Char('.') + scope;
}

QString FavoriteEntryCache::encode(const M3UEntry &entry)
{
    // The first six members of the section files' entry form, and nothing else.
    M3UEntry playable;
    playable.id = entry.id;
    playable.name = entry.name;
    playable.logo = entry.logo;
    playable.group = entry.group;
    playable.url = entry.url;
    playable.section = entry.section;
    return QString::fromUtf8(json::dump(entryToJson(playable, false)));
}

std::optional<M3UEntry> FavoriteEntryCache::decode(const QString &text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    // Text without a usable section is refused, as entries are picked by section; other missing
    // members become empty strings.
    const auto section = contentSectionFromIndex(int(json::optInteger(*parsed, "s").value_or(-1)));
    if (!section)
        return std::nullopt;
    M3UEntry entry;
    entry.id = json::optString(*parsed, "i").value_or(QString());
    entry.name = json::optString(*parsed, "n").value_or(QString());
    entry.logo = json::optString(*parsed, "l").value_or(QString());
    entry.group = json::optString(*parsed, "g").value_or(QString());
    entry.url = json::optString(*parsed, "u").value_or(QString());
    entry.section = *section;
    return entry;
}

bool FavoriteEntryCache::loadCurrentScope()
{
    // Asked for on each call, so a change of scope is noticed at the next operation without being
    // announced.
    const QString scope = userContent().fullScope();
    if (m_loadedScope == scope)
        return true;
    const QString key = keyFor(scope);
    // Collected in a local list, so a failed read leaves the previous entries paired with their
    // own scope.
    M3UEntryList entries;
    bool rewritten = false;
    if (store().contains(key)) {
        const auto stored = store().getStringList(key);
        if (!stored)
            return false; // unreadable: nothing in memory belongs to this scope
        for (const QString &text : *stored) {
            // A text that cannot be decoded is skipped without failing the load, and is gone from
            // the store after the next persist.
            if (auto entry = decode(text)) {
                const M3UEntry listed = inListForm(*entry);
                rewritten = rewritten || listed.url != entry->url;
                entries.append(listed);
            }
        }
    }
    // Both members are set before persist runs, since it takes the entries from one and the key
    // from the other.
    m_entries = entries;
    m_loadedScope = scope;
    // Entries stored by earlier versions carried full addresses: rewritten once.
    if (rewritten)
        persist();
    return true;
}

QCoro::Task<> FavoriteEntryCache::load()
{
    // A failed load is not reported; the loaded scope stays as it was, so the next operation tries
    // again.
    loadCurrentScope();
    co_return;
}

QCoro::Task<> FavoriteEntryCache::add(M3UEntry entry)
{
    if (entry.url.isEmpty() || !loadCurrentScope())
        co_return;
    M3UEntry listed = inListForm(std::move(entry));
    const QString url = listed.url;
    // An earlier copy with this address goes first, so adding it again moves the entry to the end,
    // the last place the cut in persist reaches.
    m_entries.removeIf([&url](const M3UEntry &cached) { return cached.url == url; });
    m_entries.append(std::move(listed));
    persist();
}

QCoro::Task<> FavoriteEntryCache::remove(QString address)
{
    if (!loadCurrentScope())
        co_return;
    // Converted like the cached addresses, so that a full address finds its entry too.
    const QString url = userListId(address);
    const auto removed = m_entries.removeIf([&url](const M3UEntry &cached) { return cached.url == url; });
    if (removed > 0)
        persist();
}

QCoro::Task<> FavoriteEntryCache::replaceSection(ContentSection section, M3UEntryList list)
{
    if (!loadCurrentScope())
        co_return;
    // Entries of other sections keep their order and come first: with A and C in the given section
    // and B in another, [A, B, C] and a new list [D] give [B, D].
    M3UEntryList next;
    for (const M3UEntry &entry : std::as_const(m_entries)) {
        if (entry.section != section)
            next.append(entry);
    }
    for (M3UEntry &entry : list)
        next.append(inListForm(std::move(entry)));
    if (sameAddresses(next, m_entries))
        co_return;
    m_entries = next;
    persist();
}

M3UEntryList FavoriteEntryCache::entriesFor(ContentSection section) const
{
    // Being const, this loads nothing: after a change of scope, load has to run first or the
    // entries are still those of the earlier scope.
    const UserContentStateRepository &lists = userContent();
    M3UEntryList result;
    for (const M3UEntry &entry : m_entries) {
        // Either the address or the content id may stand in the user's list; the id is worked out
        // only when the address is not found.
        if (entry.section == section
            && (lists.isInMyList(entry.url) || lists.isInMyList(TmdbContentId::contentIdFor(entry))))
            result.append(entry);
    }
    return result;
}

void FavoriteEntryCache::persist()
{
    // Cuts from the front, in memory as well as in the store: with kMaxEntries + 3 entries, the
    // first three go.
    if (m_entries.size() > kMaxEntries)
        m_entries.remove(0, m_entries.size() - kMaxEntries);
    QStringList encoded;
    encoded.reserve(m_entries.size());
    for (const M3UEntry &entry : std::as_const(m_entries))
        encoded.append(encode(entry));
    // The entries in memory are those of the loaded scope: write them under its key.
    store().setStringList(keyFor(*m_loadedScope), encoded);
}

} // namespace tesk
