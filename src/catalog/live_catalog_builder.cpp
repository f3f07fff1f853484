/*
 * Sorts provider groups into titled live or radio sections by looking for keywords in their ids.
 * buildSections normalizes each id, tests it for adult content, then lets liveBucketOf or
 * radioBucketOf choose a bucket number; that number indexes both the bucket arrays and the
 * matching spec table, from which removeEmpty makes the sections. Matching is by substring and the
 * first rule that fits wins, so the order of the rules is part of the behaviour. isTodayEvent
 * reads the clock, so the same groups can land in other sections on another day.
 */
#include "catalog/live_catalog_builder.h"

#include "catalog/classification/adult_content_detector.h"
#include "platform/async/clock.h"
#include "platform/regex/ecma_regex.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace tesk {

namespace {

using Words = std::initializer_list<const char16_t *>;

// A case-sensitive substring test without word boundaries: the text must come from _normalize, and
// the words must be written lower-case and unaccented to match it.
bool hasAny(const QString &text, Words words)
{
    for (const char16_t *word : words) {
        if (text.contains(QStringView(word)))
            return true;
    }
    return false;
}

bool isSports(const QString &text)
{
    return hasAny(text, {u"nfl", u"nba", u"mlb", u"nhl", u"mls", u"ncaa", u"f1", u"motogp", u"tennis", u"golf",
                         u"cricket", u"rugby", u"soccer", u"football", u"deportes", u"sports", u"espn", u"fox sports",
                         u"bein", u"dazn"});
}

bool isNews(const QString &text)
{
    return hasAny(text, {u"news", u"cnn", u"fox news", u"bbc", u"msnbc", u"cnbc", u"bloomberg", u"aljazeera",
                         u"noticias"});
}

// The blank in "us " and "es " asks for something after it: "US | Locals" normalizes to "us
// locals" and matches. A country added here sorts last, at 99, unless _countryPriority has a rule
// for it too, as happens with "uruguay".
bool isCountry(const QString &text)
{
    return hasAny(text, {u"usa",       u"us ",     u"estados unidos", u"canada",   u"mexico",    u"mx",
                         u"latinoamerica", u"latino", u"brasil",     u"brazil",   u"spain",     u"es ",
                         u"portugal",  u"italia",  u"italy",          u"francia",  u"france",    u"alemania",
                         u"germany",   u"reino unido", u"uk",         u"europa",   u"europe",    u"asia",
                         u"africa",    u"medio oriente", u"oceania",  u"colombia", u"argentina", u"chile",
                         u"peru",      u"ecuador", u"venezuela",      u"uruguay",  u"paraguay",  u"bolivia"});
}

struct SectionSpec {
    const char16_t *id;
    const char16_t *title;
    qint64 order;
    LiveCatalogSectionType type;
};

// Live buckets, in the order of this table.
enum LiveBucket {
    kToday, kSpecial, kPpv, kSports, k247, kCountries, kNews, kEntertainment, kMovies, kKids, kMusic, kRadio,
    kReligion, kShopping, kInternational, kLiveAdult, kLiveBucketCount
};

// A row's index has to equal its bucket number, while `order` alone decides where the finished
// section stands. A bucket added to the enum without a row here still compiles, and the array then
// ends in a row with null id and title.
constexpr std::array<SectionSpec, kLiveBucketCount> kLiveSections{{
    {u"live_today", u"🔥 EVENTOS DEL DÍA", 10, LiveCatalogSectionType::todayEvents},
    {u"live_special", u"⚽ EVENTOS ESPECIALES", 20, LiveCatalogSectionType::worldCup},
    {u"live_ppv", u"🥊 PPV", 30, LiveCatalogSectionType::ppv},
    {u"live_sports", u"🏆 DEPORTES", 40, LiveCatalogSectionType::sports},
    {u"live_247", u"📺 24/7", 50, LiveCatalogSectionType::sports247},
    {u"live_countries", u"🌎 PAÍSES", 60, LiveCatalogSectionType::countries},
    {u"live_news", u"📰 NOTICIAS", 70, LiveCatalogSectionType::news},
    {u"live_entertainment", u"🎬 ENTRETENIMIENTO", 80, LiveCatalogSectionType::entertainment},
    {u"live_movies", u"🎥 CANALES DE CINE", 90, LiveCatalogSectionType::movies},
    {u"live_kids", u"👶 INFANTILES", 100, LiveCatalogSectionType::kids},
    {u"live_music", u"🎵 MÚSICA", 110, LiveCatalogSectionType::music},
    {u"live_radio", u"📻 RADIO", 120, LiveCatalogSectionType::radio},
    {u"live_religion", u"🙏 RELIGIÓN", 130, LiveCatalogSectionType::religious},
    {u"live_shopping", u"🛒 SHOPPING", 140, LiveCatalogSectionType::shopping},
    {u"live_international", u"🌍 INTERNACIONAL", 150, LiveCatalogSectionType::international},
    {u"live_adult", u"🔞 ADULTOS", 999, LiveCatalogSectionType::adult},
}};

enum RadioBucket { kLocal, kRadioMusic, kTalk, kRadioSports, kRadioNews, kRadioInternational, kRadioAdult, kRadioBucketCount };

constexpr std::array<SectionSpec, kRadioBucketCount> kRadioSections{{
    {u"radio_local", u"LOCAL", 10, LiveCatalogSectionType::local},
    {u"radio_music", u"MÚSICA", 20, LiveCatalogSectionType::music},
    {u"radio_talk", u"TALK SHOWS / PODCAST", 30, LiveCatalogSectionType::podcast},
    {u"radio_sports", u"DEPORTES", 40, LiveCatalogSectionType::sports},
    {u"radio_news", u"NOTICIAS", 50, LiveCatalogSectionType::news},
    {u"radio_international", u"INTERNACIONAL", 60, LiveCatalogSectionType::international},
    {u"radio_adult", u"ADULTOS", 999, LiveCatalogSectionType::adult},
}};

// `id` is the raw group id and `text` its normalized form. The date test needs the raw one, since
// _normalize turns the dashes of a date into blanks. The later rules read `text`, and a group that
// fits several takes the first.
int liveBucketOf(const QString &id, const QString &text)
{
    if (LiveEventDetector::isTodayEvent(id))
        return kToday;
    if (hasAny(text, {u"world cup", u"copa del mundo", u"mundial", u"fifa", u"eurocopa", u"euro", u"copa america",
                      u"champions", u"olympics", u"olimpicos"}))
        return kSpecial;
    // Asked before sports, so "ufc espn" goes to kPpv although isSports would accept it for
    // "espn".
    if (hasAny(text, {u"ppv", u"boxing", u"ufc", u"mma", u"wwe", u"aew", u"boxeo"}))
        return kPpv;
    if (isSports(text))
        return kSports;
    if (hasAny(text, {u"24/7", u"24x7", u"247", u"always", u"non stop", u"24 horas", u"24 hrs"}))
        return k247;
    if (isNews(text))
        return kNews;
    if (hasAny(text, {u"movie channels", u"hbo", u"max", u"starz", u"showtime", u"cinemax", u"amc", u"cine",
                      u"peliculas"}))
        return kMovies;
    if (hasAny(text, {u"kids", u"disney channel", u"cartoon", u"nick", u"boomerang", u"infantil", u"baby"}))
        return kKids;
    // Its place before the radio rule sends "radio musica" to kMusic.
    if (hasAny(text, {u"music", u"mtv", u"vh1", u"concert", u"radio music", u"musica", u"conciertos"}))
        return kMusic;
    // After the channel rules: "am" also matches 'Panamá' and 'Gamer'.
    if (hasAny(text, {u"radio", u"fm", u"am", u"podcast"}))
        return kRadio;
    if (hasAny(text, {u"christian", u"catholic", u"church", u"religion", u"islam", u"religioso", u"cristiano",
                      u"catolico"}))
        return kReligion;
    if (hasAny(text, {u"qvc", u"hsn", u"shopping", u"compras"}))
        return kShopping;
    if (hasAny(text, {u"entertainment", u"general", u"variety", u"lifestyle", u"entretenimiento", u"variedad",
                      u"estilo de vida"}))
        return kEntertainment;
    // Countries come after the subjects: "mexico deportes" has left as sports, and a plain
    // "mexico" gets this far.
    if (isCountry(text))
        return kCountries;
    return kInternational;
}

// Works like liveBucketOf with fewer rules and no date test. "local news" stays in kLocal because
// that word is asked first, and country names are not looked at, so they end in
// kRadioInternational unless another word fits.
int radioBucketOf(const QString &text)
{
    if (hasAny(text, {u"local"}))
        return kLocal;
    if (hasAny(text, {u"music", u"musica"}))
        return kRadioMusic;
    if (hasAny(text, {u"talk", u"podcast", u"entrevistas", u"charlas"}))
        return kTalk;
    if (isSports(text))
        return kRadioSports;
    if (isNews(text))
        return kRadioNews;
    return kRadioInternational;
}

// N ties the spec table to the bucket array at compile time. Filled buckets are moved out, so the
// caller must not read them afterwards.
template <std::size_t N>
LiveCatalogSectionList removeEmpty(const std::array<SectionSpec, N> &specs, std::array<GroupSummaryList, N> &buckets)
{
    LiveCatalogSectionList sections;
    for (std::size_t i = 0; i < N; ++i) {
        if (!buckets[i].isEmpty())
            sections.push_back({QString::fromUtf16(specs[i].id), QString::fromUtf16(specs[i].title), specs[i].order,
                                specs[i].type, std::move(buckets[i])});
    }
    // Both tables already list their orders ascending, so the sort matters only once a row is
    // placed out of order; 999 keeps adult groups last.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const LiveCatalogSection &a, const LiveCatalogSection &b) { return a.order < b.order; });
    return sections;
}

} // namespace

