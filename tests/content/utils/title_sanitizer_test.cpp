/*
 * Runs two patterns for web domains over a table of titles, one for domains enclosed in brackets
 * and one for domains standing free, and checks that the combined test is true when either of them
 * matches.
 */
#include "content/utils/title_sanitizer.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

struct DomainCase {
    const char *title;
    bool bracket;
    bool loose;
};

} // namespace

TEST(TitleSanitizer, DomainPatternsAndWebDomainTest)
{
    // A domain without inner blanks in a closed bracket satisfies both patterns, because the loose
    // one finds it inside brackets too.
    const DomainCase cases[] = {
        {"Avatar (2009) (PelisGratis.com)", true, true},
        {"Avatar [ www.my-site.NET ]", true, true},
        {"Avatar (my site .com)", true, false}, // blanks allowed inside brackets only
        {"Avatar - cuevana.tv", false, true},
        {"Avatar www.Stream.Online", false, true},
        {"Avatar site.tv.", false, true},
        {"Avatar 2009", false, false},
        {"Dr. Who", false, false},
        {"Mr.Robot", false, false},
        {"Avatar site.tvshow", false, false}, // the ending must stand as a whole word
        {"Avatar (site.com", false, true},    // unclosed bracket
        {"Avatar sitio.es", false, false},    // ending not in the list
        {"", false, false},
    };
    for (const DomainCase &c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        EXPECT_EQ(TitleSanitizer::_bracketDomain().match(title).hasMatch(), c.bracket);
        EXPECT_EQ(TitleSanitizer::_looseDomain().match(title).hasMatch(), c.loose);
        // Derived from the two columns, so no third one has to be kept in step.
        EXPECT_EQ(TitleSanitizer::hasWebDomain(title), c.bracket || c.loose);
    }
}
