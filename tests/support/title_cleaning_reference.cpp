/*
 * Cleans a title by running a fixed sequence of replacements, each counted as one rule, and reads
 * a title's year by trying patterns in turn. The middle rules live in one table built on first
 * use, which both the cleaner and the list of rule names walk, so a rule's name and its counter
 * share an index. Most of those rules overwrite matches with blanks instead of deleting them,
 * because the tag places are worked out once and looked up by position; the blanks are collapsed
 * near the end. A separate helper pulls titles out of a generated playlist to feed the cleaner.
 */
#include "support/title_cleaning_reference.h"

#include "catalog/classification/title_tag_places.h"
#include "platform/regex/ecma_regex.h"
#include "support/playlist_generator.h"

#include <vector>

namespace tesk::testing {

namespace {

constexpr int kIgnoreCase = EcmaRegex::IgnoreCase;

// One rule: every match of `pattern` blanked out; with `tagWords`, only a match
// standing where tags stand.
struct Replacement {
    // Labels the rule in referenceRuleNames; it has no effect on matching.
    QString name;
    QRegularExpression pattern;
    bool tagWords = false;
};

// Case counts unless `flags` says otherwise; the patterns below that leave it out contain no
// literal letters, so it makes no difference to them.
Replacement blank(const QString &name, const QString &pattern, int flags = EcmaRegex::None)
{
    return {name, EcmaRegex::compile(pattern, flags)};
}

Replacement tagBlank(const QString &name, const QString &pattern)
{
    return {name, EcmaRegex::compile(pattern, kIgnoreCase), true};
}

// `text` with the chosen matches of `step` replaced by one blank per code unit, so
// that positions in the text stay put.
QString blankMatches(const QString &text, const Replacement &step, const tesk::TitleTagPlaces &places)
{
    // Matches are searched in `text` while the edits go to `out`. Each edit keeps the length, so
    // the offsets of later matches fit both strings.
    QString out = text;
    auto it = step.pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!step.tagWords || places.holdsTagsOnly(text, match.capturedStart(), match.capturedEnd()))
            out.replace(match.capturedStart(), match.capturedLength(), QString(match.capturedLength(), u' '));
    }
    return out;
}

// Each token becomes a rule of its own, in this order, so adding or moving one shifts the counter
// index of every rule after it.
const char16_t *const kReleaseTokens[] = {
    u"4k", u"uhd", u"fhd", u"hd", u"sd", u"hdr", u"hdr10", u"hdr10+", u"sdr", u"hfr",
    u"1080p", u"1080i", u"720p", u"720i", u"480p", u"2160p", u"2196p", u"h264", u"h265", u"x264",
    u"x265", u"hevc", u"avc", u"av1", u"10bit", u"8bit", u"dv", u"dovi", u"dolby", u"atmos",
    u"ddp", u"dts", u"truehd", u"ac3", u"aac", u"mp3", u"flac", u"stereo", u"bluray", u"blu-ray",
    u"bdrip", u"brrip", u"remux", u"web-dl", u"webdl", u"webrip", u"hdtv", u"hdrip", u"dvdrip", u"dvdscr",
    u"screener", u"scr", u"cam", u"camrip", u"hdcam", u"ts", u"hdts", u"tc", u"telesync", u"telecine",
    u"rip", u"rip-xvid", u"xvid", u"divx", u"mkv", u"mp4", u"avi", u"m3u8", u"hybrid", u"hybryd",
    u"hybird", u"amzn", u"nf", u"net", u"dsnp", u"dsny", u"disney", u"disney+", u"atvp", u"aptv",
    u"apple-tv", u"appletv", u"pmtp", u"hmax", u"hbo", u"max", u"pcok", u"peacock", u"starp", u"starz",
    u"paramount", u"paramount+", u"hulu", u"vix", u"vix+", u"netflix", u"prime", u"amazon", u"itunes", u"roku",
    u"crav", u"mubi", u"latino", u"latina", u"lat", u"castellano", u"cast", u"español", u"espanol", u"esp",
    u"ingles", u"inglés", u"english", u"eng", u"subtitulado", u"sub", u"subs", u"subt", u"subtitulo", u"subtitulos",
    u"vose", u"dual", u"multi", u"dub", u"dubbed", u"original", u"spa", u"es419", u"vip", u"completa",
    u"completo", u"full", u"pack", u"packcompleto", u"imax", u"extended", u"unrated", u"proper", u"repack", u"internal",
};

