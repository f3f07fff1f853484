/*
 * Orders the groups of a section and keeps the chosen order mode per section type in the
 * preferences. A raw group title is first stripped by cleanDecoration; the resulting key is ranked
 * by word tables, one set for each section type, where a higher number stands earlier.
 * orderedPlaces sorts indices rather than groups, breaks equal ranks by display name and moves
 * adult groups to the end in every mode. The two public sorts feed it from summaries or from bare
 * titles and then turn the indices into a result.
 */
#include "catalog/grouping/smart_group_engine.h"

#include "catalog/classification/adult_content_detector.h"
#include "catalog/grouping/canonical_groups.h"
#include "platform/regex/ecma_regex.h"
#include "platform/preferences/preferences.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace tesk {

namespace {

using Words = std::initializer_list<const char16_t *>;

// Plain substring test, without word boundaries. The key comes from cleanDecoration, lower-cased
// and without accents, so the words in these tables must be written the same way ("musica",
// "ninos") or they can never match. Spaces and signs inside the key survive, which lets "mi pais"
// and "24/7" work.
bool containsAny(const QString &key, Words words)
{
    for (const char16_t *word : words) {
        if (key.contains(QStringView(word)))
            return true;
    }
    return false;
}

// The first word of `words` in `key` gives `top` minus its position; none gives -1.
double rankedList(const QString &key, Words words, double top)
{
    int position = 0;
    for (const char16_t *word : words) {
        if (key.contains(QStringView(word)))
            return top - position;
        ++position;
    }
    return -1;
}

const QRegularExpression &groupYearPattern()
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("\\b(19\\d{2}|20\\d{2})\\b"));
    return re;
}

const Words kAdultWords{u"adult", u"xxx", u"porno", u"18+"};
const Words kLanguageList{u"latino", u"lat", u"espanol", u"esp", u"spanish", u"castellano",
                          u"cast", u"subtitulado", u"sub", u"english", u"eng"};

double livePriority(const QString &key)
{
    struct Rule {
        Words words;
        double priority;
    };
    static const Rule rules[] = {
        {kAdultWords, 10},
        {{u"favoritos", u"favorites"}, 5000},
        {{u"recientes", u"recent"}, 4900},
        {{u"local", u"nacionales", u"peru", u"mi pais"}, 4800},
        {{u"usa", u"estados unidos"}, 4700},
        {{u"latino", u"hispanic"}, 4600},
        {{u"deportes", u"sports"}, 4500},
        {{u"noticias", u"news"}, 4400},
        {{u"entretenimiento", u"entertainment"}, 4300},
        {{u"peliculas", u"movies", u"cine"}, 4200},
        {{u"kids", u"infantil", u"ninos"}, 4100},
        {{u"musica", u"music"}, 4000},
        {{u"religioso", u"religious"}, 3900},
        {{u"shopping", u"compras"}, 3800},
        {{u"24/7", u"24 horas"}, 3700},
    };
    // The first rule that matches wins, not the highest one. The adult words stand at the top for
    // this reason: 'Adult Movies' gets 10, not the 4200 of "movies".
    for (const Rule &rule : rules) {
        if (containsAny(key, rule.words))
            return rule.priority;
    }
    return 200;
}

double radioPriority(const QString &key)
{
    struct Rule {
        Words words;
        double priority;
    };
    static const Rule rules[] = {
        {{u"favoritos", u"favorites"}, 5000},
        {{u"local"}, 4800},
        {{u"musica", u"music"}, 4600},
        {{u"noticias", u"news"}, 4400},
        {{u"talk", u"conversacion"}, 4200},
        {{u"deportes", u"sports"}, 4000},
        {{u"latino", u"hispanic"}, 3800},
        {{u"internacional", u"international"}, 3600},
    };
    for (const Rule &rule : rules) {
        if (containsAny(key, rule.words))
            return rule.priority;
    }
    return 200;
}

