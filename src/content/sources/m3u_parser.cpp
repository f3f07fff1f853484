#include "content/sources/m3u_parser.h"
#include "platform/async/async_counters.h"

#include "platform/async/async.h"
#include "platform/regex/ecma_regex.h"
#include "platform/text/text_bound.h"
#include "content/models/entry_text_bounds.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace tesk {

namespace {

// Lines of a long text are counted in slices this size between event-loop turns.
constexpr int kTailLinesPerSlice = 4000;

constexpr int kMinMovieYear = 1900;
constexpr int kMaxMovieYear = 2030;

constexpr auto kSeriesKeywords = std::to_array<QStringView>({
    u"SERIES NETFLIX",     u"SERIES AMAZON",       u"SERIES HBO",
    u"SERIES DISNEY+",     u"SERIES VARIADAS",     u"SERIES MOVISTAR",
    u"SERIES ATRESMEDIA",  u"SERIES FOX",          u"SERIES FX",
    u"SERIES CW",          u"SERIES HULU",         u"SERIES STARZ",
    u"SERIES PARAMOUNT",   u"SERIES APPLE",        u"SERIES PEACOCK",
    u"SERIES NBC",         u"SERIES CBS",          u"SERIES AMC",
    u"SERIES HISTORY",     u"SERIES DOCUMENTARY",  u"SERIES ANIMADAS",
    u"SERIES ANIME",       u"SERIES RETRO",        u"SERIES USA NETWORK",
    u"SERIES E!",          u"SERIES ESPN",         u"SERIES BRITBOX",
    u"SERIES SHOWTIME",    u"SERIES UNIVERSAL",    u"SERIES MEXICANAS",
    u"SERIES RELIGIOSAS",  u"SERIES KOREANA",      u"NOVELAS",
    u"VIX+",               u"NICKELODEON",         u"DORAMAS",
    u"HBO SERIES",         u"NETFLIX SERIES",      u"AMAZON PRIME SERIES",
    u"DISNEY+ SERIES",     u"CBS SERIES",          u"NBC SERIES",
    u"FOX SERIES",         u"FX SERIES",           u"AMC SERIES",
    u"HISTORY SERIES",     u"HULU SERIES",         u"PEACOCK SERIES",
    u"PARAMOUNT + SERIES", u"APPLE TV SERIES",     u"KIDS SERIES",
    u"DOCUMENTARY SERIES", u"CINE Y SERIES ESPAÑA", u"DOCUMENTALES  AUDIO CASTELLANO",
});

// "CINE " and "CINEMA " keep their trailing space so that a group called just
// "Cinema" stays a live channel group.
constexpr auto kMovieKeywords = std::to_array<QStringView>({
    u"CINE ",
    u"CINEMA ",
    u"ACTION MOVIE",
    u"DRAMA MOVIE",
    u"COMEDY MOVIE",
    u"THRILLER MOVIE",
    u"HORROR MOVIE",
    u"FAMILY MOVIE",
    u"SCIENCE FICTION MOVIE",
    u"FANTASY MOVIE",
    u"MYSTERY MOVIE",
    u"WAR MOVIE",
    u"MUSIC MOVIE",
    u"ROMANTIC MOVIE",
    u"WESTER MOVIE",
    u"DOCUMENTARY",
    u"DOCUMENTARIES",
    u"ESTRENOS",
    u"OSCAR",
    u"PREMIER MOVIE",
    u"EXTRA CINE",
    u"SAGAS",
    u"PELICULAS PAISES",
    u"NOMINADAS",
    u"REPLAY MUNDIAL",
    u"MOVIES CHANNELS",
    u"CLARO VIDEO",
    u"ACCIÓN (CAST)",
    u"ANIMACIÓN (CAST)",
    u"AVENTURA (CAST)",
    u"BÉLICA (CAST)",
    u"CIENCIA FICCIÓN (CAST)",
    u"COMEDIA (CAST)",
    u"CRIMEN (CAST)",
    u"DOCUMENTAL (CAST)",
    u"DRAMA (CAST)",
    u"FAMILIA (CAST)",
    u"FANTASÍA (CAST)",
    u"MISTERIO (CAST)",
    u"MÚSICA (CAST)",
    u"PELICULA DE TV (CAST)",
    u"ROMANCE (CAST)",
    u"SUSPENSO (CAST)",
    u"TERROR (CAST)",
    u"ACCION (CAST)",
    u"ANIMACION (CAST)",
    u"BELICA (CAST)",
    u"CIENCIA FICCION (CAST)",
    u"FANTASIA (CAST)",
    u"MUSICA (CAST)",
    u"RETRO (CAST)",
});

// Whole group titles that are audio collections.
constexpr auto kRadioGroupTitles = std::to_array<QStringView>({
    u"RADIO", u"MUSICA", u"KARAOKE", u"CONCIERTOS", u"MÚSICA",
});

// A year in a title of a live group of these kinds is a match or event date, not
// a film's release year.
constexpr auto kEventGroupWords = std::to_array<QStringView>({
    u"DEPORT", u"SPORT", u"PPV", u"LIGA", u"EVENT", u"VIVO", u"LIVE",
});

template <size_t N>
bool containsAny(const QString &text, const std::array<QStringView, N> &needles)
{
    for (QStringView needle : needles)
        if (text.contains(needle))
            return true;
    return false;
}

const QRegularExpression &extinfPattern()
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral(
        R"re(#EXTINF:-?\d+(?:\s+tvg-id="([^"]*)")?(?:\s+tvg-name="([^"]*)")?(?:\s+tvg-logo="([^"]*)")?(?:\s+group-title="([^"]*)")?[^,]*,(.+)$)re"));
    return re;
}

