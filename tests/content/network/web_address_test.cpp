#include "content/network/web_address.h"

#include <gtest/gtest.h>

using tesk::WebAddress;

TEST(WebAddress, OnlyHttpAndHttpsInAnyCaseAreWebSchemes)
{
    const struct { const char *scheme; bool web; int port; } rows[] = {
        {"http", true, 80},   {"https", true, 443}, {"HTTP", true, 80}, {"HttpS", true, 443},
        {"ftp", false, -1},   {"file", false, -1},  {"rtmp", false, -1}, {"", false, -1},
        {"httpx", false, -1},
    };
    for (const auto &row : rows) {
        const QString scheme = QString::fromLatin1(row.scheme);
        EXPECT_EQ(WebAddress::isWebScheme(scheme), row.web) << row.scheme;
        EXPECT_EQ(WebAddress::defaultPort(scheme), row.port) << row.scheme;
    }
}

TEST(WebAddress, EffectivePortIsTheNamedOneElseTheSchemesDefault)
{
    EXPECT_EQ(WebAddress::effectivePort(QUrl(QStringLiteral("http://a.example/x"))), 80);
    EXPECT_EQ(WebAddress::effectivePort(QUrl(QStringLiteral("https://a.example:8443/x"))), 8443);
    EXPECT_EQ(WebAddress::effectivePort(QUrl(QStringLiteral("rtmp://a.example/x"))), -1);
}

TEST(WebAddress, SecureOrLoopbackIsHttpsOrPlainHttpToThisMachine)
{
    const struct { const char *address; bool allowed; } rows[] = {
        {"https://backend.example", true},   {"HTTPS://backend.example/x", true}, {"http://127.0.0.1:8080/a", true},
        {"http://[::1]:9/a", true},          {"http://example.com", false},      {"http://localhost/a", false},
        {"http://127.0.0.2/a", false},       {"ftp://127.0.0.1/a", false},       {"https://", false},
        {"", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(WebAddress::isSecureOrLoopback(QUrl(QString::fromLatin1(row.address))), row.allowed) << row.address;
}
