#pragma once

#include "content/account/local_profile.h"
#include "content/account/profile_scope_sink.h"
#include "platform/preferences/preferences.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The local profiles (at most five viewers, one active) and the scope prefix the
// user-content store puts in front of its keys. The default profile owns the
// unprefixed keys, so data written before profiles existed stays its own.
// Stored under "tesk.profiles.v1" (JSON array) and "tesk.profiles.active", both
// written on every change; a failed write is dropped, memory keeps the change.
// UI thread only. Notifies `changed()` after each change except a saved locale.
class LocalProfileService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxProfiles = 5;

    static LocalProfileService &instance();

    // `preferences` null: the process-wide store, looked up at each use.
    explicit LocalProfileService(Preferences *preferences = nullptr, QObject *parent = nullptr);

    // The user-content store that follows the active profile (not owned). Until one
    // is set the prefix goes nowhere.
    void setScopeSink(ProfileScopeSink *sink) { m_sink = sink; }

    // Loads the profiles once per process; later calls return at once.
    QCoro::Task<> init();
    bool isInitialized() const { return m_initialized; }

    QList<LocalProfile> profiles() const { return m_profiles; }
    QString activeId() const { return m_activeId; }
    // The active profile; the first one when no profile has the active id.
    LocalProfile active() const;
    // "" for the default profile, else "pf" + id + "|".
    QString scopePrefix() const;
    bool canAddProfile() const { return m_profiles.size() < kMaxProfiles; }

    // The new profile (not made active), or nullopt at the limit.
    QCoro::Task<std::optional<LocalProfile>> addProfile(QString name);
    QCoro::Task<> switchTo(QString id);
    QCoro::Task<> renameActive(QString name);
    // Removes a profile other than the default one, with every user list it stored.
    QCoro::Task<> removeProfile(QString id);
    // Stores the language on the active profile; listeners are not told.
    QCoro::Task<> saveLocaleForActive(QString code);

    static QString prefixFor(const QString &profileId);

signals:
    void changed();

private:
    Preferences &store() const;
    void persist();
    QCoro::Task<> handPrefixToSink();
    int indexOf(const QString &id) const;

    Preferences *m_preferences = nullptr;
    ProfileScopeSink *m_sink = nullptr;
    QList<LocalProfile> m_profiles;
    QString m_activeId = QStringLiteral("default");
    bool m_initialized = false;
    // The text of an undecodable profile list, kept aside before the first write.
    std::optional<QString> m_unreadable;
};

} // namespace tesk
