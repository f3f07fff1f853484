#pragma once

#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"

#include <QCoro/QCoroTask>

// The fetcher's purposes, each as the call its callers make: true when it gave a body.
namespace tesk::testing::fetch_purposes {

// A list as text (the combiner's read).
inline QCoro::Task<bool> fetchesList(QString url)
{
    const std::optional<QString> text = co_await HttpFetcher::fetch(std::move(url));
    co_return text.has_value();
}

// A list kept as its bytes (the M3U adapter's and the loader's read).
inline QCoro::Task<bool> fetchesListBytes(QString url)
{
    const std::optional<HttpFetcher::FetchUtf8Result> list = co_await HttpFetcher::fetchUtf8WithProbe(std::move(url));
    co_return list.has_value();
}

inline QCoro::Task<bool> fetchesGuide(QString url)
{
    const std::optional<QByteArray> bytes = co_await HttpFetcher::fetchBytes(std::move(url));
    co_return bytes.has_value();
}

inline QCoro::Task<bool> fetchesPicture(QString url)
{
    const std::optional<QByteArray> bytes = co_await HttpFetcher::fetchBytes(std::move(url), 8 * 1024 * 1024);
    co_return bytes.has_value();
}

inline QCoro::Task<bool> fetchesJson(QString url)
{
    const std::optional<Json> answer = co_await HttpFetcher::getJson(std::move(url));
    co_return answer.has_value();
}

inline QCoro::Task<bool> fetchesCatalogue(QString url)
{
    const HttpFetcher::JsonReply reply = co_await HttpFetcher::readJson(std::move(url), {}, JsonAnswer::kCatalog);
    co_return reply.value.has_value();
}

} // namespace tesk::testing::fetch_purposes
