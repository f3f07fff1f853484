/*
 * Checks how a playlist's channels are matched to the channels of a guide, and what is then shown
 * as on air. GuideBuilder makes small guides whose programmes carry their channel's id, so a
 * lookup result names the guide channel it hit. The index is built from a guide and finds channels
 * by id or by name, comparing simplified forms of both; the name tests pin down those forms, and
 * the later lookup test repeats the idea with other scripts. The cache test covers the rule that
 * guide and index change together before anyone is told.
 */
#include "content/epg/epg_cache.h"
#include "content/epg/epg_programs_index.h"

#include "platform/async/clock.h"
#include "support/qt_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

EpgProgram program(const QString &channel, const QString &title, qint64 start, qint64 stop)
{
    return EpgProgram{channel, title, std::nullopt, start, stop, std::nullopt, std::nullopt};
}

// A guide whose channel `id` (named `name`) has one programme titled `id`.
struct GuideBuilder {
    EpgChannelMap channels;
    EpgProgramMap programs;
    // Returns the builder itself so that calls can be chained. A null name gives a channel without
    // a display name. The order of the calls matters to tests in which two channels share a key.
    GuideBuilder &add(const char *id, const char *name, qint64 start = 0, qint64 stop = 1)
    {
        const QString key = QString::fromUtf8(id);
        channels.insert(key, EpgChannel{key, name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt,
                                        std::nullopt});
        programs.insert(key, {program(key, key, start, stop)});
        return *this;
    }
    EpgLibrary build() const { return EpgLibrary(channels, programs); }
};

// A null pointer leaves the attribute out, while "" stores an empty one; the blank channel case
// relies on that difference.
ContentVisualItem item(const char *title, const char *tvgId = nullptr, const char *tvgName = nullptr)
{
    auto attributes = std::make_shared<ContentAttributes>();
    if (tvgId)
        attributes->insert(QStringLiteral("tvg-id"), QString::fromUtf8(tvgId));
    if (tvgName)
        attributes->insert(QStringLiteral("tvg-name"), QString::fromUtf8(tvgName));
    return ContentVisualItem(QString::fromUtf8(title), std::move(attributes));
}

// Reduces a lookup to one comparable word: the guide channel of the first programme, or "-" when
// there is none.
QString found(const EpgProgramsIndex &index, const ContentVisualItem &channel)
{
    const EpgProgramList list = index.lookup(channel);
    return list.isEmpty() ? QStringLiteral("-") : list.first().ch;
}

