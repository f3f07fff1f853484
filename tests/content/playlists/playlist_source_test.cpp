#include "content/playlists/playlist_expiry_info.h"
#include "content/playlists/playlist_source.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

PlaylistSource entry(const char *id, bool isDefault, bool enabled, bool isProtected = false)
{
    PlaylistSource source;
    source.id = QString::fromUtf8(id);
    source.name = source.id;
    source.isDefault = isDefault;
    source.enabled = enabled;
    source.isProtected = isProtected;
    return source;
}

} // namespace

TEST(PlaylistSource, JsonWritesAllThirteenKeysInOrderAndReadsThemBack)
{
    PlaylistSource source;
    source.id = QStringLiteral("1767225600000");
    source.name = QStringLiteral("Panel ñ");
    source.type = PlaylistType::xtream;
    source.source = QStringLiteral("http://panel.test:8080");
    source.xtreamUsername = QStringLiteral("user");
    source.xtreamPassword = QStringLiteral("p+&#= ");
    source.isDefault = true;
    source.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::LocalTime);
    source.updatedAt = QDateTime::fromMSecsSinceEpoch(1767225700456, Qt::LocalTime);

    const Json written = source.toJson();
    EXPECT_EQ(written.dump(),
              R"({"id":"1767225600000","name":"Panel ñ","type":"xtream","source":"http://panel.test:8080",)"
              R"("xtreamUsername":"user","xtreamPassword":"p+&#= ","accessToken":null,"epgUrl":null,)"
              R"("enabled":true,"isDefault":true,"isProtected":false,"createdAt":1767225600123,"updatedAt":1767225700456})");
    const auto read = PlaylistSource::fromJson(written);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->sameFieldsAs(source));
}

