// The hero panels: what they show from a record or from the playlist alone, how they and
// the per-title selector follow the enrichment service, and the blurred-backdrop store.
#include "metadata/images/image_stores.h"
#include "catalog/classification/title_normalizer.h"
#include "metadata/tmdb_enrichment_service.h"
#include "metadata/hero/hero_content.h"
#include "metadata/hero/group_accent_color.h"
#include "metadata/hero/tmdb_hero.h"
#include "metadata/hero/tmdb_selector.h"
#include "shell/ui/cached_image.h"
#include "../metadata_test_env.h"
#include "support/qt_printing.h"
#include "support/scoped_language.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

M3UEntry heroFilm(QString name, QString url, QString group = QStringLiteral("CINE DRAMA"), QString logo = {})
{
    M3UEntry entry;
    entry.name = std::move(name);
    entry.url = std::move(url);
    entry.group = std::move(group);
    entry.logo = std::move(logo);
    entry.section = ContentSection::movies;
    return entry;
}

// Builds every listed season with the same number of episodes, so the counts in the expected texts
// are a plain product: seasons {1, 2} with 3 episodes each give "6 episodes".
SeriesGroup series(QString title, QList<int> seasons, int episodesPerSeason, QString logo = {})
{
    SeriesGroup group;
    group.title = std::move(title);
    group.group = QStringLiteral("SERIES NETFLIX");
    group.logo = std::move(logo);
    for (int season : seasons) {
        M3UEntryList episodes;
        for (int e = 1; e <= episodesPerSeason; ++e) {
            M3UEntry episode;
            // The arg() calls apply to the literal alone, before the title is joined on, so a
            // percent sign in a title would not be taken for a place marker.
            episode.name = group.title + QStringLiteral(" S%1E%2").arg(season).arg(e);
            episode.url = QStringLiteral("http://s.example/%1/%2/%3").arg(group.title).arg(season).arg(e);
            episode.season = season;
            episode.episode = e;
            episode.section = ContentSection::series;
            episodes << episode;
        }
        group.seasons.insert(season, episodes);
    }
    return group;
}

// Holds more than the panels show, so that their limits become visible: three genres where the
// pills take two, and four actors where the cast row takes three. Tests copy it and blank out
// fields to reach the fallbacks.
VisualMetadata fullRecord()
{
    VisualMetadata record;
    record.contentId = QStringLiteral("heat_1995");
    record.title = QStringLiteral("Heat");
    record.overview = QStringLiteral("A group of professional bank robbers.");
    record.posterUrl = QStringLiteral("https://img.example/poster.jpg");
    record.backdropUrl = QStringLiteral("https://img.example/backdrop.jpg");
    record.year = QStringLiteral("1995");
    record.runtimeMinutes = 170;
    record.rating = 7.9;
    record.genres = {QStringLiteral("Action"), QStringLiteral("Crime"), QStringLiteral("Drama")};
    record.actors = {QStringLiteral("Al Pacino"), QStringLiteral("Robert De Niro"), QStringLiteral("Val Kilmer"),
                     QStringLiteral("Jon Voight")};
    record.directors = {QStringLiteral("Michael Mann")};
    return record;
}

} // namespace