// Tries the categories from the highest band to the lowest after the adult words, so a title that
// fits several takes the best one: 'Netflix Anime' gets 3500, not 2500. A ranked list spends one
// point per word, and a longer list must not run into the band below: the 17 services end at 3484,
// the 22 genres at 1479 and the 11 language words at 490, still above the default of 200.
double seriesPriority(const QString &key)
{
    if (containsAny(key, kAdultWords))
        return 10;
    static const Words services{u"netflix", u"disney",   u"amazon",  u"prime",    u"apple",       u"appletv",
                                u"hbo",     u"max",      u"hulu",    u"paramount", u"peacock",    u"star",
                                u"showtime", u"crunchyroll", u"vix", u"univision", u"telemundo"};
    // "hbo" is at position 6, so 'HBO Max' gives 3494; the later "max" is not reached.
    if (const double p = rankedList(key, services, 3500); p >= 0)
        return p;
    if (containsAny(key, {u"new", u"recent", u"recently", u"actualizadas", u"update"}))
        return 2900;
    if (containsAny(key, {u"anime"}))
        return 2500;
    if (containsAny(key, {u"kids", u"infantil", u"ninos"}))
        return 2400;
    if (containsAny(key, {u"reality"}))
        return 2300;
    if (containsAny(key, {u"documentary", u"documentales"}))
        return 2200;
    static const Words genres{u"accion",  u"action",  u"aventura", u"adventure", u"comedia",  u"comedy",
                              u"drama",   u"crimen",  u"crime",    u"misterio",  u"mystery",  u"thriller",
                              u"suspenso", u"terror", u"horror",   u"sci-fi",    u"ciencia",  u"fantasia",
                              u"fantasy", u"romance", u"familia",  u"family"};
    if (const double p = rankedList(key, genres, 1500); p >= 0)
        return p;
    if (const double p = rankedList(key, kLanguageList, 500); p >= 0)
        return p;
    return 200;
}

double moviePriority(const QString &key)
{
    if (containsAny(key, kAdultWords))
        return 10;
    // Comes before the other film tests, so a year outranks them: 'Estrenos 2024' gives 7024, not
    // 4500, and newer years stand above older ones. The pattern also accepts years up to 2099, but
    // those after 2030 fall through to the word tests below.
    const QRegularExpressionMatch year = groupYearPattern().match(key);
    if (year.hasMatch()) {
        const int y = year.captured(1).toInt();
        if (y >= 1900 && y <= 2030)
            return 5000 + y;
    }
    if (containsAny(key, {u"estrenos", u"estreno", u"premieres", u"novedades", u"recently added"}))
        return 4500;
    // Plain substrings: "ts" also ranks 'Shorts' here.
    if (containsAny(key, {u"cam", u"ts", u"hdts", u"hdcam"}))
        return 4000;
    if (containsAny(key, {u"4k", u"uhd", u"2160p"}))
        return 3900;
    static const Words services{u"netflix", u"disney",  u"amazon", u"prime",    u"apple",    u"appletv",
                                u"hbo",     u"max",     u"hulu",   u"paramount", u"peacock", u"star",
                                u"showtime", u"crunchyroll", u"mubi", u"a24"};
    if (const double p = rankedList(key, services, 3500); p >= 0)
        return p;
    // The space in "dc " keeps it from matching inside words such as 'podcasts'. As the key is
    // trimmed, it needs more text after it.
    static const Words sagas{u"marvel",    u"dc comics",          u"dc ",       u"pixar",
                             u"star wars", u"harry potter",       u"fast & furious", u"rapido y furioso",
                             u"jurassic",  u"mission impossible", u"james bond", u"007"};
    if (const double p = rankedList(key, sagas, 2500); p >= 0)
        return p;
    static const Words genres{u"accion",   u"action",     u"aventura", u"adventure",  u"comedia",   u"comedy",
                              u"drama",    u"terror",     u"horror",   u"thriller",   u"suspenso",  u"sci-fi",
                              u"ciencia",  u"fantasia",   u"fantasy",  u"animacion",  u"animation", u"anime",
                              u"familia",  u"family",     u"kids",     u"infantil",   u"documentales",
                              u"documentary", u"crimen",  u"crime",    u"western",    u"guerra",    u"war",
                              u"historia", u"history",    u"romance",  u"navidad",    u"christmas"};
    if (const double p = rankedList(key, genres, 1500); p >= 0)
        return p;
    if (const double p = rankedList(key, kLanguageList, 500); p >= 0)
        return p;
    return 200;
}

