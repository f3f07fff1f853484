/*
 * Tests a title against two patterns for web domains, each compiled on first use and then shared
 * by later calls.
 */
#include "content/utils/title_sanitizer.h"

#include "platform/regex/ecma_regex.h"

namespace tesk {

const QRegularExpression &TitleSanitizer::_looseDomain()
{
    // The closing \b keeps "site.community" from matching by its "com".
    static const QRegularExpression re = EcmaRegex::compile(
        QStringLiteral("\\b(?:www\\.)?[\\w\\-]+\\.(?:com|net|org|tv|me|io|co|info|xyz|club|site|online|cc)\\b"),
        EcmaRegex::IgnoreCase);
    return re;
}

const QRegularExpression &TitleSanitizer::_bracketDomain()
{
    // Unlike the bare form, this one lets spaces and dots stand before the ending.
    static const QRegularExpression re = EcmaRegex::compile(
        QStringLiteral(
            "[\\[\\(]\\s*(?:www\\.)?[\\w.\\- ]+\\.(?:com|net|org|tv|me|io|co|info|xyz|club|site|online|cc)\\s*[\\]\\)]"),
        EcmaRegex::IgnoreCase);
    return re;
}

bool TitleSanitizer::hasWebDomain(const QString &title)
{
    return containsMatch(title, _bracketDomain()) || containsMatch(title, _looseDomain());
}

} // namespace tesk