// Steps 5 to 11 of the cleaner, in order.
const std::vector<Replacement> &middleSteps()
{
    // Built on the first call and kept, so the patterns are compiled once. The episode rule must
    // stay first: referenceClean takes the front entry apart from the rest, since that one
    // shortens the text.
    static const std::vector<Replacement> steps = [] {
        std::vector<Replacement> out;
        // episode or season marker to the end
        out.push_back(blank(QStringLiteral("episode"),
            QStringLiteral(R"(\s*[-–]?\s*(?:s\d{1,2}e\d{1,3}|[st]\d{1,2}(?:[ee]\d{1,3})?|t\d{1,2}c\d{1,3}|season\s*\d+|temporada\s*\d+|temp\.?\s*\d+|ep(?:isode)?\.?\s*\d+|cap(?:itulo)?\.?\s*\d+).*$)"),
            kIgnoreCase));
        // bracketed parts, then stray brackets
        out.push_back(blank(QStringLiteral("braces"),QStringLiteral(R"(\{[^}]*\})")));
        // Whole pairs go with their contents before stray brackets do; the other way round, the
        // contents would no longer be recognisable and would stay in the title.
        out.push_back(blank(QStringLiteral("brackets"),QStringLiteral(R"(\[[^\]]*\])")));
        out.push_back(blank(QStringLiteral("parentheses"),QStringLiteral(R"(\([^)]*\))")));
        // Catches what the pair patterns leave. In "(a (b) c)" the pair match ends at the first
        // closing bracket, so "c)" remains and only its bracket is blanked here.
        out.push_back(blank(QStringLiteral("stray brackets"),QStringLiteral(R"([()\[\]{}])")));
        // domains, locale and language tags, age ratings
        out.push_back(blank(QStringLiteral("domain"),
            QStringLiteral(R"(\b(?:www\.)?[\w\-]+\.(?:com|net|org|tv|me|io|co|info|xyz|club|site|online|cc|app)\b)"),
            kIgnoreCase));
        // Takes hosts whose ending is not in the domain list above. Both rules need the dots, so
        // they run before the separators are blanked.
        out.push_back(blank(QStringLiteral("www"),QStringLiteral(R"(\bwww\.\S*)"), kIgnoreCase));
        // Where a dot follows "www", the rule above has already blanked it, so this one meets
        // forms such as "www gdrive ab1".
        out.push_back(blank(QStringLiteral("gdrive"),QStringLiteral(R"(\bwww\s*[^\w\s]*\s*gdrive\s*[^\w\s]*\s*[a-z0-9]+\b)"), kIgnoreCase));
        // Matches "es-MX" and "es_419" alike. It must precede the separators rule, which would
        // blank the underscore.
        out.push_back(blank(QStringLiteral("locale tag"),QStringLiteral(R"(\b[a-z]{2}[-_](?:\d{3}|[a-z]{2})\b)"), kIgnoreCase));
        out.push_back(tagBlank(QStringLiteral("subtitle languages"),
            QStringLiteral(R"(\b(?:subt(?:itulos?)?|subs?|audio|lang|idioma)\s+(?:es|en|lat|eng|esp|por|pt|fr|de|it|ru|spa|ing)\b(?:\s+(?:es|en|lat|eng|esp|por|pt|fr|de|it|ru|spa|ing)\b)*)")));
        out.push_back(tagBlank(QStringLiteral("language word"),
            QStringLiteral(R"((?:^|[\s\-_|])(?:spn|esp|espa[nñ]ol|eng|english|ingl[eé]s|ingles|lat|latino|latina|cast|castellano|fra|fr|ger|de|ita|it|por|pt|rus|ru|sub|subs|subt|subtitulos?|dub|vose|dual|multi)(?:\s*[-_]\s*[a-z0-9+]*)?(?=$|[\s\-_|]))")));
        out.push_back(blank(QStringLiteral("age rating"),
            QStringLiteral(R"((?:^|(?<=\s))(?:R\s*\d{1,2}\+?|R\d{1,2}plus|TV[- ]?(?:Y7|Y|G|PG|14|MA)|PG[- ]?13|NC[- ]?17|NR|\d{1,2}\+)(?=\s|$))"),
            kIgnoreCase));
        // separators, spaced dashes
        out.push_back(blank(QStringLiteral("separators"),QStringLiteral(R"([._>|/\\]+)")));
        // Needs white space on both sides, so "Spider-Man" keeps its dash. Blanks left by earlier
        // rules count: "A.-.B" has become "A - B" by now and loses it.
        out.push_back(blank(QStringLiteral("spaced dash"),QStringLiteral(R"(\s+[-–—]+\s+)")));
        // release tokens as whole words, one pass each
        for (const char16_t *token : kReleaseTokens)
            out.push_back(tagBlank(QString::fromUtf16(token), QStringLiteral("\\b")
                                       + QRegularExpression::escape(QString::fromUtf16(token)) + QStringLiteral("\\b")));
        // bare years, a trailing two-digit year
        out.push_back(blank(QStringLiteral("bare year"), QStringLiteral(R"(\b((?:19|20)\d{2})\b)")));
        // Only 20 to 29 and 90 to 99 at the very end count, so "Area 51" keeps its number. It runs
        // last because earlier blanks may expose the end: "Film 24 1999" loses 1999 first and then
        // 24.
        out.push_back(blank(QStringLiteral("two-digit year"), QStringLiteral(R"(\b([9]\d|2[0-9])\b\s*$)")));
        return out;
    }();
    return steps;
}