// The titles the adult test remembers at most.
constexpr qsizetype kAdultMemoTitles = 65536;

// Whether a group title is adult, tested once per title while the memo holds it.
bool isAdultGroupMemo(const QString &id)
{
    static std::mutex mutex;
    static QHash<QString, bool> memo;
    {
        const std::lock_guard lock(mutex);
        const auto found = memo.constFind(id);
        if (found != memo.constEnd())
            return *found;
    }
    // Runs outside the lock, so a slow test does not hold up other threads. Two threads may then
    // test the same title at once, and the later insert just replaces the entry with its own
    // result.
    const bool adult = AdultContentDetector::isAdultGroup(id);
    const std::lock_guard lock(mutex);
    // Real lists have thousands of groups; one of a million would keep every title
    // alive here after the list has gone. A full memo starts again.
    if (memo.size() >= kAdultMemoTitles)
        memo.clear();
    memo.insert(id, adult);
    return adult;
}

struct SmartGroupInfo {
    qsizetype place = 0; // of the group among those sorted
    // Lower-cased by orderedPlaces, for comparing only; it is not the name shown.
    QString displayName;
    double priority = 0;
};

} // namespace

// Names the preference entry for one section type. Both getMode and setMode go through it, and a
// changed prefix would leave modes already stored unread.
QString SmartGroupEngine::modeKey(GroupOrderKind type)
{
    return QStringLiteral("tesk_group_order_mode_") + groupOrderKindName(type);
}

QCoro::Task<SmartGroupMode> SmartGroupEngine::getMode(GroupOrderKind type)
{
    const std::optional<QString> stored = Preferences::instance().getString(modeKey(type));
    // With nothing stored, films and series start in smart mode and the rest in the provider's
    // order. A stored name that is not known gives provider for every type, films and series
    // included.
    if (!stored)
        co_return (type == GroupOrderKind::movie || type == GroupOrderKind::series) ? SmartGroupMode::smart
                                                                                       : SmartGroupMode::provider;
    co_return smartGroupModeFromName(*stored).value_or(SmartGroupMode::provider);
}

QCoro::Task<> SmartGroupEngine::setMode(GroupOrderKind type, SmartGroupMode mode)
{
    Preferences::instance().setString(modeKey(type), smartGroupModeName(mode));
    co_return;
}

// Replaces one code unit by one code unit, so the length does not change, and leaves characters
// outside the table as they are. Both cases are listed, so it works before or after lower-casing.
QString SmartGroupEngine::removeAccents(const QString &text)
{
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> map;
        const auto add = [&map](QStringView from, char16_t to) {
            for (QChar c : from)
                map.insert(c, QChar(to));
        };
        add(u"ÀÁÂÃÄÅ", u'A');
        add(u"àáâãäå", u'a');
        add(u"ÒÓÔÕÖØ", u'O');
        add(u"òóôõöø", u'o');
        add(u"ÈÉÊË", u'E');
        add(u"èéêëð", u'e');
        add(u"Ç", u'C');
        add(u"ç", u'c');
        add(u"ÌÍÎÏ", u'I');
        add(u"ìíîï", u'i');
        add(u"ÙÚÛÜ", u'U');
        add(u"ùúûü", u'u');
        add(u"Ñ", u'N');
        add(u"ñ", u'n');
        add(u"Š", u'S');
        add(u"š", u's');
        add(u"Ÿ", u'Y');
        add(u"ÿý", u'y');
        add(u"Ž", u'Z');
        add(u"ž", u'z');
        return map;
    }();
    QString out = text;
    for (QChar &c : out) {
        const auto found = table.constFind(c);
        if (found != table.constEnd())
            c = *found;
    }
    return out;
}