TEST(HeroText, AccentColoursShortGroupsRuntimesAndRatings)
{
    // 0xFF37474F is the colour for a group in which nothing is recognised, as the rows "Peliculas"
    // and "" show. Rows with two telling words, such as "DRAMA DISNEY", also pin down which word
    // wins, so a change in the order of the rules shows up here.
    const struct {
        const char *group;
        QRgb colour;
    } accents[] = {
            {"CINE ACCION (CAST)", 0xFFE53935}, {"Peliculas de terror", 0xFF6A1B9A}, {"SCI-FI 4K", 0xFF0288D1},
            {"Animation Kids", 0xFF43A047},     {"SOFTWARE", 0xFF546E7A},            {"HBO MAX", 0xFF4A148C},
            {"Amazon Prime", 0xFF00838F},       {"DRAMA DISNEY", 0xFF1565C0},        {"Peliculas", 0xFF37474F},
            {"", 0xFF37474F},                   {"COMEDIA ROMANCE", 0xFFFF9800},
    };
    for (const auto &c : accents)
        EXPECT_EQ(GroupAccentColor::fromGroup(QString::fromUtf8(c.group)).rgba(), c.colour) << c.group;

    // A leading "CINE", "MOVIE" or "CINEMA" and a closing bracket are dropped, then the rest is
    // cut at 20 characters. "ESTRENOS DE LA SEMANA EN 4K" has 27, so its first 20 stay and an
    // ellipsis follows; a name of exactly 20 is left whole.
    const struct {
        const char *name;
        const char *shortForm;
    } groups[] = {
            {"CINE ACCION (CAST)", "ACCION"},
            {"MOVIE DRAMA (ENG)", "DRAMA"},
            {"CINEMA TERROR", "TERROR"},
            {"cine accion", "cine accion"}, // upper case only
            {"ESTRENOS DE LA SEMANA EN 4K", "ESTRENOS DE LA SEMAN…"},
            {"EXACTLY TWENTY CHARS", "EXACTLY TWENTY CHARS"},
    };
    for (const auto &c : groups)
        EXPECT_EQ(GroupAccentColor::shortGroup(QString::fromUtf8(c.name)), QString::fromUtf8(c.shortForm)) << c.name;

    // A part that is zero is left out: 45 has no hours, 120 has no minutes, and 135 is two hours
    // and 15 minutes.
    const struct {
        qint64 minutes;
        const char *text;
    } runtimes[] = {{45, "45min"}, {60, "1h"}, {95, "1h 35min"}, {120, "2h"}, {135, "2h 15min"}};
    for (const auto &c : runtimes)
        EXPECT_EQ(HeroContentBuilder::formatRuntime(c.minutes), QString::fromUtf8(c.text)) << c.minutes;

    // Both limits belong to the better colour: 7.5 is already green and 6.0 already amber, while
    // 7.4 and 5.9 fall just below.
    EXPECT_EQ(HeroContentBuilder::ratingColour(7.5).rgba(), 0xFF34C78A);
    EXPECT_EQ(HeroContentBuilder::ratingColour(7.4).rgba(), 0xFFFFB020);
    EXPECT_EQ(HeroContentBuilder::ratingColour(6.0).rgba(), 0xFFFFB020);
    EXPECT_EQ(HeroContentBuilder::ratingColour(5.9).rgba(), 0xFFE53935);
    EXPECT_EQ(HeroContentBuilder::ratingText(7.94), QStringLiteral("7.9"));
}

