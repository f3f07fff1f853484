#pragma once

#include "content/account/account_info.h"
#include "content/account/epg_source.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

struct EpgAccountDetectionResult {
    std::optional<EpgSource> epgSource;
    std::optional<AccountInfo> account;
};

// Finds the provider account and the guide behind a playlist: from an Xtream Codes
// login, or from an M3U text whose stream addresses have the panel form. Static.
class EpgAccountDetector {
public:
    // A panel's address and credentials. The two derived addresses form-encode the
    // user name and password, so any character in them reaches the panel intact.
    struct XtreamCredentials {
        QString host;
        QString username;
        QString password;

        QString playerApiUrl() const; // host + "/player_api.php?username=..&password=.."
        QString epgUrl() const;       // host + "/xmltv.php?username=..&password=.."
    };

    // The account read from the panel (none when it does not answer with a usable
    // object) and always the panel's XMLTV guide source.
    static QCoro::Task<EpgAccountDetectionResult> detectFromXtreamLogin(QString serverUrl, QString password,
                                                                        QString playlistId, QString playlistName,
                                                                        QString username);
    // The header guide of the text, replaced by the panel guide and completed by the
    // panel account when one of the first 50 stream addresses has the panel form.
    static QCoro::Task<EpgAccountDetectionResult> detectFromM3uContent(QString content, QString playlistId,
                                                                       QString playlistName);

    // How far into a text the two reads below look.
    static constexpr int kCredentialLines = 50;
    static constexpr qsizetype kHeaderGuideChars = 4096;

    // The panel credentials in the first 50 lines starting with "http" (a stream
    // address host/<user>/<password>/<digits>[.ts|.m3u8|.mp4] whose host carries no
    // "user:password@"), or none.
    static std::optional<XtreamCredentials> credentialsFromContent(const QString &content);
    // The url-tvg (else x-tvg-url) address in the first 4,096 characters, or none.
    static std::optional<QString> headerGuideFromContent(const QString &content);
};

} // namespace tesk
