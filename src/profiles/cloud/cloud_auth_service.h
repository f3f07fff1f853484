#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The sign-in operations of the cloud account, for the sign-in screen and the
// settings: each returns the text to show the user, or none on success, and never
// throws. The e-mail address is trimmed and lower-cased before use. Without a backend
// (`SupabaseClientHolder` not ready) every operation answers the not-configured text.
// Tokens, passwords and codes are never logged or shown.
class CloudAuthService {
public:
    static CloudAuthService &instance();

    static QString notConfiguredText();
    static QString normalizeEmail(const QString &email);
    // `^[^@\s]+@[^@\s]+\.[^@\s]+$` over the whole (normalised) text.
    static bool isValidEmail(const QString &normalizedEmail);

    bool available() const;
    std::optional<QString> currentEmail() const;
    bool isLoggedIn() const { return currentEmail().has_value(); }

    QCoro::Task<std::optional<QString>> sendOtp(QString email);
    QCoro::Task<std::optional<QString>> verifyOtp(QString email, QString code);
    QCoro::Task<std::optional<QString>> signInWithPassword(QString email, QString password);
    // Ends this device's session: the stored record is deleted even when the backend
    // cannot be told. Never fails.
    QCoro::Task<> signOut();
};

} // namespace tesk
