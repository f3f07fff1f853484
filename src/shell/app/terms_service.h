#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// Whether the user accepted the terms of use on this installation.
class TermsService {
public:
    static inline const QString kAcceptedVersionKey = QStringLiteral("tesk.tc.accepted_version");
    static inline const QString kAcceptedAtKey = QStringLiteral("tesk.tc.accepted_at");

    // True when the stored accepted version is above 0; missing or unreadable: false.
    static QCoro::Task<bool> isAccepted();
    // Stores version 1 and the moment of acceptance in UTC (ISO 8601, ending in "Z").
    // A failing store is logged by the store and otherwise ignored.
    static QCoro::Task<> accept();
};

} // namespace tesk
