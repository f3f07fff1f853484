#include "content/account/account_info.h"
#include "content/account/epg_source.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {
AccountInfo fromPanel(const char *userInfo)
{
    const Json answer = Json::parse(std::string(R"({"user_info":)") + userInfo + "}");
    return AccountInfo::fromXtreamJson(answer, QStringLiteral("p"), QStringLiteral("Panel"), QStringLiteral("http://h.test"))
        .value_or(AccountInfo{QStringLiteral("unreadable")});
}
} // namespace

TEST(TeskAccountInfo, PanelAnswersMapToAccounts)
{
    const AccountInfo full = fromPanel(
        R"({"username":"jo","status":"Active","is_trial":"0","exp_date":"1767225600","created_at":1700000000,)"
        R"("max_connections":"2","active_cons":0})");
    EXPECT_EQ(full.status, AccountStatus::active);
    EXPECT_EQ(full.username, QStringLiteral("jo"));
    EXPECT_EQ(full.serverHost, QStringLiteral("http://h.test"));
    EXPECT_EQ(full.expiresAt, QDateTime::fromSecsSinceEpoch(1767225600, Qt::LocalTime));
    EXPECT_EQ(full.createdAt, QDateTime::fromSecsSinceEpoch(1700000000, Qt::LocalTime));
    EXPECT_EQ(full.maxConnections, 2);
    EXPECT_EQ(full.activeConnections, 0);

    struct Case {
        const char *userInfo;
        AccountStatus status;
        bool isTrial;
        bool hasExpiry;
    };
    const Case cases[] = {
        {R"({"status":"Active","is_trial":"1"})", AccountStatus::trial, true, false},
        {R"({"status":"Expired","is_trial":1})", AccountStatus::expired, true, false},
        {R"({"status":"Disabled"})", AccountStatus::unknown, false, false},
        {R"({"exp_date":0})", AccountStatus::unknown, false, false},
        {R"({"exp_date":"null"})", AccountStatus::unknown, false, false},
        {R"({"exp_date":""})", AccountStatus::unknown, false, false},
        {R"({"exp_date":-5})", AccountStatus::unknown, false, false},
        {R"({"exp_date":null,"status":null})", AccountStatus::unknown, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userInfo);
        const AccountInfo account = fromPanel(c.userInfo);
        EXPECT_EQ(account.playlistId, QStringLiteral("p"));
        EXPECT_EQ(account.status, c.status);
        EXPECT_EQ(account.isTrial, c.isTrial);
        EXPECT_EQ(account.expiresAt.has_value(), c.hasExpiry);
    }
    // A wrongly typed status or user name gives no account at all.
    EXPECT_EQ(fromPanel(R"({"status":1})").playlistId, QStringLiteral("unreadable"));
    EXPECT_EQ(fromPanel(R"({"username":7})").playlistId, QStringLiteral("unreadable"));
}

TEST(TeskAccountInfo, ExpiryIsCountedInWholeDaysButOnlyAPastInstantHasExpired)
{
    ScopedManualClock clock;
    const QDateTime now = clock->now().toLocalTime();
    struct Case {
        const char *what;
        std::optional<QDateTime> expiresAt;
        AccountStatus status;
        std::optional<qint64> days;
        bool expired;
        bool soon;
    };
    const Case cases[] = {
        {"30 hours ahead", now.addSecs(30 * 3600), AccountStatus::active, 1, false, true},
        {"20 hours ahead still works", now.addSecs(20 * 3600), AccountStatus::active, 0, false, true},
        {"an hour ago", now.addSecs(-3600), AccountStatus::active, 0, true, true},
        {"ten days ahead", now.addDays(10), AccountStatus::active, 10, false, false},
        {"no date", std::nullopt, AccountStatus::active, std::nullopt, false, false},
        {"no date but the panel says expired", std::nullopt, AccountStatus::expired, std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AccountInfo account;
        account.expiresAt = c.expiresAt;
        account.status = c.status;
        EXPECT_EQ(account.daysUntilExpiry(), c.days);
        EXPECT_EQ(account.isExpired(), c.expired);
        EXPECT_EQ(account.isExpiringSoon(), c.soon);
    }
}

TEST(TeskAccountInfo, StoredFormRoundTripsAndRejectsWrongTypes)
{
    AccountInfo account;
    account.playlistId = QStringLiteral("p1");
    account.username = QStringLiteral("jo");
    account.status = AccountStatus::trial;
    account.expiresAt = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::LocalTime);
    account.maxConnections = 3;
    const Json written = account.toJson();
    EXPECT_EQ(written.dump(), R"({"playlistId":"p1","playlistName":"","username":"jo","serverHost":null,"status":"trial",)"
                              R"("expiresAt":1767225600123,"createdAt":null,"isTrial":false,"maxConnections":3,)"
                              R"("activeConnections":null})");
    const auto read = AccountInfo::fromJson(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->expiresAt, account.expiresAt);
    EXPECT_EQ(read->status, AccountStatus::trial);
    EXPECT_EQ(read->maxConnections, 3);

    EXPECT_EQ(AccountInfo::fromJson(Json::parse(R"({"playlistId":"p","status":"ACTIVE"})"))->status, AccountStatus::unknown);
    for (const char *bad : {R"({"playlistName":"x"})", R"({"playlistId":5})", R"({"playlistId":"p","expiresAt":"2026-01-01"})",
                            R"({"playlistId":"p","maxConnections":"2"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AccountInfo::fromJson(Json::parse(bad)).has_value());
    }

    const auto source = EpgSource::fromJson(Json::parse(R"({"playlistId":"p","url":"http://g.test/x","format":"json"})"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->format, EpgFormat::xmltv);
    EXPECT_TRUE(source->autoDetected);
    EXPECT_EQ(source->toJson().dump(), R"({"playlistId":"p","url":"http://g.test/x","format":"xmltv","autoDetected":true})");
    EXPECT_FALSE(EpgSource::fromJson(Json::parse(R"({"playlistId":"p","url":""})")).has_value());
}