const QRegularExpression &releaseTagPattern()
{
    static const QRegularExpression re = EcmaRegex::compile(
        QStringLiteral(R"re(\b(\d{3,4}[pi]|4k|uhd|fhd|hd|sd|hdr|dv|x26[45]|h\.?26[45]|hevc|avc|aac|ac3|dts|dd\+?5\.?1|web-?dl|web-?rip|bluray|brrip|dvdrip|hdtv|remux|multi|dual|lat|latino|cast|castellano|esp|spa|eng|ing|vose|sub|subs?)\b)re"),
        EcmaRegex::IgnoreCase);
    return re;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// White space as the patterns of playlist titles mean it (ASCII only).
bool isAsciiSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Punctuation that separates an episode marker from its title.
bool isTitleSeparator(QChar c)
{
    return c == u'-' || c == u'–' || c == u'—' || c == u':' || c == u'|' || c == u'.' || c == u'·';
}

bool isSeparatorOrSpace(QChar c)
{
    return isTitleSeparator(c) || isAsciiSpace(c);
}

bool isBracket(QChar c)
{
    return c == u'[' || c == u']' || c == u'(' || c == u')';
}

// The trimmed capture cut to `maxUnits`, or empty text when the group did not take part.
QString trimmedCapture(const QRegularExpressionMatch &match, int group, qsizetype maxUnits)
{
    return text_bound::firstUnits(match.capturedView(group).trimmed(), maxUnits).toString();
}

bool isAsciiDigits(QStringView text)
{
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return !text.isEmpty();
}

bool isLineTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// Four ASCII digits starting with "19" or "20" at `at`.
bool yearDigitsAt(QStringView text, qsizetype at)
{
    if (at + 3 >= text.size())
        return false;
    const QChar c0 = text.at(at);
    const QChar c1 = text.at(at + 1);
    return ((c0 == u'1' && c1 == u'9') || (c0 == u'2' && c1 == u'0')) && isAsciiDigit(text.at(at + 2))
           && isAsciiDigit(text.at(at + 3));
}

// A word character as \b and \w know it (ASCII).
bool isAsciiWordChar(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// Length of a leading run of white space, separators (at least one) and white space.
qsizetype leadingSeparatorRunLength(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && isAsciiSpace(text.at(at)))
        ++at;
    const qsizetype separatorsStart = at;
    while (at < text.size() && isTitleSeparator(text.at(at)))
        ++at;
    if (at == separatorsStart)
        return 0;
    while (at < text.size() && isAsciiSpace(text.at(at)))
        ++at;
    return at;
}

// Every run of at least `minRun` characters of a kind becomes one space.
template <typename Pred>
QString replaceRuns(const QString &text, Pred inRun, qsizetype minRun)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at;
        while (end < text.size() && inRun(text.at(end)))
            ++end;
        if (end - at >= minRun) {
            out += u' ';
        } else if (end == at) {
            out += text.at(at);
            ++end;
        } else {
            out += QStringView(text).sliced(at, end - at);
        }
        at = end;
    }
    return out;
}

