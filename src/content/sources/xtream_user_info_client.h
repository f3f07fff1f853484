#pragma once

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

struct XtreamUserInfoResult {
    std::optional<QDateTime> expiresAt; // local
    std::optional<QString> status;
};

// Reads an Xtream Codes account's expiry date and status from the player interface.
class XtreamUserInfoClient {
public:
    // nullopt when the panel does not answer with an object holding a "user_info" object.
    static QCoro::Task<std::optional<XtreamUserInfoResult>> fetch(QString serverUrl, QString username, QString password);
};

} // namespace tesk
