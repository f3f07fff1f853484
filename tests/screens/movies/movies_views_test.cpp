// The films and series bodies in an offscreen window: held Down reaches the last of a
// 20,000-film row of the catalogue store, and held Right the last of a season of 100
// episodes, while the views keep only the delegates they show, each card showing its
// own title (cards leaving a view are reused for the ones coming in).
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "screens/detail/screen_views.h"
#include "screens/movies/movies_body_panel.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/series/series_body_panel.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/log_capture.h"
#include "support/scoped_preferences.h"
#include "support/shown_texts.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// The visible card drawn as focused, or null.
const QQuickItem *focusedCard(const QQuickItem *item)
{
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == QLatin1String("posterCard") && child->property("focused").toBool())
            return child;
        if (const QQuickItem *found = focusedCard(child))
            return found;
    }
    return nullptr;
}

// A films or series body in a window: the views' modules, the software scene graph,
// virtual time and the test's own stores.
class VodLargeInput : public ::testing::Test {
protected:
    VodLargeInput()
    {
        testing::keepScreenViews();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    ScopedManualClock clock;
    testing::BodyTestStores stores;
};

TEST_F(VodLargeInput, HeldDownReachesTheLastOfTwentyThousandFilmsWithFewDelegates)
{

    constexpr int kFilms = 20'000;
    QString body = QStringLiteral("#EXTM3U\n");
    body.reserve(kFilms * 90);
    for (int i = 0; i < kFilms; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"CINE Grande\",Film %1 (2020)\nhttp://vod.example/%1.mp4\n").arg(i);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    testing::waitFor(index.loadSection(ContentSection::movies));
    const QString hash = *index.currentHash();
    // The films reach the store a few seconds after the section (virtual time here).
    ASSERT_TRUE(testing::pumpUntil([&] {
        clock->advance(100);
        return testing::waitFor(CatalogEntryStore::instance().hasSection(hash, ContentSection::movies));
    }, 120'000));

    const std::unique_ptr<TvNavController> nav = testing::navInBodyOf(ContentType::movies);
    testing::LogCapture::clear();
    testing::BodyInWindow shown;
    const QString error = shown.mount(viewUrl(u"Tesk.Screens", u"MoviesBody"), nav.get(),
                                      QStringLiteral("CINE Grande"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    auto *panel = shown.view->findChild<MoviesBodyPanel *>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(testing::pumpUntil([&] { return panel->movieCount() == kFilms; }, 60'000));
    const QStringList done = testing::LogCapture::perfTexts().filter(QStringLiteral(" DONE path="));
    ASSERT_FALSE(done.isEmpty());
    EXPECT_TRUE(done.first().contains(QLatin1String("DONE path=SQL src=20000 shown=20000"))) << done.first().toStdString();

    // Held Down: 2,857 repeats move from the first row to the last film.
    int mostAlive = 0;
    QTest::keyPress(&shown.window, Qt::Key_Down);
    for (int i = 1; i < 2'857; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&shown.window, &repeat);
        // The event loop runs between a few repeats, as between a held key's repeats.
        if (i % 8 == 0)
            QCoreApplication::processEvents();
        if (i % 80 == 0)
            mostAlive = std::max(mostAlive, testing::aliveNamed(shown.view.get(), QStringLiteral("posterCard")));
    }
    QTest::keyRelease(&shown.window, Qt::Key_Down);
    EXPECT_EQ(panel->focusedIndex(), kFilms - 1);
    EXPECT_EQ(panel->movieAt(panel->focusedIndex())->name, QStringLiteral("Film 19999 (2020)"));
    EXPECT_GT(mostAlive, 0);
    EXPECT_LT(mostAlive, 60);
    QCoreApplication::processEvents();
    EXPECT_LT(testing::aliveNamed(shown.view.get(), QStringLiteral("posterCard")), 60);
    // The last film's card is the marked one, wherever its delegate came from.
    ASSERT_TRUE(testing::pumpUntil([&] {
        const QQuickItem *marked = focusedCard(shown.view.get());
        return marked && marked->property("title").toString().contains(QLatin1String("19999"));
    }));

    shown.view.reset();
    index.resetForPlaylistSwitch();
}

TEST_F(VodLargeInput, HeldRightThroughAHundredEpisodesShowsEachOnAFewCards)
{

    QString body = QStringLiteral("#EXTM3U\n");
    for (int e = 1; e <= 100; ++e)
        body += QStringLiteral("#EXTINF:-1 group-title=\"SERIES NETFLIX\",Larga S01E%1\nhttp://vod.example/larga/%1.mkv\n")
                        .arg(e, 3, 10, QLatin1Char('0'));
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    testing::waitFor(index.loadSection(ContentSection::series));

    const std::unique_ptr<TvNavController> nav = testing::navInBodyOf(ContentType::series);
    testing::BodyInWindow shown;
    const QString error = shown.mount(viewUrl(u"Tesk.Screens", u"SeriesBody"), nav.get(), QVariant());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    auto *panel = shown.view->findChild<SeriesBodyPanel *>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(testing::pumpUntil([&] { return panel->seriesCount() == 1; }, 60'000));
    panel->enterSeries();
    ASSERT_TRUE(testing::pumpUntil([&] { return testing::visibleNamed(shown.view.get(), QStringLiteral("focusedEpisode")); }));

    int mostAlive = 0;
    QTest::keyPress(&shown.window, Qt::Key_Right);
    for (int i = 1; i < 99; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&shown.window, &repeat);
        // The event loop runs between repeats, as between a held key's repeats.
        QCoreApplication::processEvents();
        mostAlive = std::max(mostAlive, testing::aliveNamed(shown.view.get(), QStringLiteral("episodeCard"))
                                                + testing::aliveNamed(shown.view.get(), QStringLiteral("focusedEpisode")));
    }
    QTest::keyRelease(&shown.window, Qt::Key_Right);
    EXPECT_EQ(panel->episodePosition(), 99);
    EXPECT_GT(mostAlive, 0);
    EXPECT_LT(mostAlive, 100) << "the row is lazy";
    // The last episode's card is the focused one, wherever its delegate came from.
    ASSERT_TRUE(testing::pumpUntil([&] {
        QQuickItem *focused = testing::visibleNamed(shown.view.get(), QStringLiteral("focusedEpisode"));
        return focused && testing::shownTexts(focused).contains(QStringLiteral("E100"));
    }));

    shown.view.reset();
    index.resetForPlaylistSwitch();
}

} // namespace
} // namespace tesk
