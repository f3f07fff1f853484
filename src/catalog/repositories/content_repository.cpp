/*
 * Answers a load from the nearest place that holds a library: the memo, then the active library,
 * then the empty fallback.
 */
#include "catalog/repositories/content_repository.h"

namespace tesk {

QCoro::Task<ContentLibrary> PlaylistAwareRepository::loadLibrary()
{
    if (m_active)
        co_return ContentLibrary(*m_active);
    auto loading = m_fallback.loadLibrary();
    co_return co_await std::move(loading);
}

QCoro::Task<ContentLibrary> ContentService::load()
{
    if (m_memo)
        co_return ContentLibrary(*m_memo);
    const quint64 started = m_generation;
    auto loading = m_repository.loadLibrary();
    ContentLibrary library = co_await std::move(loading);
    // clearCache may run during the await; the generation then differs, and memoising would bring
    // the dropped library back.
    if (m_generation == started)
        m_memo = library;
    co_return library;
}

void ContentService::clearCache()
{
    m_memo.reset();
    ++m_generation;
}

} // namespace tesk
