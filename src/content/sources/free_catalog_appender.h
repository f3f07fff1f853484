#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <optional>

namespace tesk {

// The free catalogue as the M3U adapter uses it: its entries are added to every
// other downloaded list, and its packaged copy stands in when the catalogue's own
// download fails. The catalogue is managed by the playlist subsystem above the
// content sources, which plugs its implementation in at start.
class FreeCatalogAppender {
public:
    virtual ~FreeCatalogAppender() = default;

    // Whether `address` (blanks around it ignored) is the free catalogue's own.
    virtual bool isFreeCatalogUrl(const QString &address) const = 0;
    // The catalogue text packaged with the application, or none.
    virtual QCoro::Task<std::optional<QString>> bundledM3u() const = 0;
    // `body` downloaded from `address` with the catalogue's entries appended after a
    // line feed; `body` unchanged for the catalogue's own address, when the user
    // disabled the catalogue, or without a packaged text. Either way the result starts
    // with `body` as given (the adapter hashes only what follows it).
    virtual QCoro::Task<QString> appendFreeCatalog(QString body, QString address) const = 0;
    // The same for a body held as the UTF-8 bytes of its text: the result is the
    // UTF-8 form of what appendFreeCatalog() gives for that text.
    virtual QCoro::Task<QByteArray> appendFreeCatalogUtf8(QByteArray body, QString address) const = 0;
};

} // namespace tesk
