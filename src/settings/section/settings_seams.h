#pragma once

#include "settings/pages/settings_context.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

// The cloud account as the settings see it, plugged in by the cloud sign-in code. Until
// it is, the account is not available: the settings screen shows no cloud cards (the
// catalogue still builds them) and the cloud actions do nothing.
struct SettingsCloudAccount {
    // The signed-in account's e-mail address; none when nobody is signed in.
    std::function<std::optional<QString>()> currentEmail;
    // Opens the sign-in screen and completes when it closes: true after a sign-in.
    std::function<QCoro::Task<bool>(SettingsContext)> signIn;
    // Asks for confirmation, signs out and, when switching, signs in again.
    std::function<QCoro::Task<>(SettingsContext, bool switchAccount)> signOut;
    // Why no operation can succeed in this build (no backend configured); none when
    // the account works. The sign-in card shows it as its subtitle.
    std::function<std::optional<QString>()> unavailableText;

    bool available() const { return bool(signIn); }
    std::optional<QString> email() const { return currentEmail ? currentEmail() : std::nullopt; }
    std::optional<QString> whyUnavailable() const { return unavailableText ? unavailableText() : std::nullopt; }

    static SettingsCloudAccount &instance()
    {
        static SettingsCloudAccount account;
        return account;
    }
};

// The app update as the settings see it, plugged in by the update service.
struct SettingsUpdateSeam {
    // Shows the update-check dialog and completes when it closes; none: nothing.
    std::function<QCoro::Task<>(SettingsContext)> showUpdateCheckDialog;

    static SettingsUpdateSeam &instance()
    {
        static SettingsUpdateSeam seam;
        return seam;
    }
};

} // namespace tesk