TEST(EpgProgramsIndex, MatchesPlaylistChannelsToGuideChannels)
{
    const EpgLibrary guide = GuideBuilder()
                                 .add("bbcone.uk", "BBC One")
                                 .add("espn.us", "ESPN")
                                 .add("exact-name", "Canal Exacto")
                                 .add("first.tv", "Deportes 1")
                                 .add("second.tv", "DEPORTES-1")
                                 .add("uk.tv", "UK")
                                 .build();
    const EpgProgramsIndex index = EpgProgramsIndex::fromLibrary(guide);
    struct Case {
        const char *what;
        ContentVisualItem channel;
        const char *expected;
    };
    // "BBC One.uk" and the id "bbcone.uk" both normalise to "bbconeuk". "Deportes 1" and
    // "DEPORTES-1" share "deportes1", and the channel added first keeps it. Cleaning turns "ESPN
    // HD (Backup)" into "espn".
    const Case cases[] = {
        {"tvg-id through the normalised key", item("x", "BBC One.uk"), "bbcone.uk"},
        {"title through the cleaned key", item("ESPN HD (Backup)"), "espn.us"},
        {"tvg-name exactly after a tvg-id that matches nothing", item("Other", "nothing.here", "Canal Exacto"),
         "exact-name"},
        {"the first display name keeps a shared normalised key", item("deportes 1"), "first.tv"},
        {"an id wins over a display name", item("x", " bbcone.uk "), "bbcone.uk"},
        // "US" cleans to nothing, as "UK" does: no empty key is filed or looked up, so
        // an unrelated channel does not get UK's programmes.
        {"an empty cleaned key matches nothing", item("US"), "-"},
        {"a blank channel matches nothing", item("  ", "", ""), "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(found(index, c.channel), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(found(index, item("UK")), QStringLiteral("uk.tv")); // by its exact name
}

TEST(EpgProgramsIndex, OnAirIsStrictlyBetweenStartAndStop)
{
    ScopedManualClock clock;
    const qint64 now = clock->nowMs();
    EpgProgramMap programs;
    // The two programmes meet at now: the first covers the minute before it, the second the minute
    // after.
    programs.insert(QStringLiteral("a"), {program(QStringLiteral("a"), QStringLiteral("Before"), now - 60'000, now),
                                          program(QStringLiteral("a"), QStringLiteral("After"), now, now + 60'000)});
    const EpgLibrary guide(EpgChannelMap(), programs);
    const EpgProgramsIndex index = EpgProgramsIndex::fromLibrary(guide);
    // At the instant one programme ends and the next begins, neither is on air.
    EXPECT_EQ(epgNowPlayingLabel(item("a"), guide, index), std::nullopt);
    // One millisecond past the shared instant puts the time inside the second programme.
    clock->advance(1);
    EXPECT_EQ(epgNowPlayingLabel(item("a"), guide, index), QStringLiteral("Ahora · After"));

    // A media item with the same title must give the same label as the playlist item.
    MediaItem media;
    media.title = QStringLiteral("a");
    EXPECT_EQ(epgNowPlayingLabelForMedia(media, guide, index), QStringLiteral("Ahora · After"));
    // With an empty guide nothing is found, whatever the index holds.
    EXPECT_TRUE(epgProgramsForChannel(item("a"), EpgLibrary(), index).isEmpty());
}

TEST(EpgCache, UpdateReplacesGuideAndIndexTogetherThenNotifies)
{
    EpgCache cache(nullptr);
    QSignalSpy spy(&cache, &EpgCache::changed);
    // Starts false and is set inside the signal, so it turns true only if the handler ran and
    // found the new guide and the new index in agreement. A cache that notified between the two
    // updates would fail here.
    bool consistent = false;
    QObject::connect(&cache, &EpgCache::changed, [&] {
        consistent = !epgProgramsForChannel(item("espn.us"), cache.library(), cache.index()).isEmpty();
    });
    cache.update(GuideBuilder().add("espn.us", "ESPN").build());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(consistent);
    // This also triggers the handler, which then finds nothing and sets the flag back to false, so
    // the flag has to be checked before.
    cache.update(EpgLibrary());
    EXPECT_TRUE(cache.index().isEmpty());
}

TEST(ChannelNames, CleaningAndNormalising)
{
    // Normalising keeps every letter and digit, here including the "uk" ending. Cleaning also
    // drops bracketed parts, quality tags and country codes: "Fox [VIP] 1080p ES" loses all three.
    // The plus sign goes, but the ñ stays.
    EXPECT_EQ(normEpgKey(QStringLiteral("BBC One.uk")), QStringLiteral("bbconeuk"));
    EXPECT_EQ(cleanChannelName(QStringLiteral("ESPN HD (Backup)")), QStringLiteral("espn"));
    EXPECT_EQ(cleanChannelName(QStringLiteral("Fox [VIP] 1080p ES")), QStringLiteral("fox"));
    EXPECT_EQ(cleanChannelName(QStringLiteral("Canal+ España")), QStringLiteral("canalespaña"));
}

TEST(ChannelNames, LettersAndDigitsOfEveryScriptAreKeptLowerCased)
{
    // normalised keeps tags such as "hd" in the key, cleaned drops them. "CGTN 法语 HD" gives
    // "cgtn法语hd" and "cgtn法语".
    struct Case {
        const char *name, *normalised, *cleaned;
    };
    const Case cases[] = {
        {"CGTN英语", "cgtn英语", "cgtn英语"},
        {"CGTN 法语 HD", "cgtn法语hd", "cgtn法语"},
        {"Первый Канал HD", "первыйканалhd", "первыйканал"},
        {"ΕΡΤ1 (Backup)", "ερτ1backup", "ερτ1"},
        {"4K少儿专区", "4k少儿专区", "少儿专区"}, // "4K" is a whole ASCII word before a CJK letter
        {"ДОМ·КИНО №1", "домкино1", "домкино1"},
        {"𠀀𠀁 TV", "𠀀𠀁tv", "𠀀𠀁tv"}, // letters beyond the first plane stay whole
        {"सोनी टीवी", "सोनीटीवी", "सोनीटीवी"}, // vowel signs are part of the letters
        {"UK", "uk", ""},
        {"★ · ★", "", ""},
        // Quality tags in superscript, full-width and small-capital letters read as the
        // words they spell; symbols that merely contain letters ("™", "№") stay out.
        {"BBC One ʜᴅ", "bbconehd", "bbcone"},
        {"ＴＦ１ ＨＤ", "tf1hd", "tf1"},
        {"Discovery™ ⁴ᴷ", "discovery4k", "discovery"},
        {"Первый ᶠᴴᴰ", "первыйfhd", "первый"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normEpgKey(QString::fromUtf8(c.name)), QString::fromUtf8(c.normalised));
        EXPECT_EQ(cleanChannelName(QString::fromUtf8(c.name)), QString::fromUtf8(c.cleaned));
    }
}

TEST(EpgProgramsIndex, ChannelsNamedInOtherScriptsFindTheirOwnProgrammesOrNone)
{
    // The guide lists UK first: a channel whose key cleans to nothing must not reach it.
    const EpgLibrary guide = GuideBuilder()
                                 .add("a.uk", "UK")
                                 .add("b.cgtn-en", "CGTN英语")
                                 .add("c.cgtn-fr", "CGTN法语")
                                 .add("d.perviy", "Первый канал")
                                 .add("e.hunan", "湖南卫视")
                                 .add("f.kids", "4K少儿专区")
                                 .add("g.la1", "La 1")
                                 .add("h.bbcone", "BBC One")
                                 .add("i.skysports", "Sky Sports")
                                 .add("j.tf1", "TF1")
                                 .add("k.rossiya24", "Россия 24")
                                 .add("l.cctv5", "CCTV-5 体育")
                                 .build();
    // Built from display names in several scripts, so a key that dropped non-Latin letters would
    // make both CGTN channels look alike.
    const EpgProgramsIndex index = EpgProgramsIndex::fromLibrary(guide);
    struct Case {
        const char *channel, *expected;
    };
    // "ES: LA 1 ᴴᴰ" loses its country code and its quality tag and becomes "la1", the key of "La
    // 1". "LA 2" becomes "la2", which no guide channel has. The numbers must survive cleaning, or
    // Россия 1 would show the programmes of Россия 24.
    const Case cases[] = {
        {"CGTN 英语 HD", "b.cgtn-en"},  {"CGTN 法语 HD", "c.cgtn-fr"}, {"CGTN法语", "c.cgtn-fr"},
        {"CGTN 西语", "-"},            {"ПЕРВЫЙ КАНАЛ HD", "d.perviy"}, {"Россия 1", "-"},
        {"湖南卫视 (备用)", "e.hunan"}, {"浙江卫视", "-"},               {"4K 少儿专区", "f.kids"},
        {"US", "-"},                   {"UK", "a.uk"},
        // Quality tags written in superscript, small-capital or full-width letters; a
        // channel of another number finds nothing.
        {"ES: LA 1 ᴴᴰ", "g.la1"},       {"ES: LA 2 ᴴᴰ", "-"},           {"BBC One ʜᴅ", "h.bbcone"},
        {"UK: Sky Sports ⁴ᴷ", "i.skysports"}, {"TF1 ＨＤ", "j.tf1"},    {"TF2 ＨＤ", "-"},
        {"Россия 24 ᵁᴴᴰ", "k.rossiya24"}, {"Россия 1 ᴴᴰ", "-"},       {"Первый канал ᶠᴴᴰ", "d.perviy"},
        {"湖南卫视ＨＤ", "e.hunan"},      {"CCTV-5 体育 ʜᴅ", "l.cctv5"}, {"CCTV-6 体育 ʜᴅ", "-"},
        {"CGTN 英语 ᵁᴴᴰ", "b.cgtn-en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(found(index, item(c.channel)), QString::fromUtf8(c.expected));
        // The same name is tried again as the tvg-name of a channel titled "x". No guide channel
        // is called that, so a hit can come only from the attribute.
        EXPECT_EQ(found(index, item("x", nullptr, c.channel)), QString::fromUtf8(c.expected)) << "as its tvg-name";
    }
}

} // namespace