TEST(HeroContent, PanelsFromThePlaylistAlone)
{
    M3UEntry heat = heroFilm(QStringLiteral("Heat (1995)"), QStringLiteral("http://v.example/heat.mkv"),
                         QStringLiteral("CINE ACCION (CAST)"), QStringLiteral("http://img.example/heat.jpg"));
    heat.year = 1995;
    // The last argument asks for the key hint; the panel built with false further down has none.
    const HeroContent movie = HeroContentBuilder::baseMovie(heat, true);
    EXPECT_FALSE(movie.enriched);
    EXPECT_EQ(movie.background, HeroContent::Background::blurred);
    // The playlist has a single picture per film, so it also serves as the background, blurred.
    EXPECT_EQ(movie.backgroundUrl, QStringLiteral("http://img.example/heat.jpg"));
    EXPECT_EQ(movie.accent.rgba(), 0xFFE53935);
    EXPECT_EQ(movie.posterWidth, 90);
    EXPECT_EQ(movie.posterHeight, 130);
    EXPECT_FALSE(movie.posterCover) << "the playlist's picture is fitted inside its box";
    EXPECT_EQ(movie.textMaxWidth, 520);
    EXPECT_EQ(movie.title, QStringLiteral("Heat"));
    // The year pill comes from entry.year and the group pill from shortGroup(), which turns "CINE
    // ACCION (CAST)" into "ACCION". The year written in the name is taken out of the title above.
    EXPECT_EQ(movie.pills, (QStringList{QStringLiteral("1995"), QStringLiteral("ACCION"), QStringLiteral("HD")}));
    EXPECT_EQ(movie.hint, QStringLiteral("OK — see options   ← — groups"));
    EXPECT_EQ(movie.bottomFade, 56);

    // No picture: the accent gradient at 45 % and the colour fallback; no year, no group.
    const HeroContent bare = HeroContentBuilder::baseMovie(heroFilm(QStringLiteral("Sin Imagen"), QStringLiteral("u"), {}), false);
    // The entry was built with an explicitly empty group in place of the helper's "CINE DRAMA",
    // and with no logo. That leaves neither a picture to blur nor a group to show.
    EXPECT_EQ(bare.background, HeroContent::Background::gradient);
    EXPECT_DOUBLE_EQ(bare.accentOpacity, 0.45);
    EXPECT_TRUE(bare.posterUrl.isEmpty());
    EXPECT_EQ(bare.fallbackTitle, QStringLiteral("Sin Imagen"));
    // "HD" is the one pill that needs nothing from the entry.
    EXPECT_EQ(bare.pills, QStringList{QStringLiteral("HD")});
    EXPECT_TRUE(bare.hint.isEmpty());

    // Series: one season says "season", several "seasons"; detail mode has the line.
    SeriesHeroInputs inputs{.showHint = true, .hintText = QStringLiteral("OK — temporadas")};
    const HeroContent one = HeroContentBuilder::baseSeries(series(QStringLiteral("Dark"), {1}, 3), inputs);
    // Unlike on a film's panel, the group is shown in full here and not passed through
    // shortGroup().
    EXPECT_EQ(one.pills, (QStringList{QStringLiteral("SERIES NETFLIX"), QStringLiteral("1 season"),
                                      QStringLiteral("3 episodes")}));
    EXPECT_EQ(one.accent.rgba(), 0xFFE50914);
    EXPECT_EQ(one.hint, QStringLiteral("OK — temporadas"));
    EXPECT_TRUE(one.showPoster);
    EXPECT_TRUE(one.posterCover);
    const HeroContent two = HeroContentBuilder::baseSeries(series(QStringLiteral("Dark"), {1, 2}, 3), inputs);
    EXPECT_EQ(two.pills[1], QStringLiteral("2 seasons"));
    // The same inputs are used again with showHint still set, so the empty hint below is the work
    // of the detail mode and not of a missing text.
    inputs.detailMode = true;
    inputs.playLabel = QStringLiteral("Play S1E1");
    const HeroContent detail = HeroContentBuilder::baseSeries(series(QStringLiteral("Dark"), {1}, 3), inputs);
    // The line keeps the plural for a single season, whereas the pill above reads "1 season".
    EXPECT_EQ(detail.detailLine, QStringLiteral("1 seasons  •  3 episodes"));
    EXPECT_TRUE(detail.pills.isEmpty());
    EXPECT_FALSE(detail.showPoster);
    EXPECT_EQ(detail.textMaxWidth, 720);
    EXPECT_TRUE(detail.hint.isEmpty()) << "no hint in detail mode";
    // The play label from the inputs is always put first here, and the fixed actions follow. The
    // order matters because focusedAction is an index into this list: 3 is "Add to List".
    EXPECT_EQ(detail.actions, (QStringList{QStringLiteral("Play S1E1"), QStringLiteral("Open ext. player"),
                                           QStringLiteral("Trailer"), QStringLiteral("Add to List"),
                                           QStringLiteral("Remove from History")}));
}