// `text` without a leading and a trailing run of characters of a kind.
template <typename Pred>
QString trimmedOf(const QString &text, Pred strip)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

// The value of a short run of ASCII digits, checked as such by the caller. The
// library's number reading first copies the text into fresh bytes, a cost paid here
// for every entry title of a playlist.
int asciiDigitsValue(QStringView digits)
{
    int value = 0;
    for (const QChar digit : digits)
        value = value * 10 + (digit.unicode() - u'0');
    return value;
}

std::optional<int> yearInRange(QStringView digits)
{
    const int year = asciiDigitsValue(digits);
    if (year >= kMinMovieYear && year <= kMaxMovieYear)
        return year;
    return std::nullopt;
}

QStringView trimmedRight(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.first(end);
}

std::optional<M3UEntry> readEntry(QStringView extinfLine, QStringView addressLine, qint64 index)
{
    const QRegularExpressionMatch match = extinfPattern().match(extinfLine);
    if (!match.hasMatch())
        return std::nullopt;

    // Every text cut to its bound, as the body scans cut them.
    M3UEntry entry;
    entry.id = trimmedCapture(match, 1, EntryTextBounds::kText);
    const QStringView tvgName = match.capturedView(2).trimmed();
    entry.name = text_bound::firstUnits(tvgName.isEmpty() ? match.capturedView(5).trimmed() : tvgName,
                                        EntryTextBounds::kText)
                         .toString();
    entry.logo = EntryAddress(text_bound::firstUnits(match.capturedView(3).trimmed(), EntryTextBounds::kPictureAddress));
    entry.group = trimmedCapture(match, 4, EntryTextBounds::kText);
    entry.url = EntryAddress(text_bound::firstUnits(addressLine.trimmed(), EntryTextBounds::kStreamAddress));
    entry.section = classifyEntrySection(entry.group, entry.name);
    if (entry.section == ContentSection::series) {
        if (std::optional<EpisodeInfo> info = parseEpisodeInfo(entry.name)) {
            entry.seriesTitle = std::move(info->seriesTitle);
            entry.season = info->season;
            entry.episode = info->episode;
            entry.episodeTitle = std::move(info->episodeTitle);
        }
    } else if (entry.section == ContentSection::movies) {
        entry.year = parseMovieYear(entry.name);
    }
    entry.index = index;
    return entry;
}

ContentSection classifyUpperGroup(const QString &upper)
{
    if (upper.contains(u"24/7"))
        return ContentSection::live;
    if (upper.startsWith(u"RADIO "))
        return ContentSection::radio;
    for (QStringView title : kRadioGroupTitles)
        if (upper == title)
            return ContentSection::radio;
    if (containsAny(upper, kSeriesKeywords))
        return ContentSection::series;
    if (containsAny(upper, kMovieKeywords))
        return ContentSection::movies;
    return ContentSection::live;
}

} // namespace

