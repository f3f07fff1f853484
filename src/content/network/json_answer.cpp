#include "content/network/json_answer.h"

#include "platform/async/async.h"

#include <QString>

#include <simdjson.h>

namespace tesk {

json::BoundedParse JsonAnswer::parse(QByteArray body, const json::Bounds &bounds, Utf8 utf8)
{
    // Refused by its size before it is copied for the repair.
    if (body.size() > bounds.maxBytes)
        return {std::nullopt, json::Refusal::TooLarge};
    if (utf8 == Utf8::Repair && !simdjson::validate_utf8(body.constData(), size_t(body.size())))
        body = QString::fromUtf8(body).toUtf8();
    return json::parseBounded(body, bounds);
}

QCoro::Task<json::BoundedParse> JsonAnswer::parseInWorker(QByteArray body, json::Bounds bounds, Utf8 utf8)
{
    auto parsing = [body = std::move(body), bounds, utf8]() mutable { return parse(std::move(body), bounds, utf8); };
    co_return co_await runInWorker(std::move(parsing));
}

} // namespace tesk