TEST(HeroContent, EnrichedPanels)
{
    // An empty subtitle and no series inputs make this a film's panel; the series detail further
    // down passes both.
    const HeroContent movie = HeroContentBuilder::enriched(fullRecord(), QStringLiteral("CINE DRAMA"), true, {}, std::nullopt);
    EXPECT_TRUE(movie.enriched);
    EXPECT_EQ(movie.background, HeroContent::Background::backdrop);
    EXPECT_EQ(movie.backgroundUrl, QStringLiteral("https://img.example/backdrop.jpg"));
    EXPECT_EQ(movie.posterUrl, QStringLiteral("https://img.example/poster.jpg"));
    EXPECT_EQ(movie.posterWidth, 100);
    EXPECT_EQ(movie.posterHeight, 150);
    EXPECT_EQ(movie.textMaxWidth, 560);
    EXPECT_EQ(movie.rating, 7.9);
    // 170 minutes are 2 × 60 + 50. The third genre is cut off, and the group gives no pill here as
    // it does on the playlist's own panel.
    EXPECT_EQ(movie.pills, (QStringList{QStringLiteral("1995"), QStringLiteral("2h 50min"), QStringLiteral("Action"),
                                        QStringLiteral("Crime")}));
    // The fourth actor of the record is left out of the row.
    EXPECT_EQ(movie.metaRows, (QList<HeroContent::MetaRow>{
                                      {QStringLiteral("Director"), QStringLiteral("Michael Mann")},
                                      {QStringLiteral("Cast"), QStringLiteral("Al Pacino, Robert De Niro, Val Kilmer")}}));
    EXPECT_EQ(movie.overviewMaxLines, 6);
    EXPECT_EQ(movie.hint, QStringLiteral("OK — see options   ← — groups"));

    // Without a backdrop the fan-art poster is blurred; without any picture the accent
    // gradient at 40 % and the colour fallback with the record's title.
    VisualMetadata fanart = fullRecord();
    fanart.backdropUrl = QString();
    fanart.posterUrl.reset();
    // With the backdrop and the poster taken away, this is the only picture left, so it has to
    // turn up as the background.
    fanart.fanartPosterUrl = QStringLiteral("https://fanart.example/p.jpg");
    fanart.rating = 0;
    const HeroContent blurred = HeroContentBuilder::enriched(fanart, {}, false, {}, std::nullopt);
    EXPECT_EQ(blurred.background, HeroContent::Background::blurred);
    EXPECT_EQ(blurred.backgroundUrl, QStringLiteral("https://fanart.example/p.jpg"));
    // Zero stands for "not rated" and must not be drawn as a very low score.
    EXPECT_FALSE(blurred.rating) << "a rating of 0 shows no pill";
    EXPECT_TRUE(blurred.hint.isEmpty());
    VisualMetadata bare;
    bare.contentId = QStringLiteral("x_0");
    const HeroContent plain = HeroContentBuilder::enriched(bare, QStringLiteral("HORROR"), false, {}, std::nullopt);
    EXPECT_EQ(plain.background, HeroContent::Background::gradient);
    EXPECT_DOUBLE_EQ(plain.accentOpacity, 0.40);
    // The record has nothing to take a colour from; the accent comes from the group passed in, and
    // "HORROR" gets the same colour as "Peliculas de terror" in the table above.
    EXPECT_EQ(plain.accent.rgba(), 0xFF6A1B9A);
    EXPECT_TRUE(plain.posterUrl.isEmpty());
    EXPECT_EQ(plain.fallbackTitle, QString()) << "the view shows ? for it";
    EXPECT_TRUE(plain.pills.isEmpty());
    EXPECT_TRUE(plain.metaRows.isEmpty());

    // The seasons level: the line, the labelled texts, all actors, 8 lines, the actions.
    const SeriesGroup dark = series(QStringLiteral("Dark"), {1, 2, 3}, 2);
    // Three seasons of two episodes each give the 6.
    EXPECT_EQ(HeroContentBuilder::seriesSubtitle(dark), QStringLiteral("3 seasons · 6 episodes"));
    // Designated initialisers have to follow the order in which the fields are declared; the ones
    // left out keep their defaults.
    const SeriesHeroInputs inputs{.detailMode = true, .focusedAction = 3, .actionsFocused = true,
                                  .playLabel = QStringLiteral("Play")};
    const HeroContent detail =
            HeroContentBuilder::enriched(fullRecord(), dark.group, true, HeroContentBuilder::seriesSubtitle(dark), inputs);
    // The line is made of the year, the subtitle passed in and the genres. All three genres appear
    // here, where the pills stop at two.
    EXPECT_EQ(detail.detailLine, QStringLiteral("1995  •  3 seasons · 6 episodes  •  Action, Crime, Drama"));
    EXPECT_TRUE(detail.metaRowsAsText);
    // In this mode the rows are drawn as running text, so the label itself carries the colon and
    // the space.
    EXPECT_EQ(detail.metaRows[0].label, QStringLiteral("Director: "));
    EXPECT_EQ(detail.metaRows[1], (HeroContent::MetaRow{QStringLiteral("Cast: "),
                                                        QStringLiteral("Al Pacino, Robert De Niro, Val Kilmer, Jon Voight")}));
    EXPECT_EQ(detail.overviewMaxLines, 8);
    EXPECT_FALSE(detail.showPoster);
    EXPECT_EQ(detail.focusedAction, 3);
    EXPECT_TRUE(detail.actionsFocused);
    // value() gives an empty string for an index out of range, so a shorter list fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(detail.actions.value(3), QStringLiteral("Add to List"));
    EXPECT_TRUE(detail.hint.isEmpty());
    // One season: the enriched subtitle keeps the plural.
    EXPECT_EQ(HeroContentBuilder::seriesSubtitle(series(QStringLiteral("Dark"), {1}, 2)),
              QStringLiteral("1 seasons · 2 episodes"));
}

