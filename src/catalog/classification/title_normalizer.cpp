/*
 * Reduces a raw provider title to the bare name and reads a release year from a raw title. clean()
 * first cuts whole parts off (file ending, provider prefix, episode tail), then overwrites tags,
 * addresses, ratings, release tokens and years with blanks, and collapses the blanks at the end.
 * The overwriting steps keep the text's length, because the tag places are measured once and then
 * looked up by position. extractYear() needs the raw title, since clean() removes years. Patterns
 * are compiled at first use and shared.
 */
#include "catalog/classification/title_normalizer.h"

#include "catalog/classification/release_token_finder.h"
#include "catalog/classification/title_rule_guards.h"
#include "catalog/classification/title_tag_places.h"
#include "platform/regex/ecma_regex.h"
#include "content/utils/string_utils.h"

#include <algorithm>
#include <vector>

namespace tesk {

namespace {

QRegularExpression ecma(const QString &pattern, int flags = EcmaRegex::None)
{
    return EcmaRegex::compile(pattern, flags);
}

constexpr int kIgnoreCase = EcmaRegex::IgnoreCase;

// A provider prefix ("ES | ", "4K-LAT| ") is only taken as one when the bar stands
// this close to the start; a later bar is part of the title.
constexpr qsizetype kPrefixBarLimit = 18;

// `word` with every regular-expression metacharacter escaped.
QString escapeForPattern(const QString &word)
{
    // Without the escape the "+" in "hdr10+" would act as a repeat sign. The buffer is reserved at
    // twice the size for the case that every character needs a backslash.
    static const QString metacharacters = QStringLiteral("\\^$.*+?()[]{}|/-");
    QString out;
    out.reserve(word.size() * 2);
    for (const QChar ch : word) {
        if (metacharacters.contains(ch))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}

// One whole-word pattern per release token, in list order, built once.
const std::vector<QRegularExpression> &releaseTokenPatterns()
{
    // Entry i belongs to token i of releaseTokens(); clean() uses the finder's positions directly
    // as indexes here.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        out.reserve(size_t(TitleNormalizer::releaseTokens().size()));
        for (const QString &word : TitleNormalizer::releaseTokens())
            out.push_back(ecma(QStringLiteral("\\b") + escapeForPattern(word) + QStringLiteral("\\b"), kIgnoreCase));
        return out;
    }();
    return patterns;
}

const ReleaseTokenFinder &releaseTokenFinder()
{
    // Built from the same list as the patterns, so that a position means the same token in both.
    static const ReleaseTokenFinder finder(TitleNormalizer::releaseTokens());
    return finder;
}

// Each match shrinks to one blank whatever its length, which shifts the text behind it. In clean()
// it therefore has no place between the snapshot of the tag places and the final collapse.
QString blankOut(const QString &text, const QRegularExpression &re)
{
    return replaceAllLiteral(text, re, QStringLiteral(" "));
}

// Every match of `re` for which `mayGo(text, start, end)` holds replaced by as many
// blanks as it has code units: positions found in the text before stay where they
// were, and blank runs are collapsed at the end anyway.
template <typename MayGo>
void blankInPlace(QString &text, const QRegularExpression &re, MayGo &&mayGo)
{
    // The matches are searched in this unchanged copy while `text` is written to. `mayGo` sees the
    // copy too, so its answers do not depend on what was blanked earlier in the same pass.
    const QString before = text;
    auto it = re.globalMatch(before);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        if (mayGo(before, start, end))
            std::fill(text.begin() + start, text.begin() + end, QChar(u' '));
    }
}

void blankInPlace(QString &text, const QRegularExpression &re)
{
    blankInPlace(text, re, [](const QString &, qsizetype, qsizetype) { return true; });
}

} // namespace

