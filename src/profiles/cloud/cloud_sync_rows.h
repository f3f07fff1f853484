#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tesk {

// The pure steps of the sync that run on a worker thread: reading the downloaded rows
// and encoding a scope's upload.
namespace CloudSyncRows {

// One downloaded row. `readable` is false for a row whose scope or time is not text
// or whose payload is not an object: the merge stops there.
struct Row {
    bool readable = true;
    QString scope;
    Json payload;
    qint64 updatedAtMicros = 0; // missing or unreadable time: the epoch
};

// The rows of a select answer, in the order received. Throws std::runtime_error when
// the body is not a JSON array.
std::vector<Row> parseRows(const QByteArray &body);

// A scope's upload: the payload's JSON text (what is compared with the last upload),
// its digest, and the body of the upsert.
struct Upload {
    QByteArray payloadText;
    QByteArray digest;
    QByteArray rowsBody;
};

// `payload` as it may leave the device: every list id and history key that holds
// credentials left out (ids that `addressWithoutCredentials` would change), and every
// other address in it (an entry's picture, at any depth) that holds credentials emptied.
// They stay on this device only.
Json withoutCredentials(Json payload);

Upload encode(Json payload, const QString &userId, const QString &scope, const QString &updatedAt);

// The digest of a payload as encoded for upload (local-change detection).
QByteArray digestOf(const Json &payload);

} // namespace CloudSyncRows

} // namespace tesk
