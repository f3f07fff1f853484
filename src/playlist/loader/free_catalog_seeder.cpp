/*
 * Provides a built-in free catalogue as a protected playlist entry and adds its packaged channels
 * to other downloaded lists. ensureSeeded() stores the entry if it is absent. The append methods
 * read the packaged M3U, drop its header lines and join the rest to a body in a worker, and they
 * give the body back unchanged when there is nothing to add. The server address and asset path can
 * be overridden through process-wide values, which the URL and file lookups read on each call.
 */
#include "playlist/loader/free_catalog_seeder.h"

#include "build_settings.h"
#include "platform/debug/debug_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QFile>

#include <algorithm>

namespace tesk {

namespace {

const QString kTag = QStringLiteral("[FreeCatalog]");

// A function-local static, so it is constructed on first use and does not depend on the order in
// which other globals are initialised. An empty value means no override.
QString &serverBaseOverride()
{
    static QString value;
    return value;
}

QString &assetPathOverride()
{
    static QString value;
    return value;
}

bool hasFreeCatalogEntry(const PlaylistSourceList &sources)
{
    return std::any_of(sources.cbegin(), sources.cend(),
                       [](const PlaylistSource &source) { return FreeCatalogSeeder::isFreeCatalogId(source.id); });
}

// Lets code that knows only the FreeCatalogAppender interface reach the static methods below. It
// holds no state, so one instance can be shared.
class SeederAppender final : public FreeCatalogAppender {
public:
    bool isFreeCatalogUrl(const QString &address) const override { return FreeCatalogSeeder::isFreeCatalogUrl(address); }
    QCoro::Task<std::optional<QString>> bundledM3u() const override { return FreeCatalogSeeder::bundledM3u(); }
    QCoro::Task<QString> appendFreeCatalog(QString body, QString address) const override
    {
        return FreeCatalogSeeder::appendFreeCatalog(std::move(body), std::move(address));
    }
    QCoro::Task<QByteArray> appendFreeCatalogUtf8(QByteArray body, QString address) const override
    {
        return FreeCatalogSeeder::appendFreeCatalogUtf8(std::move(body), std::move(address));
    }
};

} // namespace

QString FreeCatalogSeeder::serverBaseUrl()
{
    QString base = serverBaseOverride().isEmpty() ? QStringLiteral(TESK_MAKER_SERVER) : serverBaseOverride();
    // Removes every trailing slash, so that joining the catalogue path gives one stable address: a
    // base ending in "//" yields the same URL as one without a slash. isFreeCatalogUrl() compares
    // whole strings and relies on this.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

void FreeCatalogSeeder::setServerBaseUrl(const QString &baseUrl)
{
    serverBaseOverride() = baseUrl.trimmed();
}

QString FreeCatalogSeeder::freeCatalogUrl()
{
    return serverBaseUrl() + catalogPath();
}

QString FreeCatalogSeeder::bundledAssetPath()
{
    return assetPathOverride().isEmpty() ? defaultBundledAssetPath() : assetPathOverride();
}

void FreeCatalogSeeder::setBundledAssetPath(const QString &path)
{
    assetPathOverride() = path;
}

PlaylistSource FreeCatalogSeeder::seededEntry(bool isDefault)
{
    // One reading of the clock serves both timestamps, so a new entry has equal creation and
    // update times.
    const QDateTime now = Clock::instance().now().toLocalTime();
    PlaylistSource entry;
    entry.id = freeCatalogId();
    entry.name = freeCatalogName();
    entry.type = PlaylistType::m3u;
    entry.source = freeCatalogUrl();
    entry.enabled = true;
    entry.isDefault = isDefault;
    entry.isProtected = true;
    entry.createdAt = now;
    entry.updatedAt = now;
    return entry;
}

QCoro::Task<> FreeCatalogSeeder::ensureSeeded(LocalPlaylistRepository repository)
{
    try {
        // Most starts find the entry: a plain read, no write.
        QCoro::Task<PlaylistSourceList> loading = repository.load();
        const PlaylistSourceList loaded = co_await std::move(loading);
        if (hasFreeCatalogEntry(loaded))
            co_return;
        // Checked again inside the store's queue, so an entry added meanwhile is
        // neither duplicated nor lost, and a list that cannot be read is not replaced.
        auto seed = [](PlaylistSourceList sources) {
            // The entry becomes the default only when the list is empty; a user who already has
            // playlists keeps their own choice. Emptiness is evaluated before the append.
            if (!hasFreeCatalogEntry(sources))
                sources.append(seededEntry(sources.isEmpty()));
            return sources;
        };
        QCoro::Task<bool> updating = repository.update(std::move(seed));
        const bool saved = co_await std::move(updating);
        if (!saved)
            DebugLog::line(kTag, QStringLiteral("free catalogue entry not stored"));
    } catch (const std::exception &error) {
        // Seeding is optional at start-up, so a failure is logged and not passed on to the caller.
        DebugLog::line(kTag, QStringLiteral("seeding failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        DebugLog::line(kTag, QStringLiteral("seeding failed"));
    }
}

namespace {

// `body` with a line feed and the packaged entries (in the body's form, made by
// `form`) appended, as FreeCatalogSeeder::appendFreeCatalog() describes.
template <typename Body, typename Form>
QCoro::Task<Body> mergedWithCatalog(Body body, QString address, Form form)
{
    // The catalogue's own download already has these entries, and appending them would list every
    // channel twice.
    if (FreeCatalogSeeder::isFreeCatalogUrl(address))
        co_return body;
    QCoro::Task<std::optional<QString>> reading = FreeCatalogSeeder::linesToAppend();
    const std::optional<QString> lines = co_await std::move(reading);
    if (!lines)
        co_return body;
    // Joined in a worker: copying a body of tens of megabytes stalls the UI thread.
    auto join = [body = std::move(body), tail = form(*lines)]() mutable {
        // Reserves the final size at once, so the appends don't reallocate: a body of 100 units
        // and a tail of 20 need 121, the extra one being the line feed.
        body.reserve(body.size() + 1 + tail.size());
        body.append(typename Body::value_type('\n')).append(tail);
        return std::move(body);
    };
    co_return co_await runInWorker(std::move(join));
}

} // namespace

QCoro::Task<QString> FreeCatalogSeeder::appendFreeCatalog(QString body, QString address)
{
    return mergedWithCatalog(std::move(body), std::move(address), [](const QString &lines) { return lines; });
}

QCoro::Task<QByteArray> FreeCatalogSeeder::appendFreeCatalogUtf8(QByteArray body, QString address)
{
    // Converts only the packaged lines to UTF-8; the downloaded bytes are never decoded, which
    // spares a large body the round trip through QString.
    return mergedWithCatalog(std::move(body), std::move(address), [](const QString &lines) { return lines.toUtf8(); });
}

QCoro::Task<std::optional<QString>> FreeCatalogSeeder::linesToAppend()
{
    try {
        QCoro::Task<PlaylistSourceList> loading = LocalPlaylistRepository().load();
        const PlaylistSourceList sources = co_await std::move(loading);
        // Disabling the catalogue entry also stops its channels from being added to other lists.
        // If the entry is missing altogether, the lines are still appended.
        for (const PlaylistSource &source : sources)
            if (isFreeCatalogId(source.id) && !source.enabled)
                co_return std::nullopt;

        QCoro::Task<std::optional<QString>> reading = bundledM3u();
        const std::optional<QString> bundled = co_await std::move(reading);
        if (!bundled || bundled->trimmed().isEmpty())
            co_return std::nullopt;

        // The body being extended brings its own header, so a second one must not land in the
        // middle. Leading whitespace is skipped for the test only: "  #EXTM3U" is dropped, while
        // an "#EXTINF" line is kept with its indentation.
        QStringList kept;
        for (const QString &line : bundled->split(u'\n')) {
            qsizetype first = 0;
            while (first < line.size() && line.at(first).isSpace())
                ++first;
            if (!QStringView(line).mid(first).startsWith(QLatin1String("#EXTM3U")))
                kept << line;
        }
        co_return kept.join(u'\n');
    } catch (...) {
        // An unreadable store or asset costs only the extra entries; the caller's own list still
        // loads.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> FreeCatalogSeeder::bundledM3u()
{
    // Read afresh on each call, so a changed asset path takes effect at once. A file that can't be
    // opened gives no value, which linesToAppend() treats like an empty one.
    QFile file(bundledAssetPath());
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return QString::fromUtf8(file.readAll());
}

bool FreeCatalogSeeder::isFreeCatalogUrl(const QString &address)
{
    // Surrounding spaces are ignored, but the rest must match exactly, including letter case.
    return address.trimmed() == freeCatalogUrl();
}

bool FreeCatalogSeeder::isFreeCatalogId(const QString &id)
{
    return id == freeCatalogId();
}

QString FreeCatalogSeeder::displayNameOf(const QString &id, const QString &name)
{
    // The fixed name is translated when it is shown, so it follows the interface language whatever
    // name is stored; other playlists keep the name they were given.
    return isFreeCatalogId(id) ? AppStrings::tr(freeCatalogName()) : name;
}

std::shared_ptr<FreeCatalogAppender> FreeCatalogSeeder::appender()
{
    // Created on the first call and kept for the life of the process; callers share ownership of
    // the same object.
    static const std::shared_ptr<FreeCatalogAppender> shared = std::make_shared<SeederAppender>();
    return shared;
}

} // namespace tesk