const QStringList &TitleNormalizer::releaseTokens()
{
    // Order matters: a shorter word removed first can leave the rest of a longer one
    // behind ("hdr10" before "hdr10+").
    static const QStringList tokens = {
        QStringLiteral("4k"),          QStringLiteral("uhd"),        QStringLiteral("fhd"),
        QStringLiteral("hd"),          QStringLiteral("sd"),         QStringLiteral("hdr"),
        QStringLiteral("hdr10"),       QStringLiteral("hdr10+"),     QStringLiteral("sdr"),
        QStringLiteral("hfr"),         QStringLiteral("1080p"),      QStringLiteral("1080i"),
        QStringLiteral("720p"),        QStringLiteral("720i"),       QStringLiteral("480p"),
        QStringLiteral("2160p"),       QStringLiteral("2196p"),      QStringLiteral("h264"),
        QStringLiteral("h265"),        QStringLiteral("x264"),       QStringLiteral("x265"),
        QStringLiteral("hevc"),        QStringLiteral("avc"),        QStringLiteral("av1"),
        QStringLiteral("10bit"),       QStringLiteral("8bit"),       QStringLiteral("dv"),
        QStringLiteral("dovi"),        QStringLiteral("dolby"),      QStringLiteral("atmos"),
        QStringLiteral("ddp"),         QStringLiteral("dts"),        QStringLiteral("truehd"),
        QStringLiteral("ac3"),         QStringLiteral("aac"),        QStringLiteral("mp3"),
        QStringLiteral("flac"),        QStringLiteral("stereo"),     QStringLiteral("bluray"),
        QStringLiteral("blu-ray"),     QStringLiteral("bdrip"),      QStringLiteral("brrip"),
        QStringLiteral("remux"),       QStringLiteral("web-dl"),     QStringLiteral("webdl"),
        QStringLiteral("webrip"),      QStringLiteral("hdtv"),       QStringLiteral("hdrip"),
        QStringLiteral("dvdrip"),      QStringLiteral("dvdscr"),     QStringLiteral("screener"),
        QStringLiteral("scr"),         QStringLiteral("cam"),        QStringLiteral("camrip"),
        QStringLiteral("hdcam"),       QStringLiteral("ts"),         QStringLiteral("hdts"),
        QStringLiteral("tc"),          QStringLiteral("telesync"),   QStringLiteral("telecine"),
        QStringLiteral("rip"),         QStringLiteral("rip-xvid"),   QStringLiteral("xvid"),
        QStringLiteral("divx"),        QStringLiteral("mkv"),        QStringLiteral("mp4"),
        QStringLiteral("avi"),         QStringLiteral("m3u8"),       QStringLiteral("hybrid"),
        QStringLiteral("hybryd"),      QStringLiteral("hybird"),     QStringLiteral("amzn"),
        QStringLiteral("nf"),          QStringLiteral("net"),        QStringLiteral("dsnp"),
        QStringLiteral("dsny"),        QStringLiteral("disney"),     QStringLiteral("disney+"),
        QStringLiteral("atvp"),        QStringLiteral("aptv"),       QStringLiteral("apple-tv"),
        QStringLiteral("appletv"),     QStringLiteral("pmtp"),       QStringLiteral("hmax"),
        QStringLiteral("hbo"),         QStringLiteral("max"),        QStringLiteral("pcok"),
        QStringLiteral("peacock"),     QStringLiteral("starp"),      QStringLiteral("starz"),
        QStringLiteral("paramount"),   QStringLiteral("paramount+"), QStringLiteral("hulu"),
        QStringLiteral("vix"),         QStringLiteral("vix+"),       QStringLiteral("netflix"),
        QStringLiteral("prime"),       QStringLiteral("amazon"),     QStringLiteral("itunes"),
        QStringLiteral("roku"),        QStringLiteral("crav"),       QStringLiteral("mubi"),
        QStringLiteral("latino"),      QStringLiteral("latina"),     QStringLiteral("lat"),
        QStringLiteral("castellano"),  QStringLiteral("cast"),       QStringLiteral("español"),
        QStringLiteral("espanol"),     QStringLiteral("esp"),        QStringLiteral("ingles"),
        QStringLiteral("inglés"),      QStringLiteral("english"),    QStringLiteral("eng"),
        QStringLiteral("subtitulado"), QStringLiteral("sub"),        QStringLiteral("subs"),
        QStringLiteral("subt"),        QStringLiteral("subtitulo"),  QStringLiteral("subtitulos"),
        QStringLiteral("vose"),        QStringLiteral("dual"),       QStringLiteral("multi"),
        QStringLiteral("dub"),         QStringLiteral("dubbed"),     QStringLiteral("original"),
        QStringLiteral("spa"),         QStringLiteral("es419"),      QStringLiteral("vip"),
        QStringLiteral("completa"),    QStringLiteral("completo"),   QStringLiteral("full"),
        QStringLiteral("pack"),        QStringLiteral("packcompleto"), QStringLiteral("imax"),
        QStringLiteral("extended"),    QStringLiteral("unrated"),    QStringLiteral("proper"),
        QStringLiteral("repack"),      QStringLiteral("internal"),
    };
    return tokens;
}

