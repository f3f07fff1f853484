#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesk {

// Reads an account's expiry date out of a playlist address or the first lines of its
// text, and a panel's credentials out of its M3U export address. Static, never fails.
class M3uExpiryExtractor {
public:
    struct PanelCredentials {
        QString username;
        QString password;
        QString origin; // scheme, host and port of the panel
    };

    // The expiry date from the address's query ("exp", "expire", ... "vencimiento"),
    // else from the text's first 40 lines, else none. Local time.
    static std::optional<QDateTime> extract(const std::optional<QString> &m3uUrl,
                                            const std::optional<QString> &m3uContent);

    // One date value: seconds (or milliseconds) since the epoch from 2000 on, a
    // year-first date, a day-first date, or ISO-8601. Local time; none for anything else.
    static std::optional<QDateTime> parseDateValue(const QString &value);

    // The credentials of a panel's M3U export address (http(s), path ending in "get.php"
    // or "/get", both "username" and "password" non-blank), or none.
    static std::optional<PanelCredentials> xtreamCredentialsFromUrl(const QString &playlistUrl);

    // A label ("Expira", "exp date", "Vence", ...) followed by ":" or "=" and a date, or a
    // date anywhere among the words of a comment line.
    static std::optional<QDateTime> fromFreeText(const QString &text);
};

} // namespace tesk