// Makes the key that the priority tables and the CAM test read. Only the two ends are stripped: '★
// | Acción HD ★' becomes 'accion hd', while the dash in 'Sci-Fi' stays and can match "sci-fi". A
// title made of nothing but decoration gives an empty string.
QString SmartGroupEngine::cleanDecoration(const QString &title)
{
    static const QRegularExpression leading = EcmaRegex::compile(QStringLiteral("^[|#\\-_\\*★►\\+ \\s]+"));
    static const QRegularExpression trailing = EcmaRegex::compile(QStringLiteral("[|#\\-_\\*★►\\+ \\s]+$"));
    QString text = removeAccents(title).toLower();
    text = replaceAllLiteral(text, leading, QString());
    text = replaceAllLiteral(text, trailing, QString());
    return text.trimmed();
}

QString SmartGroupEngine::getDisplayName(const QString &title, GroupOrderKind type)
{
    const QString cleaned = cleanDecoration(title);
    // Nothing but decoration: the title is kept as it is, so the group does not end up without a
    // name.
    if (cleaned.isEmpty())
        return title;
    const CanonicalGroupResult canonical = classifyGroupCanonical(title, type == GroupOrderKind::series);
    // Year labels begin with "Películas" or "Series", so they are used for films and series alone.
    // A live group such as 'Deportes 2025' keeps its title, while service names apply to every
    // type.
    const bool filmType = type == GroupOrderKind::movie || type == GroupOrderKind::series;
    if (canonical.kind == CanonicalGroupKind::service
        || (canonical.kind == CanonicalGroupKind::yearContainer && filmType))
        return canonical.label;
    // Compares the whole cleaned title, unlike the substring test in moviePriority: '| HDTS |' is
    // shown as 'CAM', but 'Cam Latino' keeps its title.
    if (cleaned == u"cam" || cleaned == u"ts" || cleaned == u"hdts" || cleaned == u"hdcam")
        return QStringLiteral("CAM");
    return title;
}

// Expects a key already passed through cleanDecoration; capitals or accents in it would miss the
// word tables. An unknown type gets 200, the same as a title no table knows.
double SmartGroupEngine::_calculatePriority(const QString &key, GroupOrderKind type)
{
    switch (type) {
    case GroupOrderKind::movie:
        return moviePriority(key);
    case GroupOrderKind::series:
        return seriesPriority(key);
    case GroupOrderKind::liveTv:
        return livePriority(key);
    case GroupOrderKind::radio:
        return radioPriority(key);
    case GroupOrderKind::unknown:
        break;
    }
    return 200;
}