// Takes an optional dash before the marker and everything after it: "Dark - S01E02 Secretos" keeps
// only "Dark" and a blank. Besides "s01e02" it knows forms such as "T1", "t1c05", "temporada 2"
// and "cap. 4".
const QRegularExpression &TitleNormalizer::_episodePattern()
{
    static const QRegularExpression re = ecma(
        QStringLiteral(R"(\s*[-–]?\s*(?:s\d{1,2}e\d{1,3}|[st]\d{1,2}(?:[ee]\d{1,3})?|t\d{1,2}c\d{1,3}|season\s*\d+|temporada\s*\d+|temp\.?\s*\d+|ep(?:isode)?\.?\s*\d+|cap(?:itulo)?\.?\s*\d+).*$)"),
        kIgnoreCase);
    return re;
}

const QRegularExpression &TitleNormalizer::_domain()
{
    static const QRegularExpression re = ecma(
        QStringLiteral(R"(\b(?:www\.)?[\w\-]+\.(?:com|net|org|tv|me|io|co|info|xyz|club|site|online|cc|app)\b)"),
        kIgnoreCase);
    return re;
}

// Covers "www" and "gdrive" with blanks or punctuation between them, together with the word that
// follows.
const QRegularExpression &TitleNormalizer::_gdriveWeird()
{
    static const QRegularExpression re =
        ecma(QStringLiteral(R"(\bwww\s*[^\w\s]*\s*gdrive\s*[^\w\s]*\s*[a-z0-9]+\b)"), kIgnoreCase);
    return re;
}

// Two letters, a dash or underscore, then two letters or three digits, as in "es-MX" or "es-419".
const QRegularExpression &TitleNormalizer::_localeTag()
{
    static const QRegularExpression re = ecma(QStringLiteral(R"(\b[a-z]{2}[-_](?:\d{3}|[a-z]{2})\b)"), kIgnoreCase);
    return re;
}

// A word such as "sub" or "audio" matches only with at least one language code after it; further
// codes are taken along, so "audio lat eng" goes as one match.
const QRegularExpression &TitleNormalizer::_subtitleLangSeq()
{
    static const QRegularExpression re = ecma(
        QStringLiteral(R"(\b(?:subt(?:itulos?)?|subs?|audio|lang|idioma)\s+(?:es|en|lat|eng|esp|por|pt|fr|de|it|ru|spa|ing)\b(?:\s+(?:es|en|lat|eng|esp|por|pt|fr|de|it|ru|spa|ing)\b)*)"),
        kIgnoreCase);
    return re;
}

// The separator before a word is part of the match, while the one after it is only looked at. In "
// lat eng" the first match is " lat", which leaves the next blank free to start " eng". A part
// joined by a dash goes too, so "Lat-HD" is one match.
const QRegularExpression &TitleNormalizer::_langDash()
{
    static const QRegularExpression re = ecma(
        QStringLiteral(R"((?:^|[\s\-_|])(?:spn|esp|espa[nñ]ol|eng|english|ingl[eé]s|ingles|lat|latino|latina|cast|castellano|fra|fr|ger|de|ita|it|por|pt|rus|ru|sub|subs|subt|subtitulos?|dub|vose|dual|multi)(?:\s*[-_]\s*[a-z0-9+]*)?(?=$|[\s\-_|]))"),
        kIgnoreCase);
    return re;
}