// Every fixed text of the panels is in the interface language; the titles and the
// record's own texts are not translated.
TEST(HeroContent, TheFixedTextsFollowTheInterfaceLanguage)
{
    // The actions are one string with '|' between them and leave out the first action, whose label
    // comes from the caller.
    struct Case {
        const char *language;
        const char *hint, *seasons, *episodes, *director, *actions;
    };
    const Case cases[] = {
            {"es", "OK — ver opciones   ← — grupos", "2 temporadas", "6 episodios", "Director: ",
             "Abrir reproductor ext.|Tráiler|Añadir a la lista|Quitar del historial"},
            {"en", "OK — see options   ← — groups", "2 seasons", "6 episodes", "Director: ",
             "Open ext. player|Trailer|Add to List|Remove from History"},
            {"pt", "OK — ver opções   ← — grupos", "2 temporadas", "6 episódios", "Diretor: ",
             "Abrir player ext.|Trailer|Adicionar à lista|Remover do histórico"},
            {"fr", "OK — voir les options   ← — groupes", "2 saisons", "6 épisodes", "Réalisateur: ",
             "Ouvrir lecteur ext.|Bande-annonce|Ajouter à la liste|Retirer de l'historique"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Has to be in force before the panels are built, because their texts are put together at
        // that moment. It lasts for one pass of the loop, so each case starts from its own
        // language.
        const ScopedLanguage language(QString::fromLatin1(c.language));
        const SeriesGroup dark = series(QStringLiteral("Dark"), {1, 2}, 3);
        EXPECT_EQ(HeroContentBuilder::movieHint(), QString::fromUtf8(c.hint));
        const HeroContent grid = HeroContentBuilder::baseSeries(dark, {});
        EXPECT_EQ(grid.pills, (QStringList{QStringLiteral("SERIES NETFLIX"), QString::fromUtf8(c.seasons),
                                           QString::fromUtf8(c.episodes)}));
        const SeriesHeroInputs inputs{.detailMode = true, .playLabel = QStringLiteral("▶")};
        const HeroContent detail = HeroContentBuilder::enriched(fullRecord(), dark.group, true, {}, inputs);
        EXPECT_EQ(detail.metaRows.value(0).label, QString::fromUtf8(c.director));
        // mid(1) skips the play label given in the inputs, which is passed through as it is in
        // every language.
        EXPECT_EQ(detail.actions.mid(1), QString::fromUtf8(c.actions).split(QLatin1Char('|')));
        EXPECT_EQ(detail.title, QStringLiteral("Heat")) << "the record's title is not translated";
    }
}

namespace {

// A real enrichment service over loopback TMDB and a private record folder.
class HeroServiceTest : public MetadataTestEnv {
protected:
    // The service is a member, so it already exists when this body runs; the token only has to be
    // set before the first request. Routes that a test adds with tmdb.on() answer ahead of the
    // fallback.
    HeroServiceTest()
    {
        TmdbClient::setUserToken(QStringLiteral("hero-token"));
        // Every TMDB request fails in passing, so no title is marked not found and each
        // ask is one request.
        tmdb.setFallback([](const RecordedRequest &) { return Reply::statusOnly(503); });
    }
    // Puts a record on disk as though an earlier run had fetched it. The id comes from the same
    // function the service uses, otherwise the service would look for it under another name.
    void storeRecord(const M3UEntry &entry, const QString &title)
    {
        VisualMetadata record;
        record.contentId = TmdbEnrichmentService::contentIdFor(entry);
        record.title = title;
        record.overview = QStringLiteral("Enriched overview");
        record.backdropUrl = QStringLiteral("https://img.example/") + title + QStringLiteral(".jpg");
        // Taken from the test's clock, not the system's, because the age of a record is judged
        // against that clock.
        record.fetchedAt = clock->now().toLocalTime();
        tesk::testing::waitFor(diskCache().write(record));
    }
    // Both counts have to be zero: a title still waiting in the queue is not yet in flight, and
    // its request would be missing from the list a test then checks.
    bool idle() { return runUntil([&] { return service.inFlightCount() == 0 && service.queuedCount() == 0; }); }
    // Adds one item for each request, in order of arrival. It reads as a list of titles only while
    // searches are the sole requests, which holds in tests where the fallback fails each one.
    QStringList searchedTitles() const
    {
        QStringList titles;
        for (const RecordedRequest &request : tmdb.requests())
            titles << request.queryValue(u"query");
        return titles;
    }

    TmdbEnrichmentService service{diskCache()};
};

} // namespace

TEST_F(HeroServiceTest, AFilmHeroTurnsEnrichedWhenItsRecordArrivesAndIgnoresOtherTitles)
{
    // The lookup takes two steps: the search gives the id 550, and the details are then asked for
    // under that id.
    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json(R"({"results":[{"id":550,"title":"Fight Club"}]})"));
    tmdb.on("GET", QStringLiteral("/3/movie/550"), Reply::json(metadataFixture("tmdb_movie_550.json")));
    M3UEntry fightClub = heroFilm(QStringLiteral("Fight Club (1999)"), QStringLiteral("http://v.example/fc.mkv"));
    fightClub.year = 1999;
    const M3UEntry ronin = heroFilm(QStringLiteral("Ronin (1998)"), QStringLiteral("http://v.example/ronin.mkv"));
    TmdbMovieHero hero(&service);
    TmdbSelector selector(&service);
    selector.setContentId(TmdbEnrichmentService::contentIdFor(ronin));
    // The spies are attached before setEntry(), which shows the playlist's panel at once; attached
    // later, they would miss the first of the two changes counted below.
    QSignalSpy heroChanges(&hero, &TmdbHeroState::changed);
    QSignalSpy otherTitle(&selector, &TmdbSelector::recordChanged);

    hero.setEntry(fightClub);
    EXPECT_FALSE(hero.enriched()) << "the playlist's panel while TMDB is asked";
    EXPECT_EQ(hero.title(), QStringLiteral("Fight Club"));
    EXPECT_EQ(hero.pills(), (QStringList{QStringLiteral("1999"), QStringLiteral("DRAMA"), QStringLiteral("HD")}));
    // The answer arrives through the event loop, so nothing can change between setEntry() and this
    // wait. That is why the playlist's panel can be checked in between.
    ASSERT_TRUE(runUntil([&] { return hero.enriched(); }));
    // The expected text goes through the same display normalisation as the hero's title, so the
    // test does not depend on what that changes.
    EXPECT_EQ(hero.title(), TitleNormalizer::forDisplay(QStringLiteral("El club de la lucha"))) << "the record's title";
    EXPECT_TRUE(hero.overview().startsWith(QStringLiteral("A ticking-time-bomb insomniac")));
    EXPECT_EQ(hero.backgroundKind(), QStringLiteral("backdrop"));
    EXPECT_TRUE(hero.backgroundUrl().endsWith(QStringLiteral("/hZkgoQYus5vegHoetLkCJzb17zJ.jpg")));
    EXPECT_TRUE(hero.hasRating());
    EXPECT_EQ(hero.ratingText(), QStringLiteral("8.4"));
    EXPECT_EQ(heroChanges.count(), 2) << "the playlist's panel, then the enriched one";
    EXPECT_EQ(otherTitle.count(), 0) << "another title's record rebuilds nothing";

    // The selector of the title itself holds it; forgetting the records clears it.
    TmdbSelector own(&service);
    QSignalSpy ownChanges(&own, &TmdbSelector::recordChanged);
    // The service already holds this title's record, so the selector has it as soon as the id is
    // set, with a single change and no wait.
    own.setContentId(TmdbEnrichmentService::contentIdFor(fightClub));
    EXPECT_TRUE(own.hasRecord());
    EXPECT_TRUE(own.recordMap().value(QStringLiteral("backdrop")).toString().endsWith(QStringLiteral("/hZkgoQYus5vegHoetLkCJzb17zJ.jpg")));
    EXPECT_EQ(ownChanges.count(), 1);
    // Takes effect before the call returns: the selector and the hero are checked straight after
    // it, without running the event loop.
    service.forgetRecords();
    EXPECT_FALSE(own.hasRecord());
    EXPECT_EQ(ownChanges.count(), 2);
    EXPECT_FALSE(hero.enriched()) << "back to the playlist's panel";
    EXPECT_EQ(otherTitle.count(), 0) << "it had no record to lose";
}