// The first match of ^(.*?)\s+[Ss](\d{1,2})[Ee](\d{1,3})(.*)$ with ECMAScript's
// meaning (\s ASCII; "." no line terminator), as a plain scan: it runs for every
// entry title of a playlist, where a pattern call costs several allocations.
// The shortest title that is followed by white space, "S", one or two digits,
// "E" and one to three digits wins; the rest must hold no line terminator.
std::optional<EpisodeMarker> findEpisodeMarker(QStringView text)
{
    // Every series entry of a list passes here: the units are read in place, and the
    // end is searched for a line terminator only once a marker stands.
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    const auto asciiSpace = [](char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); };
    const auto digitsAt = [units, size](qsizetype at) {
        qsizetype end = at;
        while (end < size && units[end] >= u'0' && units[end] <= u'9')
            ++end;
        return end - at;
    };
    qsizetype lastTerminator = -2; // not searched yet
    for (qsizetype start = 0; start < size; ++start) {
        const char16_t unit = units[start];
        if (!asciiSpace(unit)) {
            if (unit == u'\u2028' || unit == u'\u2029')
                return std::nullopt; // the title part cannot run past a line terminator
            continue;
        }
        qsizetype at = start;
        while (at < size && asciiSpace(units[at]))
            ++at;
        const qsizetype seasonDigits = at < size && (units[at] == u'S' || units[at] == u's') ? digitsAt(at + 1) : 0;
        const qsizetype e = at + 1 + seasonDigits;
        if (seasonDigits >= 1 && seasonDigits <= 2 && e < size && (units[e] == u'E' || units[e] == u'e')) {
            const qsizetype episodeDigits = qMin<qsizetype>(digitsAt(e + 1), 3);
            const qsizetype restStart = e + 1 + episodeDigits;
            if (episodeDigits >= 1 && lastTerminator == -2) {
                lastTerminator = -1;
                for (qsizetype i = size - 1; i >= 0; --i) {
                    if (isLineTerminator(units[i])) {
                        lastTerminator = i;
                        break;
                    }
                }
            }
            // The rest runs to the end without a line terminator; fewer episode digits
            // would not change that.
            if (episodeDigits >= 1 && lastTerminator < restStart)
                return EpisodeMarker{start, restStart, asciiDigitsValue(text.sliced(at + 1, seasonDigits)),
                                     asciiDigitsValue(text.sliced(e + 1, episodeDigits))};
        }
        if (unit == u'\n' || unit == u'\r')
            return std::nullopt; // the title part cannot run past a line terminator
    }
    return std::nullopt;
}

std::span<const QStringView> seriesGroupKeywords()
{
    return kSeriesKeywords;
}

std::span<const QStringView> movieGroupKeywords()
{
    return kMovieKeywords;
}

ContentSection classifyGroup(const QString &groupTitle)
{
    // A playlist has few distinct group titles but each arrives thousands of times;
    // remembering the answers per thread skips ~100 substring searches per entry.
    // The bound keeps a pathological playlist (a group per entry) from growing it.
    constexpr qsizetype kMaxRemembered = 4096;
    thread_local QHash<QString, ContentSection> remembered;
    if (auto found = remembered.constFind(groupTitle); found != remembered.constEnd())
        return *found;

    const ContentSection section = classifyUpperGroup(groupTitle.toUpper());
    if (remembered.size() >= kMaxRemembered)
        remembered.clear();
    remembered.insert(groupTitle, section);
    return section;
}

ContentSection classifyEntrySection(const QString &groupTitle, const QString &title)
{
    const ContentSection fromGroup = classifyGroup(groupTitle);
    if (fromGroup != ContentSection::live)
        return fromGroup;
    if (findEpisodeMarker(title))
        return ContentSection::series;
    if (titleHasMovieYear(title) && !isEventGroup(groupTitle))
        return ContentSection::movies;
    return ContentSection::live;
}

bool isEventGroup(const QString &groupTitle)
{
    return containsAny(groupTitle.toUpper(), kEventGroupWords);
}

ContentSection classifyTitleInLiveGroup(QStringView title, bool eventGroup)
{
    if (findEpisodeMarker(title))
        return ContentSection::series;
    if (!eventGroup && parseMovieYear(title))
        return ContentSection::movies;
    return ContentSection::live;
}

std::optional<EpisodeInfo> parseEpisodeInfo(const QString &title, bool withEpisodeTitle)
{
    const std::optional<EpisodeMarker> marker = findEpisodeMarker(title);
    if (!marker)
        return std::nullopt;
    EpisodeInfo info;
    info.seriesTitle = QStringView(title).first(marker->titleEnd).trimmed().toString();
    info.season = marker->season;
    info.episode = marker->episode;
    if (withEpisodeTitle)
        info.episodeTitle = episodeTitleFromRemainder(title.sliced(marker->restStart));
    return info;
}