// Expects trimmed text and compares the whole of it: "NULL" counts as nothing, while "Null Island"
// is a title.
bool isNothing(const QString &trimmed)
{
    return trimmed.isEmpty() || trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0
           || trimmed.compare(QLatin1String("undefined"), Qt::CaseInsensitive) == 0;
}

} // namespace

// `changedBy` needs at least as many elements as referenceRuleNames returns, since it is indexed
// unchecked. Counts are added to what is there, so one vector can gather totals over many titles.
QString referenceClean(const std::optional<QString> &title, std::vector<int> *changedBy)
{
    // Anchored to the end, so one ending goes per title. It has to run while the dot is still
    // there, before the separators rule.
    static const QRegularExpression extension =
        EcmaRegex::compile(QStringLiteral(R"(\.(mp4|mkv|avi|ts|mov|flv|mpg|mpeg|m3u8|wmv)$)"), kIgnoreCase);
    static const QRegularExpression whitespace = EcmaRegex::compile(QStringLiteral(R"(\s+)"));
    // Removes runs of separators at either end, such as the leading dash of "- Film", which the
    // spaced dash rule leaves because no white space precedes it.
    static const QRegularExpression edges = EcmaRegex::compile(QStringLiteral(R"(^[\s\-_|:·•+]+|[\s\-_|:·•+]+$)"));
    const QString untitled = QStringLiteral("Untitled");

    QString text = title ? title->trimmed() : QString();
    if (isNothing(text))
        return untitled;

    // Index of the rule about to be applied. Each rule calls `apply` exactly once, even with
    // unchanged text, or later counts would land on the wrong names.
    int rule = 0;
    const auto apply = [&](const QString &changed) {
        if (changedBy && changed != text)
            ++(*changedBy)[size_t(rule)];
        ++rule;
        text = changed;
    };

    // These pairs are UTF-8 bytes that were read as Latin-1: "á" is C3 A1, which shows as "Ã¡".
    // All six repairs are made in a copy so that they count as one rule.
    QString repaired = text;
    repaired.replace(QStringLiteral("Ã¡"), QStringLiteral("á"));
    repaired.replace(QStringLiteral("Ã©"), QStringLiteral("é"));
    // The second byte of "í" is AD, the invisible soft hyphen, hence the escape.
    repaired.replace(QStringLiteral("Ã\u00AD"), QStringLiteral("í"));
    repaired.replace(QStringLiteral("Ã³"), QStringLiteral("ó"));
    repaired.replace(QStringLiteral("Ãº"), QStringLiteral("ú"));
    repaired.replace(QStringLiteral("Ã±"), QStringLiteral("ñ"));
    apply(repaired);

    apply(replaceAllLiteral(text, extension, QString()));

    // A bar below position 18 ends a provider prefix, or starts a tail of tags after a name.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    // "ES | Film" has its bar at 3 and normally keeps "Film"; the part before the bar is kept only
    // if the tail is all tags and the head is not. When both sides are tags, the tail stays. A
    // later bar is left to the following rules.
    if (bar < 0 || bar >= 18)
        apply(text);
    else if (tesk::TitleTagPlaces::holdsOnlyTags(text.mid(bar + 1)) && !tesk::TitleTagPlaces::holdsOnlyTags(text.left(bar)))
        apply(text.left(bar).trimmed());
    else
        apply(text.mid(bar + 1).trimmed());

    // The episode cut first; then tag words go only where they stand as tags in the
    // title as it is after the cut.
    const std::vector<Replacement> &steps = middleSteps();
    // Everything from the marker on becomes a single space, so "Show S01E02 Pilot" turns into
    // "Show ". This changes the length, which is why the places are computed afterwards.
    apply(replaceAllLiteral(text, steps.front().pattern, QStringLiteral(" ")));
    const tesk::TitleTagPlaces places(text);
    for (size_t i = 1; i < steps.size(); ++i)
        apply(blankMatches(text, steps[i], places));

    // Collapses the padding left by the blanking, which is no longer needed once the last position
    // lookup is done.
    apply(replaceAllLiteral(text, whitespace, QStringLiteral(" ")).trimmed());
    apply(replaceAllLiteral(text, edges, QString()).trimmed());
    // The rules can use up a whole title: "1917" is blanked as a bare year and comes back as
    // "Untitled".
    return text.isEmpty() ? untitled : text;
}

