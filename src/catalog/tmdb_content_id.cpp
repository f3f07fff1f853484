/*
 * Derives a stable key for a catalogue entry, and the title and year to ask a movie database for.
 * A number found in the entry's own id wins. Otherwise the key is built from the same cleaned
 * title and year that a search would use, so a change to the title cleaning also changes these
 * keys.
 */
#include "catalog/tmdb_content_id.h"

#include "catalog/classification/title_normalizer.h"
#include "platform/regex/ecma_regex.h"

namespace tesk {

QString TmdbContentId::contentIdFor(const M3UEntry &entry)
{
    if (const std::optional<qint64> tmdbId = extractTmdbId(entry.id))
        return QStringLiteral("tmdb_") + QString::number(*tmdbId);

    const bool useSeriesTitle =
        entry.section == ContentSection::series && entry.seriesTitle && !entry.seriesTitle->isEmpty();
    // The year comes from the title text only: the entry's year field is not part of
    // the id, so ids stay the same whether or not a provider fills it.
    const TmdbSearchQuery query = buildTmdbQuery(useSeriesTitle ? *entry.seriesTitle : entry.name);

    QString id = query.title.toLower();
    // Each code unit is replaced on its own and runs are not collapsed: "amélie" with 2001 gives
    // "am_lie_2001". An empty title without a year gives "_0".
    for (QChar &ch : id) {
        const char16_t c = ch.unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            ch = QLatin1Char('_');
    }
    return id + QLatin1Char('_') + QString::number(query.year.value_or(0));
}

std::optional<qint64> TmdbContentId::extractTmdbId(const QString &id)
{
    static const QRegularExpression tmdbNumber = EcmaRegex::compile(QStringLiteral(R"((?:tmdb|id)-?(\d+))"));
    if (id.isEmpty())
        return std::nullopt;
    // The pattern is unanchored, so the first match anywhere counts: "TMDB-603" gives 603.
    const QRegularExpressionMatch match = tmdbNumber.match(id.toLower());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

TmdbSearchQuery TmdbContentId::buildTmdbQuery(const QString &title, std::optional<int> explicitYear)
{
    TmdbSearchQuery query;
    query.year = explicitYear ? explicitYear : TitleNormalizer::extractYear(title);
    const QString cleaned = TitleNormalizer::clean(title);
    if (cleaned != TitleNormalizer::untitled())
        query.title = cleaned;
    return query;
}

} // namespace tesk
