// The films body in an offscreen window over a 20,000-film row of the catalogue store:
// held Down reaches the last film while the grid keeps only the delegates it shows.
#include "core/catalog/catalog_sql_store.h"
#include "core/content/cache/tesk_lazy_section_cache.h"
#include "core/navigation/tv_nav_controller.h"
#include "core/platform/clock.h"
#include "core/platform/secure_store.h"
#include "features/movies/movies_body_panel.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "support/body_in_window.h"
#include "support/log_capture.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Screens();

namespace tesk {
namespace {

// Items named `name` in the visual tree below `item` (delegates are children by their
// parent item only).
int aliveNamed(const QQuickItem *item, const QString &name)
{
    int count = 0;
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children)
        count += (child->objectName() == name ? 1 : 0) + aliveNamed(child, name);
    return count;
}

TEST(MoviesLargeInput, HeldDownReachesTheLastOfTwentyThousandFilmsWithFewDelegates)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto keepPlayer = &qml_register_types_Tesk_Player;
    [[maybe_unused]] volatile auto keepScreens = &qml_register_types_Tesk_Screens;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ScopedManualClock clock;
    testing::ScopedPreferences preferences;
    InMemorySecureStore secrets;
    SecureStore::setInstance(&secrets);
    QTemporaryDir cacheDir;
    TeskLazySectionCache::setDirectory(cacheDir.path());

    constexpr int kFilms = 20'000;
    QString body = QStringLiteral("#EXTM3U\n");
    body.reserve(kFilms * 90);
    for (int i = 0; i < kFilms; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"CINE Grande\",Film %1 (2020)\nhttp://vod.example/%1.mp4\n").arg(i);
    TeskPlaylistIndexProvider &index = TeskPlaylistIndexProvider::instance();
    testing::waitFor(index.loadFromString(body));
    testing::waitFor(index.loadSection(ContentSection::movies));
    const QString hash = *index.currentHash();
    // The films reach the store a few seconds after the section (virtual time here).
    ASSERT_TRUE(testing::pumpUntil([&] {
        clock->advance(100);
        return testing::waitFor(CatalogSqlStore::instance().hasSection(hash, ContentSection::movies));
    }, 120'000));

    TvNavController nav{0, 2, [](int i) { return i == 0 ? ContentType::movies : ContentType::home; }};
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.enterContent();
    nav.enterBody();
    testing::LogCapture::clear();
    testing::BodyInWindow shown;
    const QString error = shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/MoviesBody.qml"), &nav,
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
            mostAlive = std::max(mostAlive, aliveNamed(shown.view.get(), QStringLiteral("posterCard")));
    }
    QTest::keyRelease(&shown.window, Qt::Key_Down);
    EXPECT_EQ(panel->focusedIndex(), kFilms - 1);
    EXPECT_EQ(panel->movieAt(panel->focusedIndex())->name, QStringLiteral("Film 19999 (2020)"));
    EXPECT_GT(mostAlive, 0);
    EXPECT_LT(mostAlive, 60);
    QCoreApplication::processEvents();
    EXPECT_LT(aliveNamed(shown.view.get(), QStringLiteral("posterCard")), 60);

    shown.view.reset();
    index.resetForPlaylistSwitch();
    TeskLazySectionCache::setDirectory(QString());
    SecureStore::setInstance(nullptr);
}

} // namespace
} // namespace tesk
