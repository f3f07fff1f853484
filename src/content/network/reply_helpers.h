#pragma once

#include <QNetworkReply>
#include <QObject>

namespace tesk {

// Network-level failures; HTTP statuses (content and server errors) still give a response.
inline bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 1 && code <= 199) || (code >= 301 && code <= 399);
}

// Deleter of a reply held in a std::unique_ptr: deleted by the event loop, never while
// it may still be delivering one of its own signals.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

} // namespace tesk
