/*
 * Checks AppUpdateService from two sides: what it concludes from the running build and an update
 * record, and how it fetches and reads that record from a feed. The first side hands records over
 * with setInfo. The second serves JSON from a loopback server, sets the feed address, runs the
 * check and then looks at info(). A feed is read only once the terms are accepted, so tests that
 * expect a read store that acceptance first or give it midway. Every test builds its own service,
 * so no record or postponement passes from one to the next.
 */
#include "settings/update/app_update_service.h"

#include "shell/app/terms_service.h"

#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::Reply;

// Sixty-four hex digits, the length of a SHA-256 digest in hex. Upper and lower case are mixed,
// and records carrying it are expected to be taken, so the reader must accept both.
const char *kDigest = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

AppUpdateInfo updateRecord(int latest, int minimum, bool forced)
{
    return AppUpdateInfo{latest, QStringLiteral("2.0.0"), minimum, forced, QStringLiteral("https://example.com/p.apk"),
                         QString(), QString::fromLatin1(kDigest)};
}

TEST(AppUpdateService, TheRunningBuildAgainstTheRecordDecidesDialogAndBanner)
{
    struct Case {
        int build;
        std::optional<AppUpdateInfo> info;
        bool required;
        bool dialog;
    };
    // The minimum is inclusive: build 10 is below 12 and must update, while build 12 may postpone.
    // Build 15 equals the latest and gets no offer, unless the record is forced, which makes the
    // update required even without a higher build number. Without a record there is nothing to
    // offer.
    const QList<Case> cases = {
            {10, updateRecord(15, 12, false), true, true},
            {12, updateRecord(15, 12, false), false, true},
            {15, updateRecord(15, 12, false), false, false},
            {15, updateRecord(15, 0, true), true, true},
            {15, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        AppUpdateService service(nullptr);
        service.setRunningVersion(c.build, QStringLiteral("1.9.223"));
        service.setInfo(c.info);
        EXPECT_EQ(service.isRequired(), c.required);
        EXPECT_EQ(service.shouldShowDialog(), c.dialog);
        EXPECT_FALSE(service.shouldShowBanner());
        service.dismissUpdate();
        // Postponing hides only an optional update, which the banner then recalls.
        const bool optional = c.dialog && !c.required;
        EXPECT_EQ(service.shouldShowDialog(), c.required);
        EXPECT_EQ(service.shouldShowBanner(), optional);
        // Undoing the postponement brings back the first answers, so postponing must leave the
        // record itself untouched.
        service.resetDismissed();
        EXPECT_EQ(service.shouldShowDialog(), c.dialog);
        EXPECT_FALSE(service.shouldShowBanner());
    }
}

TEST(AppUpdateService, TheDefaultBuildReadsNoRecordAndReportsItsVersion)
{
    AppUpdateService service(nullptr);
    testing::waitFor(service.init());
    EXPECT_EQ(service.currentVersion(), QStringLiteral("1.9.223 (275)"));
    // No feed address was given to this service. The check must still finish, leaving no record
    // and the busy flag down.
    testing::waitFor(service.checkForUpdate());
    EXPECT_FALSE(service.info());
    EXPECT_FALSE(service.shouldShowDialog());
    EXPECT_FALSE(service.isChecking());
}

TEST(AppUpdateService, TheRecordIsReadStrictly)
{
    testing::ScopedPreferences prefs;
    // Acceptance of the terms. Without it the service would not ask the feed, and the cases that
    // expect a record would fail.
    prefs->setInt(QStringLiteral("tesk.tc.accepted_version"), 1);
    testing::LoopbackServer feed;
    // The raw literal stops inside the packageSha256 value so that the digest can be spliced in;
    // the last piece closes the string and the object.
    const std::string complete = R"({"latestBuild":300,"versionName":"2.0.0","minBuild":200,"forced":false,)"
                                 R"("packageUrl":"https://example.com/p.apk","notes":"Nuevo","packageSha256":")" +
                                 std::string(kDigest) + "\"}";
    struct Case {
        const char *what;
        std::string body;
        bool taken;
    };
    // Parses the complete record afresh on each call, so every variant differs from it in one
    // field and changes never add up.
    auto without = [&complete](const char *field) {
        Json parsed = Json::parse(complete);
        parsed.erase(field);
        return parsed.dump();
    };
    // Takes a Json value rather than a string, so a field can also be given the wrong type: "300"
    // stays JSON text and is not turned into a number.
    auto with = [&complete](const char *field, Json value) {
        Json parsed = Json::parse(complete);
        parsed[field] = std::move(value);
        return parsed.dump();
    };
    // A missing field spoils the whole record; no default is filled in. Notes may be empty, as the
    // records further down show, but not absent. Plain http is refused for a package on an outside
    // host and accepted for a loopback address.
    const QList<Case> cases = {
            {"complete", complete, true},
            {"notes missing", without("notes"), false},
            {"forced missing", without("forced"), false},
            {"short digest", with("packageSha256", "abc"), false},
            {"build as text", with("latestBuild", "300"), false},
            {"plain http package", with("packageUrl", "http://example.com/p.apk"), false},
            {"loopback package", with("packageUrl", "http://127.0.0.1:9/p.apk"), true},
            {"not an object", "[1]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        feed.on("GET", QStringLiteral("/update.json"), Reply::json(QByteArray::fromStdString(c.body)));
        AppUpdateService service(nullptr);
        service.setFeedAddress(feed.url(QStringLiteral("/update.json")).toString());
        // Build 275 lies between the record's minimum of 200 and its latest of 300, so a record
        // that is taken must count as newer but not as required.
        service.setRunningVersion(275, QStringLiteral("1.9.223"));
        testing::waitFor(service.checkForUpdate());
        EXPECT_EQ(service.info().has_value(), c.taken);
        if (c.taken) {
            EXPECT_EQ(service.info()->latestBuild, 300);
            EXPECT_EQ(service.versionName(), QStringLiteral("2.0.0"));
            EXPECT_TRUE(service.isNewer());
            EXPECT_FALSE(service.isRequired());
        }
    }
    // One request per case, eight in all: the refused records were really fetched and then turned
    // down, and a refusal does not lead to a second try.
    EXPECT_EQ(feed.requestCount(), int(cases.size()));
}

TEST(AppUpdateService, NothingIsAskedOfTheFeedBeforeTheTermsAreAccepted)
{
    testing::ScopedPreferences prefs; // a first start: the terms screen shows
    testing::LoopbackServer feed;
    const std::string complete = R"({"latestBuild":300,"versionName":"2.0.0","minBuild":200,"forced":false,)"
                                 R"("packageUrl":"https://example.com/p.apk","notes":"","packageSha256":")" +
                                 std::string(kDigest) + "\"}";
    // The feed holds a valid record from the start, so an empty info() before acceptance cannot be
    // blamed on the answer.
    feed.on("GET", QStringLiteral("/update.json"), Reply::json(QByteArray::fromStdString(complete)));
    AppUpdateService service(nullptr);
    service.setFeedAddress(feed.url(QStringLiteral("/update.json")).toString());
    testing::waitFor(service.init());
    // A check asked for meanwhile (none can be: the settings lie behind the terms) asks nothing either.
    testing::waitFor(service.checkForUpdate());
    EXPECT_FALSE(service.isChecking());
    // Another preference changing is no acceptance.
    prefs->setString(QStringLiteral("app_language"), QStringLiteral("es"));
    EXPECT_FALSE(service.isChecking());
    EXPECT_EQ(feed.requestCount(), 0);
    EXPECT_FALSE(service.info());

    // Accepting the terms reads the record, once.
    testing::waitFor(TermsService::accept());
    // Acceptance alone starts the read; the test calls no check here. It waits for the busy flag
    // to fall as well, so the request count is compared after the check has ended.
    ASSERT_TRUE(testing::pumpUntil([&service] { return service.info().has_value() && !service.isChecking(); }));
    // The earlier init() and checkForUpdate() are not made up for later: acceptance leads to a
    // single request, not one for each call held back.
    EXPECT_EQ(feed.requestCount(), 1);
    EXPECT_EQ(service.info()->latestBuild, 300);
}

// The feed moved to another host: a feed address without credentials follows it (a
// record kept on a download host); one with a user and password in it never takes
// them there and reads no record.
TEST(AppUpdateService, AFeedSentElsewhereGoesWithoutItsCredentials)
{
    testing::ScopedPreferences prefs;
    prefs->setInt(QStringLiteral("tesk.tc.accepted_version"), 1);
    const QString userPart = QStringLiteral("feeduser:feed-pw-c93a");
    testing::LogCapture::registerSecret(QStringLiteral("feed-pw-c93a"));
    const std::string complete = R"({"latestBuild":300,"versionName":"2.0.0","minBuild":200,"forced":false,)"
                                 R"("packageUrl":"https://example.com/p.apk","notes":"","packageSha256":")" +
                                 std::string(kDigest) + "\"}";
    struct Case {
        const char *what;
        QString userPart;
        bool taken;
    };
    const Case cases[] = {{"no credentials", QString(), true}, {"a user part", userPart, false}};
    for (int status : {302, 307}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << status);
            testing::LoopbackServer elsewhere;
            // A Basic challenge is what prompts an HTTP client to send the credentials it holds.
            // If the address with a user part were followed to this host, the challenge would
            // tempt it to give them away, and the checks below would find them.
            elsewhere.setFallback([&complete](const testing::RecordedRequest &request) {
                if (!request.hasHeader("Authorization"))
                    return Reply::json("{}", 401).header("WWW-Authenticate", "Basic realm=\"feed\"");
                return Reply::json(QByteArray::fromStdString(complete));
            });
            elsewhere.on("GET", QStringLiteral("/open/update.json"), Reply::json(QByteArray::fromStdString(complete)));
            // Both servers are made anew for each case, so the requests searched below belong to
            // this case alone.
            testing::LoopbackServer feed;
            feed.redirectEverythingTo(elsewhere, status);
            // Only the open path is answered on the other host without credentials, so the case
            // without a user part can get its record there.
            QUrl address = feed.url(c.userPart.isEmpty() ? QStringLiteral("/open/update.json") : QStringLiteral("/update.json"));
            address.setUserInfo(c.userPart);
            AppUpdateService service(nullptr);
            service.setFeedAddress(address.toString());
            service.setRunningVersion(275, QStringLiteral("1.9.223"));
            testing::waitFor(service.checkForUpdate());
            EXPECT_EQ(service.info().has_value(), c.taken);
            // Shows that the feed was really asked, so a missing record is not simply a check that
            // never ran. The exact number of requests is left open.
            EXPECT_GE(feed.requestCount(), 1);
            EXPECT_FALSE(elsewhere.anyRequestHolds("feed-pw-c93a"));
            // Basic authentication sends user and password joined by a colon in base64, where a
            // search for the plain password would not find them.
            EXPECT_FALSE(elsewhere.anyRequestHolds(userPart.toUtf8().toBase64()));
        }
    }
}

} // namespace
} // namespace tesk
