#include "profiles/cloud/cloud_sync_rows.h"

#include "profiles/cloud/backend_client.h"
#include "profiles/cloud/sync_time.h"
#include "content/history/entry_ids.h"
#include "content/network/json_answer.h"
#include "platform/json/large_json.h"

#include <QCryptographicHash>

#include <stdexcept>

namespace tesk::CloudSyncRows {

namespace {

bool holdsCredentials(const std::string &id)
{
    const QString text = json::qstr(id);
    return addressWithoutCredentials(text) != text;
}

void dropCredentialItems(Json &list)
{
    if (!list.is_array())
        return;
    Json kept = Json::array();
    for (Json &item : list)
        if (!item.is_string() || !holdsCredentials(item.get<std::string>()))
            kept.push_back(std::move(item));
    list = std::move(kept);
}

// An address that would not leave the device as it is: it carries credentials.
bool isPrivateAddress(const std::string &text)
{
    return text.find("://") != std::string::npos && holdsCredentials(text);
}

// Empties every member that is such an address and drops every such list item, at any
// depth (a member keeps its place and type: readers of an entry still find text there).
void leaveOutPrivateAddresses(Json &value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it->is_string() && isPrivateAddress(it->get_ref<const std::string &>()))
                *it = "";
            else if (it->is_structured())
                leaveOutPrivateAddresses(*it);
        }
    } else if (value.is_array()) {
        Json kept = Json::array();
        for (Json &item : value) {
            if (item.is_string() && isPrivateAddress(item.get_ref<const std::string &>()))
                continue;
            if (item.is_structured())
                leaveOutPrivateAddresses(item);
            kept.push_back(std::move(item));
        }
        value = std::move(kept);
    }
}

} // namespace

std::vector<Row> parseRows(const QByteArray &body)
{
    // A payload holds one member per watched title: tens of thousands of them, read in
    // linear time. The answer comes from another machine: it is held to the bounds of
    // a rows answer, its tree to what such text takes read.
    const json::Bounds bounds{BackendClient::kMaxRowsBytes, 4 * BackendClient::kMaxRowsBytes, JsonAnswer::kMaxDepth};
    json::BoundedParse read = json::parseBounded(body, bounds);
    std::optional<Json> &parsed = read.value;
    if (read.refusal != json::Refusal::None && read.refusal != json::Refusal::Malformed)
        throw std::runtime_error("sync rows: the answer is " + json::refusalText(read.refusal, bounds).toStdString());
    if (!parsed || !parsed->is_array())
        throw std::runtime_error("sync rows: the answer is not a list");
    std::vector<Row> rows;
    rows.reserve(parsed->size());
    for (Json &item : *parsed) {
        Row row;
        if (!item.is_object()) {
            row.readable = false;
            rows.push_back(std::move(row));
            continue;
        }
        const auto scope = item.find("scope");
        if (scope != item.end() && !scope->is_null()) {
            if (scope->is_string())
                row.scope = json::qstr(scope->get<std::string>());
            else
                row.readable = false;
        }
        const auto payload = item.find("payload");
        if (payload == item.end() || payload->is_null())
            row.payload = Json::object();
        else if (payload->is_object())
            row.payload = std::move(*payload);
        else
            row.readable = false;
        const auto time = item.find("updated_at");
        if (time != item.end() && !time->is_null()) {
            if (time->is_string())
                row.updatedAtMicros = SyncTime::parseOrEpoch(json::qstr(time->get<std::string>()));
            else
                row.readable = false;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Json withoutCredentials(Json payload)
{
    if (!payload.is_object())
        return payload;
    // The user lists.
    for (const char *key : {"myList", "history"})
        if (auto it = payload.find(key); it != payload.end())
            dropCredentialItems(*it);
    // Watch-history entries are keyed by their entry ids (unique: kept in turn).
    Json kept = Json::object();
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (it.value().is_object() && holdsCredentials(it.key()))
            continue;
        json::appendNewMember(kept, it.key(), std::move(it.value()));
    }
    leaveOutPrivateAddresses(kept);
    return kept;
}

QByteArray digestOf(const Json &payload)
{
    return QCryptographicHash::hash(json::dump(payload), QCryptographicHash::Sha256).toHex();
}

Upload encode(Json payload, const QString &userId, const QString &scope, const QString &updatedAt)
{
    Upload upload;
    upload.payloadText = json::dump(payload);
    upload.digest = QCryptographicHash::hash(upload.payloadText, QCryptographicHash::Sha256).toHex();
    Json row = Json::object();
    row["user_id"] = json::str(userId);
    row["scope"] = json::str(scope);
    row["payload"] = std::move(payload);
    row["updated_at"] = json::str(updatedAt);
    Json rows = Json::array();
    rows.push_back(std::move(row));
    upload.rowsBody = json::dump(rows);
    return upload;
}

} // namespace tesk::CloudSyncRows
