#pragma once

#include <QByteArray>
#include <QMap>
#include <QSharedPointer>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// The one download service of the image stores: every download is a task of the
// metadata scheduler under its address, so at most 2 run at once and one address is
// fetched once at a time. A second request for an address already waiting or running
// gets the same outcome; a request whose task was dropped (clearQueue) fails. No
// request waits for ever.
class ImageDownloadService {
public:
    struct Download {
        std::optional<QByteArray> bytes; // none: the download failed or was dropped
        QString error;                   // why, without the address
    };

    static ImageDownloadService &instance();

    QCoro::Task<Download> get(QString address, QMap<QString, QString> headers = {});

    // What the stores are told they may run at once; the scheduler's limit still rules.
    static constexpr int kDeclaredParallelFetches = 10;

private:
    QHash<QString, std::shared_ptr<std::optional<Download>>> m_results;
};

} // namespace tesk