TEST_F(HeroServiceTest, AFilmHeroAsksWhenTheAddressChangesAndASeriesHeroWhenTheTitleDoes)
{
    const ScopedLanguage spanish(QStringLiteral("es")); // the pills' counts below
    TmdbMovieHero movie(&service);
    movie.setEntry(heroFilm(QStringLiteral("Heat"), QStringLiteral("http://v.example/a.mkv")));
    // Waiting for the first request to end means that a second one for the same title would appear
    // in the list as an item of its own.
    ASSERT_TRUE(idle());
    // Same address, but another group and picture: the panel is rebuilt, yet TMDB is not asked
    // again. "Heat" therefore appears once in the list below.
    movie.setEntry(heroFilm(QStringLiteral("Heat"), QStringLiteral("http://v.example/a.mkv"), QStringLiteral("OTRO"),
                        QStringLiteral("http://img.example/new.jpg")));
    movie.setEntry(heroFilm(QStringLiteral("Ronin"), QStringLiteral("http://v.example/b.mkv")));
    ASSERT_TRUE(idle());
    EXPECT_EQ(searchedTitles(), (QStringList{QStringLiteral("Heat"), QStringLiteral("Ronin")}));
    EXPECT_EQ(movie.title(), QStringLiteral("Ronin")) << "the panel follows every new entry";

    // From here on, the recorded requests belong to the series hero alone.
    tmdb.clearRequests();
    TmdbSeriesHero hero(&service);
    hero.setGroup(series(QStringLiteral("Dark"), {1}, 2));
    ASSERT_TRUE(idle());
    // The title stays "Dark", so the added season and the new picture change the panel at once
    // without a new request.
    hero.setGroup(series(QStringLiteral("Dark"), {1, 2}, 2, QStringLiteral("http://img.example/dark.jpg")));
    EXPECT_EQ(hero.pills().value(1), QStringLiteral("2 temporadas"));
    hero.setGroup(series(QStringLiteral("Lost"), {1}, 2));
    ASSERT_TRUE(idle());
    EXPECT_EQ(searchedTitles(), (QStringList{QStringLiteral("Dark"), QStringLiteral("Lost")}));
    // An ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_TRUE(tmdb.requests().size() == 2);
    EXPECT_TRUE(tmdb.requests()[0].path.contains(QStringLiteral("/search/tv"))) << "a series is asked as a series";
}

