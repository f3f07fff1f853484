// The hero panels' views offscreen: they load, show playlist titles as plain text, and
// the colour fallback shows "?" for a title without a letter.
#include "metadata/tmdb_enrichment_service.h"
#include "metadata/hero/tmdb_hero.h"
#include "../metadata_test_env.h"
#include "support/scoped_language.h"
#include "support/shown_texts.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

// Generated with the QML modules; referencing them keeps their types registered here.
void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Metadata();

using namespace tesk;
using namespace tesk::testing;

namespace {

class HeroViewsTest : public MetadataTestEnv {};

} // namespace

TEST_F(HeroViewsTest, APanelShowsPlaylistTextsAsPlainTextAndAQuestionMarkWithoutATitle)
{
    const tesk::testing::ScopedLanguage spanish(QStringLiteral("es")); // the hint checked below
    // The volatile pointers stop the optimizer from dropping the references, which would let the
    // linker leave the modules' registration out.
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto keepMetadata = &qml_register_types_Tesk_Metadata;
    // Qt takes the graphics API only before the first window is created; the software renderer
    // also spares the test a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TmdbEnrichmentService service(diskCache());
    TmdbMovieHero hero(&service);
    hero.setShowHint(true);
    M3UEntry film;
    // Markup with an image tag: a Text left to detect the format itself would treat this as rich
    // text and try to load the picture.
    film.name = QStringLiteral("<b>Heat</b> <img src=\"http://127.0.0.1:9/x.png\">");
    film.url = QStringLiteral("http://v.example/heat.mkv");
    film.group = QStringLiteral("CINE ACCION");
    hero.setEntry(film);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tesk.Metadata\nTmdbHeroView { width: 1280; height: 360 }", QUrl());
    // hero is set before creation completes, so the view's bindings find it. It is declared before
    // the engine and the view, so it outlives both.
    std::unique_ptr<QObject> created(component.createWithInitialProperties({{QStringLiteral("hero"), QVariant::fromValue(&hero)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(created.get());
    QQuickWindow window;
    window.resize(1280, 360);
    root->setParentItem(window.contentItem());
    window.show();
    (void)window.grabWindow();

    QStringList shown;
    for (QQuickItem *text : tesk::testing::visibleTextItems(root)) {
        // 0 is Text.PlainText; on failure the message carries the text of the item concerned.
        EXPECT_EQ(text->property("textFormat").toInt(), 0) << qPrintable(text->property("text").toString());
        shown << text->property("text").toString();
    }
    // Guards the checks below: with an empty title, left(1) would be empty too and a blank text
    // would match both.
    ASSERT_FALSE(hero.title().isEmpty());
    EXPECT_TRUE(shown.contains(hero.title()));
    EXPECT_TRUE(shown.contains(QStringLiteral("HD")));
    EXPECT_TRUE(shown.contains(QStringLiteral("OK — ver opciones   ← — grupos")));
    EXPECT_TRUE(shown.contains(hero.title().left(1).toUpper())) << "the poster fallback's first letter";

    // A film whose name is empty: the fallback shows "?".
    film.name.clear();
    film.url = QStringLiteral("http://v.example/other.mkv");
    hero.setEntry(film);
    (void)window.grabWindow();
    // Drops the first film's texts, so the question mark has to come from what the view shows
    // after the second setEntry.
    shown.clear();
    for (QQuickItem *text : tesk::testing::visibleTextItems(root))
        shown << text->property("text").toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("?")));
}
