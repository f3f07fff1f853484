#pragma once

#include "platform/json/large_json.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

namespace tesk {

// The JSON answers of other machines (panels, media servers, tuners, web services, the
// cloud backend): the bounds of each kind, and their parse. Such an answer is outside
// input: it is parsed in time linear in its size, never on the UI thread, and refused
// past its bounds before its whole value tree exists, so no later step (writing out a
// member, a copy, a comparison) goes deeper than a real answer ever does.
class JsonAnswer {
public:
    static constexpr qint64 kMiB = 1024 * 1024;
    // No real answer nests more than a dozen levels; the bound leaves room to spare.
    static constexpr int kMaxDepth = 64;

    // A panel's stream list or a media server's library section. The largest real one,
    // a panel's 300,000 films, is some 117 MiB of text that takes some 450 MiB read.
    static constexpr json::Bounds kCatalog{160 * kMiB, 640 * kMiB, kMaxDepth};
    // Every other answer: category lists, accounts, listings of at most 500 items,
    // tuner line-ups, sign-ins, metadata, weather, ads, update checks; the largest real
    // ones (a panel's categories, a media server's listing) are a few MiB at most.
    static constexpr json::Bounds kSmall{16 * kMiB, 64 * kMiB, kMaxDepth};

    enum class Utf8 {
        Strict, // a malformed sequence inside a string fails the parse
        Repair, // a malformed sequence reads as U+FFFD, as the text reads of the fetcher do
    };

    enum class Elements {
        Whole,    // a number no double holds fails the parse
        Readable, // such a number drops only the element of an outermost array it is in
    };

    // For a worker.
    static json::BoundedParse parse(QByteArray body, const json::Bounds &bounds, Utf8 utf8,
                                    Elements elements = Elements::Whole);
    // The parse in a worker; the caller resumes on its own thread.
    static QCoro::Task<json::BoundedParse> parseInWorker(QByteArray body, json::Bounds bounds, Utf8 utf8);
};

} // namespace tesk
