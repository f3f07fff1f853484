#include "content/network/url_encoding.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(UrlEncoding, FormValuesAndPathSegmentsKeepEveryCharacterApart)
{
    struct Case {
        const char *text;
        const char *form;
        const char *component;
    };
    const Case cases[] = {
        {"plain-Text_1.0~", "plain-Text_1.0~", "plain-Text_1.0~"},
        {"a b", "a+b", "a%20b"},
        {"p+s&w#r=d", "p%2Bs%26w%23r%3Dd", "p%2Bs%26w%23r%3Dd"},
        {"!*'()", "!*'()", "!*'()"},
        {"a/b?c%d", "a%2Fb%3Fc%25d", "a%2Fb%3Fc%25d"},
        {"ñ€", "%C3%B1%E2%82%AC", "%C3%B1%E2%82%AC"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UrlEncoding::formValue(QString::fromUtf8(c.text)).toStdString(), c.form);
        EXPECT_EQ(UrlEncoding::component(QString::fromUtf8(c.text)).toStdString(), c.component);
    }
}

TEST(UrlEncoding, QueriesKeepTheirOrderAndDecodeBack)
{
    const QList<QPair<QString, QString>> pairs{{QStringLiteral("username"), QStringLiteral("jo hn")},
                                               {QStringLiteral("password"), QStringLiteral("+&#= %ñ")},
                                               {QStringLiteral("action"), QStringLiteral("get_live_streams")}};
    const QString query = UrlEncoding::formQuery(pairs);
    EXPECT_EQ(query, QStringLiteral("username=jo+hn&password=%2B%26%23%3D+%25%C3%B1&action=get_live_streams"));
    EXPECT_EQ(UrlEncoding::parseFormQuery(query), pairs);

    EXPECT_EQ(UrlEncoding::formQueryValue(QStringLiteral("a=1&b&a=2"), QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(UrlEncoding::formQueryValue(QStringLiteral("a=1&b&a=2"), QStringLiteral("b")), QString());
    EXPECT_FALSE(UrlEncoding::formQueryValue(QStringLiteral("a=1"), QStringLiteral("c")).has_value());
}
