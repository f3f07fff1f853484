/*
 * Classifies a library on the caller's thread in short turns, then counts the labels in a worker
 * and announces the result by signal. m_generation decides which request is current: each request
 * or clear raises it, and a rebuild holding an older number gives up at its next check.
 * m_rebuilding keeps two rebuilds from overlapping, so each exit taken while the service still
 * exists must reset it.
 */
#include "core/classification/classified_catalog_service.h"
#include "core/platform/async_counters.h"

#include "core/classification/adult_access_context.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <array>

namespace tesk {

ClassifiedCatalogService::ClassifiedCatalogService(QObject *parent) : QObject(parent) {}

ClassifiedCatalogService &ClassifiedCatalogService::instance()
{
    // Lives for the whole process.
    static auto *service = new ClassifiedCatalogService(nullptr);
    return *service;
}

void ClassifiedCatalogService::scheduleRebuild(ContentLibrary library)
{
    // Two requests inside the delay might get 5 and 6: the first timer then finds 6, not 5, and
    // does nothing.
    const quint64 g = ++m_generation;
    ClockTimer::singleShot(kRebuildDelayMs, this, [this, library = std::move(library), g] {
        if (m_generation == g)
            detach(rebuildFromLibrary(library, g), "classifying the library");
    });
}

void ClassifiedCatalogService::clear(bool notify)
{
    ++m_generation;
    if (notify)
        emit changed();
}

MediaItem ClassifiedCatalogService::_toMediaItem(const ContentItem &item, const QString &groupTitle)
{
    return MediaItem::fromContentItem(item, groupTitle);
}

QCoro::Task<> ClassifiedCatalogService::rebuildFromLibrary(ContentLibrary library, quint64 g)
{
    // A second call can arrive while the first is suspended. It queues its library again under a
    // new number, and its own g is dropped.
    if (m_rebuilding) {
        scheduleRebuild(std::move(library)); // also stops the running one at its next check
        co_return;
    }
    m_rebuilding = true;
    // The service may be destroyed during any co_await, so self is tested after each one before a
    // member is touched.
    const QPointer<ClassifiedCatalogService> self(this);
    try {
        co_await yieldToEventLoop(rebuildYields());
        if (!self)
            co_return;
        co_await AdultAccessContext::instance().init();
        if (!self)
            co_return;

        // The pointers stay valid across the awaits because library is a parameter held in the
        // coroutine's own frame.
        const std::array<std::pair<const ContentGroupList *, TeskContentType>, 4> lists{{
            {&library.mo, TeskContentType::movie},
            {&library.se, TeskContentType::series},
            {&library.ch, TeskContentType::liveTv},
            {&library.ra, TeskContentType::radio},
        }};
        ClassifiedMediaItemList classified;
        qint64 counter = 0;
        for (const auto &[groups, type] : lists) {
            for (const ContentGroup &group : *groups) {
                if (m_generation != g) {
                    m_rebuilding = false;
                    co_return;
                }
                for (const ContentItemPtr &item : group.items) {
                    // Leaves only this group's loop; the check at the next group, or the one after
                    // the loops, resets m_rebuilding and returns.
                    if (m_generation != g)
                        break;
                    classified.push_back(TeskMediaClassifier::classify(_toMediaItem(*item, group.title), type));
                    // The counter runs on across groups and lists, so 1,000 items give two turns,
                    // after 350 and 700.
                    if (++counter % kItemsPerYield == 0) {
                        co_await yieldToEventLoop(rebuildYields());
                        if (!self)
                            co_return;
                    }
                }
            }
        }
        if (m_generation != g) {
            m_rebuilding = false;
            co_return;
        }
        // Counting a large library's labels four times takes far longer than a
        // frame: it runs in a worker (the items are values, their attributes shared
        // read-only).
        auto count = [classified = std::move(classified), builder = m_filterBuilder] {
            ClassifiedMediaItemList input;
            input.reserve(classified.size());
            for (const ClassifiedMediaItem &item : classified) {
                if (!item.isAdult)
                    input.push_back(item);
            }
            ClassificationOutcome counted;
            // Adult items are in this total but not in the lists: of 1,000 items with 40 adult,
            // 960 reach the filters.
            counted.classifiedCount = classified.size();
            counted.filters = builder.buildFilters(input);
            counted.movieFilters = builder.buildMovieFilters(input);
            counted.seriesFilters = builder.buildSeriesFilters(input);
            counted.channelFilters = builder.buildChannelFilters(input);
            return counted;
        };
        const ClassificationOutcome outcome = co_await runInWorker(std::move(count));
        if (!self)
            co_return;
        if (m_generation != g) {
            m_rebuilding = false; // a clear or a newer library came in meanwhile
            co_return;
        }
        // Both signals go out before the flag is reset, so a directly connected slot still sees
        // rebuilding() as true.
        emit rebuilt(outcome);
        emit changed();
        m_rebuilding = false;
    } catch (...) {
        if (self)
            m_rebuilding = false;
        throw; // reaches the unhandled-error log through detach
    }
}

YieldCounter &ClassifiedCatalogService::rebuildYields()
{
    static YieldCounter counter;
    return counter;
}

} // namespace tesk
