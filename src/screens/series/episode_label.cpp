/*
 * Picks an episode card's text from several sources in falling order of preference, and fills
 * translated templates with season and episode numbers.
 */
#include "screens/series/episode_label.h"

#include "content/sources/m3u_parser.h"
#include "platform/i18n/app_strings.h"
#include "platform/regex/ecma_regex.h"

namespace tesk {

QString episodeLabelFor(const M3UEntry &entry, const std::optional<QString> &tmdbTitle)
{
    if (entry.episodeTitle && !entry.episodeTitle->isEmpty())
        return *entry.episodeTitle;
    // "Dark S01E05 - Secrets" captures "01", "05" and "- Secrets" as groups 2 to 4. White space is
    // required before the marker, so a name that begins with S01E05 does not match.
    static const QRegularExpression marker =
            EcmaRegex::compile(QStringLiteral("^(.*?)\\s+[Ss](\\d{1,2})[Ee](\\d{1,3})\\s*(.*)$"));
    const QRegularExpressionMatch match = marker.match(entry.name);
    if (match.hasMatch()) {
        const std::optional<QString> fromName = episodeTitleFromRemainder(match.captured(4));
        if (fromName && !fromName->isEmpty())
            return *fromName;
    }
    if (tmdbTitle) {
        const QString trimmed = tmdbTitle->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (!match.hasMatch())
        return entry.name;
    // For S01E05 these are 1 and 5, so the untranslated label reads "T1 · E5".
    const int season = match.captured(2).toInt();
    const int episode = match.captured(3).toInt();
    return withEpisodeNumbers(QStringLiteral("T{s} · E{e}"), season, episode);
}

QString withEpisodeNumbers(const QString &key, int season, int episode)
{
    return AppStrings::tr(key)
            .replace(QStringLiteral("{s}"), QString::number(season))
            .replace(QStringLiteral("{e}"), QString::number(episode));
}

} // namespace tesk