// The ends are tested with blanks instead of "\b", because a rating such as "16+" ends in a sign
// that is no word character. Both tests only look, so neighbouring blanks are not part of the
// match.
const QRegularExpression &TitleNormalizer::_ageRating()
{
    static const QRegularExpression re = ecma(
        QStringLiteral(R"((?:^|(?<=\s))(?:R\s*\d{1,2}\+?|R\d{1,2}plus|TV[- ]?(?:Y7|Y|G|PG|14|MA)|PG[- ]?13|NC[- ]?17|NR|\d{1,2}\+)(?=\s|$))"),
        kIgnoreCase);
    return re;
}

// Accepts 1900 to 2099 as a whole word, so the digits inside "12020" are no year. As in the three
// bracketed forms, group 1 is the year, which extractYear() reads.
const QRegularExpression &TitleNormalizer::_yearBare()
{
    static const QRegularExpression re = ecma(QStringLiteral(R"(\b((?:19|20)\d{2})\b)"));
    return re;
}

const QRegularExpression &TitleNormalizer::_yearParen()
{
    static const QRegularExpression re = ecma(QStringLiteral(R"(\(\s*((?:19|20)\d{2})\s*\))"));
    return re;
}

const QRegularExpression &TitleNormalizer::_yearBracket()
{
    static const QRegularExpression re = ecma(QStringLiteral(R"(\[\s*((?:19|20)\d{2})\s*\])"));
    return re;
}

const QRegularExpression &TitleNormalizer::_yearBrace()
{
    static const QRegularExpression re = ecma(QStringLiteral(R"(\{\s*((?:19|20)\d{2})\s*\})"));
    return re;
}

// Two digits at the very end, 20 to 29 or 90 to 99, optionally followed by a closing bracket. A
// blank or an opening bracket must come before them, so a title that is just "24" gives no year.
const QRegularExpression &TitleNormalizer::_year2Suffix()
{
    static const QRegularExpression re = ecma(QStringLiteral(R"([\(\[\s]\s*(9\d|2[0-9])\s*[\)\]]?\s*$)"));
    return re;
}

QString TitleNormalizer::untitled()
{
    return QStringLiteral("Untitled");
}

// Repairs UTF-8 text that was read as Latin-1: "á" is stored as two bytes, which then show up as
// "Ã¡".
QString TitleNormalizer::_fixEncoding(const QString &text)
{
    // Only the letters Spanish titles need; the soft hyphen is what "í" becomes.
    static const std::pair<QString, QString> repairs[] = {
        {QStringLiteral("Ã¡"), QStringLiteral("á")},
        {QStringLiteral("Ã©"), QStringLiteral("é")},
        {QStringLiteral("Ã\u00AD"), QStringLiteral("í")},
        {QStringLiteral("Ã³"), QStringLiteral("ó")},
        {QStringLiteral("Ãº"), QStringLiteral("ú")},
        {QStringLiteral("Ã±"), QStringLiteral("ñ")},
    };
    // Each broken pair starts with "Ã", so a text without it needs no replacement.
    if (!text.contains(u'Ã'))
        return text;
    QString out = text;
    for (const auto &[broken, fixed] : repairs)
        out.replace(broken, fixed);
    return out;
}

