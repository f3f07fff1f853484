#pragma once

#include <QString>

class QQuickWindow;

namespace tesk {

// One player per profile. Each player keeps its preferences in memory and writes them
// whole, so two players over one configuration folder would each write over the
// other's changes (a setting, a wrong-PIN count). The first start therefore holds a
// lock on a file in that folder until its process ends (ProcessLock: the operating
// system's, let go of when the process ends however it ends); a later start finds it
// held, says so in the user's language and ends before it builds or writes anything.
// The file a process that is gone left behind, whatever it holds, locks nobody out.
class ProfileClaim {
public:
    // How long the second start's notice stays before the program ends.
    static constexpr int kNoticeMs = 5000;

    // The lock file in the configuration folder: "tesk_player.lock".
    static QString lockFileName();

    // Takes the profile of `folder` (its configuration folder) for this process until
    // it ends; true when it is this process's now. False when a running player holds it.
    // A folder where no lock can be made (read-only) is not refused: the player then
    // runs without one, and its writes fail there on their own.
    static bool claim(const QString &folder);
    // Gives this process's claim up (tests, which claim many folders).
    static void release();
    // Whether this process holds a claim now (not after one that found no lock could be
    // made): only then does it know that no other player writes in the profile.
    static bool isHeld();

    // "Tesk Player is already running." in the language the profile's preferences hold
    // (read, never written; Spanish-keyed like every text), English when they hold none.
    static QString alreadyRunningText(const QString &folder);
    // Shows `text` in `window` and on standard error, then ends the program after
    // kNoticeMs (on the process clock) or at the first key.
    static void showAlreadyRunning(QQuickWindow *window, const QString &text);
};

} // namespace tesk
