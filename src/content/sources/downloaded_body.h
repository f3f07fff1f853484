#pragma once

// A list's body as it was downloaded, in the form it came in.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tesk {

// The UTF-8 bytes of the list's text when they are that form (the common case: the
// text of a large list would take twice their memory), else its decoded text (a
// byte-order mark, a malformed byte); with the content hash of this very body.
struct DownloadedBody {
    std::optional<QString> text;
    QByteArray utf8; // when `text` is none
    QString hash;    // empty when the downloader did not take it

    bool isEmpty() const { return text ? text->isEmpty() : utf8.isEmpty(); }
};

} // namespace tesk
