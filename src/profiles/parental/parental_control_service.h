#pragma once

#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "profiles/parental/parental_control_state.h"
#include "profiles/parental/pin_check.h"
#include "profiles/parental/pin_lockout.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class ClockTimer;

// Parental control: filters and keywords that hide provider groups, blocked
// playlists per profile, the four-digit parental PIN with its recovery code, and a
// timed unlocked session in which nothing is hidden.
//
// Preferences: "tesk_parental_global_v2" (PIN switched on, session end; shared by
// all profiles), "tesk_parental_blocks_v2" (default profile) or
// "tesk_parental_blocks_v2.<id>" (others), the read-only legacy record
// "tesk_parental_state_v1", and the wrong-PIN counter "tesk_parental_lockout_v1".
// Secure store: the PIN and recovery-code records (PinRecord) under
// "tesk_parental_pin_hash_v1" and "tesk_parental_recovery_v1"; never in the clear; and
// the end of the unlocked session under "tesk_parental_session_v1" (UTC ISO text). The
// session end in the global preference is written for older readers but never read:
// an edited preference file lifts nothing. When the secure store cannot be read at
// start, protection stays on (the PIN counts as set, no session).
//
// UI thread only. Setters install the new state before their writes and notify
// `changed()` after them; a failed preference write is swallowed. The end of an
// unlocked session notifies `changed()` too (a timer on the process clock), so the
// screens hide again what the session showed.
class ParentalControlService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxKeywords = 10;

    static ParentalControlService &instance();
    // Null arguments: the process-wide stores, looked up at each use.
    explicit ParentalControlService(SecureStore *secureStore = nullptr, Preferences *preferences = nullptr,
                                    QObject *parent = nullptr);

    // Moves older stored forms over, then loads the state of the active profile.
    QCoro::Task<> init();
    QCoro::Task<> setActiveProfile(QString profileId);
    QString activeProfileId() const { return m_activeProfileId; }

    const ParentalControlState &state() const { return m_state; }
    bool isSessionUnlocked() const;
    // Whether a provider group with this title is hidden (filters and keywords apply
    // whether a PIN is set or not; nothing is hidden in an unlocked session).
    bool isGroupBlocked(const QString &groupTitle);
    // The same test, made now and owning what it reads, so that it can run in a worker
    // (the list column's rows of a list with a million groups are made there).
    std::function<bool(const QString &)> groupBlockTest();

    // PIN checks. A locked service refuses without looking at the PIN; a store that
    // cannot be read throws std::runtime_error and counts nothing.
    QCoro::Task<PinCheck> checkPin(QString pin);
    QCoro::Task<bool> verifyPin(QString pin);
    // Stores the PIN and a new recovery code, switches the PIN on and returns the code
    // (shown once). Throws when a record cannot be stored; the PIN then stays off.
    QCoro::Task<QString> setupPin(QString pin);
    QCoro::Task<bool> changePin(QString oldPin, QString newPin);
    // Throws when the PIN records cannot be removed; the state then stays as it was.
    QCoro::Task<bool> disableParentalControl(QString pin);
    // The recovery code in place of a forgotten PIN: the right one switches parental
    // control off. Shares the PIN's wrong-attempt counter.
    QCoro::Task<PinCheck> recoverWithCode(QString code);
    PinLockout &lockout() { return m_lockout; }

    QCoro::Task<> unlockSession(int minutes = 30);
    QCoro::Task<> lockSession();
    QCoro::Task<> enableFilter(QString filterId);
    QCoro::Task<> disableFilter(QString filterId);
    QCoro::Task<> blockPlaylist(QString playlistId);
    QCoro::Task<> unblockPlaylist(QString playlistId);
    QCoro::Task<> addCustomKeyword(QString word);
    QCoro::Task<> removeCustomKeyword(QString word);
    // Copies the active profile's blocks to the given profiles; false when a write
    // failed (the copy stops there and nobody is notified).
    QCoro::Task<bool> applyBlocksToProfiles(QStringList profileIds);

    static QString blockKey(const QString &profileId);
    // Eight digits: four random numbers 0..255, each as two characters.
    static QString makeRecoveryCode();

signals:
    void changed();

private:
    Preferences &store() const;
    SecureStore &secureStore() const;
    void migrateLegacyRecord();
    QCoro::Task<> moveLegacyDigests();
    ParentalControlState composeState(const QString &profileId) const;
    void install(ParentalControlState state);
    void persist();
    // Installs an edited copy of the state, stores it and notifies.
    void change(const std::function<void(ParentalControlState &)> &edit);
    QCoro::Task<PinCheck> checkSecret(QString key, QString secret);
    QCoro::Task<> switchOff();
    // Keeps the session end (invalid: none) in memory and in the secure store.
    QCoro::Task<> storeSession(QDateTime until);
    const QStringList &matchingKeywords();
    // Arms the timer that notifies the end of the unlocked session, if one runs.
    void armSessionEnd();

    SecureStore *m_secureStore = nullptr;
    Preferences *m_preferences = nullptr;
    ParentalControlState m_state;
    QString m_activeProfileId = QStringLiteral("default");
    PinLockout m_lockout;
    // A PIN record was found in the secure store at start or stored since.
    // Or the store could not be read at start.
    bool m_pinRecordStored = false;
    // The session end the secure store holds (or this run set); invalid: none.
    QDateTime m_sessionUnlockedUntil;
    ClockTimer *m_sessionEnd = nullptr;

    QStringList m_keywordCache;
    QStringList m_cachedFilterIds;
    QStringList m_cachedKeywords;
    bool m_keywordCacheValid = false;
};

} // namespace tesk
