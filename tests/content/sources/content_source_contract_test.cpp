/*
 * Checks two contracts that the content sources share: how kinds map to adapters and names, and
 * how a profile is copied with changes. The registry hands back the very adapter it was given for
 * a kind and null for one it has none for; a separate static call words the "not supported"
 * result. The names are checked over the full list of kinds, so a change to that list shows up
 * here. Nothing is downloaded.
 */
#include "content/sources/content_source_registry.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {
class FixedAdapter final : public ContentSourceAdapter {
public:
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override
    {
        ContentSourceLoadResult result;
        result.state = ContentSourceLoadState::success;
        result.sourceUrl = profile.m3uUrl;
        co_return result;
    }
};
} // namespace

TEST(ContentSourceRegistry, KindsWithoutAnAdapterAreReportedUnsupportedByDisplayName)
{
    auto m3u = std::make_shared<FixedAdapter>();
    // One adapter may stand for several kinds. The local shared pointer stays alive, so the lookup
    // can be compared by address and not just for being non-null.
    const ContentSourceRegistry registry({{ContentSourceType::m3u, m3u}, {ContentSourceType::plex, m3u}});
    EXPECT_EQ(registry.adapterFor(ContentSourceType::m3u), m3u.get());
    for (ContentSourceType type : {ContentSourceType::providerCode, ContentSourceType::xmltv, ContentSourceType::stalker,
                                   ContentSourceType::youtube, ContentSourceType::vimeo, ContentSourceType::custom})
        EXPECT_EQ(registry.adapterFor(type), nullptr) << contentSourceTypeName(type).toStdString();

    // Static, so it needs no registry. The message is built on the display name, "Stalker / MAG",
    // not on the short name "stalker".
    const ContentSourceLoadResult stalker = ContentSourceRegistry::unsupportedResult(ContentSourceType::stalker);
    EXPECT_EQ(stalker.state, ContentSourceLoadState::unsupported);
    EXPECT_EQ(stalker.message, QStringLiteral("Stalker / MAG is not yet supported"));
    EXPECT_EQ(stalker.library, nullptr);

    // Names and display names of every kind, in index order.
    QStringList names;
    QStringList shown;
    for (ContentSourceType type : kAllContentSourceTypes) {
        names << contentSourceTypeName(type);
        shown << contentSourceTypeDisplayName(type);
        // Each short name must lead back to its own kind, so two kinds cannot share one.
        EXPECT_EQ(contentSourceTypeFromName(contentSourceTypeName(type)), type);
    }
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("m3u,xtream,providerCode,xmltv,stalker,jellyfin,emby,plex,hdhomerun,youtube,vimeo,custom"));
    EXPECT_EQ(shown.join(QLatin1Char('|')),
              QStringLiteral("M3U / M3U Plus|Xtream Codes|Provider Code|XMLTV EPG|Stalker / MAG|Jellyfin|Emby|Plex|"
                             "HDHomeRun|YouTube|Vimeo|Custom"));
    // The lookup is case-sensitive: "m3u" is found, "M3u" gives no kind.
    EXPECT_FALSE(contentSourceTypeFromName(QStringLiteral("M3u")).has_value());
}

TEST(ContentSourceProfile, CopyWithKeepsReplacesOrClears)
{
    ContentSourceProfile profile;
    profile.id = QStringLiteral("p");
    profile.type = ContentSourceType::xtream;
    profile.m3uUrl = QStringLiteral("http://panel.test/get.php");
    profile.serverUrl = QStringLiteral("http://panel.test");
    profile.m3uCachedHash = QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    profile.m3uRemoteProbe = HttpProbeResult{200, 10, std::nullopt, QStringLiteral("e")};

    EXPECT_EQ(profile.copyWith(), profile);
    // An optional field has three cases: left out keeps the old value, a value replaces it, and an
    // explicitly passed empty optional clears it. The empty optionals must therefore be spelled
    // out with their type.
    const ContentSourceProfile cleared =
        profile.copyWith({.type = ContentSourceType::m3u, .m3uCachedHash = std::optional<QString>(),
                          .m3uRemoteProbe = std::optional<HttpProbeResult>()});
    EXPECT_EQ(cleared.type, ContentSourceType::m3u);
    EXPECT_FALSE(cleared.m3uCachedHash.has_value());
    EXPECT_FALSE(cleared.m3uRemoteProbe.has_value());
    EXPECT_EQ(cleared.m3uUrl, profile.m3uUrl);
    EXPECT_EQ(cleared.serverUrl, profile.serverUrl);
}
