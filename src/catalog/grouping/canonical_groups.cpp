/*
 * Sorts a provider group title into a streaming service, a recent year, a genre or adult content,
 * and gives the name it is merged under. classifyGroupCanonical runs its tests in a fixed order in
 * which the first hit wins: adult tokens, service words, the year, and genre for the rest. Tokens
 * and years are looked for in the lower-cased title, services in the bare asciiGroupKey.
 */
#include "catalog/grouping/canonical_groups.h"

#include "platform/async/clock.h"
#include "platform/regex/ecma_regex.h"

#include <array>
#include <utility>

namespace tesk {

namespace {

struct ServiceWord {
    const char16_t *word;
    const char16_t *label;
};

// Tried in this order; the position is the service's rank in the platform section.
constexpr std::array<ServiceWord, 12> kServices{{
    {u"netflix", u"Netflix"},
    {u"disney", u"Disney+"},
    {u"prime", u"Amazon Prime Video"},
    {u"amazon", u"Amazon Prime Video"},
    {u"hbo", u"HBO Max"},
    {u"max", u"HBO Max"},
    {u"apple", u"Apple TV+"},
    {u"paramount", u"Paramount+"},
    {u"hulu", u"Hulu"},
    {u"star", u"Star+"},
    {u"peacock", u"Peacock"},
    {u"crunchyroll", u"Crunchyroll"},
}};

const QRegularExpression &spanishPattern()
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("\\b(castellano|esp|latino|lat)\\b"));
    return re;
}

const QRegularExpression &englishPattern()
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("\\b(eng|english|vose|vo)\\b"));
    return re;
}

const QRegularExpression &yearPattern()
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("\\b(19\\d{2}|20\\d{2})\\b"));
    return re;
}

} // namespace

QString asciiGroupKey(const QString &title)
{
    const QString lower = title.toLower();
    QString key;
    key.reserve(lower.size());
    for (QChar c : lower) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key.append(c);
    }
    return key;
}

int servicePriorityOf(const QString &key)
{
    const QString lower = key.toLower();
    for (std::size_t i = 0; i < kServices.size(); ++i) {
        // A word counts wherever it stands in the key, and the table order decides, not the order
        // in the title: 'Amazon Prime' gives 2, the place of "prime", not 3.
        if (lower.contains(QStringView(kServices[i].word)))
            return int(i);
    }
    return 999;
}

bool isAdultToken(const QString &text)
{
    return text.contains(u"xxx") || text.contains(u"adult") || text.contains(u"18+");
}

LanguageTier classifyTier(const QString &title)
{
    const QString lower = title.toLower();
    // Spanish is asked first, so a title that names both languages, such as 'ESP/ENG', is Spanish.
    if (containsMatch(lower, spanishPattern()))
        return LanguageTier::spanish;
    if (containsMatch(lower, englishPattern()))
        return LanguageTier::english;
    return LanguageTier::neutral;
}

CanonicalGroupResult classifyGroupCanonical(const QString &title, bool isSeries)
{
    const QString lower = title.toLower();
    const QString key = asciiGroupKey(lower);
    const LanguageTier tier = classifyTier(title);
    // Reads the lower-cased text, not the key, which has lost the "+" of "18+". It comes first so
    // that a title with an adult token is not merged into a service or a year.
    if (isAdultToken(lower))
        return {CanonicalGroupKind::unclassified, title, tier};
    const int service = servicePriorityOf(key);
    if (service < 999)
        return {CanonicalGroupKind::service, QString::fromUtf16(kServices[std::size_t(service)].label),
                LanguageTier::neutral};
    const QRegularExpressionMatch year = yearPattern().match(lower);
    if (year.hasMatch()) {
        const int y = year.captured(1).toInt();
        const int current = Clock::instance().now().toLocalTime().date().year();
        // Lets three years through: in 2025, 2023 to 2025 pass and 'Cine 2022' stays a genre. Only
        // the first year in the title is read.
        if (y >= current - 2 && y <= current) {
            const QString prefix = isSeries ? QStringLiteral("Series") : QStringLiteral("Películas");
            return {CanonicalGroupKind::yearContainer, prefix + u' ' + QString::number(y), LanguageTier::neutral};
        }
    }
    return {CanonicalGroupKind::genre, title, tier};
}

} // namespace tesk