// Lower-casing comes first because the accent replacements know only lower-case letters. "US |
// Películas_HD" becomes "us | peliculas_hd", then the separators turn into blanks, and after the
// blanks collapse it is "us peliculas hd". Only á, é, í, ó, ú and ñ are folded; other accented
// letters stay as they are.
QString LiveCatalogBuilder::_normalize(const QString &title)
{
    static const QRegularExpression separators = EcmaRegex::compile(QStringLiteral("[|_\\-\\.\\*]+"));
    static const QRegularExpression blanks = EcmaRegex::compile(QStringLiteral("\\s+"));
    QString text = title.toLower();
    text.replace(u'á', u'a').replace(u'é', u'e').replace(u'í', u'i').replace(u'ó', u'o').replace(u'ú', u'u');
    text.replace(u'ñ', u'n');
    text = replaceAllLiteral(text, separators, QStringLiteral(" "));
    text = replaceAllLiteral(text, blanks, QStringLiteral(" "));
    return text.trimmed();
}

// Lower numbers come first. The first rule that fits decides, so "usa latino" gets 1 and not 4.
// The id is normalized here, so callers pass it raw.
int LiveCatalogBuilder::_countryPriority(const QString &id)
{
    const QString text = _normalize(id);
    struct Rule {
        Words words;
        int priority;
    };
    static const Rule rules[] = {
        {{u"usa", u"estados unidos", u"us "}, 1},
        {{u"canada"}, 2},
        {{u"mexico", u"mx"}, 3},
        {{u"latinoamerica", u"latino", u"colombia", u"argentina", u"chile", u"peru", u"ecuador", u"venezuela"}, 4},
        {{u"brasil", u"brazil"}, 5},
        {{u"spain", u"es "}, 6},
        {{u"portugal"}, 7},
        {{u"italia", u"italy"}, 8},
        {{u"francia", u"france"}, 9},
        {{u"alemania", u"germany"}, 10},
        {{u"reino unido", u"uk", u"england"}, 11},
        {{u"europa", u"europe"}, 12},
        {{u"asia"}, 13},
        {{u"africa"}, 14},
        {{u"medio oriente", u"middle east"}, 15},
        {{u"oceania", u"australia"}, 16},
    };
    for (const Rule &rule : rules) {
        if (hasAny(text, rule.words))
            return rule.priority;
    }
    return 99;
}

