#pragma once

#include "content/account/profile_scope_sink.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace tesk {

// The viewer's own list and history of started titles, one pair per profile and
// playlist scope. Keys: "tesk.user.my_list" / "tesk.user.history", followed by "."
// and the full scope (profile prefix + playlist scope) when that is not empty.
// UI thread only; `changed()` fires after each change and after each load, before
// the store write.
//
// A change never lands in another scope: its key is taken when it is made, the
// lists in memory are dropped when the scope changes, and a change arriving while
// the current scope is not loaded first loads it and is dropped when that fails.
//
// Ids are kept as userListId gives them (an address without its credentials): every id
// given is turned into that form, and lists stored by earlier versions with full
// addresses are rewritten in it when their scope is first loaded. Ids stored with their
// query emptied get their query back through `replaceIds` once the list shows which
// address they named (QueryLessIdRecovery).
class UserContentStateRepository : public QObject, public ProfileScopeSink {
    Q_OBJECT
public:
    static constexpr int kMaxHistory = 50;

    static UserContentStateRepository &instance();
    // `preferences` null: the process-wide store, looked up at each use.
    explicit UserContentStateRepository(Preferences *preferences = nullptr, QObject *parent = nullptr);

    // Loads the lists of the current full scope once (again after a failed read).
    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }

    // The playlist scope: the active playlist's id, "multi:" + sorted ids joined by
    // "+", or "" when none is loaded.
    QCoro::Task<> setScope(QString scope);
    QCoro::Task<> setProfilePrefix(QString prefix) override;
    QString scope() const { return m_scope; }
    QString profilePrefix() const { return m_profilePrefix; }
    QString fullScope() const { return m_profilePrefix + m_scope; }

    // The "multi:" scope of combined playlists.
    static QString multiScope(QStringList playlistIds);

    QStringList myList() const { return m_myList; }
    QStringList history() const { return m_history; }
    bool isInMyList(const QString &id) const;
    bool isInHistory(const QString &id) const;

    QCoro::Task<> toggleMyList(QString id);
    QCoro::Task<> addToHistory(QString id);
    QCoro::Task<> removeFromHistory(QString id);
    // Replaces ids of the loaded lists in place (old -> new; an id already listed is
    // not repeated) and writes each list that changed. Nothing happens before a load.
    void replaceIds(const QHash<QString, QString> &replacements);

    // {"myList": [...], "history": [...]} for the cloud sync.
    Json exportPayload() const;
    // The same payload of the lists stored for `fullScope` (any scope, current or not):
    // the sync uploads a scope left before its upload ran with that scope's own lists.
    Json storedPayload(const QString &fullScope) const;
    // Appends the remote ids missing here (history cut to 50) and writes both lists
    // when anything was added. Throws std::runtime_error when a list holds a non-text.
    QCoro::Task<> applyRemote(Json payload);

    // Every stored list of every scope, {key: [ids]}: the lists an account leaves on
    // this device when another signs in.
    Json storedLists() const;
    // Replaces every stored list by `lists` (as storedLists gives them; an empty object
    // removes them all) and reloads the current scope's lists.
    QCoro::Task<> replaceStoredLists(Json lists);

signals:
    void changed();

private:
    enum class List { myList, history };
    Preferences &store() const;
    QString keyFor(List list, const QString &fullScope) const;
    // Loads when needed; false when the current scope could not be read.
    QCoro::Task<bool> ensureLoaded();
    void changeScope(QString prefix, QString scope);

    Preferences *m_preferences = nullptr;
    QStringList m_myList;
    QStringList m_history;
    QString m_scope;
    QString m_profilePrefix;
    bool m_loaded = false;
};

} // namespace tesk