namespace {

// The places of `count` groups in the order of `mode`, adult groups last, each place
// the first of its id. `idAt(i)` and `displayNameAt(i)` give a group's id and display
// name. Places, not copies: the summaries of a list of a million groups are not copied
// once per step.
template <typename IdAt, typename DisplayNameAt>
std::vector<qsizetype> orderedPlaces(GroupOrderKind type, qsizetype count, const IdAt &idAt,
                                     const DisplayNameAt &displayNameAt, SmartGroupMode mode)
{
    std::vector<qsizetype> places;
    places.reserve(size_t(count));
    switch (mode) {
    case SmartGroupMode::provider:
        for (qsizetype i = 0; i < count; ++i)
            places.push_back(i);
        break;
    case SmartGroupMode::alphabetic: {
        // Lower-cased once per group, not per comparison.
        QList<std::pair<QString, qsizetype>> keys;
        keys.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            keys.push_back({displayNameAt(i).toLower(), i});
        // A stable sort keeps groups with equal names in the provider's order.
        std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
            return compareCodeUnits(a.first, b.first) < 0;
        });
        for (const auto &key : keys)
            places.push_back(key.second);
        break;
    }
    case SmartGroupMode::classic:
    // Both modes give the same order: highest priority first, then the lower-cased display name.
    // Name and priority are worked out once per group here, since the comparison runs many times
    // for each.
    case SmartGroupMode::smart: {
        QList<SmartGroupInfo> infos;
        infos.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QString &id = idAt(i);
            infos.push_back({i, SmartGroupEngine::getDisplayName(id, type).toLower(),
                             SmartGroupEngine::_calculatePriority(SmartGroupEngine::cleanDecoration(id), type)});
        }
        // Two records are equal when neither stands before the other, and the grouping into runs
        // below relies on this same comparison. Anything added here must depend on the id and type
        // alone, or records with one id could land in different runs.
        const auto before = [](const SmartGroupInfo &a, const SmartGroupInfo &b) {
            if (a.priority != b.priority)
                return a.priority > b.priority;
            return compareCodeUnits(a.displayName, b.displayName) < 0;
        };
        std::stable_sort(infos.begin(), infos.end(), before);
        // Each record goes back to the first group with its id. Equal ids sort equal,
        // and the sort is stable: the first of an id is the first of its run of equal
        // records, so only runs of more than one record are looked into (no table of
        // every id beside a list of a million groups).
        for (qsizetype start = 0; start < infos.size();) {
            qsizetype end = start + 1;
            // The records are sorted, so the run goes on for as long as its first record does not
            // stand before the next one.
            while (end < infos.size() && !before(infos[start], infos[end]))
                ++end;
            QHash<QString, qsizetype> firstInRun;
            for (qsizetype i = start; i < end; ++i) {
                const qsizetype place = infos[i].place;
                if (end - start == 1) {
                    places.push_back(place);
                    continue;
                }
                auto first = firstInRun.constFind(idAt(place));
                // The first place met for an id stands for all its later ones. With the ids
                // 'Cine', 'Kids', 'Cine' at 0, 1 and 2, the run of 'Cine' holds places 0 and 2 and
                // gives 0 twice. The result thus still has one place per input group.
                if (first == firstInRun.constEnd())
                    first = firstInRun.insert(idAt(place), place);
                places.push_back(*first);
            }
            start = end;
        }
        break;
    }
    }
    // Done after the switch so that it holds for every mode, the provider's order too. It tests
    // the raw id, not the priority, and being stable it keeps the order reached above within both
    // halves.
    std::stable_partition(places.begin(), places.end(), [&idAt](qsizetype place) { return !isAdultGroupMemo(idAt(place)); });
    return places;
}

// `items` in the order of `places`; shared, not copied, when that is their own order.
template <typename T>
QList<T> inPlaces(const QList<T> &items, const std::vector<qsizetype> &places)
{
    // Relies on one place per item, which orderedPlaces gives: the places are then the items' own
    // order exactly when each equals its index. Returning the list itself shares its data through
    // Qt's implicit sharing.
    bool ownOrder = true;
    for (size_t i = 0; i < places.size() && ownOrder; ++i)
        ownOrder = places[i] == qsizetype(i);
    if (ownOrder)
        return items;
    QList<T> ordered;
    ordered.reserve(qsizetype(places.size()));
    for (const qsizetype place : places)
        ordered.push_back(items[place]);
    return ordered;
}

} // namespace

// The displayName of a summary counts only in alphabetic mode. Classic and smart derive the name
// from the id again, so a group renamed for display keeps its rank there.
GroupSummaryList SmartGroupEngine::sortGroupsSmart(GroupOrderKind type, const GroupSummaryList &groups,
                                                   SmartGroupMode mode)
{
    const std::vector<qsizetype> places = orderedPlaces(
            type, groups.size(), [&groups](qsizetype i) -> const QString & { return groups[i].id; },
            [&groups](qsizetype i) -> const QString & { return groups[i].displayName; }, mode);
    return inPlaces(groups, places);
}

// Bare titles carry no display name, so it is computed from the title when alphabetic mode asks
// for it. The result keeps the list and the places side by side instead of building a reordered
// copy.
OrderedTitles SmartGroupEngine::sortGroupIdsSmart(GroupOrderKind type, const QStringList &ids, SmartGroupMode mode)
{
    const std::vector<qsizetype> places = orderedPlaces(
            type, ids.size(), [&ids](qsizetype i) -> const QString & { return ids[i]; },
            [&ids, type](qsizetype i) { return getDisplayName(ids[i], type); }, mode);
    return OrderedTitles(ids, places);
}

} // namespace tesk
