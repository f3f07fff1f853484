/*
 * Checks how a viewer's audio and subtitle choice is written as JSON, keyed by title or series,
 * and looked up again, with the latest choice serving as default for titles that have none. The
 * fixture's tests run a repository over a preferences file in a temporary directory, so a second
 * repository on the same preferences stands for a restart. Saving, initializing and merging are
 * asynchronous, and each is awaited before its effects are checked.
 */
#include "playback/tracks/playback_language_repository.h"

#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tesk;

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// The members are built in this order and destroyed in reverse: the preferences need the
// directory's path, and the repository is given a pointer to the preferences.
struct LanguageMemoryTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    PlaybackLanguageRepository repository{&prefs};

    std::string stored(const char *key) const { return prefs.getString(QString::fromLatin1(key), {}).toStdString(); }
    // The callback is static and the tests give it lambdas that capture a local counter by
    // reference, so one left behind would write to a dead variable in a later test.
    void TearDown() override { PlaybackLanguageRepository::onPersisted = nullptr; }
};

PlayableSource film(const QString &title)
{
    PlayableSource source;
    source.url = QStringLiteral("http://example.com/1.mkv");
    source.title = title;
    return source;
}

} // namespace

TEST(LanguagePrefJson, MembersInOrderOnlyWhenSetAndStrictTypesOnRead)
{
    // An empty text or an index of -1 counts as unset. Here the subtitle title and index are
    // unset, so neither st nor si appears in the dump.
    const LanguagePref pref{QStringLiteral("spa"), QStringLiteral("Español"), 3, QStringLiteral("no"), QString(), -1};
    EXPECT_EQ(pref.toJson().dump(), R"({"al":"spa","at":"Español","ai":3,"sl":"no"})");
    EXPECT_EQ(LanguagePref{}.toJson().dump(), "{}");
    EXPECT_EQ(LanguagePref::fromJson(pref.toJson()), pref);

    // Index 0 is a real position, so it alone makes a choice.
    const LanguagePref onlyIndex{QString(), QString(), 0, QString(), QString(), -1};
    EXPECT_TRUE(onlyIndex.hasAudio());
    EXPECT_FALSE(onlyIndex.hasSub());
    EXPECT_FALSE(onlyIndex.isEmpty());
    EXPECT_TRUE(LanguagePref{}.isEmpty());

    // One wrong type rejects the whole choice, with no conversion: 1.5 and "1" are not taken as
    // index 1, nor true as a number.
    for (const char *bad : {R"({"ai":1.5})", R"({"ai":"1"})", R"({"al":3})", R"({"si":true})", "[]", "null"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(LanguagePref::fromJson(parse(bad)).has_value());
    }
    EXPECT_EQ(LanguagePref::fromJson(parse(R"({"st":"Forced","si":4})")),
        (LanguagePref{QString(), QString(), -1, QString(), QStringLiteral("Forced"), 4}));
}

TEST(LanguageMemoryKeys, SeriesShareOneKeyAndLiveOrRadioHaveNone)
{
    PlayableSource episode = film(QStringLiteral("Dark S01E02"));
    // Outer blanks go, inner runs shrink to one space and letters become lower case, so this
    // spelling and the one with a tab below give the same key.
    episode.seriesTitle = QStringLiteral("  The   Dark  Series ");
    EXPECT_EQ(PlaybackLanguageRepository::keyFor(episode), QStringLiteral("series:the dark series"));
    episode.seriesTitle = QStringLiteral("THE DARK\tSERIES");
    EXPECT_EQ(PlaybackLanguageRepository::keyFor(episode), QStringLiteral("series:the dark series"));
    // A blank series title counts as none, and the key falls back to the title.
    episode.seriesTitle = QStringLiteral("   ");
    EXPECT_EQ(PlaybackLanguageRepository::keyFor(episode), QStringLiteral("movie:dark s01e02"));

    PlayableSource channel = film(QStringLiteral("La 1"));
    channel.isLive = true;
    EXPECT_TRUE(PlaybackLanguageRepository::keyFor(channel).isEmpty());
    PlayableSource station = film(QStringLiteral("Radio 3"));
    station.isRadio = true;
    EXPECT_TRUE(PlaybackLanguageRepository::keyFor(station).isEmpty());
}

TEST_F(LanguageMemoryTest, AChoiceBecomesTheDefaultOfTitlesWithoutOneAndSurvivesARestart)
{
    int persisted = 0;
    PlaybackLanguageRepository::onPersisted = [&persisted] { ++persisted; };
    const LanguagePref spanish{QStringLiteral("spa"), QString(), 2, QString(), QString(), -1};
    tesk::testing::waitFor(repository.saveForContent(QStringLiteral("movie:matrix"), spanish));
    EXPECT_EQ(persisted, 1);
    EXPECT_EQ(repository.resolve(QStringLiteral("movie:matrix")), spanish);
    EXPECT_EQ(repository.resolve(QStringLiteral("movie:never played")), spanish);

    // The default is replaced whole, not member by member: after this save an unknown title has
    // subtitles off and no remembered audio, although the default before it was spa.
    const LanguagePref off{QString(), QString(), -1, QStringLiteral("no"), QString(), -1};
    tesk::testing::waitFor(repository.saveForContent(QStringLiteral("series:dark"), off));
    EXPECT_EQ(repository.resolve(QStringLiteral("movie:matrix")),
        spanish); // its own choice stays
    EXPECT_EQ(repository.resolve(QStringLiteral("movie:other")), off);
    // An empty key (live, radio) only moves the default.
    tesk::testing::waitFor(repository.saveForContent(QString(), spanish));
    EXPECT_EQ(repository.perKey().size(), 2);

    EXPECT_EQ(stored(PlaybackLanguageRepository::kGlobalKey), R"({"al":"spa","ai":2})");
    EXPECT_EQ(stored(PlaybackLanguageRepository::kPerKeyKey),
        R"({"movie:matrix":{"al":"spa","ai":2},"series:dark":{"sl":"no"}})");

    PlaybackLanguageRepository restarted(&prefs);
    tesk::testing::waitFor(restarted.initialize());
    EXPECT_EQ(restarted.resolve(QStringLiteral("series:dark")), off);
    EXPECT_EQ(restarted.resolve(QStringLiteral("movie:x")), spanish);
    EXPECT_EQ(restarted.exportPayload().dump(),
        R"({"global":{"al":"spa","ai":2},"perKey":{"movie:matrix":{"al":"spa","ai":2},"series:dark":{"sl":"no"}}})");
}

TEST_F(LanguageMemoryTest, UnreadableStoredTextKeepsWhatWasReadBeforeIt)
{
    prefs.setString(QString::fromLatin1(PlaybackLanguageRepository::kGlobalKey), QStringLiteral(R"({"al":"eng"})"));
    // The index of movie:b is a text, so reading stops there: movie:a is kept and movie:c is not
    // reached.
    prefs.setString(QString::fromLatin1(PlaybackLanguageRepository::kPerKeyKey),
        QStringLiteral(R"({"movie:a":{"al":"fra"},"movie:b":{"ai":"x"},"movie:c":{"al":"deu"}})"));
    tesk::testing::waitFor(repository.initialize());
    EXPECT_EQ(repository.global().audioLang, QStringLiteral("eng"));
    EXPECT_EQ(repository.resolve(QStringLiteral("movie:a")).audioLang, QStringLiteral("fra"));
    EXPECT_FALSE(repository.perKey().contains(QStringLiteral("movie:c")));
    EXPECT_TRUE(repository.isInitialized());

    // The constructor reads nothing, so a global text changed after it still counts. The per-title
    // text from above is still stored, which makes the empty map proof that its reading did not
    // begin.
    PlaybackLanguageRepository broken(&prefs);
    prefs.setString(QString::fromLatin1(PlaybackLanguageRepository::kGlobalKey), QStringLiteral("not json"));
    tesk::testing::waitFor(broken.initialize());
    EXPECT_TRUE(broken.global().isEmpty());
    EXPECT_TRUE(broken.perKey().isEmpty()); // reading stopped at the global
}

TEST_F(LanguageMemoryTest, RemoteMergeAddsMissingKeysAndTakesTheGlobalOnlyWhenNewerOrEmptyHere)
{
    int persisted = 0;
    PlaybackLanguageRepository::onPersisted = [&persisted] { ++persisted; };
    const LanguagePref local{QStringLiteral("eng"), QString(), -1, QString(), QString(), -1};
    tesk::testing::waitFor(repository.saveForContent(QStringLiteral("movie:a"), local));
    // The save above announced itself; starting again from zero leaves the merges alone to be
    // counted.
    persisted = 0;

    // The bare 5 for movie:c is skipped and the merge goes on, whereas an object with a bad
    // member, such as movie:e below, makes it fail.
    tesk::testing::waitFor(repository.applyRemote(
        parse(R"({"global":{"al":"ita"},"perKey":{"movie:a":{"al":"ita"},"movie:b":{"al":"ita"},"movie:c":5}})"),
        false));
    EXPECT_EQ(repository.global(),
        local); // local global kept: remote is not newer
    EXPECT_EQ(repository.resolve(QStringLiteral("movie:a")), local);
    EXPECT_EQ(repository.resolve(QStringLiteral("movie:b")).audioLang, QStringLiteral("ita"));
    EXPECT_FALSE(repository.perKey().contains(QStringLiteral("movie:c")));
    EXPECT_EQ(stored(PlaybackLanguageRepository::kPerKeyKey), R"({"movie:a":{"al":"eng"},"movie:b":{"al":"ita"}})");

    tesk::testing::waitFor(repository.applyRemote(parse(R"({"global":{"al":"ita"}})"), true));
    EXPECT_EQ(repository.global().audioLang, QStringLiteral("ita"));
    EXPECT_EQ(stored(PlaybackLanguageRepository::kGlobalKey), R"({"al":"ita"})");
    EXPECT_EQ(persisted, 0); // merges never announce themselves to the sync

    // Malformed members fail the merge; what came before stays in memory.
    EXPECT_THROW(tesk::testing::waitFor(repository.applyRemote(parse(R"({"perKey":[]})"), true)), std::runtime_error);
    EXPECT_THROW(tesk::testing::waitFor(repository.applyRemote(
                     parse(R"({"perKey":{"movie:d":{"al":"por"},"movie:e":{"ai":1.5}}})"), true)),
        std::runtime_error);
    EXPECT_TRUE(repository.perKey().contains(QStringLiteral("movie:d")));
    EXPECT_THROW(tesk::testing::waitFor(repository.applyRemote(parse(R"({"global":"x"})"), true)), std::runtime_error);
}

TEST_F(LanguageMemoryTest, AnEmptyLocalGlobalTakesTheRemoteOneEvenWhenOlder)
{
    // The fresh repository has no default to protect, so passing false for newer does not hold the
    // remote one back.
    tesk::testing::waitFor(repository.applyRemote(parse(R"({"global":{"sl":"spa","si":3}})"), false));
    EXPECT_EQ(repository.global().subLang, QStringLiteral("spa"));
    EXPECT_EQ(repository.global().subIndex, 3);
}