std::optional<QString> episodeTitleFromRemainder(const QString &text)
{
    // Only the release-tag rule needs a pattern; the separator, bracket and space
    // rules are plain character scans, since every pattern call costs several
    // allocations and this runs for each episode of a large playlist.
    QString cleaned = text.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    cleaned.remove(0, leadingSeparatorRunLength(cleaned));
    cleaned = replaceAllLiteral(cleaned, releaseTagPattern(), QStringLiteral(" "));
    cleaned = replaceRuns(cleaned, isBracket, 1);
    cleaned = replaceRuns(cleaned, isAsciiSpace, 2).trimmed();
    cleaned = trimmedOf(cleaned, isSeparatorOrSpace).trimmed();

    if (cleaned.size() < 2)
        return std::nullopt;
    // A long bare number is an id or a date stamp, not a title; short ones such as
    // "1080" or "24" may be real episode names.
    if (cleaned.size() >= 5 && isAsciiDigits(cleaned))
        return std::nullopt;
    return cleaned;
}

std::optional<int> parseMovieYear(const QString &title)
{
    return parseMovieYear(QStringView(title));
}

std::optional<int> parseMovieYear(QStringView text)
{
    // \(((?:19|20)\d{2})\) first, then \b((?:19|20)\d{2})\b, each its first match
    // only, as plain scans: this runs for every film title of a playlist.
    for (qsizetype at = 0; at + 5 < text.size(); ++at)
        if (text.at(at) == u'(' && yearDigitsAt(text, at + 1) && text.at(at + 5) == u')') {
            if (std::optional<int> year = yearInRange(text.sliced(at + 1, 4)))
                return year;
            break;
        }
    for (qsizetype at = 0; at + 3 < text.size(); ++at)
        if (yearDigitsAt(text, at) && (at == 0 || !isAsciiWordChar(text.at(at - 1)))
            && (at + 4 == text.size() || !isAsciiWordChar(text.at(at + 4))))
            return yearInRange(text.sliced(at, 4));
    return std::nullopt;
}

bool titleHasMovieYear(const QString &title)
{
    return parseMovieYear(title).has_value();
}

QString subFileFromExtVlcOpt(const QString &line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    const QStringView option = QStringView(line).sliced(start);
    if (!option.startsWith(u"#EXTVLCOPT"))
        return QString();
    const qsizetype equals = option.indexOf(u'=');
    if (equals < 0)
        return QString();
    const QString name = option.first(equals).toString().toLower();
    if (!name.contains(u"sub-file") && !name.contains(u"subtitle"))
        return QString();
    return text_bound::firstUnits(option.sliced(equals + 1).trimmed(), EntryTextBounds::kStreamAddress).toString();
}

std::optional<M3UEntry> readM3UEntry(const QString &extinfLine, const QString &addressLine, qint64 index)
{
    return readEntry(extinfLine, addressLine, index);
}

QCoro::Task<M3UEntryList> parseM3UTailAsync(QString text, qint64 startIndex)
{
    M3UEntryList entries;
    // One quick scan for the upper bound saves regrowing a list of large records
    // many times over on big texts.
    entries.reserve(text.count(u"#EXTINF"));
    qint64 runningIndex = startIndex;
    // Views into `text`, which lives in this frame for the whole parse.
    QStringView pending;
    bool hasPending = false;
    int linesInSlice = 0;

    const QStringView all(text);
    qsizetype pos = 0;
    while (pos < all.size()) {
        // One line ends at "\n", "\r\n" or "\r"; a final terminator starts no new line.
        qsizetype end = pos;
        while (end < all.size() && all.at(end) != u'\n' && all.at(end) != u'\r')
            ++end;
        const QStringView line = trimmedRight(all.sliced(pos, end - pos));
        pos = end;
        if (pos < all.size()) {
            if (all.at(pos) == u'\r' && pos + 1 < all.size() && all.at(pos + 1) == u'\n')
                ++pos;
            ++pos;
        }

        if (line.startsWith(u"#EXTINF")) {
            pending = line;
            hasPending = true;
        } else if (hasPending && !line.isEmpty() && !line.startsWith(u'#')) {
            if (std::optional<M3UEntry> entry = readEntry(pending, line, runningIndex))
                entries.append(std::move(*entry));
            ++runningIndex;
            hasPending = false;
        }

        if (++linesInSlice == kTailLinesPerSlice) {
            linesInSlice = 0;
            co_await yieldToEventLoop(tailParseYields());
        }
    }
    co_return entries;
}

YieldCounter &tailParseYields()
{
    static YieldCounter counter;
    return counter;
}

} // namespace tesk