TEST(PlaylistSource, MissingKeysTakeTheirDefaults)
{
    const auto minimal = PlaylistSource::fromJson(Json::parse(R"({"id":"a","name":"A","createdAt":5000})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->type, PlaylistType::m3u);
    EXPECT_EQ(minimal->source, QString());
    EXPECT_TRUE(minimal->enabled);
    EXPECT_FALSE(minimal->isDefault);
    EXPECT_FALSE(minimal->isProtected);
    EXPECT_EQ(minimal->updatedAt.toMSecsSinceEpoch(), 5000);
    EXPECT_EQ(minimal->updatedAt.timeSpec(), Qt::LocalTime);

    const auto timeless = PlaylistSource::fromJson(Json::parse(R"({"id":"a","name":"A"})"));
    ASSERT_TRUE(timeless);
    EXPECT_EQ(timeless->createdAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(timeless->updatedAt.toMSecsSinceEpoch(), 0);

    // Only the exact name counts; null counts as absent.
    const auto typed = PlaylistSource::fromJson(Json::parse(R"({"id":"a","name":"A","type":"Xtream","epgUrl":null})"));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->type, PlaylistType::m3u);
    EXPECT_FALSE(typed->epgUrl.has_value());
    EXPECT_EQ(playlistTypeFromString(QStringLiteral("hdhomerun")), PlaylistType::hdhomerun);
}

TEST(PlaylistSource, MistypedKeysMakeTheEntryUnreadable)
{
    for (const char *bad : {R"({"name":"A"})", R"({"id":1,"name":"A"})", R"({"id":"a"})",
                            R"({"id":"a","name":"A","enabled":"yes"})", R"({"id":"a","name":"A","createdAt":1.5})",
                            R"({"id":"a","name":"A","xtreamPassword":7})", R"({"id":"a","name":"A","type":3})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(PlaylistSource::fromJson(Json::parse(bad)).has_value());
    }
}

TEST(PlaylistSource, CopyWithTellsAbsentFromExplicitNone)
{
    ScopedManualClock clock;
    PlaylistSource source = entry("a", false, true);
    source.epgUrl = QStringLiteral("http://guide.test/epg.xml");
    source.xtreamPassword = QStringLiteral("secret");
    source.isProtected = true;
    source.createdAt = QDateTime::fromMSecsSinceEpoch(1000, Qt::LocalTime);
    source.updatedAt = source.createdAt;

    clock->advance(60'000);
    const PlaylistSource kept = source.copyWith();
    EXPECT_EQ(kept.epgUrl, source.epgUrl);
    EXPECT_EQ(kept.xtreamPassword, source.xtreamPassword);
    EXPECT_EQ(kept.updatedAt, clock->now().toLocalTime());

    const PlaylistSource cleared = source.copyWith({.epgUrl = std::optional<QString>(), .isDefault = true});
    EXPECT_FALSE(cleared.epgUrl.has_value());
    EXPECT_EQ(cleared.xtreamPassword, source.xtreamPassword);
    EXPECT_TRUE(cleared.isDefault);
    EXPECT_TRUE(cleared.isProtected);
    EXPECT_EQ(cleared.createdAt, source.createdAt);

    const PlaylistSource emptied = source.copyWith({.epgUrl = QString()});
    ASSERT_TRUE(emptied.epgUrl.has_value());
    EXPECT_TRUE(emptied.epgUrl->isEmpty());
    EXPECT_TRUE(source == emptied); // equality is the id only
}

TEST(PlaylistSource, PickActivePlaylistPrefersTheUsersOwnDefault)
{
    struct Case {
        const char *what;
        PlaylistSourceList sources;
        std::optional<QString> picked;
    };
    const Case cases[] = {
        {"protected default first", {entry("A", true, true, true), entry("B", true, true)}, QStringLiteral("B")},
        {"only a disabled default", {entry("A", true, false)}, std::nullopt},
        {"only the protected default", {entry("A", true, true, true)}, QStringLiteral("A")},
        {"no default", {entry("A", false, true)}, std::nullopt},
        {"first of two own defaults", {entry("A", false, true), entry("B", true, true), entry("C", true, true)},
         QStringLiteral("B")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto picked = pickActivePlaylist(c.sources);
        EXPECT_EQ(picked ? std::optional<QString>(picked->id) : std::nullopt, c.picked);
    }
}

TEST(PlaylistExpiryInfo, JsonRoundTripAndLenientReading)
{
    ScopedManualClock clock;
    PlaylistExpiryInfo info;
    info.playlistId = QStringLiteral("p1");
    info.playlistName = QStringLiteral("Panel");
    info.expiresAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime);
    info.source = PlaylistExpirySource::m3uHeader;
    info.checkedAt = QDateTime(QDate(2026, 1, 2), QTime(8, 30, 15, 250), Qt::LocalTime);

    const Json written = info.toJson();
    EXPECT_EQ(written.dump(), R"({"playlistId":"p1","playlistName":"Panel","expiresAt":"2026-03-01T00:00:00.000",)"
                              R"("source":"m3uHeader","accountStatus":null,"checkedAt":"2026-01-02T08:30:15.250"})");
    const auto read = PlaylistExpiryInfo::fromJson(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->expiresAt, info.expiresAt);
    EXPECT_EQ(read->checkedAt, info.checkedAt);
    EXPECT_EQ(read->source, PlaylistExpirySource::m3uHeader);

    const auto sparse = PlaylistExpiryInfo::fromJson(Json::parse(R"({"source":"portal","expiresAt":"soon"})"));
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->playlistId, QString());
    EXPECT_EQ(sparse->source, PlaylistExpirySource::unknown);
    EXPECT_FALSE(sparse->expiresAt.has_value());
    EXPECT_EQ(sparse->checkedAt, clock->now().toLocalTime());

    const auto zoned = PlaylistExpiryInfo::fromJson(Json::parse(R"({"expiresAt":"2026-03-01T10:00:00Z"})"));
    ASSERT_TRUE(zoned && zoned->expiresAt);
    EXPECT_EQ(zoned->expiresAt->toMSecsSinceEpoch(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
}
