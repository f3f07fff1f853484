#include "content/network/json_answer.h"

#include "platform/async/async.h"

#include <QString>

#include <simdjson.h>

#include <algorithm>

namespace tesk {

namespace {

// `bytes` with each malformed sequence read as U+FFFD, as QString::fromUtf8 reads it,
// a piece at a time: the whole text never exists again as UTF-16 (twice its size).
// The pieces are cut before a byte that begins a sequence, so none is split. Stops
// once past `maxBytes` (each bad byte takes three): the parse refuses it for its size.
QByteArray repairedUtf8(const QByteArray &bytes, qint64 maxBytes)
{
    constexpr qsizetype kPieceBytes = 1024 * 1024;
    const auto continues = [&bytes](qsizetype at) { return (uchar(bytes[at]) & 0xC0) == 0x80; };
    QByteArray repaired;
    repaired.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size() && repaired.size() <= maxBytes) {
        qsizetype end = std::min(bytes.size(), at + kPieceBytes);
        for (int back = 0; back < 3 && end < bytes.size() && end - 1 > at && continues(end); ++back)
            --end;
        repaired += QString::fromUtf8(QByteArrayView(bytes).sliced(at, end - at)).toUtf8();
        at = end;
    }
    return repaired;
}

} // namespace

json::BoundedParse JsonAnswer::parse(QByteArray body, const json::Bounds &bounds, Utf8 utf8, Elements elements)
{
    // Refused by its size before it is copied for the repair.
    if (body.size() > bounds.maxBytes)
        return {std::nullopt, json::Refusal::TooLarge};
    if (utf8 == Utf8::Repair && !simdjson::validate_utf8(body.constData(), size_t(body.size())))
        body = repairedUtf8(body, bounds.maxBytes);
    if (elements == Elements::Readable)
        return json::parseBoundedList(std::move(body), bounds);
    return json::parseBounded(body, bounds);
}

QCoro::Task<json::BoundedParse> JsonAnswer::parseInWorker(QByteArray body, json::Bounds bounds, Utf8 utf8)
{
    auto parsing = [body = std::move(body), bounds, utf8]() mutable { return parse(std::move(body), bounds, utf8); };
    co_return co_await runInWorker(std::move(parsing));
}

} // namespace tesk
