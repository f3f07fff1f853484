/*
 * Checks what an AppRoot hands out through its services and when its language controller comes
 * into being: at the first lookup, or once the terms are accepted, but not with the root itself.
 * The preferences are written before the root is built, so the stored language is there when the
 * controller reads it. The current language is process-wide and outlives the root, so the tests
 * that change it set English again at the end.
 */
#include "shell/app/app_root.h"

#include "platform/i18n/language_controller.h"
#include "playlist/index/playlist_index_reader.h"
#include "playlist/manager/configured_playlists.h"
#include "shell/root_playlist_index.h"
#include "support/scoped_preferences.h"
#include "support/qt_printing.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk {
namespace {

TEST(TeskApp, LanguageControllerComesAtItsFirstLookupWithTheStoredLanguage)
{
    testing::ScopedPreferences prefs;
    prefs->setString(QStringLiteral("app_language"), QStringLiteral("pt"));
    // Declared outside the root's scope: a QPointer turns null when its object is deleted, which
    // shows afterwards that the controller went with the root.
    QPointer<LanguageController> controller;
    {
        AppRoot root(nullptr);
        EXPECT_EQ(AppRoot::instance(), &root);
        // The language controller is already listed by name although no such object exists yet, as
        // the next check shows.
        EXPECT_EQ(root.services().names(),
                  (QStringList{"account provider", "live guide provider", "guide cache", "playlist index", "playlist provider",
                               "playlist loader", "language controller"}));
        EXPECT_TRUE(root.findChildren<LanguageController *>().isEmpty()) << "made before anyone asked for it";
        // The root offers a playlist provider but never loads it.
        auto *playlists = root.services().find<ConfiguredPlaylists>();
        ASSERT_NE(playlists, nullptr);
        EXPECT_EQ(playlists->parent(), &root);
        EXPECT_FALSE(playlists->isLoading());
        EXPECT_TRUE(playlists->playlists().isEmpty());

        controller = root.services().find<LanguageController>();
        ASSERT_NE(controller, nullptr);
        // A second lookup must return the same object, not make another.
        EXPECT_EQ(root.services().find<LanguageController>(), controller);
        // The stored language is applied some time after the lookup, hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&controller] { return controller->locale() == QStringLiteral("pt"); }, 2000));
    }
    EXPECT_TRUE(controller.isNull()) << "the root owns its language controller";
    EXPECT_EQ(AppRoot::instance(), nullptr);
    LanguageController::setCurrentLocale(QStringLiteral("en"));
}

// Screens made by their views reach the playlist index through the root's services.
TEST(TeskApp, TheScreensReadThePlaylistIndexTheRootHandsOut)
{
    testing::ScopedPreferences prefs;
    AppRoot root(nullptr);
    PlaylistIndexReader *index = root.services().find<PlaylistIndexReader>();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(&rootPlaylistIndex(), index);
}

TEST(TeskApp, TheShellOpeningAfterTheTermsBringsTheStoredLanguage)
{
    testing::ScopedPreferences prefs;
    prefs->setString(QStringLiteral("app_language"), QStringLiteral("es"));
    {
        AppRoot root(nullptr);
        root.gate()->start();
        ASSERT_TRUE(QTest::qWaitFor([&root] { return root.gate()->terms() != nullptr; }, 2000));
        EXPECT_TRUE(root.findChildren<LanguageController *>().isEmpty()) << "made before the terms were accepted";

        // Return on the terms screen accepts them.
        root.gate()->terms()->handleKey(KeyInput::classify(Qt::Key_Return, true, false));
        ASSERT_TRUE(QTest::qWaitFor(
                [&root] { return root.gate()->state() == TermsGateController::State::Accepted; }, 2000));
        // Nothing in this test looks the controller up, so accepting the terms must have led to
        // it, and to one only.
        ASSERT_EQ(root.findChildren<LanguageController *>().size(), 1);
        EXPECT_TRUE(QTest::qWaitFor([] { return LanguageController::currentLocale() == QStringLiteral("es"); }, 2000));
    }
    LanguageController::setCurrentLocale(QStringLiteral("en"));
}

} // namespace
} // namespace tesk