LiveCatalogSectionList LiveCatalogBuilder::buildSections(const GroupSummaryList &groups, bool hideAdult,
                                                             bool isRadio)
{
    std::array<GroupSummaryList, kLiveBucketCount> live;
    std::array<GroupSummaryList, kRadioBucketCount> radio;
    QSet<QString> seen;
    for (const GroupSummary &summary : groups) {
        const QString text = _normalize(summary.id);
        int bucket;
        // Asked before any other rule, so an adult group never reaches the ordinary buckets,
        // whatever else its id contains.
        if (AdultContentDetector::isAdultGroup(text)) {
            if (hideAdult)
                continue; // a skipped group does not count as seen
            bucket = isRadio ? int(kRadioAdult) : int(kLiveAdult);
        } else {
            bucket = isRadio ? radioBucketOf(text) : liveBucketOf(summary.id, text);
        }
        // Duplicates are judged by the lower-cased, trimmed id, not the normalized text: "US |
        // News" and "us | news" count as one and the first is kept, while "US - News" is a group
        // of its own.
        const QString key = summary.id.toLower().trimmed();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        (isRadio ? radio[std::size_t(bucket)] : live[std::size_t(bucket)]).push_back(summary);
    }
    if (isRadio)
        return removeEmpty(kRadioSections, radio);
    GroupSummaryList &countries = live[kCountries];
    // Only the countries are reordered; the other buckets keep the order of the input. The sort is
    // stable, so "chile" and "peru", both 4, also stay as they came.
    std::stable_sort(countries.begin(), countries.end(), [](const GroupSummary &a, const GroupSummary &b) {
        return _countryPriority(a.id) < _countryPriority(b.id);
    });
    return removeEmpty(kLiveSections, live);
}

