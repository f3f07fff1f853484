/*
 * Keeps the user's list and history of the current scope in memory and mirrors them to the
 * preferences as string lists. Methods that change one or two ids first await the load, then edit
 * the list in memory, emit `changed` and write a copy under a key built beforehand. A scope change
 * empties the memory and marks it unloaded, so the next load reads the new scope's keys. For sync,
 * the lists are exported as JSON and remote ones merged in; for a change of account, the stored
 * lists of all scopes are read out or replaced together.
 */
#include "profiles/user_content/user_content_state_repository.h"

#include "content/history/entry_ids.h"

#include <stdexcept>

namespace tesk {

namespace {

const QString kMyListKey = QStringLiteral("tesk.user.my_list");
const QString kHistoryKey = QStringLiteral("tesk.user.history");
const QString kMigratedKey = QStringLiteral("tesk.user.scope_migrated");

// A list as stored: nullopt for absent, and a failure for a value of another type.
struct ListRead {
    bool ok = true;
    std::optional<QStringList> value;
};

// An absent key succeeds without a value, which lets ensureLoaded tell a scope never written from
// one whose list was stored empty.
ListRead readList(const Preferences &store, const QString &key)
{
    if (!store.contains(key))
        return {};
    auto value = store.getStringList(key);
    if (!value)
        return {false, std::nullopt};
    return {true, value};
}

// The list with every id in its list form, each once, in order.
QStringList inListForm(const QStringList &ids)
{
    QStringList out;
    out.reserve(ids.size());
    for (const QString &id : ids) {
        const QString listed = userListId(id);
        // Two ids may become equal once in list form; the first one's place is kept.
        if (!out.contains(listed))
            out.append(listed);
    }
    return out;
}

// A missing or null list counts as empty, so a payload may carry just one of the two. Any other
// wrong type throws instead of being read as empty.
QStringList remoteList(const Json &payload, const char *key)
{
    QStringList list;
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return list;
    if (!it->is_array())
        throw std::runtime_error(std::string("user content: \"") + key + "\" is not a list");
    for (const Json &item : *it) {
        if (!item.is_string())
            throw std::runtime_error(std::string("user content: \"") + key + "\" holds a non-text id");
        list.append(json::qstr(item.get<std::string>()));
    }
    return inListForm(list);
}

} // namespace

UserContentStateRepository &UserContentStateRepository::instance()
{
    static UserContentStateRepository repository;
    return repository;
}

UserContentStateRepository::UserContentStateRepository(Preferences *preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
}

Preferences &UserContentStateRepository::store() const
{
    return m_preferences ? *m_preferences : Preferences::instance();
}

// Full scope "abc" gives "tesk.user.my_list.abc" for the user's list; an empty one gives the bare
// key.
QString UserContentStateRepository::keyFor(List list, const QString &fullScope) const
{
    const QString &base = list == List::myList ? kMyListKey : kHistoryKey;
    return fullScope.isEmpty() ? base : base + QLatin1Char('.') + fullScope;
}

// Sorting makes the scope independent of the order in which playlists were chosen: "b", "a" and
// "a", "b" both give "multi:a+b".
QString UserContentStateRepository::multiScope(QStringList playlistIds)
{
    playlistIds.sort();
    return QStringLiteral("multi:") + playlistIds.join(QLatin1Char('+'));
}

QCoro::Task<> UserContentStateRepository::load()
{
    co_await ensureLoaded();
}

// Both lists are read before either is taken over, since `m_loaded` speaks for the pair. Callers
// drop their change on false; otherwise they would write a list lacking the ids already stored.
QCoro::Task<bool> UserContentStateRepository::ensureLoaded()
{
    if (m_loaded)
        co_return true;
    Preferences &preferences = store();
    const QString full = fullScope();
    const ListRead myList = readList(preferences, keyFor(List::myList, full));
    const ListRead history = readList(preferences, keyFor(List::history, full));
    if (!myList.ok || !history.ok)
        co_return false; // memory stays as it was (empty after a scope change); retried next time
    QStringList loadedMyList = myList.value.value_or(QStringList());
    QStringList loadedHistory = history.value.value_or(QStringList());

    // Lists written before playlist scopes existed move once into the first playlist
    // scope the default profile loads; the unscoped keys stay where they are.
    if (!m_scope.isEmpty() && m_profilePrefix.isEmpty() && !myList.value && !history.value
        && !preferences.getBool(kMigratedKey, false)) {
        // The flag is set only when something was moved, so empty old lists leave the move open
        // for a later scope.
        const QStringList oldMyList = preferences.getStringList(kMyListKey).value_or(QStringList());
        const QStringList oldHistory = preferences.getStringList(kHistoryKey).value_or(QStringList());
        if (!oldMyList.isEmpty() || !oldHistory.isEmpty()) {
            preferences.setStringList(keyFor(List::myList, full), oldMyList);
            preferences.setStringList(keyFor(List::history, full), oldHistory);
            preferences.setBool(kMigratedKey, true);
            loadedMyList = oldMyList;
            loadedHistory = oldHistory;
        }
    }
    // Lists of earlier versions keyed entries by their full address, credentials
    // included: rewritten once in list form.
    const QStringList listedMyList = inListForm(loadedMyList);
    const QStringList listedHistory = inListForm(loadedHistory);
    // A list already in list form compares equal, so an ordinary load writes nothing.
    if (listedMyList != loadedMyList)
        preferences.setStringList(keyFor(List::myList, full), listedMyList);
    if (listedHistory != loadedHistory)
        preferences.setStringList(keyFor(List::history, full), listedHistory);
    m_myList = listedMyList;
    m_history = listedHistory;
    // Set before the signal, because listeners such as the query-less id recovery do nothing while
    // isLoaded() is false.
    m_loaded = true;
    emit changed();
    co_return bool(m_loaded); // a listener may have moved to (and loaded) another scope meanwhile
}

// Emits nothing itself; each caller runs ensureLoaded next, which signals once the new lists are
// in. The parameters are copies, so a caller may pass the current member for the part that stays.
void UserContentStateRepository::changeScope(QString prefix, QString scope)
{
    m_profilePrefix = std::move(prefix);
    m_scope = std::move(scope);
    m_loaded = false;
    // The old scope's lists must never be written under the new scope's keys.
    m_myList.clear();
    m_history.clear();
}

QCoro::Task<> UserContentStateRepository::setScope(QString scope)
{
    // Setting the same scope again is not idle after a failed read: with `m_loaded` still false it
    // tries the load once more.
    if (scope == m_scope && m_loaded)
        co_return;
    changeScope(m_profilePrefix, std::move(scope));
    co_await ensureLoaded();
}

QCoro::Task<> UserContentStateRepository::setProfilePrefix(QString prefix)
{
    if (prefix == m_profilePrefix && m_loaded)
        co_return;
    changeScope(std::move(prefix), m_scope);
    co_await ensureLoaded();
}

// The plain comparison finds ids already in list form; a full address is found by the second one,
// after conversion.
bool UserContentStateRepository::isInMyList(const QString &id) const
{
    return m_myList.contains(id) || m_myList.contains(userListId(id));
}

bool UserContentStateRepository::isInHistory(const QString &id) const
{
    return m_history.contains(id) || m_history.contains(userListId(id));
}

QCoro::Task<> UserContentStateRepository::toggleMyList(QString id)
{
    id = userListId(id);
    const bool loaded = co_await ensureLoaded();
    if (!loaded)
        co_return;
    // Built after the await, as the scope may have moved during it, and before the signal, so that
    // it belongs to the list being changed.
    const QString key = keyFor(List::myList, fullScope());
    if (m_myList.contains(id))
        m_myList.removeAll(id);
    else
        m_myList.prepend(id);
    // A listener of `changed` may switch the scope, which clears `m_myList`; the copy keeps the
    // write complete.
    const QStringList written = m_myList;
    emit changed();
    store().setStringList(key, written);
}

QCoro::Task<> UserContentStateRepository::addToHistory(QString id)
{
    id = userListId(id);
    const bool loaded = co_await ensureLoaded();
    if (!loaded)
        co_return;
    const QString key = keyFor(List::history, fullScope());
    // Removing before prepending moves a title started again to the front instead of listing it
    // twice.
    m_history.removeAll(id);
    m_history.prepend(id);
    // The oldest ids are at the end: a new id on a full history makes 51, and the cut to 50 drops
    // the last.
    if (m_history.size() > kMaxHistory)
        m_history.resize(kMaxHistory);
    const QStringList written = m_history;
    emit changed();
    store().setStringList(key, written);
}

QCoro::Task<> UserContentStateRepository::removeFromHistory(QString id)
{
    id = userListId(id);
    const bool loaded = co_await ensureLoaded();
    // An id that is not listed ends here, without a signal or a write.
    if (!loaded || !m_history.contains(id))
        co_return;
    const QString key = keyFor(List::history, fullScope());
    m_history.removeAll(id);
    const QStringList written = m_history;
    emit changed();
    store().setStringList(key, written);
}

namespace {

// The list with the replaced ids, each id once, in order.
QStringList withReplacedIds(const QStringList &ids, const QHash<QString, QString> &replacements)
{
    QStringList out;
    out.reserve(ids.size());
    for (const QString &id : ids) {
        // Ids without a replacement map to themselves. With a -> c, the list a, b, c becomes c, b:
        // c takes the place of a, and its own later occurrence is skipped.
        const QString next = replacements.value(id, id);
        if (!out.contains(next))
            out.append(next);
    }
    return out;
}

} // namespace

void UserContentStateRepository::replaceIds(const QHash<QString, QString> &replacements)
{
    if (!m_loaded || replacements.isEmpty())
        return;
    const QStringList myList = withReplacedIds(m_myList, replacements);
    const QStringList history = withReplacedIds(m_history, replacements);
    if (myList == m_myList && history == m_history)
        return;
    const QString full = fullScope();
    // Compared before the members are assigned, since afterwards both sides would be equal and
    // neither list would be written.
    const bool myListChanged = myList != m_myList;
    const bool historyChanged = history != m_history;
    m_myList = myList;
    m_history = history;
    emit changed();
    if (myListChanged)
        store().setStringList(keyFor(List::myList, full), myList);
    if (historyChanged)
        store().setStringList(keyFor(List::history, full), history);
}

Json UserContentStateRepository::storedPayload(const QString &fullScope) const
{
    // `changed` fires before the store is written, so for the current scope the memory can be
    // ahead of the store. The parameter hides the method of the same name, hence `this->`.
    if (m_loaded && fullScope == this->fullScope())
        return exportPayload();
    const Preferences &preferences = store();
    Json payload = Json::object();
    // Absent lists and values of another type both give an empty array; ids come out as stored,
    // without conversion to list form.
    payload["myList"] = json::stringArray(preferences.getStringList(keyFor(List::myList, fullScope)).value_or(QStringList()));
    payload["history"] = json::stringArray(preferences.getStringList(keyFor(List::history, fullScope)).value_or(QStringList()));
    return payload;
}

Json UserContentStateRepository::exportPayload() const
{
    Json payload = Json::object();
    payload["myList"] = json::stringArray(m_myList);
    payload["history"] = json::stringArray(m_history);
    return payload;
}

QCoro::Task<> UserContentStateRepository::applyRemote(Json payload)
{
    // Both lists are checked before anything is loaded or changed, so a malformed payload throws
    // with the lists as they were.
    const QStringList remoteMyList = remoteList(payload, "myList");
    const QStringList remoteHistory = remoteList(payload, "history");
    const bool loaded = co_await ensureLoaded();
    if (!loaded)
        co_return;
    const QString full = fullScope();
    bool added = false;
    // Remote ids go behind the local ones, which keep their order and stay in front.
    for (const QString &id : remoteMyList) {
        if (!m_myList.contains(id)) {
            m_myList.append(id);
            added = true;
        }
    }
    for (const QString &id : remoteHistory) {
        if (!m_history.contains(id)) {
            m_history.append(id);
            added = true;
        }
    }
    // The cut falls on the appended ids first: 48 local and 5 new remote ids make 53, and the last
    // 3 remote ones go.
    if (m_history.size() > kMaxHistory)
        m_history.resize(kMaxHistory);
    if (!added)
        co_return;
    const QStringList myList = m_myList;
    const QStringList history = m_history;
    emit changed();
    store().setStringList(keyFor(List::myList, full), myList);
    store().setStringList(keyFor(List::history, full), history);
}

Json UserContentStateRepository::storedLists() const
{
    const Preferences &preferences = store();
    Json lists = Json::object();
    for (const QString &base : {kMyListKey, kHistoryKey}) {
        for (const QString &key : preferences.keys(base)) {
            // Keeps the bare key and the scoped keys with a dot after it; a key that merely starts
            // with the same letters is passed over.
            if (key != base && !key.startsWith(base + QLatin1Char('.')))
                continue;
            if (const std::optional<QStringList> list = preferences.getStringList(key))
                lists[json::str(key)] = json::stringArray(*list);
        }
    }
    return lists;
}

// Removes the stored lists first, so scopes that `lists` does not name end up without any. An
// argument that is not an object therefore only removes.
QCoro::Task<> UserContentStateRepository::replaceStoredLists(Json lists)
{
    Preferences &preferences = store();
    const Json current = storedLists();
    for (auto it = current.begin(); it != current.end(); ++it)
        preferences.remove(json::qstr(it.key()));
    if (lists.is_object()) {
        for (auto it = lists.begin(); it != lists.end(); ++it) {
            const QString key = json::qstr(it.key());
            if (!key.startsWith(kMyListKey) && !key.startsWith(kHistoryKey))
                continue;
            // A value that is not an array is stored as an empty list, and items that are not text
            // are skipped.
            QStringList ids;
            if (it->is_array())
                for (const Json &id : *it)
                    if (id.is_string())
                        ids << json::qstr(id.get<std::string>());
            preferences.setStringList(key, ids);
        }
    }
    // The earlier lists were moved into a playlist scope already: never again.
    preferences.setBool(kMigratedKey, true);
    // setScope would return at once for the scope already loaded; changeScope drops the lists in
    // memory, so that the load reads the replaced ones.
    changeScope(m_profilePrefix, m_scope);
    co_await ensureLoaded();
}

} // namespace tesk
