/*
 * Works out which stations the radio grid shows and the accent colour of a group title, from the
 * arguments and a constant colour table. The filter returns positions and not entries, so they are
 * valid only together with the stations list they were computed from.
 */
#include "screens/radio/radio_filter.h"

#include "profiles/user_content/pinned_content_filter.h"

namespace tesk {

QList<int> computeRadioFilter(const RadioFilterArgs &args)
{
    const M3UEntryList &stations = args.stations;
    const auto allowed = [&args](const M3UEntry &entry) { return !args.blockedGroups.contains(entry.group); };
    QList<int> positions;
    // A pinned row takes precedence: groupFilter is not looked at here, while the parental test
    // still applies because it is handed to the matcher.
    if (args.pinnedKind) {
        const QList<qsizetype> matched = PinnedContentFilter::matchM3uIndicesSync(
                stations, args.historyIds, *args.pinnedKind, args.myListIds, allowed);
        positions.reserve(matched.size());
        for (qsizetype i : matched)
            positions << int(i);
        return positions;
    }
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const M3UEntry &station = stations[i];
        if (!allowed(station))
            continue;
        if (args.groupFilter && station.group != *args.groupFilter)
            continue;
        positions << int(i);
    }
    return positions;
}

quint32 radioAccentColor(const QString &groupTitle)
{
    struct Rule {
        QStringList words;
        quint32 color;
    };
    // The order matters, since the first rule with a word anywhere in the title wins. "Música Pop"
    // gets 0xFFE91E63 from POP, not the last rule's colour, and "Trap" gets 0xFF37474F because it
    // contains RAP.
    static const QList<Rule> rules{
        {{QStringLiteral("POP")}, 0xFFE91E63},
        {{QStringLiteral("ROCK")}, 0xFFE53935},
        {{QStringLiteral("JAZZ")}, 0xFF1565C0},
        {{QStringLiteral("CLASIC")}, 0xFF6A1B9A},
        {{QStringLiteral("SALSA"), QStringLiteral("TROPICAL")}, 0xFFFF9800},
        {{QStringLiteral("REGGAE"), QStringLiteral("REGGAETON")}, 0xFF43A047},
        {{QStringLiteral("HIP"), QStringLiteral("RAP")}, 0xFF37474F},
        {{QStringLiteral("ELECTRO"), QStringLiteral("DANCE")}, 0xFF00BCD4},
        {{QStringLiteral("CUMBIA"), QStringLiteral("VALLENATO")}, 0xFFFFC107},
        {{QStringLiteral("CRISTIAN"), QStringLiteral("GOSPEL")}, 0xFF7986CB},
        {{QStringLiteral("KARAOKE")}, 0xFFFF5722},
        {{QStringLiteral("MUSICA"), QStringLiteral("MÚSICA")}, 0xFF26A69A},
    };
    const QString upper = groupTitle.toUpper();
    for (const Rule &rule : rules)
        for (const QString &word : rule.words)
            if (upper.contains(word))
                return rule.color;
    return 0xFF4F8EF7;
}

} // namespace tesk