// Every rule is a replacement over the whole title, applied in a fixed order. Most
// titles hold only a few kinds of noise, so each costly pattern runs only when a
// cheap test (TitleRuleGuards, ReleaseTokenFinder) finds that it could match: the
// result is the same as running every pattern, at a fraction of the cost. This runs
// once per film when the catalogue is stored and on every poster shown.
QString TitleNormalizer::clean(const std::optional<QString> &title)
{
    using G = TitleRuleGuards;
    // Anchored at the end of the title and applied while the dot is still there; the separators
    // step later turns dots into blanks.
    static const QRegularExpression extension =
        ecma(QStringLiteral(R"(\.(mp4|mkv|avi|ts|mov|flv|mpg|mpeg|m3u8|wmv)$)"), kIgnoreCase);
    static const QRegularExpression braces = ecma(QStringLiteral(R"(\{[^}]*\})"));
    static const QRegularExpression brackets = ecma(QStringLiteral(R"(\[[^\]]*\])"));
    static const QRegularExpression parens = ecma(QStringLiteral(R"(\([^)]*\))"));
    static const QRegularExpression strayBracket = ecma(QStringLiteral(R"([()\[\]{}])"));
    static const QRegularExpression wwwWord = ecma(QStringLiteral(R"(\bwww\.\S*)"), kIgnoreCase);
    static const QRegularExpression separators = ecma(QStringLiteral(R"([._>|/\\]+)"));
    // Needs a blank on both sides, so the dash in "Spider-Man" stays.
    static const QRegularExpression spacedDash = ecma(QStringLiteral(R"(\s+[-–—]+\s+)"));
    static const QRegularExpression trailingTwoDigits = ecma(QStringLiteral(R"(\b([9]\d|2[0-9])\b\s*$)"));
    static const QRegularExpression whitespace = ecma(QStringLiteral(R"(\s+)"));
    static const QRegularExpression edgePunctuation = ecma(QStringLiteral(R"(^[\s\-_|:·•+]+|[\s\-_|:·•+]+$)"));
    // Spells out the class used in edgePunctuation for a cheap test of the first and last
    // character. A sign added to the pattern has to be added here too, or the pattern would not
    // run for it.
    static const QString edgeCharacters = QStringLiteral(" \t\n\v\f\r-_|:·•+");

    // A missing title and one for which safeString() gives nothing both end as "Untitled".
    const std::optional<QString> safe = title ? StringUtils::safeString(*title) : std::nullopt;
    if (!safe)
        return untitled();

    QString text = _fixEncoding(*safe);
    if (text.contains(u'.'))
        text = replaceAllLiteral(text, extension, QString());

    // A bar near the start ends a provider prefix ("ES | The Movie"), unless only tags
    // follow it and a name stands before it: then it starts the list's tail of tags
    // ("Mar adentro | FHD").
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    // In "Mar adentro | FHD" the bar has index 12 and is examined. A bar at index 18 or later is
    // left alone here and becomes a blank in the separators step.
    if (bar >= 0 && bar < kPrefixBarLimit) {
        const QStringView before = QStringView(text).first(bar);
        const QStringView after = QStringView(text).sliced(bar + 1);
        // When both sides hold only tags, as "4K | LAT" would, the part after the bar is kept.
        const bool tagTail = TitleTagPlaces::holdsOnlyTags(after) && !TitleTagPlaces::holdsOnlyTags(before);
        text = (tagTail ? before : after).trimmed().toString();
    }

    // Everything from the first episode or season marker on goes.
    if (G::mayHoldEpisodeMarker(text))
        text = blankOut(text, _episodePattern());

    // Tag words go only where they stand as tags: found once, on demand, on the text
    // as it is now, which every later step blanks in place.
    const QString tagged = text;
    // Filled at the first question, so a title without any tag match never pays for the measuring.
    // `start` and `end` come from the current text but also fit `tagged`, because each step up to
    // the collapse keeps the length. A step that inserts or removes characters in between would
    // make the lookups point at the wrong words.
    std::optional<TitleTagPlaces> places;
    const auto standsAsTag = [&](const QString &current, qsizetype start, qsizetype end) {
        if (!places)
            places.emplace(tagged);
        return places->holdsTagsOnly(current, start, end);
    };

    // Closed pairs go together with their content. The stray-bracket step has to follow them: run
    // first, it would take away the signs that mark where the content begins and ends.
    if (text.contains(u'{'))
        blankInPlace(text, braces);
    if (text.contains(u'['))
        blankInPlace(text, brackets);
    if (text.contains(u'('))
        blankInPlace(text, parens);
    if (G::containsAnyOf(text, u"()[]{}"))
        blankInPlace(text, strayBracket);

    // Has to run before the separators step, which would split an address at its dots and leave
    // its pieces behind as words.
    if (text.contains(u'.'))
        blankInPlace(text, _domain());
    if (G::containsCaseless(text, QLatin1StringView("www"))) { // both patterns start with it
        blankInPlace(text, wwwWord);
        // Runs second: an address with a dot right after "www" is already gone, and this takes the
        // form without one.
        blankInPlace(text, _gdriveWeird());
    }
    // Also has to precede the separators step, which would turn "es_MX" into two loose words.
    if (G::containsAnyOf(text, u"-_"))
        blankInPlace(text, _localeTag());
    // Runs before the single language words. The other way round, "sub es en" would lose "sub"
    // first, and "es" and "en" would stay because the later list does not hold them.
    if (G::mayHoldSubtitleLanguages(text))
        blankInPlace(text, _subtitleLangSeq(), standsAsTag);
    if (G::mayHoldLanguageWord(text))
        blankInPlace(text, _langDash(), standsAsTag);
    if (G::mayHoldAgeRating(text))
        blankInPlace(text, _ageRating());

    // "_" counts as a word character, so "film_hd" has no word border before "hd". Turning it into
    // a blank here is what lets the whole-word token and year patterns below match.
    if (G::containsAnyOf(text, u"._>|/\\"))
        blankInPlace(text, separators);
    if (G::containsAnyOf(text, u"-–—"))
        blankInPlace(text, spacedDash);

    const std::vector<QRegularExpression> &tokenPatterns = releaseTokenPatterns();
    // The candidates are determined once, before any token is blanked. "Film WEB-DL 1080p" yields
    // only "1080p" and "web-dl", in list order, so two patterns run instead of the whole list.
    for (const int token : releaseTokenFinder().candidates(text))
        blankInPlace(text, tokenPatterns[size_t(token)], standsAsTag);

    if (G::mayHoldYear(text))
        blankInPlace(text, _yearBare());
    // Stands after the token and year steps because those can leave the two digits at the end: in
    // "Dune 21 1080p" the "21" is last only once "1080p" is blank. Numbers outside 20 to 29 and 90
    // to 99 stay, as in "Apollo 13".
    if (G::mayEndInDigit(text))
        blankInPlace(text, trailingTwoDigits);

    // From here on the length changes, so no step that asks for tag places may follow.
    if (G::hasSpaceToCollapse(text))
        text = blankOut(text, whitespace);
    text = text.trimmed();
    // Removes what the blanked parts leave at the ends, for example the dash in "Film -". The
    // second trim catches blanks that stood next to such signs.
    if (!text.isEmpty() && (edgeCharacters.contains(text.front()) || edgeCharacters.contains(text.back())))
        text = replaceAllLiteral(text, edgePunctuation, QString()).trimmed();

    return text.isEmpty() ? untitled() : text;
}

