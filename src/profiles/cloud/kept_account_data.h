#pragma once

#include "platform/json/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The synced data of an account that is not signed in on this device any more, kept
// aside while another account uses the device: one owner-only file per account in a
// private folder, {"scopes": {name: payload}, "lists": {key: [ids]}, "sync": {key: text}}.
// Read and written on worker threads; never throws.
namespace KeptAccountData {

// Writes `data` as `userId`'s kept data (replacing any earlier one); false when it
// could not be written.
QCoro::Task<bool> keep(QString folder, QString userId, Json data);
// `userId`'s kept data, none when there is none or it is unreadable.
QCoro::Task<std::optional<Json>> read(QString folder, QString userId);
// Forgets `userId`'s kept data (its data is live again).
QCoro::Task<> forget(QString folder, QString userId);

} // namespace KeptAccountData

} // namespace tesk
