#include "content/models/epg_library.h"

#include "platform/async/clock.h"
#include "support/time_units.h"

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::kHour;

namespace {


EpgProgram program(const char *channel, const char *title, qint64 start, qint64 stop)
{
    EpgProgram p;
    p.ch = QString::fromUtf8(channel);
    p.title = QString::fromUtf8(title);
    p.start = start;
    p.stop = stop;
    return p;
}

TEST(EpgProgram, JsonLeavesOutAbsentOptionalsAndKeepsItsKeyOrder)
{
    EpgProgram bare = program("bbc.uk", "News", 1767268800000, 1767272400000);
    EXPECT_EQ(json::dump(bare.toJson()),
              QByteArray(R"({"ch":"bbc.uk","title":"News","start":1767268800000,"stop":1767272400000})"));
    const auto back = EpgProgram::fromJson(bare.toJson());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->desc || back->cat || back->icon);
    EXPECT_EQ(json::dump(back->toJson()), json::dump(bare.toJson()));

    EpgProgram full = bare;
    full.desc = QStringLiteral("Desc");
    full.cat = QStringLiteral("Cat");
    full.icon = QStringLiteral("http://i/1.png");
    EXPECT_EQ(json::dump(full.toJson()),
              QByteArray(R"({"ch":"bbc.uk","title":"News","desc":"Desc","start":1767268800000,"stop":1767272400000,)"
                         R"("cat":"Cat","icon":"http://i/1.png"})"));

    // Null reads as absent; a wrong type or a missing required key fails.
    EXPECT_TRUE(EpgProgram::fromJson(json::parse(R"({"ch":"a","title":"t","desc":null,"start":1,"stop":2})").value()));
    for (const char *bad : {R"({"title":"t","start":1,"stop":2})", R"({"ch":"a","title":"t","start":"1","stop":2})",
                            R"({"ch":"a","title":"t","start":1.5,"stop":2})", R"({"ch":"a","title":7,"start":1,"stop":2})",
                            R"({"ch":"a","title":"t","cat":3,"start":1,"stop":2})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(EpgProgram::fromJson(json::parse(bad).value()));
    }
}

TEST(EpgChannel, JsonWritesIdThenPresentOptionals)
{
    EpgChannel channel{QStringLiteral(" id "), QStringLiteral("Name"), std::nullopt};
    EXPECT_EQ(json::dump(channel.toJson()), QByteArray(R"({"id":" id ","name":"Name"})"));
    EXPECT_EQ(EpgChannel::fromJson(channel.toJson()), channel);
}

TEST(EpgLibrary, WindowKeepsBothEdgesAndSharesTheChannels)
{
    ScopedManualClock clock;
    const qint64 now = clock->nowMs();
    EpgChannelMap channels;
    channels.insert(QStringLiteral("a"), EpgChannel{QStringLiteral("a"), QStringLiteral("A"), std::nullopt});
    EpgProgramMap programs;
    programs.insert(QStringLiteral("a"),
                    {program("a", "ends at the start of the window", now - 7 * kHour, now - 6 * kHour),
                     program("a", "ended before it", now - 8 * kHour, now - 6 * kHour - 1),
                     program("a", "starts at its end", now + 48 * kHour, now + 49 * kHour),
                     program("a", "starts after it", now + 48 * kHour + 1, now + 50 * kHour)});
    programs.insert(QStringLiteral("old"), {program("old", "gone", now - 9 * kHour, now - 7 * kHour)});
    const EpgLibrary library(channels, programs);

    const EpgLibrary trimmed = library.trimmedToWindow(48);
    ASSERT_EQ(trimmed.programs().size(), 1);
    QStringList kept;
    for (const EpgProgram &p : *trimmed.programs().find(QStringLiteral("a")))
        kept << p.title;
    EXPECT_EQ(kept, (QStringList{QStringLiteral("ends at the start of the window"), QStringLiteral("starts at its end")}));
    EXPECT_EQ(&trimmed.channels(), &library.channels());

    // A guide that ended seven hours ago keeps its channels and no programmes.
    EpgProgramMap stale;
    stale.insert(QStringLiteral("a"), {program("a", "x", now - 9 * kHour, now - 7 * kHour)});
    const EpgLibrary empty = EpgLibrary(channels, stale).trimmedToWindow(48);
    EXPECT_TRUE(empty.programs().isEmpty());
    EXPECT_EQ(empty.channels(), channels);
}

} // namespace