// Unlike clean(), this does not replace a title that consists only of noise. "1917" is removed as
// a year, clean() answers "Untitled", and the given title comes back trimmed. An empty title is
// returned empty.
QString TitleNormalizer::forDisplay(const QString &title)
{
    if (title.isEmpty())
        return title;
    const QString cleaned = clean(title);
    if (!cleaned.isEmpty() && cleaned != untitled())
        return cleaned;
    return title.trimmed();
}

std::optional<int> TitleNormalizer::extractYear(const std::optional<QString> &title)
{
    const std::optional<QString> safe = title ? StringUtils::safeString(*title) : std::nullopt;
    if (!safe)
        return std::nullopt;
    // Every year pattern needs a digit; the bracketed ones their opening bracket.
    if (!TitleRuleGuards::containsDigit(*safe))
        return std::nullopt;
    // Bracketed years are tried before a bare one, so "1917 (2019)" gives 2019 and not the number
    // in the name. The entry with '\0' has no bracket to look for and is tried whenever the others
    // fail.
    const std::pair<QChar, const QRegularExpression *> inOrder[] = {
        {u'(', &_yearParen()}, {u'[', &_yearBracket()}, {u'{', &_yearBrace()}, {u'\0', &_yearBare()}};
    for (const auto &[opening, re] : inOrder) {
        if (opening != u'\0' && !safe->contains(opening))
            continue;
        const QRegularExpressionMatch match = re->match(*safe);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    // Two digits are only a last resort, reached when no four-digit year was found.
    const QRegularExpressionMatch suffix = _year2Suffix().match(*safe);
    if (!suffix.hasMatch())
        return std::nullopt;
    const int n = suffix.captured(1).toInt();
    // The pattern lets through 20 to 29 and 90 to 99 only, so 90 parts the centuries: "Dune (21)"
    // gives 2021 and a final "97" gives 1997.
    return n < 90 ? 2000 + n : 1900 + n;
}

} // namespace tesk