SmartCatalogSection LiveCatalogSection::toSmartSection() const
{
    // Stands for a value outside the enumerators. The switch has no default, so a compiler can
    // warn about an enumerator left out; until it is mapped it would show as international.
    SmartCatalogSectionType smartType = SmartCatalogSectionType::liveInternational;
    switch (type) {
    case LiveCatalogSectionType::todayEvents: smartType = SmartCatalogSectionType::liveTodayEvents; break;
    case LiveCatalogSectionType::sports: smartType = SmartCatalogSectionType::liveSports; break;
    case LiveCatalogSectionType::sports247: smartType = SmartCatalogSectionType::live247; break;
    case LiveCatalogSectionType::worldCup: smartType = SmartCatalogSectionType::liveSpecialEvents; break;
    case LiveCatalogSectionType::ppv: smartType = SmartCatalogSectionType::livePpv; break;
    case LiveCatalogSectionType::news: smartType = SmartCatalogSectionType::liveNews; break;
    case LiveCatalogSectionType::local:
    case LiveCatalogSectionType::countries: smartType = SmartCatalogSectionType::liveCountries; break;
    case LiveCatalogSectionType::entertainment: smartType = SmartCatalogSectionType::liveEntertainment; break;
    case LiveCatalogSectionType::movies: smartType = SmartCatalogSectionType::liveMovies; break;
    case LiveCatalogSectionType::kids: smartType = SmartCatalogSectionType::liveKids; break;
    case LiveCatalogSectionType::music: smartType = SmartCatalogSectionType::liveMusic; break;
    case LiveCatalogSectionType::religious: smartType = SmartCatalogSectionType::liveReligion; break;
    case LiveCatalogSectionType::shopping: smartType = SmartCatalogSectionType::liveShopping; break;
    case LiveCatalogSectionType::radio:
    case LiveCatalogSectionType::podcast: smartType = SmartCatalogSectionType::liveRadio; break;
    case LiveCatalogSectionType::international: smartType = SmartCatalogSectionType::liveInternational; break;
    case LiveCatalogSectionType::adult: smartType = SmartCatalogSectionType::liveAdult; break;
    }
    return {id, title, smartType, order, groups};
}

// True when the title contains today's date in one of the listed forms or one of the fixed words.
// Both are upper-case, so the title is raised once before the substring searches.
bool LiveEventDetector::isTodayEvent(const QString &title)
{
    static const std::array<const char *, 12> en{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    static const std::array<const char *, 12> es{"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                                 "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    const QString upper = title.toUpper();
    // The local date is taken, since around midnight it can differ from the date in UTC.
    const QDate today = Clock::instance().now().toLocalTime().date();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
    const QString y4 = QString::number(today.year());
    const QString y2 = two(today.year() % 100);
    const QString m2 = two(today.month());
    const QString d2 = two(today.day());
    const QString d1 = QString::number(today.day());
    const QString enMonth = QString::fromLatin1(en[std::size_t(today.month() - 1)]);
    const QString esMonth = QString::fromLatin1(es[std::size_t(today.month() - 1)]);
    // On 7 August the forms include "7 AUG", "07 AUG", "AUG 07", "7 AGO" and, with a two-digit
    // year, both 07/08 and 08/07, as day and month are tried in either order.
    const QStringList forms{d2 + u'/' + m2 + u'/' + y2, m2 + u'/' + d2 + u'/' + y2, d2 + u'-' + m2 + u'-' + y4,
                            y4 + u'-' + m2 + u'-' + d2, y4 + u'/' + m2 + u'/' + d2, d1 + u' ' + enMonth,
                            d2 + u' ' + enMonth,        enMonth + u' ' + d2,        d1 + u' ' + esMonth,
                            d2 + u' ' + esMonth,        esMonth + u' ' + d2};
    for (const QString &form : forms) {
        if (upper.contains(form))
            return true;
    }
    // These count without any date, so "eventos ufc" becomes a today event in liveBucketOf before
    // the rule for "ufc" is asked.
    for (const char16_t *word : {u"EVENTOS", u"TODAY", u"LIVE EVENT", u"LIVE TODAY", u"SPORTS TODAY", u"MATCH DAY",
                                 u"PPV TODAY", u"HOY"}) {
        if (upper.contains(QStringView(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace tesk