TEST_F(HeroServiceTest, ASeriesHeroShowsTheRecordOfItsSyntheticEntry)
{
    const ScopedLanguage spanish(QStringLiteral("es")); // the pills' counts below
    const SeriesGroup dark = series(QStringLiteral("Dark (2017)"), {1, 2}, 5, QStringLiteral("http://img.example/d.jpg"));
    // A series has no single playlist line, so an entry is made up for it: the group's title, logo
    // and section, but no address, no id and the index -1. This lets the service handle a series
    // like a film.
    const M3UEntry synthetic = dark.metadataEntry();
    EXPECT_TRUE(synthetic.id.isEmpty());
    EXPECT_EQ(synthetic.name, dark.title);
    EXPECT_EQ(synthetic.seriesTitle, dark.title);
    EXPECT_EQ(synthetic.logo, dark.logo);
    EXPECT_EQ(synthetic.group, dark.group);
    EXPECT_TRUE(synthetic.url.isEmpty());
    EXPECT_EQ(synthetic.section, ContentSection::series);
    EXPECT_EQ(synthetic.index, -1);
    EXPECT_TRUE(synthetic.subtitle.isEmpty());
    // The id is built from the name alone: "Dark (2017)" becomes "dark_2017", with the year kept
    // to tell it from namesakes.
    EXPECT_EQ(TmdbEnrichmentService::contentIdFor(synthetic), QStringLiteral("dark_2017"));

    // Stored before the hero asks. Every TMDB request of this test fails with 503, so the enriched
    // panel can only come from this record on the disk.
    storeRecord(synthetic, QStringLiteral("Dark"));
    TmdbSeriesHero hero(&service);
    hero.setInputs({.showHint = true, .hintText = QStringLiteral("OK — temporadas")});
    hero.setGroup(dark);
    ASSERT_TRUE(runUntil([&] { return hero.enriched(); }));
    // The stored record has no year, runtime or genres, which leaves the subtitle as the only
    // pill: 2 seasons of 5 episodes each make 10.
    EXPECT_EQ(hero.pills(), QStringList{QStringLiteral("2 temporadas · 10 episodios")});
    EXPECT_EQ(hero.hint(), QStringLiteral("OK — temporadas"));
}