// Works on the raw title, not the cleaned one, since cleaning removes years. Four-digit years from
// 1900 to 2099 are tried first, two digits at the end last.
std::optional<int> referenceExtractYear(const std::optional<QString> &title)
{
    // Bracketed forms come before the bare one, so "1917 (2019)" gives 2019.
    static const QRegularExpression inOrder[] = {
        EcmaRegex::compile(QStringLiteral(R"(\(\s*((?:19|20)\d{2})\s*\))")),
        EcmaRegex::compile(QStringLiteral(R"(\[\s*((?:19|20)\d{2})\s*\])")),
        EcmaRegex::compile(QStringLiteral(R"(\{\s*((?:19|20)\d{2})\s*\})")),
        EcmaRegex::compile(QStringLiteral(R"(\b((?:19|20)\d{2})\b)")),
    };
    // A space or opening bracket must come before the digits, so a title that is just "24" has no
    // year.
    static const QRegularExpression twoDigits =
        EcmaRegex::compile(QStringLiteral(R"([\(\[\s]\s*(9\d|2[0-9])\s*[\)\]]?\s*$)"));
    const QString text = title ? title->trimmed() : QString();
    if (isNothing(text))
        return std::nullopt;
    for (const QRegularExpression &re : inOrder) {
        const QRegularExpressionMatch match = re.match(text);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    const QRegularExpressionMatch match = twoDigits.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int n = match.captured(1).toInt();
    // The pattern admits only 20 to 29 and 90 to 99, so 90 splits the centuries: 24 gives 2024 and
    // 98 gives 1998.
    return n < 90 ? 2000 + n : 1900 + n;
}

QStringList referenceRuleNames()
{
    // Must list the rules in the order referenceClean applies them: three before the table, two
    // after it.
    QStringList names = {QStringLiteral("encoding"), QStringLiteral("extension"), QStringLiteral("prefix")};
    for (const Replacement &step : middleSteps())
        names.append(step.name);
    names += {QStringLiteral("white space"), QStringLiteral("edges")};
    return names;
}

// Returns fewer than `count` titles if the playlist runs out of entries.
QStringList generatorTitles(qsizetype count)
{
    PlaylistGenOptions options;
    options.entries = count;
    const QByteArray playlist = generatePlaylist(options);
    QStringList titles;
    titles.reserve(count);
    qsizetype at = 0;
    while (titles.size() < count) {
        at = playlist.indexOf("#EXTINF", at);
        if (at < 0)
            break;
        const qsizetype end = playlist.indexOf('\n', at);
        const QByteArray line = playlist.mid(at, end - at);
        // The attributes end with a quote; the title follows the comma after it.
        titles.append(QString::fromUtf8(line.mid(line.lastIndexOf("\",") + 2)));
        // Continues from the line's end so the same entry is not found again.
        at = end;
    }
    return titles;
}

} // namespace tesk::testing
