#include "catalog/classification/classified_catalog_service.h"
#include "platform/async/async_counters.h"

#include "catalog/classification/adult_access_context.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/memory/release_in_worker.h"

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
    const quint64 g = ++*m_generation;
    // The timer hands the library on rather than keeping a share of it: the last share
    // of a few hundred thousand items must not be let go on this thread.
    ClockTimer::singleShot(kRebuildDelayMs, this, [this, library = std::move(library), g]() mutable {
        if (generation() == g)
            detach(rebuildFromLibrary(std::move(library), g), "classifying the library");
        else
            releaseInWorker(std::move(library));
    });
}

void ClassifiedCatalogService::clear(bool notify)
{
    ++*m_generation;
    if (notify)
        emit changed();
}

MediaItem ClassifiedCatalogService::_toMediaItem(const ContentItem &item, const QString &groupTitle)
{
    return MediaItem::fromContentItem(item, groupTitle);
}

QCoro::Task<> ClassifiedCatalogService::rebuildFromLibrary(ContentLibrary library, quint64 g)
{
    if (m_rebuilding) {
        scheduleRebuild(std::move(library)); // also stops the running one at its next check
        co_return;
    }
    m_rebuilding = true;
    const QPointer<ClassifiedCatalogService> self(this);
    try {
        co_await yieldToEventLoop(rebuildYields());
        if (!self)
            co_return;
        co_await AdultAccessContext::instance().init();
        if (!self)
            co_return;
        if (generation() != g) {
            m_rebuilding = false;
            releaseInWorker(std::move(library));
            co_return;
        }

        // Classifying and counting both run in a worker; the items are only read there
        // (their attributes are shared read-only).
        auto classifyAndCount = [library = std::move(library), builder = m_filterBuilder,
                                 latest = m_generation, g]() -> std::optional<ClassificationOutcome> {
            const std::array<std::pair<const ContentGroupList *, GroupOrderKind>, 4> lists{{
                {&library.mo, GroupOrderKind::movie},
                {&library.se, GroupOrderKind::series},
                {&library.ch, GroupOrderKind::liveTv},
                {&library.ra, GroupOrderKind::radio},
            }};
            ClassifiedMediaItemList classified;
            qint64 counter = 0;
            for (const auto &[groups, type] : lists) {
                for (const ContentGroup &group : *groups) {
                    for (const ContentItemPtr &item : group.items) {
                        if (++counter % kItemsPerYield == 0 && latest->load() != g)
                            return std::nullopt; // abandoned: a newer library or a clear
                        classified.push_back(MediaClassifier::classify(_toMediaItem(*item, group.title), type));
                    }
                }
            }
            ClassifiedMediaItemList input;
            input.reserve(classified.size());
            for (const ClassifiedMediaItem &item : classified) {
                if (!item.isAdult)
                    input.push_back(item);
            }
            ClassificationOutcome counted;
            counted.classifiedCount = classified.size();
            counted.filters = builder.buildFilters(input);
            counted.movieFilters = builder.buildMovieFilters(input);
            counted.seriesFilters = builder.buildSeriesFilters(input);
            counted.channelFilters = builder.buildChannelFilters(input);
            return counted;
        };
        std::optional<ClassificationOutcome> outcome = co_await runInWorker(std::move(classifyAndCount));
        if (!self)
            co_return;
        if (!outcome || generation() != g) {
            m_rebuilding = false; // a clear or a newer library came in meanwhile
            releaseInWorker(std::move(outcome));
            co_return;
        }
        emit rebuilt(*outcome);
        emit changed();
        m_rebuilding = false;
        // The filters of a big library are freed in tens of milliseconds: not here.
        releaseInWorker(std::move(outcome));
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