TEST_F(HeroServiceTest, TheBlurredBackdropStoreKeepsItsOwnFolderLimitAndAge)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    ImageDiskStore &shared = ImageDiskStore::blurredBackdrops();
    // The blurred store and the views' posters both use the folder name "tesk_posters_v1", one
    // directly in the cache and one under "images". byName() finds this store as
    // "tesk_blurred_backdrops", so its name() is not its key for look-up.
    EXPECT_EQ(shared.name(), QStringLiteral("tesk_posters_v1"));
    EXPECT_EQ(shared.folder(), cache + QStringLiteral("/tesk_posters_v1"));
    EXPECT_EQ(ImageDiskStore::posters().folder(), cache + QStringLiteral("/images/tesk_posters_v1"));
    EXPECT_EQ(shared.maxFiles(), 100);
    EXPECT_EQ(shared.staleSeconds(), 7 * 86'400);
    EXPECT_EQ(ImageDiskStore::byName(QStringLiteral("tesk_blurred_backdrops")), &shared);
    // The address is encoded whole, slashes and colon included, so that it stays a single part of
    // the image path after the store's name.
    EXPECT_EQ(CachedImage::blurredBackdropSource(QStringLiteral("https://a.example/p.jpg")),
              QStringLiteral("image://tesk/tesk_blurred_backdrops/https%3A%2F%2Fa.example%2Fp.jpg"));

    // The limit and the age on stores of this test's own, laid out as the shared ones
    // (other tests of the process fill those): the views' poster store holds a file
    // that must survive everything below.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    ImageDiskStore store(ImageDiskStore::kBlurredBackdrops, own.filePath(QStringLiteral("tesk_posters_v1")));
    ImageDiskStore viewPosters(ImageDiskStore::kPosters,
                                   own.filePath(QStringLiteral("images/tesk_posters_v1")));
    ASSERT_TRUE(tesk::testing::waitFor(viewPosters.write(QStringLiteral("https://a.example/v.jpg"), "view")));
    // One pattern answers all the numbered addresses, and the server counts requests, which is how
    // a read from disk is told from a download below.
    images.on("GET", QStringLiteral("/b/*"), Reply::withBody("backdrop", "image/jpeg"));
    // Runs from 0 to 100, so 101 pictures go into a store that keeps 100.
    for (int i = 0; i <= 100; ++i) {
        ASSERT_TRUE(tesk::testing::waitFor(store.fetch(images.baseUrl() + QStringLiteral("/b/%1.jpg").arg(i))));
        // A second between the saves gives each file its own time, so the oldest can be told from
        // the newest when one has to go.
        clock->advance(1'000);
    }
    EXPECT_EQ(store.fileCount(), 100) << "101 images, 100 kept";
    EXPECT_EQ(viewPosters.fileCount(), 1);

    const QString last = images.baseUrl() + QStringLiteral("/b/100.jpg");
    // Drops the 101 requests of the loop, so that the counts below concern the last picture only.
    images.clearRequests();
    // The last picture is already 1 s old after the loop. This step brings it to 7 days less 100
    // s, still inside the limit.
    clock->advance(7LL * 86'400'000 - 101'000);
    EXPECT_TRUE(tesk::testing::waitFor(store.fetch(last)));
    EXPECT_EQ(images.requestCount(), 0) << "within 7 days from the disk";
    // Adds 161 s to an age of 7 days less 100 s, which makes 7 days and 61 s. The read above did
    // not renew the picture's age, or it would still be fresh now.
    clock->advance(101'000 + 60'000);
    EXPECT_TRUE(tesk::testing::waitFor(store.fetch(last)));
    EXPECT_TRUE(images.waitForRequests(1)) << "7 days and a minute: fetched again";

    // Clearing every image store empties the shared blurred store and the views' too.
    ASSERT_TRUE(tesk::testing::waitFor(shared.write(QStringLiteral("https://a.example/b.jpg"), "blurred")));
    // Both shared stores hold a file before the clearing, so the zero counts below cannot come
    // from stores that were empty anyway.
    ASSERT_TRUE(tesk::testing::waitFor(ImageDiskStore::posters().write(QStringLiteral("https://a.example/v.jpg"), "view")));
    tesk::testing::waitFor(ImageCacheService::clearAll());
    EXPECT_EQ(shared.fileCount(), 0);
    EXPECT_EQ(ImageDiskStore::posters().fileCount(), 0);
}
